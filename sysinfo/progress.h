// How far a long routine of the library has come, for a caller that shows it
// (a program's progress line): the registry tree routines count the keys
// they copy or delete, GetDriverInfo the entries of its list. Nothing is
// counted where nobody listens.
#pragma once

#include <cstddef>
#include <functional>

namespace velnaro {

/// Told how many items are done so far, on the thread that does the work,
/// after each one.
using ProgressSink = std::function<void(std::size_t done)>;

/// Installs `sink` for this thread for the object's life, counting from 0;
/// the sink before it, and its count, come back when it goes.
class ScopedProgressSink {
 public:
  explicit ScopedProgressSink(ProgressSink sink);
  ~ScopedProgressSink();
  ScopedProgressSink(const ScopedProgressSink&) = delete;
  ScopedProgressSink& operator=(const ScopedProgressSink&) = delete;

 private:
  ProgressSink saved_;
  std::size_t savedCount_;
};

/// One more item done: this thread's sink, if it has one, is told the new
/// count. Never fails.
void ReportProgress();

}  // namespace velnaro
