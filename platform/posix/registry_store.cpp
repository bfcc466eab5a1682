// registry.reg in the prefix: read into the tree when it changes, written
// back whole (a temporary file, flushed, renamed over it) under a lock that
// every writing process takes.
#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/host_file.h"
#include "platform/prefix.h"

namespace platform::posix {

namespace {

std::mutex fault_mutex;
HostWriteFault write_fault;  // guarded by fault_mutex; empty: writes as they go

bool WriteFails(const std::string& path) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  return write_fault && write_fault(path);
}

std::string RegistryPath() {
  return PrefixFile("registry.reg");
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces registry.reg with `registry`: a temporary file beside it, flushed
// to the disk, then renamed over it, so a reader sees the old file or the
// new one and never half of one. The store's lock and the file lock held.
LONG WriteRegistryFile(const regtext::Registry& registry) {
  const std::string path = RegistryPath();
  const std::string bytes = regtext::WriteRegistry(registry, GetACP());
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return ERROR_REGISTRY_IO_FAILED;
  struct stat old {};
  mode_t mode = 0644;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const bool written =
      !WriteFails(path) && ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return ERROR_REGISTRY_IO_FAILED;
  }
  // The rename itself is made durable by flushing the folder.
  const std::string folder = path.substr(0, path.rfind('/'));
  int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ERROR_SUCCESS;
}

// The lock every writer of the prefix's registry takes, across processes.
class FileLock {
 public:
  FileLock() {
    fd_ = ::open((RegistryPath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

RegistryStore& RegistryStore::Instance() {
  static RegistryStore store;
  return store;
}

std::unique_lock<std::mutex> RegistryStore::Lock() {
  return std::unique_lock<std::mutex>(mutex_);
}

void RegistryStore::Refresh() {
  const std::string root = PrefixRoot();
  const std::string path = RegistryPath();
  const FileStamp stamp = StampOf(path);
  if (loaded_ && root_ == root && generation_ == PrefixGeneration() && stamp_ == stamp) return;
  root_ = root;
  generation_ = PrefixGeneration();
  stamp_ = stamp;
  loaded_ = true;
  ok_ = true;
  error_.clear();
  registry_ = regtext::Registry{};
  if (!stamp.exists) {
    // No file yet is an empty registry; a file that cannot even be looked
    // up (its folder unreadable) is not.
    std::string problem;
    if (KindOfHostPath(path, &problem) == HostPathKind::kUnreachable) {
      ok_ = false;
      error_ = path + ": " + problem;
    }
    return;
  }

  HostFile file = ReadWholeHostFile(path, kMaxRegistrySize);
  if (file.status == HostFileStatus::kMissing) return;  // removed since the look-up
  if (!file.ok()) {
    ok_ = false;
    error_ = file.Message(path);
    return;
  }
  regtext::ParseError error;
  if (!regtext::ParseRegistry(file.bytes, GetACP(), registry_, error)) {
    ok_ = false;
    error_ = path + ":" + std::to_string(error.line) + ": " + error.what;
  }
}

LONG RegistryStore::Modify(const std::function<LONG(bool& changed)>& change) {
  if (PrefixIsReadOnly()) return ERROR_ACCESS_DENIED;
  FileLock lock;
  if (!lock.held()) return ERROR_REGISTRY_IO_FAILED;
  Refresh();
  if (!ok_) return ERROR_REGISTRY_CORRUPT;
  bool changed = false;
  LONG result = change(changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  result = WriteRegistryFile(registry_);
  if (result != ERROR_SUCCESS) {
    loaded_ = false;
    return result;
  }
  stamp_ = StampOf(RegistryPath());
  return ERROR_SUCCESS;
}

}  // namespace platform::posix

namespace platform {

HostWriteFault SetHostWriteFault(HostWriteFault rule) {
  std::lock_guard<std::mutex> lock(posix::fault_mutex);
  HostWriteFault before = std::move(posix::write_fault);
  posix::write_fault = std::move(rule);
  return before;
}

}  // namespace platform
