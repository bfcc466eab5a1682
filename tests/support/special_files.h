// Special files for the tests of readers that must refuse them: a FIFO, a
// device that reads without end, a file the system calls regular whose
// reading fails. They exist on Linux; elsewhere each call says it has none,
// and the test skips.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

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

/// Makes `path` a symbolic link to `target`. False when it cannot be made.
inline bool MakeLink(const std::string& target, const std::string& path) {
  std::error_code ec;
  std::filesystem::create_symlink(target, path, ec);
  return !ec;
}

}  // namespace velnaro::test
