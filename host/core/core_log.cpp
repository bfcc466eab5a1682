#include "host/core/core_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "host/common/standard_streams.h"
#include "host/common/terminal_text.h"
#include "host/core/core_commands.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/output_file.h"
#include "runtime/log.h"

namespace velnaro::core {

namespace fs = std::filesystem;

namespace {

// The log whose held lines a fatal signal writes: the one that opened a file.
std::atomic<CoreLog*> g_signal_log{nullptr};

// How deep the commands of the host are nested on this thread.
thread_local int t_depth = 0;

// Files beyond the count kept that a rotation still looks for: ones a
// writer held open when an earlier rotation would have removed them.
constexpr std::uint32_t kStragglers = 8;
// Earlier files a rotation shifts at most (a gap ends the row before).
constexpr std::uint32_t kMostShifted = 1000;

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SameFile(const platform::AppendFileFacts& a, const platform::AppendFileFacts& b) {
  return a.volume == b.volume && a.index == b.index;
}

}  // namespace

CoreLog::CoreLog() {
  // The environment of whichever host loads the core; a text that is no
  // number is left to the program to point out.
  std::uint32_t size = 0;
  std::uint32_t keep = 0;
  if (const char* text = std::getenv(kLogSizeVariable);
      text != nullptr && ParseLogSize(text, &size)) {
    max_size_ = size;
  }
  if (const char* text = std::getenv(kLogKeepVariable);
      text != nullptr && ParseLogKeep(text, &keep)) {
    keep_ = keep;
  }
}

CoreLog::~CoreLog() {
  // An alarm under way waits for the writer's turn, which the lock's holder
  // may have: it is ended without the lock.
  platform::Alarm* alarm = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    alarm = alarm_.exchange(nullptr);
    stopped_ = true;
  }
  platform::DeleteAlarm(alarm);
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
  CoreLog* self = this;
  if (g_signal_log.compare_exchange_strong(self, nullptr)) platform::SetFatalSignalHook(nullptr);
  platform::CloseAppendFile(file_.exchange(platform::kNoAppendFile));
  delete[] buffer_;
}

std::string CoreLog::DefaultPath() {
  std::string folder = platform::DefaultLogFolder(nullptr);
  if (folder.empty()) return std::string();
  return (fs::path(folder) / "velnaro.log").string();
}

bool CoreLog::Open(const std::string& hostPath, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return OpenLocked(hostPath, error);
}

bool CoreLog::OpenLocked(const std::string& hostPath, std::string* error) {
  std::string path = hostPath.empty() ? DefaultPath() : hostPath;
  if (path.empty()) {
    if (error) platform::DefaultLogFolder(error);
    return false;
  }
  // Only a plain file, or none yet, and never in the embedded default:
  // opening a FIFO to write waits for a reader that may never come, and a
  // device is no log.
  const fs::path place = platform::HostPathOf(path);
  std::string problem = platform::WriteProtectionProblem(place);
  if (problem.empty()) problem = platform::OutputFileProblem(place);
  if (!problem.empty()) {
    if (error) *error = path + ": " + problem;
    return false;
  }
  std::error_code ec;
  fs::path parent = place.parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  platform::AppendFileHandle file = platform::OpenAppendFile(path, nullptr);
  if (file == platform::kNoAppendFile) {
    if (error) *error = path + ": cannot be opened for appending";
    return false;
  }
  // What the previous file was given stays with it.
  FlushLocked();
  TakeWriter();
  platform::CloseAppendFile(file_.exchange(file));
  writing_.store(false);
  path_ = path;
  facts_ = platform::AppendFileFacts();
  platform::GetAppendFileFacts(file, &facts_);
  known_size_ = facts_.size;
  looked_ = std::chrono::steady_clock::now();
  CoreLog* none = nullptr;
  if (g_signal_log.compare_exchange_strong(none, this)) {
    platform::SetFatalSignalHook(&CoreLog::OnFatalSignal);
  }
  return true;
}

