#include "sysinfo/progress.h"

#include <utility>

namespace velnaro {

namespace {

// Each thread's own: the work and the sink that follows it run together.
struct Listener {
  ProgressSink sink;
  std::size_t done = 0;
};

Listener& ThisThread() {
  thread_local Listener listener;
  return listener;
}

}  // namespace

ScopedProgressSink::ScopedProgressSink(ProgressSink sink) {
  Listener& listener = ThisThread();
  saved_ = std::exchange(listener.sink, std::move(sink));
  savedCount_ = std::exchange(listener.done, 0);
}

ScopedProgressSink::~ScopedProgressSink() {
  Listener& listener = ThisThread();
  listener.sink = std::move(saved_);
  listener.done = savedCount_;
}

void ReportProgress() {
  Listener& listener = ThisThread();
  if (!listener.sink) return;
  listener.sink(++listener.done);
}

}  // namespace velnaro
