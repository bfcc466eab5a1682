// The little of the window system the library asks: whether the session is
// a remote one, and the calling thread's message queue.
//
// Linux has no window system: the session is remote when machine.ini
// [System] RemoteSession is not 0 (default 0), and the queue is always
// empty. On Windows every call is the system's own.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

constexpr int SM_REMOTESESSION = 0x1000;

/// The system metric `index`: on Linux only SM_REMOTESESSION (1 or 0) is
/// known, every other index gives 0, as the system gives for one it lacks.
int GetSystemMetrics(int index);

using HWND = void*;

struct POINT {
  LONG x;
  LONG y;
};

/// One message of the thread's queue, laid out as the system's.
struct MSG {
  HWND hwnd;
  UINT message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  DWORD time;
  POINT pt;
};

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT WM_QUIT = 0x0012;

/// Whether the calling thread's queue holds a message for `window` (null:
/// any) in the range given (0, 0: any), copied into `message`; with
/// PM_REMOVE it is taken off the queue. FALSE when there is none (always on
/// Linux).
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);

/// Takes the next message of the calling thread's queue and dispatches it to
/// its window, as an application's message pump does. FALSE when that
/// message was WM_QUIT (it is taken, not dispatched), or when the queue
/// holds none (Linux: never waits; Windows waits for one).
BOOL PumpMessage();

}  // namespace platform
