// Special files for the tests of readers that must refuse them: a FIFO, a
// device that reads without end, a file the system calls regular whose
// reading fails. They exist on Linux; elsewhere each call says it has none,
// and the test skips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace velnaro::test {

/// Makes a FIFO at the host path `path`. False where the system has none or
/// it cannot be made.
bool MakeFifo(const std::string& path);

/// A device that reads zeros without end ("/dev/zero"); empty where there is
/// none.
std::string EndlessDevice();

/// A file that the system calls a regular file but that fails every read
/// ("/proc/self/mem" at offset 0), readable by any user, root included;
/// empty where there is none.
std::string UnreadableFile();

/// The reason the system gives when reading UnreadableFile() fails.
std::string UnreadableFileReason();

/// A pipe that nobody ever writes to, held open while the object lives, at
/// a path the machine's file calls take: on Windows one of the system's named
/// pipes ("\\.\pipe\..."), on Linux a FIFO at a path of `prefix`'s drive C:
/// (its other end held too, so that opening it never waits). A reader of it
/// would wait for ever.
class SilentPipe {
 public:
  explicit SilentPipe(const TempPrefix& prefix);
  ~SilentPipe();
  SilentPipe(const SilentPipe&) = delete;
  SilentPipe& operator=(const SilentPipe&) = delete;
  /// The machine's path of the pipe; empty when it could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string host_;                 // the FIFO, on Linux
  std::vector<std::intptr_t> ends_;  // what holds it open
};

/// Makes `path` a symbolic link to `target`. False when it cannot be made.
inline bool MakeLink(const std::string& target, const std::string& path) {
  std::error_code ec;
  std::filesystem::create_symlink(target, path, ec);
  return !ec;
}

/// A link to a folder, made for a test's scope and removed at its end: at
/// the host path `path`, leading to the folder `target` (both this system's
/// paths). On Linux a symbolic link. On Windows under Wine, whose own calls
/// make none, a symbolic link of the Linux file system made by the host's
/// ln, which Wine shows as a reparse point, as Windows shows a junction;
/// removed by the host's rm, since Wine cannot remove it.
class FolderLink {
 public:
  FolderLink(const std::string& target, const std::string& path);
  ~FolderLink();
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;
  /// Whether the link was made; false where the system has none.
  bool made() const { return made_; }

 private:
  std::string path_;
  std::string host_;  // its path on the Linux host
  bool made_ = false;
};

/// What a test can put where a file belongs.
enum class SpecialFile {
  kFolder,         ///< an empty folder
  kFifo,           ///< a FIFO nobody writes to
  kEndlessDevice,  ///< a link to EndlessDevice()
  kUnreadable,     ///< a link to UnreadableFile()
};

/// Puts `what` at the host path `path`, in place of whatever was there (its
/// folders made). False when it cannot be made (on a system without it).
inline bool PutSpecialFile(SpecialFile what, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  fs::remove_all(path, ec);
  switch (what) {
    case SpecialFile::kFolder:
      return fs::create_directory(path, ec);
    case SpecialFile::kFifo:
      return MakeFifo(path);
    case SpecialFile::kEndlessDevice:
      return !EndlessDevice().empty() && MakeLink(EndlessDevice(), path);
    case SpecialFile::kUnreadable:
      return !UnreadableFile().empty() && MakeLink(UnreadableFile(), path);
  }
  return false;
}

}  // namespace velnaro::test
