// The core module's log file: every "&WRITELOG" line of the tree ends here.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace velnaro::core {

/// The log file, written one whole line per write so that a crash never
/// leaves half a line and readers never see lines interleave. Lines may come
/// from any thread (QKCMOutputLogDebug), so writing takes a lock.
class CoreLog {
 public:
  CoreLog() = default;
  ~CoreLog();
  CoreLog(const CoreLog&) = delete;
  CoreLog& operator=(const CoreLog&) = delete;

  /// Opens `hostPath` for appending (its folders are created); an empty path
  /// takes DefaultPath(). False with `*error` naming the file when it cannot
  /// be opened, or when it lies inside the embedded default machine, which is
  /// never written; the previous file stays in use then.
  bool Open(const std::string& hostPath, std::string* error);
  /// Copies every line to standard error as well, and lets the core log its
  /// per-structure SMBIOS lookups.
  void SetVerbose(bool verbose);
  /// Whether SetVerbose(true) is in force.
  bool Verbose() const { return verbose_.load(std::memory_order_relaxed); }
  /// Writes "[source],YYYY/MM/DD HH:MM:SS,TICKS,message" and "\r\n" with one
  /// write; a line that would pass 1023 bytes is cut so that it still ends
  /// with its line end. Opens the default file on the first line when none was
  /// opened; when no file can be opened the line goes to standard error only
  /// if verbose, else it is lost.
  void Write(const char* source, const char* message);
  /// The host path of the open file; empty when none is open.
  std::string Path();

  /// $XDG_STATE_HOME/velnaro/velnaro.log, else ~/.local/state/velnaro/
  /// velnaro.log; empty when neither variable is set.
  static std::string DefaultPath();

 private:
  bool OpenLocked(const std::string& hostPath, std::string* error);

  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::atomic<bool> verbose_{false};
  // The default was tried and failed: not retried for every line.
  bool default_failed_ = false;
};

}  // namespace velnaro::core
