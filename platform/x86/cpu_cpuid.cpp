// The CPUID instruction.
#include "platform/x86/cpu_instructions.h"

namespace platform::x86 {

void RealCpuid(DWORD leaf, CpuidRegisters& regs) {
  DWORD a = 0, b = 0, c = 0, d = 0;
  // CPUID writes EBX, which holds the GOT pointer in 32-bit position-
  // independent code: keep it in ESI across the instruction and swap back.
#if defined(__i386__)
  __asm__ volatile(
      "movl %%ebx, %%esi\n\t"
      "cpuid\n\t"
      "xchgl %%ebx, %%esi"
      : "=a"(a), "=S"(b), "=c"(c), "=d"(d)
      : "a"(leaf), "c"(0));
#elif defined(__x86_64__)
  unsigned long long wideB = 0;
  __asm__ volatile(
      "movq %%rbx, %%rsi\n\t"
      "cpuid\n\t"
      "xchgq %%rbx, %%rsi"
      : "=a"(a), "=S"(wideB), "=c"(c), "=d"(d)
      : "a"(leaf), "c"(0));
  b = static_cast<DWORD>(wideB);
#else
#error "CPUID needs an x86 processor"
#endif
  regs.eax = a;
  regs.ebx = b;
  regs.ecx = c;
  regs.edx = d;
}

}  // namespace platform::x86
