// Special files on Linux.
#include <sys/stat.h>

#include "tests/support/special_files.h"

namespace velnaro::test {

bool MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

std::string EndlessDevice() {
  return "/dev/zero";
}

std::string UnreadableFile() {
  // The process's own memory: offset 0 is never mapped, so the read fails
  // with an I/O error whoever the user is.
  return "/proc/self/mem";
}

std::string UnreadableFileReason() {
  return "Input/output error";
}

}  // namespace velnaro::test
