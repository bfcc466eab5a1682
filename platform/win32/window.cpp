// The session's metrics and the thread's message queue: the system's own.
#include "platform/window.h"

#include "platform/win32/system.h"

namespace platform {

// Passes each call on to the system; PeekMessageA casts the caller's MSG instead of copying it, so
// its size must equal the system's.
static_assert(sizeof(MSG) == sizeof(::MSG));

int GetSystemMetrics(int index) {
  return ::GetSystemMetrics(index);
}

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  return ::PeekMessageA(reinterpret_cast<::MSG*>(message), static_cast<::HWND>(window), first, last,
                        remove);
}

BOOL PumpMessage() {
  ::MSG message{};
  const ::BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
  // -1 means GetMessageA failed, so a plain zero test would dispatch an unfilled message.
  if (got == 0 || got == -1) return FALSE;
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
  return TRUE;
}

}  // namespace platform