void CoreLog::SetVerbose(bool verbose) {
  std::lock_guard<std::mutex> lock(mutex_);
  verbose_ = verbose;
}

void CoreLog::SetFlushDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
  delay_ms_.store(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
}

void CoreLog::SetMaxSize(std::uint64_t maxSize) {
  std::lock_guard<std::mutex> lock(mutex_);
  max_size_ = maxSize;
}

void CoreLog::SetKeep(std::uint32_t keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  keep_ = std::min(keep, kMaxLogKeep);
}

const std::string& CoreLog::TimeTextLocked() {
  // The local time is the dearest part of a line: its text is made once a
  // second.
  const std::time_t now = std::time(nullptr);
  if (now != time_second_ || time_text_.empty()) {
    time_second_ = now;
    time_text_ = LocalTimeText();
  }
  return time_text_;
}

std::size_t CoreLog::FormatLocked(char* out, std::string_view source, std::string_view message) {
  // Cut to leave room for the line end.
  return FormatLogLineInto(out, kMaxLine - 2, source, TimeTextLocked(),
                           static_cast<std::uint32_t>(platform::GetTickCount()), message);
}

void CoreLog::Write(const char* source, const char* message) {
  Write(std::string_view(source != nullptr ? source : ""),
        std::string_view(message != nullptr ? message : ""));
}

void CoreLog::Write(std::string_view source, std::string_view message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_.load() == platform::kNoAppendFile && !default_failed_) {
    if (!OpenLocked(std::string(), nullptr)) default_failed_ = true;
  }
  char line[kMaxLine];
  const std::size_t length = FormatLocked(line, source, message);
  if (verbose_) {
    // The copy goes to the terminal of the program: shown as the program
    // shows every outside text, so a child path or a name from the machine
    // cannot drive the terminal.
    cli::WriteStandard(cli::StandardStream::kError,
                       cli::ForTerminal(std::string(line, length)) + "\n");
  }
  if (file_.load() == platform::kNoAppendFile) return;
  if (buffer_ == nullptr) {
    buffer_ = new (std::nothrow) char[kCapacity];
    if (buffer_ == nullptr) {
      // Nothing can be held: the line is written alone, as a crash leaves it.
      std::memcpy(line + length, "\r\n", 2);
      TakeWriter();
      PrepareLocked(length + 2);
      platform::WriteAppendFile(file_.load(), line, length + 2);
      writing_.store(false);
      return;
    }
  }
  std::uint32_t span = span_.load();
  if ((span & 0xFFFF) + length + 2 > kCapacity) {
    FlushLocked();
    span = span_.load();
  }
  const std::uint32_t held = span & 0xFFFF;
  const std::int64_t now = SteadyNanoseconds();
  if (held == (span >> 16)) oldest_.store(now);
  // The bytes first, then the word that makes them part of the buffer: a
  // signal taken in between sees only whole lines. Only the holder of the
  // lock adds lines, and the low half never carries into the high one.
  std::memcpy(buffer_ + held, line, length);
  std::memcpy(buffer_ + held + length, "\r\n", 2);
  span_.fetch_add(static_cast<std::uint32_t>(length + 2));
  const std::int64_t delay = delay_ms_.load() * 1000000;
  if (t_depth == 0 || delay == 0 || now - oldest_.load() >= delay || !ArmLocked()) FlushLocked();
}

bool CoreLog::ArmLocked() {
  if (no_alarm_ || stopped_) return false;
  platform::Alarm* alarm = alarm_.load();
  if (alarm == nullptr) {
    alarm = platform::CreateAlarm(&CoreLog::OnAlarm, this);
    // No alarm to be had: nothing is held then.
    no_alarm_ = alarm == nullptr;
    if (no_alarm_) return false;
    alarm_.store(alarm);
  }
  if (alarm_set_.exchange(true)) return true;
  if (platform::SetAlarm(alarm, static_cast<std::uint32_t>(delay_ms_.load()))) return true;
  alarm_set_.store(false);
  return false;
}

