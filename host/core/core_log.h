// The core module's log file: every "&WRITELOG" line of the tree ends here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/ticker.h"

namespace velnaro::core {

/// The log file. Lines logged while a command of the host runs are held in a
/// buffer of the core and written together, one write of whole lines, when
/// the command ends. A line held longer than the flush delay is written with
/// the next line, and a ticker writes it even while the command still runs
/// and logs nothing more (it ticks at half the delay, so no line waits longer
/// than one and a half times the delay: the lines of a command that hangs are
/// seen). What is held is written when
/// the process dies of a fatal signal or exits, and when the core is
/// unloaded. A crash never leaves half a line, and readers never see lines
/// interleave. Lines may come from any thread (QKCMOutputLogDebug), so
/// buffering takes a lock.
class CoreLog {
 public:
  /// The flush delay unless changed by SetFlushDelay.
  static constexpr std::chrono::milliseconds kDefaultFlushDelay{100};

  CoreLog() = default;
  /// Writes what is held and closes the file.
  ~CoreLog();
  CoreLog(const CoreLog&) = delete;
  CoreLog& operator=(const CoreLog&) = delete;

  /// Opens `hostPath` for appending (its folders are created); an empty path
  /// takes DefaultPath(). False with `*error` naming the file when it cannot
  /// be opened, or when it lies inside the embedded default machine, which is
  /// never written; the previous file stays in use then. Lines held for the
  /// previous file are written to it first.
  bool Open(const std::string& hostPath, std::string* error);
  /// Copies every line to standard error as well (at once, not held), and
  /// lets the core log its per-structure SMBIOS lookups.
  void SetVerbose(bool verbose);
  /// Whether SetVerbose(true) is in force.
  bool Verbose() const { return verbose_.load(std::memory_order_relaxed); }
  /// The longest a line is held; zero writes every line at once.
  void SetFlushDelay(std::chrono::milliseconds delay);
  /// Takes "[source],YYYY/MM/DD HH:MM:SS,TICKS,message" and "\r\n"; a line
  /// that would pass 1023 bytes is cut so that it still ends with its line
  /// end. Outside a command (and with a zero delay) it is written before the
  /// call returns. Opens the default file on the first line when none was
  /// opened; when no file can be opened the line goes to standard error only
  /// if verbose, else it is lost.
  void Write(const char* source, const char* message);
  /// Write with texts that need not end with a NUL.
  void Write(std::string_view source, std::string_view message);
  /// A command of the host enters the core on this thread (calls nest: a
  /// module's log line or request inside a command enters again).
  void BeginCommand();
  /// The command that entered last on this thread is answered; when it was
  /// the outermost, every held line is written.
  void EndCommand();
  /// Writes every held line now.
  void Flush();
  /// The host path of the open file; empty when none is open.
  std::string Path();

  /// $XDG_STATE_HOME/velnaro/velnaro.log, else ~/.local/state/velnaro/
  /// velnaro.log; empty when neither variable is set.
  static std::string DefaultPath();

 private:
  // The buffer holds whole lines; what does not fit is written first.
  static constexpr std::uint32_t kCapacity = 60 * 1024;
  // The longest line written, line end included, as WriteLogFile writes it.
  static constexpr std::size_t kMaxLine = 1023;
  // `span_` packs how far the buffer is written (high 16 bits) and how far
  // it holds whole lines (low 16 bits) into one word, so the signal handler
  // reads both at once and never sees one moved without the other.
  static constexpr std::uint32_t Pack(std::uint32_t written, std::uint32_t held) {
    return written << 16 | held;
  }

  bool OpenLocked(const std::string& hostPath, std::string* error);
  const std::string& TimeTextLocked();
  // Writes the line without its line end into `out` (kMaxLine bytes);
  // returns its length.
  std::size_t FormatLocked(char* out, std::string_view source, std::string_view message);
  void FlushLocked();
  static void OnTick(void* context);
  static void OnFatalSignal();

  std::mutex mutex_;
  char buffer_[kCapacity];
  std::atomic<std::uint32_t> span_{0};
  std::atomic<platform::AppendFileHandle> file_{platform::kNoAppendFile};
  std::string path_;
  std::atomic<bool> verbose_{false};
  // The default was tried and failed: not retried for every line.
  bool default_failed_ = false;
  std::chrono::milliseconds delay_ = kDefaultFlushDelay;
  // When the oldest held line was taken; meaningful while lines are held.
  std::chrono::steady_clock::time_point oldest_;
  // The time text of the second `time_second_`.
  std::time_t time_second_ = 0;
  std::string time_text_;
  // Writes what waited too long while a command runs; started with the
  // first line held.
  platform::Ticker* ticker_ = nullptr;
  // No ticker could be started: every line is written at once.
  bool no_ticker_ = false;
  // The log is going: no ticker is started any more.
  bool stopped_ = false;
};

}  // namespace velnaro::core
