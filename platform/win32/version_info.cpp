// The version API: the system's own (version.dll), with the layer's checks
// of its arguments.
#include "platform/version_info.h"

#include "platform/win32/system.h"
// After <windows.h>: the lean form leaves the version API out.
#include <winver.h>

namespace platform {

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  ::DWORD systemHandle = 0;
  const ::DWORD size = ::GetFileVersionInfoSizeA(fileName, &systemHandle);
  if (handle != nullptr) *handle = 0;
  return size;
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data) {
  if (data == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ::GetFileVersionInfoA(fileName, handle, size, data);
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length) {
  if (block == nullptr || subBlock == nullptr || buffer == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  void* value = nullptr;
  ::UINT size = 0;
  if (!::VerQueryValueA(block, subBlock, &value, &size)) return FALSE;
  *buffer = value;
  if (length != nullptr) *length = size;
  return TRUE;
}

}  // namespace platform
