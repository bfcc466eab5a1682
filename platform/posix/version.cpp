// The Windows version record: machine.ini [Version], or a test's provider.
#include "platform/version.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/error.h"
#include "platform/posix/internal.h"

namespace platform {

using namespace posix;

namespace {

std::mutex provider_mutex;
VersionProvider provider;  // guarded by provider_mutex; empty: machine.ini

// The machine's own record. Keys missing from machine.ini take the values of
// Windows XP SP3, the system most of the maker's machines shipped with.
BOOL MachineVersion(OSVERSIONINFOEXA& info) {
  info.dwPlatformId = MachineNumber("Version", "PlatformId", VER_PLATFORM_WIN32_NT);
  info.dwMajorVersion = MachineNumber("Version", "Major", 5);
  info.dwMinorVersion = MachineNumber("Version", "Minor", 1);
  // Taken as written: on the 9x family the system puts the major and minor
  // numbers into the high word of the build, and a machine.ini that stands
  // for such a machine says so itself.
  info.dwBuildNumber = MachineNumber("Version", "Build", 2600);
  const std::string csd = MachineValue("Version", "CSDVersion", "Service Pack 3");
  std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
  std::memcpy(info.szCSDVersion, csd.data(),
              csd.size() < sizeof info.szCSDVersion ? csd.size() : sizeof info.szCSDVersion - 1);
  info.wServicePackMajor = static_cast<WORD>(MachineNumber("Version", "ServicePackMajor", 3));
  info.wServicePackMinor = static_cast<WORD>(MachineNumber("Version", "ServicePackMinor", 0));
  info.wSuiteMask =
      static_cast<WORD>(MachineNumber("Version", "SuiteMask", VER_SUITE_SINGLEUSERTS));
  info.wProductType =
      static_cast<BYTE>(MachineNumber("Version", "ProductType", VER_NT_WORKSTATION));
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
  // The provider runs outside the lock: it may itself read machine.ini or
  // install another provider.
  const BOOL ok = current ? current(full) : MachineVersion(full);
  if (!ok) {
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

VersionProvider SetVersionProvider(VersionProvider next) {
  std::lock_guard<std::mutex> lock(provider_mutex);
  VersionProvider before = std::move(provider);
  provider = std::move(next);
  return before;
}

}  // namespace platform
