// The layer's test seams, the same on both systems: a test's provider when
// one is installed, else the machine's own answer from the backend. Each
// provider is taken under its lock and run outside it, so a provider may
// itself use the layer or install another one.
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/codepage.h"
#include "platform/common/backend.h"
#include "platform/common/seam.h"
#include "platform/counter.h"
#include "platform/error.h"
#include "platform/firmware.h"
#include "platform/host_file.h"
#include "platform/version.h"
#include "platform/x86/cpu_instructions.h"

namespace platform {
namespace {

using common::Seam;

Seam<VersionProvider>& VersionSeam() {
  static Seam<VersionProvider> seam;
  return seam;
}
Seam<FirmwareProvider>& FirmwareSeam() {
  static Seam<FirmwareProvider> seam;
  return seam;
}
Seam<HostFileDenial>& DenialSeam() {
  static Seam<HostFileDenial> seam;
  return seam;
}
Seam<CounterProvider>& CounterSeam() {
  static Seam<CounterProvider> seam;
  return seam;
}
Seam<CodePageProvider>& CodePageSeam() {
  static Seam<CodePageProvider> seam;
  return seam;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                          info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  OSVERSIONINFOEXA full{};
  full.dwOSVersionInfoSize = size;
  const VersionProvider current = VersionSeam().Current();
  if (!(current ? current(full) : backend::MachineVersionRecord(full))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  full.dwOSVersionInfoSize = size;
  full.szCSDVersion[sizeof full.szCSDVersion - 1] = '\0';
  // Only as much as the caller's record holds: a plain record has no room
  // for the extended fields.
  std::memcpy(info, &full, size);
  return TRUE;
}

VersionProvider SetVersionProvider(VersionProvider provider) {
  return VersionSeam().Swap(std::move(provider));
}

BOOL ReadPhysicalMemory(DWORD address, DWORD count, void* buffer, DWORD size) {
  const FirmwareProvider current = FirmwareSeam().Current();
  if (current) return current(address, count, buffer, size);
  if (buffer == nullptr && count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (count > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return backend::MachineFirmwareRead(address, count, buffer, size);
}

FirmwareProvider SetFirmwareProvider(FirmwareProvider provider) {
  return FirmwareSeam().Swap(std::move(provider));
}

HostFileDenial SetHostFileDenial(HostFileDenial rule) {
  return DenialSeam().Swap(std::move(rule));
}

bool backend::HostPathDenied(const std::string& hostPath) {
  const HostFileDenial rule = DenialSeam().Current();
  return rule && rule(hostPath);
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const CounterProvider p = CounterSeam().Current();
  if (p.frequency) return p.frequency(frequency) ? TRUE : FALSE;
  return backend::MachineCounterFrequency(frequency);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const CounterProvider p = CounterSeam().Current();
  if (p.counter) return p.counter(count) ? TRUE : FALSE;
  return backend::MachineCounter(count);
}

ULONGLONG ReadTimeStampCounter() {
  const CounterProvider p = CounterSeam().Current();
  if (p.timeStamp) return p.timeStamp();
  return x86::RealTimeStampCounter();
}

CounterProvider SetCounterProvider(CounterProvider provider) {
  return CounterSeam().Swap(std::move(provider));
}

UINT GetACP() {
  const CodePageProvider current = CodePageSeam().Current();
  return current ? current() : backend::MachineCodePage();
}

CodePageProvider SetCodePageProvider(CodePageProvider provider) {
  return CodePageSeam().Swap(std::move(provider));
}

}  // namespace platform
