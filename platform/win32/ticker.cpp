// The system's timer queue. Ticks run on the queue's own timer thread, which
// is there from the start: ending the timer while the system unloads the
// module (under its loader lock) waits only for a tick that runs, never for
// a thread that would have to start or end.
#include "platform/ticker.h"

#include <new>

#include "platform/win32/system.h"

namespace platform {

struct Ticker {
  TickFn tick;
  void* context;
  ::HANDLE timer = nullptr;
};

namespace {

void CALLBACK OnTick(void* parameter, BOOLEAN) {
  Ticker* ticker = static_cast<Ticker*>(parameter);
  ticker->tick(ticker->context);
}

}  // namespace

Ticker* StartTicker(TickFn tick, void* context, std::uint32_t periodMs) {
  if (tick == nullptr) return nullptr;
  Ticker* ticker = new (std::nothrow) Ticker{tick, context};
  if (ticker == nullptr) return nullptr;
  const ::DWORD period = periodMs > 0 ? periodMs : 1;
  if (!::CreateTimerQueueTimer(&ticker->timer, nullptr, &OnTick, ticker, period, period,
                               WT_EXECUTEINTIMERTHREAD)) {
    delete ticker;
    return nullptr;
  }
  return ticker;
}

void StopTicker(Ticker* ticker) {
  if (ticker == nullptr) return;
  // INVALID_HANDLE_VALUE: back only when no tick runs any more.
  while (!::DeleteTimerQueueTimer(nullptr, ticker->timer, INVALID_HANDLE_VALUE)) {
    if (::GetLastError() != ERROR_IO_PENDING) break;
  }
  delete ticker;
}

}  // namespace platform
