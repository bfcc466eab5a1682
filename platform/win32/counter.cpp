// The performance counter and the thread priority: the system's own (a
// test's counters are put in front of them in common/seams.cpp).
#include "platform/counter.h"

#include "platform/common/backend.h"
#include "platform/error.h"
#include "platform/win32/system.h"

namespace platform {

BOOL backend::MachineCounterFrequency(LARGE_INTEGER* frequency) {
  ::LARGE_INTEGER value{};
  const BOOL ok = ::QueryPerformanceFrequency(&value);
  frequency->QuadPart = ok ? value.QuadPart : 0;
  return ok;
}

BOOL backend::MachineCounter(LARGE_INTEGER* count) {
  ::LARGE_INTEGER value{};
  if (!::QueryPerformanceCounter(&value)) return FALSE;
  count->QuadPart = value.QuadPart;
  return TRUE;
}

HANDLE GetCurrentThread() {
  return ::GetCurrentThread();
}

int GetThreadPriority(HANDLE thread) {
  return ::GetThreadPriority(thread);
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  // The seven levels of the layer only: the system would take its background
  // mode and the real-time class's levels as well, which the Linux backend
  // cannot give.
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return ::SetThreadPriority(thread, priority);
    default:
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

}  // namespace platform
