// The Windows version record: the system's own, or a test's provider.
#include "platform/version.h"

#include <cstring>
#include <mutex>

#include "platform/error.h"
#include "platform/win32/system.h"

namespace platform {
namespace {

std::mutex provider_mutex;
VersionProvider provider;  // guarded by provider_mutex; empty: the system

BOOL SystemVersion(OSVERSIONINFOEXA& info) {
  ::OSVERSIONINFOEXA real{};
  real.dwOSVersionInfoSize = sizeof real;
  if (!::GetVersionExA(reinterpret_cast<::OSVERSIONINFOA*>(&real))) return FALSE;
  info.dwMajorVersion = real.dwMajorVersion;
  info.dwMinorVersion = real.dwMinorVersion;
  info.dwBuildNumber = real.dwBuildNumber;
  info.dwPlatformId = real.dwPlatformId;
  std::memcpy(info.szCSDVersion, real.szCSDVersion, sizeof info.szCSDVersion);
  info.wServicePackMajor = real.wServicePackMajor;
  info.wServicePackMinor = real.wServicePackMinor;
  info.wSuiteMask = real.wSuiteMask;
  info.wProductType = real.wProductType;
  info.wReserved = 0;
  return TRUE;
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
  VersionProvider current;
  {
    std::lock_guard<std::mutex> lock(provider_mutex);
    current = provider;
  }
  if (!(current ? current(full) : SystemVersion(full))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  full.dwOSVersionInfoSize = size;
  full.szCSDVersion[sizeof full.szCSDVersion - 1] = '\0';
  std::memcpy(info, &full, size);
  return TRUE;
}

VersionProvider SetVersionProvider(VersionProvider next) {
  std::lock_guard<std::mutex> lock(provider_mutex);
  VersionProvider before = std::move(provider);
  provider = std::move(next);
  return before;
}

}  // namespace platform
