// The standard handles and the console: the system's own.
#include "platform/console.h"

#include "platform/win32/system.h"

namespace platform {

HANDLE GetStdHandle(DWORD which) {
  return ::GetStdHandle(which);
}

BOOL GetConsoleMode(HANDLE console, DWORD* mode) {
  ::DWORD got = 0;
  const BOOL ok = ::GetConsoleMode(console, &got);
  if (mode != nullptr) *mode = got;
  return ok;
}

BOOL WriteConsoleW(HANDLE console, const WCHAR* text, DWORD length, DWORD* written,
                   void* reserved) {
  static_assert(sizeof(WCHAR) == sizeof(::WCHAR));
  ::DWORD done = 0;
  const BOOL ok =
      ::WriteConsoleW(console, reinterpret_cast<const ::WCHAR*>(text), length, &done, reserved);
  if (written != nullptr) *written = done;
  return ok;
}

}  // namespace platform
