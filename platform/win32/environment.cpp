// The environment: the system's own.
#include "platform/environment.h"

#include "platform/win32/system.h"

namespace platform {

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
  return ::GetEnvironmentVariableA(name, buffer, size);
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  return ::SetEnvironmentVariableA(name, value);
}

DWORD ExpandEnvironmentStringsA(const char* source, char* buffer, DWORD size) {
  return ::ExpandEnvironmentStringsA(source, buffer, size);
}

DWORD GetTempPathA(DWORD size, char* buffer) {
  return ::GetTempPathA(size, buffer);
}

}  // namespace platform
