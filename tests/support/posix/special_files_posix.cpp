// Special files on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

FolderLink::FolderLink(const std::string& target, const std::string& path)
    : path_(path), host_(path) {
  made_ = ::symlink(target.c_str(), path.c_str()) == 0;
}

FolderLink::~FolderLink() {
  if (made_) ::unlink(host_.c_str());
}

SilentPipe::SilentPipe(const TempPrefix& prefix) {
  const std::string host = prefix.Path("drive_c/silent.pipe");
  if (!MakeFifo(host)) return;
  host_ = host;
  const int fd = ::open(host.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  ends_.push_back(fd);
  path_ = "C:\\silent.pipe";
}

SilentPipe::~SilentPipe() {
  for (std::intptr_t fd : ends_) ::close(static_cast<int>(fd));
  if (!host_.empty()) ::unlink(host_.c_str());
}

}  // namespace velnaro::test