void CoreLog::BeginCommand() {
  ++t_depth;
}

void CoreLog::EndCommand() {
  if (--t_depth == 0 && span_.load() != 0) Flush();
}

void CoreLog::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
}

void CoreLog::TakeWriter() {
  // The alarm holds it only for its one write, on another thread: this
  // thread's own alarm never waits for it.
  while (writing_.exchange(true)) std::this_thread::yield();
}

std::uint32_t CoreLog::WriteHeld(std::uint32_t most) {
  std::uint32_t span = span_.load();
  const std::uint32_t written = span >> 16;
  const std::uint32_t held = std::min((span & 0xFFFF), written + most);
  if (held <= written) return 0;
  // A write the system refuses (disk full) loses what it held, as a line
  // written alone would be lost: the buffer is not kept for ever.
  platform::WriteAppendFile(file_.load(), buffer_ + written, held - written);
  // Lines added meanwhile stay held past the new mark.
  while (!span_.compare_exchange_weak(span, Pack(held, span & 0xFFFF))) {
  }
  return held - written;
}

std::uint32_t CoreLog::PieceLocked(const char* lines, std::uint32_t size) const {
  if (max_size_ == 0 || known_size_ + size <= max_size_) return size;
  // The whole lines that still fit the file; else those that fit a new one
  // (the rotation before the write makes it); else one line, alone in its
  // file.
  const std::uint64_t room = known_size_ < max_size_ ? max_size_ - known_size_ : 0;
  for (const std::uint64_t limit : {room, max_size_}) {
    std::uint32_t fits = 0;
    for (std::uint32_t at = 0; at < size; ++at) {
      if (lines[at] != '\n') continue;
      if (at + 1 > limit) break;
      fits = at + 1;
    }
    if (fits > 0) return fits;
  }
  const void* end = std::memchr(lines, '\n', size);
  return end != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(end) - lines) + 1
                        : size;
}

void CoreLog::FlushLocked() {
  if (span_.load() == 0) return;
  TakeWriter();
  // One write of all that is held, unless it would take the file past its
  // limit: then pieces of whole lines, each after the rotation it needs, so
  // that a command's batch is cut between lines, never inside one.
  for (;;) {
    const std::uint32_t span = span_.load();
    const std::uint32_t written = span >> 16;
    const std::uint32_t held = span & 0xFFFF;
    if (held <= written) break;
    const std::uint32_t piece = PieceLocked(buffer_ + written, held - written);
    PrepareLocked(piece);
    known_size_ += WriteHeld(piece);
  }
  // Everything is written and nobody else reads the buffer: it starts again
  // from its beginning.
  span_.store(0);
  writing_.store(false);
}

