// The processor as the program sees it: the test's provider when one is
// installed, the real instructions otherwise.
#include "platform/x86/cpu_instructions.h"

namespace platform {
namespace {

CpuProvider& Installed() {
  static CpuProvider provider;
  return provider;
}

}  // namespace

BOOL EflagsBitChangeable(DWORD mask) {
  const CpuProvider& p = Installed();
  if (p.eflagsBitChangeable) return p.eflagsBitChangeable(mask) ? TRUE : FALSE;
  return x86::RealEflagsBitChangeable(mask);
}

void ExecuteCpuid(DWORD leaf, CpuidRegisters* regs) {
  if (regs == nullptr) return;
  const CpuProvider& p = Installed();
  if (p.cpuid) {
    p.cpuid(leaf, *regs);
    return;
  }
  x86::RealCpuid(leaf, *regs);
}

CpuProvider SetCpuProvider(CpuProvider provider) {
  CpuProvider previous = std::move(Installed());
  Installed() = std::move(provider);
  return previous;
}

}  // namespace platform
