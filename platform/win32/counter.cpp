// The performance counter and the thread priority: the system's own, each
// counter behind the test's provider when one is installed.
#include "platform/counter.h"

#include "platform/error.h"
#include "platform/win32/system.h"
#include "platform/x86/cpu_instructions.h"

namespace platform {
namespace {

CounterProvider& Installed() {
  static CounterProvider provider;
  return provider;
}

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const CounterProvider& p = Installed();
  if (p.frequency) return p.frequency(frequency) ? TRUE : FALSE;
  ::LARGE_INTEGER value{};
  const BOOL ok = ::QueryPerformanceFrequency(&value);
  frequency->QuadPart = ok ? value.QuadPart : 0;
  return ok;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const CounterProvider& p = Installed();
  if (p.counter) return p.counter(count) ? TRUE : FALSE;
  ::LARGE_INTEGER value{};
  if (!::QueryPerformanceCounter(&value)) return FALSE;
  count->QuadPart = value.QuadPart;
  return TRUE;
}

ULONGLONG ReadTimeStampCounter() {
  const CounterProvider& p = Installed();
  if (p.timeStamp) return p.timeStamp();
  return x86::RealTimeStampCounter();
}

CounterProvider SetCounterProvider(CounterProvider provider) {
  CounterProvider previous = std::move(Installed());
  Installed() = std::move(provider);
  return previous;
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
