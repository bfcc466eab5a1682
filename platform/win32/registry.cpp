// The registry: the system's own. Nothing is read from a file here, so there
// is never a load error to report.
#include "platform/registry.h"
#include "platform/win32/system.h"

namespace platform {

using win32::SystemKey;

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, DWORD desired, HKEY* result) {
  return ::RegOpenKeyExA(SystemKey(key), subKey, options, desired,
                         reinterpret_cast<::PHKEY>(result));
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     DWORD desired, void* security, HKEY* result, DWORD* disposition) {
  return ::RegCreateKeyExA(SystemKey(key), subKey, reserved, keyClass, options, desired,
                           static_cast<LPSECURITY_ATTRIBUTES>(security),
                           reinterpret_cast<::PHKEY>(result),
                           reinterpret_cast<LPDWORD>(disposition));
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
  return ::RegQueryValueExA(SystemKey(key), valueName, reinterpret_cast<LPDWORD>(reserved),
                            reinterpret_cast<LPDWORD>(type), data,
                            reinterpret_cast<LPDWORD>(size));
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
  return ::RegSetValueExA(SystemKey(key), valueName, reserved, type, data, size);
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataSize) {
  return ::RegEnumValueA(SystemKey(key), index, name, reinterpret_cast<LPDWORD>(nameSize),
                         reinterpret_cast<LPDWORD>(reserved), reinterpret_cast<LPDWORD>(type), data,
                         reinterpret_cast<LPDWORD>(dataSize));
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                   char* keyClass, DWORD* classSize, void* lastWriteTime) {
  return ::RegEnumKeyExA(SystemKey(key), index, name, reinterpret_cast<LPDWORD>(nameSize),
                         reinterpret_cast<LPDWORD>(reserved), keyClass,
                         reinterpret_cast<LPDWORD>(classSize),
                         static_cast<PFILETIME>(lastWriteTime));
}

LONG RegQueryInfoKeyA(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength) {
  return ::RegQueryInfoKeyA(SystemKey(key), nullptr, nullptr, nullptr,
                            reinterpret_cast<LPDWORD>(subKeys),
                            reinterpret_cast<LPDWORD>(maxSubKeyLength), nullptr,
                            reinterpret_cast<LPDWORD>(values),
                            reinterpret_cast<LPDWORD>(maxValueNameLength),
                            reinterpret_cast<LPDWORD>(maxValueLength), nullptr, nullptr);
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  return ::RegDeleteValueA(SystemKey(key), valueName);
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) { return ::RegDeleteKeyA(SystemKey(key), subKey); }

LONG RegCloseKey(HKEY key) { return ::RegCloseKey(SystemKey(key)); }

std::string RegistryLoadError() { return std::string(); }

}  // namespace platform
