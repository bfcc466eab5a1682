// The ticker's own thread, waiting on a condition with a time limit. The
// thread is the system's own, not std::thread: that one frees its start
// record on the new thread, and a thread's first free sets up a memory arena
// of its own (a mapping of 2 MiB and its trimming, system calls every run of
// a short command pays). This thread allocates and frees nothing.
#include "platform/ticker.h"

#include <pthread.h>
#include <time.h>

#include <new>

namespace platform {

struct Ticker {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t stopped;
  bool stop = false;  // guarded by mutex
  TickFn tick = nullptr;
  void* context = nullptr;
  timespec period{};
  pthread_t thread{};
};

namespace {

void* RunTicker(void* argument) {
  Ticker* ticker = static_cast<Ticker*>(argument);
  timespec next{};
  ::clock_gettime(CLOCK_MONOTONIC, &next);
  pthread_mutex_lock(&ticker->mutex);
  for (;;) {
    next.tv_sec += ticker->period.tv_sec;
    next.tv_nsec += ticker->period.tv_nsec;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    // Until the tick's time, or until stopped; a spurious wake-up waits on.
    while (!ticker->stop && pthread_cond_timedwait(&ticker->stopped, &ticker->mutex, &next) == 0) {
    }
    if (ticker->stop) break;
    pthread_mutex_unlock(&ticker->mutex);
    ticker->tick(ticker->context);
    // A tick that took longer than the period: the next is a period from now.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) {
      next = now;
    }
    pthread_mutex_lock(&ticker->mutex);
  }
  pthread_mutex_unlock(&ticker->mutex);
  return nullptr;
}

}  // namespace

Ticker* StartTicker(TickFn tick, void* context, std::uint32_t periodMs) {
  if (tick == nullptr) return nullptr;
  Ticker* ticker = new (std::nothrow) Ticker;
  if (ticker == nullptr) return nullptr;
  ticker->tick = tick;
  ticker->context = context;
  // Seconds and the rest apart: a period of seconds in nanoseconds does not
  // fit the 32-bit system's long.
  const std::uint32_t period = periodMs > 0 ? periodMs : 1;
  ticker->period.tv_sec = static_cast<time_t>(period / 1000);
  ticker->period.tv_nsec = static_cast<long>(period % 1000) * 1000000L;
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // The steady clock: a change of the wall clock neither stops nor hurries it.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&ticker->stopped, &attributes);
  pthread_condattr_destroy(&attributes);
  if (pthread_create(&ticker->thread, nullptr, &RunTicker, ticker) != 0) {
    pthread_cond_destroy(&ticker->stopped);
    delete ticker;
    return nullptr;
  }
  return ticker;
}

void StopTicker(Ticker* ticker) {
  if (ticker == nullptr) return;
  pthread_mutex_lock(&ticker->mutex);
  ticker->stop = true;
  pthread_cond_broadcast(&ticker->stopped);
  pthread_mutex_unlock(&ticker->mutex);
  pthread_join(ticker->thread, nullptr);
  pthread_cond_destroy(&ticker->stopped);
  pthread_mutex_destroy(&ticker->mutex);
  delete ticker;
}

}  // namespace platform
