// No console on Linux: the terminal takes the program's UTF-8 bytes through
// the C library's streams, so the layer has no standard handles to give and
// no handle is a console.
#include "platform/console.h"

#include "platform/error.h"

namespace platform {

HANDLE GetStdHandle(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return INVALID_HANDLE_VALUE;
}

BOOL GetConsoleMode(HANDLE, DWORD* mode) {
  if (mode != nullptr) *mode = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WriteConsoleW(HANDLE, const WCHAR*, DWORD, DWORD* written, void*) {
  if (written != nullptr) *written = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // namespace platform
