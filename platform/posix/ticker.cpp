// The ticker's own thread, waiting on a condition with a time limit.
#include "platform/ticker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace platform {

struct Ticker {
  std::mutex mutex;
  std::condition_variable stopped;
  bool stop = false;
  std::thread thread;
};

Ticker* StartTicker(TickFn tick, void* context, std::uint32_t periodMs) {
  if (tick == nullptr) return nullptr;
  Ticker* ticker = new (std::nothrow) Ticker;
  if (ticker == nullptr) return nullptr;
  const auto period = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
  try {
    ticker->thread = std::thread([ticker, tick, context, period] {
      std::unique_lock<std::mutex> lock(ticker->mutex);
      while (!ticker->stopped.wait_for(lock, period, [ticker] { return ticker->stop; })) {
        lock.unlock();
        tick(context);
        lock.lock();
      }
    });
  } catch (const std::system_error&) {
    delete ticker;
    return nullptr;
  }
  return ticker;
}

void StopTicker(Ticker* ticker) {
  if (ticker == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(ticker->mutex);
    ticker->stop = true;
  }
  ticker->stopped.notify_all();
  ticker->thread.join();
  delete ticker;
}

}  // namespace platform
