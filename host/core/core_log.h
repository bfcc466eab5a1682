// The core module's log file: every "&WRITELOG" line of the tree ends here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/alarm.h"
#include "platform/append_file.h"

namespace velnaro::core {

/// The log file. Lines logged while a command of the host runs are held in a
/// buffer of the core and written together, one write of whole lines, when
/// the command ends. A line held longer than the flush delay is written with
/// the next line, and an alarm set when the first line is held writes it
/// even while the command still runs and logs nothing more (the lines of a
/// command that hangs are seen); a command that ends within the delay never
/// sees the alarm go off. What is held is written when the process dies of a
/// fatal signal or exits, and when the core is unloaded. A crash never
/// leaves half a line, and readers never see lines interleave. Lines may
/// come from any thread (QKCMOutputLogDebug), so buffering takes a lock.
///
/// The file is kept from growing without end: a write that would take it
/// past the size limit first rotates it (velnaro.log becomes velnaro.log.1,
/// velnaro.log.1 becomes .2, ..., and the files beyond the count kept are
/// removed), so that no line is ever split between two files. Processes that
/// write one log at once rotate it under a lock among them; one that still
/// writes to a file another has rotated keeps it (it is never removed while
/// held open) and moves to the new file within kLookInterval.
class CoreLog {
 public:
  /// The flush delay unless changed by SetFlushDelay.
  static constexpr std::chrono::milliseconds kDefaultFlushDelay{100};
  /// The size limit of the file and the number of earlier files kept,
  /// unless $VELNARO_LOG_SIZE and $VELNARO_LOG_KEEP (or SetMaxSize, SetKeep) say
  /// otherwise: about 75 runs of velnaro identify a file, 450 in all.
  static constexpr std::uint64_t kDefaultMaxSize = std::uint64_t{1} << 20;
  static constexpr std::uint32_t kDefaultKeep = 5;
  /// How often a writer looks whether the file is still the log's current
  /// one, and how long it is (it also looks when its own writes alone would
  /// reach the limit): a file may pass the limit by what other processes
  /// wrote to it in that time.
  static constexpr std::chrono::milliseconds kLookInterval{25};

  /// Takes the rotation from the environment ($VELNARO_LOG_SIZE, a size in
  /// bytes with an optional K or M; $VELNARO_LOG_KEEP, a count); a text that
  /// is no such number is not taken (the program says so).
  CoreLog();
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
  /// The size limit in bytes; 0: the file is never rotated.
  void SetMaxSize(std::uint64_t maxSize);
  /// How many earlier files are kept (at most kMaxLogKeep); 0: none, a full
  /// file is removed.
  void SetKeep(std::uint32_t keep);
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
  /// velnaro.log (on Windows %LOCALAPPDATA%\velnaro\velnaro.log); empty when
  /// none can be told.
  static std::string DefaultPath();

 private:
  // The buffer holds whole lines; what does not fit is written first.
  static constexpr std::uint32_t kCapacity = 60 * 1024;
  // The longest line written, line end included, as WriteLogFile writes it.
  static constexpr std::size_t kMaxLine = 1023;
  // What the alarm reads must be read whole, without a lock.
  static_assert(std::atomic<std::int64_t>::is_always_lock_free);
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
  // Sets the alarm for the held lines unless it is set; false when there is
  // none to be had (the lines are written at once then).
  bool ArmLocked();
  // Takes the file and the buffer's unwritten lines for one writer: the
  // lock's holder, or the alarm (which gives up when it is taken).
  void TakeWriter();
  // Writes the held lines not written yet, at most `most` bytes of them, and
  // moves the mark past what it wrote; the caller holds the writer's turn.
  std::uint32_t WriteHeld(std::uint32_t most);
  // How much of the `size` bytes of whole lines at `lines` one write takes:
  // all of them, unless that would take the file past its limit.
  std::uint32_t PieceLocked(const char* lines, std::uint32_t size) const;
  // Before a write of `size` bytes: looks whether the file is still the
  // log's current one and rotates it when the write would take it past the
  // limit. Under the lock and the writer's turn.
  void PrepareLocked(std::uint64_t size);
  void ReopenLocked();
  void RotateLocked(std::uint64_t size);
  static void OnAlarm(void* context);
  static void OnFatalSignal();

  std::mutex mutex_;
  // kCapacity bytes, made with the first line held.
  char* buffer_ = nullptr;
  std::atomic<std::uint32_t> span_{0};
  // The one writer of the file and the unwritten lines: the lock's holder
  // or the alarm.
  std::atomic<bool> writing_{false};
  std::atomic<platform::AppendFileHandle> file_{platform::kNoAppendFile};
  std::string path_;
  std::atomic<bool> verbose_{false};
  // The default was tried and failed: not retried for every line.
  bool default_failed_ = false;
  std::atomic<std::int64_t> delay_ms_{kDefaultFlushDelay.count()};
  // When the oldest held line was taken (steady clock, nanoseconds).
  std::atomic<std::int64_t> oldest_{0};
  // The time text of the second `time_second_`.
  std::time_t time_second_ = 0;
  std::string time_text_;
  // Writes what waited too long while a command runs; made with the first
  // line held, set while lines are held and it is not.
  std::atomic<platform::Alarm*> alarm_{nullptr};
  std::atomic<bool> alarm_set_{false};
  // No alarm could be had: every line is written at once.
  bool no_alarm_ = false;
  // The log is going: no alarm is set any more.
  bool stopped_ = false;
  // The rotation, and what this writer knows of its file: which it is, how
  // long it was when last looked at and what was written to it since, and
  // when that was.
  std::uint64_t max_size_ = kDefaultMaxSize;
  std::uint32_t keep_ = kDefaultKeep;
  platform::AppendFileFacts facts_;
  std::uint64_t known_size_ = 0;
  std::chrono::steady_clock::time_point looked_;
  // A rotation that failed is not tried again before this time.
  std::chrono::steady_clock::time_point rotate_after_;
};

}  // namespace velnaro::core