void CoreLog::PrepareLocked(std::uint64_t size) {
  if (path_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  // Whether another process rotated the file, and how much it wrote: seen
  // now and then, and whenever this one's own writes would reach the limit.
  const bool full = max_size_ != 0 && known_size_ + size > max_size_;
  if (now - looked_ >= kLookInterval || full) {
    looked_ = now;
    platform::AppendFileFacts current;
    if (!platform::GetPathFileFacts(path_, &current) || !SameFile(current, facts_)) {
      ReopenLocked();
    } else {
      known_size_ = current.size;
    }
  }
  if (max_size_ != 0 && known_size_ > 0 && known_size_ + size > max_size_ && now >= rotate_after_) {
    RotateLocked(size);
  }
}

void CoreLog::ReopenLocked() {
  platform::AppendFileHandle file = platform::OpenAppendFile(path_, nullptr);
  if (file == platform::kNoAppendFile) return;  // the file in use stays
  platform::CloseAppendFile(file_.exchange(file));
  facts_ = platform::AppendFileFacts();
  platform::GetAppendFileFacts(file, &facts_);
  known_size_ = facts_.size;
  // Between the opening and its hold another process may have rotated the
  // file away: the current one is taken then (an earlier file is never
  // written to from the start).
  platform::AppendFileFacts current;
  if (platform::GetPathFileFacts(path_, &current) && !SameFile(current, facts_)) {
    file = platform::OpenAppendFile(path_, nullptr);
    if (file == platform::kNoAppendFile) return;
    platform::CloseAppendFile(file_.exchange(file));
    platform::GetAppendFileFacts(file, &facts_);
    known_size_ = facts_.size;
  }
}

void CoreLog::RotateLocked(std::uint64_t size) {
  const platform::AppendFileHandle lock = platform::LockRotation(path_);
  if (lock == platform::kNoAppendFile) {
    rotate_after_ = std::chrono::steady_clock::now() + kLookInterval;
    return;
  }
  auto name = [this](std::uint32_t i) { return path_ + "." + std::to_string(i); };
  std::error_code ec;
  platform::AppendFileFacts current;
  // Another process may have rotated the file while this one waited.
  bool rotated = false;
  if (platform::GetPathFileFacts(path_, &current) && SameFile(current, facts_) &&
      current.size > 0 && current.size + size > max_size_) {
    std::uint32_t last = 0;
    while (last < kMostShifted && fs::exists(name(last + 1), ec)) ++last;
    for (std::uint32_t i = last; i >= 1; --i) fs::rename(name(i), name(i + 1), ec);
    fs::rename(path_, name(1), ec);
    rotated = !ec;
    // The file this one writes to is no longer the log's: the new one.
    ReopenLocked();
    // Held files stay; the next rotation looks for them again.
    for (std::uint32_t i = keep_ + 1; i <= std::max(last + 1, keep_) + kStragglers; ++i) {
      platform::RemoveUnheldFile(name(i));
    }
  } else {
    ReopenLocked();
  }
  platform::UnlockRotation(lock);
  // A rotation the system refused (a file held without leave to rename it)
  // is tried again a while later, not before every write.
  if (!rotated && known_size_ + size > max_size_) {
    rotate_after_ = std::chrono::steady_clock::now() + kLookInterval;
  }
}

void CoreLog::OnAlarm(void* context) {
  // In the alarm's context (on Linux a signal handler of any thread): no
  // lock, no heap, only the packed word, the writer's turn and the system's
  // write. A writer at work (perhaps the very thread interrupted) writes the
  // lines itself; the alarm looks again shortly.
  CoreLog* log = static_cast<CoreLog*>(context);
  log->alarm_set_.store(false);
  const std::uint32_t span = log->span_.load();
  if ((span & 0xFFFF) <= (span >> 16)) return;
  const std::int64_t delay = log->delay_ms_.load() * 1000000;
  const std::int64_t waited = SteadyNanoseconds() - log->oldest_.load();
  std::int64_t again = 0;
  if (waited < delay) {
    again = (delay - waited) / 1000000 + 1;
  } else if (log->writing_.exchange(true)) {
    again = 10;
  } else {
    log->WriteHeld(kCapacity);
    log->writing_.store(false);
  }
  if (again > 0 && !log->alarm_set_.exchange(true)) {
    platform::SetAlarm(log->alarm_.load(), static_cast<std::uint32_t>(again));
  }
}

void CoreLog::OnFatalSignal() {
  // In the signal handler: no lock (the thread that took the signal may hold
  // it), only the packed word and the system's write. A line being copied
  // when the signal came is not yet held and is not written; a write cut
  // short by the end of the process is written again from where the word
  // says, so a line may come twice but is never lost.
  CoreLog* log = g_signal_log.load();
  if (log == nullptr) return;
  const std::uint32_t span = log->span_.load();
  const std::uint32_t written = span >> 16;
  const std::uint32_t held = span & 0xFFFF;
  if (held <= written) return;
  platform::WriteAppendFile(log->file_.load(), log->buffer_ + written, held - written);
  log->span_.store(Pack(held, held));
}

std::string CoreLog::Path() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_.load() != platform::kNoAppendFile ? path_ : std::string();
}

}  // namespace velnaro::core
