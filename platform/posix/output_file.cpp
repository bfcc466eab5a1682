// The Linux primitives of the files the program writes.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/common/output_file_backend.h"
#include "platform/machine.h"
#include "platform/posix/internal.h"

namespace platform {

std::filesystem::path HostPathOf(std::string_view hostText) {
  return std::filesystem::path(std::string(hostText));
}

std::string HostTextOf(const std::filesystem::path& path) {
  return path.native();
}

bool IsHostDevicePath(const std::filesystem::path&) {
  return false;
}

bool IsHostLink(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace backend {

bool ProtectedHostPath(const std::filesystem::path& path) {
  return IsProtectedMachinePath(path.native());
}

bool WriteNewHostFile(const std::filesystem::path& path, const std::filesystem::path& model,
                      std::string_view bytes, bool fail, std::string* reason) {
  // O_EXCL with O_CREAT: never a file that was there, and never through a
  // link planted at the name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    if (reason != nullptr) *reason = posix::SystemReason(errno);
    return false;
  }
  int err = 0;
  struct stat old {};
  if (::stat(model.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd, old.st_mode & 07777) != 0) {
    err = errno;
  }
  const std::size_t want = fail ? bytes.size() / 2 : bytes.size();
  std::size_t done = 0;
  while (err == 0 && done < want) {
    const ssize_t n = ::write(fd, bytes.data() + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err == 0 && fail) err = ENOSPC;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    if (reason != nullptr) *reason = posix::SystemReason(err);
    return false;
  }
  return true;
}

void FlushHostFolder(const std::filesystem::path& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::string DiskFullReason() {
  return posix::SystemReason(ENOSPC);
}

}  // namespace backend
}  // namespace platform
