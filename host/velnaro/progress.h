// The line on standard error that says how far long work has come (drivers
// over thousands of files, a capture, a registry tree copied or deleted).
// It is only for a person watching: shown when standard error is a terminal
// and the command prints text, never into a pipe or a file, never with
// --json, and not beside -v's copy of the log, whose lines it would cut.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "sysinfo/progress.h"

namespace velnaro::cli {

/// One progress line, for the life of the object: "velnaro: WHAT: N UNIT",
/// first shown a quarter of a second after the work began, then at most ten
/// times a second, each time over the one before; cleared when the object
/// goes, so what the command prints next starts on a clean line. The
/// library's counts reach it while it lives (ScopedProgressSink). Errors of
/// standard error are ignored.
class ProgressLine {
 public:
  /// `what` names the work ("drivers"), `unit` what is counted ("entries
  /// looked at"). `wanted`: the command prints text (no --json).
  ProgressLine(std::string what, std::string unit, bool wanted);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// Says that `done` items are done; shown when it is time to.
  void Update(std::size_t done);
  /// What is counted from now on ("keys deleted" after "keys copied").
  void SetUnit(std::string unit) { unit_ = std::move(unit); }

  /// Whether the line is shown at all here (a terminal, text, no -v).
  bool Shown() const { return shown_; }

 private:
  void Write(const std::string& text);

  std::string what_;
  std::string unit_;
  bool shown_;
  std::chrono::steady_clock::time_point next_;
  std::size_t written_ = 0;  // the length of the line on the terminal
  std::optional<ScopedProgressSink> sink_;
};

}  // namespace velnaro::cli
