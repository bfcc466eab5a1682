// registry.reg in the prefix: read into the tree when it changes, written
// back (a temporary file, flushed, renamed over it) under a lock that every
// writing process takes and keeps until its changes are written.
#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/common/seam.h"
#include "platform/error.h"
#include "platform/host_file.h"
#include "platform/prefix.h"
#include "platform/testing.h"

namespace platform::posix {

namespace {

constinit common::Seam<HostWriteFault> write_fault_seam;

bool WriteFails(const std::string& path) {
  const HostWriteFault rule = write_fault_seam.Current();
  return rule && rule(path);
}

// Writes `bytes` whole; the errno of the write that failed otherwise. A
// file the test seam says cannot be written takes half, then the disk is
// full, as a real full disk ends a write partway.
int WriteAll(int fd, const std::string& bytes, bool fails) {
  const std::size_t limit = fails ? bytes.size() / 2 : bytes.size();
  std::size_t done = 0;
  while (done < limit) {
    ssize_t n = ::write(fd, bytes.data() + done, limit - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return fails ? ENOSPC : 0;
}

// The file a write replaces: registry.reg, or the file it is a symbolic
// link to, since an editor writes through a link and leaves it in place.
// Empty, with `why`, for a link to nowhere.
std::string WriteTarget(const std::string& path, std::string& why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    why = "is a symbolic link to a file that cannot be reached (" + SystemReason(errno) + ")";
    return std::string();
  }
  return resolved;
}

// Replaces the file at `path` with `bytes`: a temporary file beside it,
// flushed to the disk, then renamed over it, so a reader sees the old file
// or the new one and never half of one. Empty, or why it failed.
std::string ReplaceFile(const std::string& path, const std::string& bytes) {
  if (bytes.size() > kMaxRegistrySize) {
    return "would grow to " + std::to_string(bytes.size()) + " bytes, past the " +
           std::to_string(kMaxRegistrySize >> 20) + " MiB a registry file may hold";
  }
  std::string why;
  const std::string target = WriteTarget(path, why);
  if (target.empty()) return why;
  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return "cannot make a temporary file beside it: " + SystemReason(errno);
  struct stat old {};
  mode_t mode = 0644;
  if (::stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int err = ::fchmod(fd, mode) == 0 ? 0 : errno;
  if (err == 0) err = WriteAll(fd, bytes, WriteFails(path) || WriteFails(target));
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return "cannot be written: " + SystemReason(err);
  }
  // The rename itself is made durable by flushing the folder.
  const std::string folder = target.substr(0, target.rfind('/'));
  int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::string();
}

int LockWaitSeconds() {
  const char* setting = std::getenv("VELNARO_REGISTRY_WAIT");
  if (setting == nullptr || *setting == '\0') return RegistryStore::kDefaultLockWait;
  char* end = nullptr;
  const long seconds = std::strtol(setting, &end, 10);
  if (*end != '\0' || seconds < 0 || seconds > 3600) return RegistryStore::kDefaultLockWait;
  return static_cast<int>(seconds);
}

// The volatile keys of a tree with the path of their parents: the file
// never holds them, so they are taken out before it is read again and put
// back after.
struct VolatileKey {
  int root;
  std::vector<std::u16string> parent;
  std::unique_ptr<regtext::Key> key;
};

void TakeVolatile(regtext::Key& key, int root, std::vector<std::u16string>& path,
                  std::vector<VolatileKey>& out) {
  for (std::size_t i = 0; i < key.keys.size();) {
    regtext::Key& child = *key.keys[i];
    if (child.isVolatile) {
      const std::u16string name = child.name;
      out.push_back(VolatileKey{root, path, key.TakeChild(name)});
      continue;
    }
    path.push_back(child.name);
    TakeVolatile(child, root, path, out);
    path.pop_back();
    ++i;
  }
}

// Settles a tree read afresh: the key HKEY_CLASSES_ROOT shows made when the
// file has none (before the volatile keys, which may lie below it), and the
// volatile keys put back.
void PutBack(regtext::Registry& registry, std::vector<VolatileKey>& keys) {
  regtext::ClassesKey(registry);
  for (VolatileKey& v : keys) {
    regtext::Key* at = &registry.roots[v.root];
    for (const std::u16string& part : v.parent) {
      at = at->Child(part);
      if (at == nullptr) break;
    }
    if (at != nullptr) at->AdoptChild(std::move(v.key));
  }
}

}  // namespace

RegistryStore& RegistryStore::Instance() {
  static RegistryStore store;
  return store;
}

std::unique_lock<std::mutex> RegistryStore::Lock() {
  return std::unique_lock<std::mutex>(mutex_);
}

bool RegistryStore::TakeFileLock() {
  if (lockFd_ >= 0) return true;
  const std::string lockPath = PrefixFile("registry.reg") + ".lock";
  // The lock lies in the prefix, which is data: a link there could name any
  // file of this system, and a device any disk, and the holder writes its
  // process number into the lock. Only a plain file of the prefix is taken.
  int fd = ::open(lockPath.c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    writeError_ =
        lockPath + (errno == ELOOP
                        ? std::string(": is a symbolic link, which the lock never follows")
                        : ": cannot be opened: " + SystemReason(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    writeError_ = lockPath + ": is not a regular file";
    ::close(fd);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LockWaitSeconds());
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      writeError_ = lockPath + ": cannot be locked: " + SystemReason(errno);
      ::close(fd);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // The holder wrote its process number into the file.
      char holder[32] = {};
      const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
      std::string who = n > 0 ? std::string(holder, static_cast<std::size_t>(n)) : "";
      while (!who.empty() && (who.back() == '\n' || who.back() == ' ')) who.pop_back();
      writeError_ = lockPath + ": held by another writer" +
                    (who.empty() ? std::string() : " (process " + who + ")") + " for more than " +
                    std::to_string(LockWaitSeconds()) + " s; nothing was written";
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  lockFd_ = fd;
  return true;
}

void RegistryStore::ReleaseFileLock() {
  if (lockFd_ < 0) return;
  ::close(lockFd_);  // closing releases the lock
  lockFd_ = -1;
}

void RegistryStore::Load(const std::string& path) {
  std::vector<VolatileKey> volatileKeys;
  if (loaded_ && root_ == PrefixRoot()) {
    for (int i = 0; i < regtext::kRootKeyCount; ++i) {
      std::vector<std::u16string> where;
      TakeVolatile(registry_.roots[i], i, where, volatileKeys);
    }
  }
  const FileStamp stamp = StampOf(path);
  root_ = PrefixRoot();
  path_ = path;
  generation_ = PrefixGeneration();
  stamp_ = stamp;
  codePage_ = GetACP();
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
    PutBack(registry_, volatileKeys);
    return;
  }
  HostFile file = ReadWholeHostFile(path, kMaxRegistrySize);
  if (file.status == HostFileStatus::kMissing) {  // removed since the look-up
    PutBack(registry_, volatileKeys);
    return;
  }
  if (!file.ok()) {
    ok_ = false;
    error_ = file.Message(path);
    return;
  }
  regtext::ParseError error;
  if (!regtext::ParseRegistry(file.bytes, codePage_, registry_, error)) {
    ok_ = false;
    error_ = path + ":" + std::to_string(error.line) + ": " + error.what;
    return;
  }
  PutBack(registry_, volatileKeys);
}

void RegistryStore::Refresh() {
  const bool samePrefix = loaded_ && generation_ == PrefixGeneration() && PrefixRootIs(root_);
  if (samePrefix && transactions_ > 0) {
    // No other writer changes the file while the lock is held.
    return;
  }
  if (!samePrefix && loaded_ && pending_ && transactions_ == 0) {
    // Changes held for the machine that was: they go to its file.
    Flush();
  }
  if (!samePrefix) {
    ReleaseFileLock();
    pending_ = false;
    transactions_ = 0;
    doomed_ = false;
    const std::string path = PrefixFile("registry.reg");
    Load(path);
    return;
  }
  const FileStamp stamp = StampOf(path_);
  if (stamp_ == stamp) return;
  // Changed by a program that does not take the lock (an editor, a copy):
  // the file as it is now wins over what was held.
  pending_ = false;
  Load(path_);
}

LONG RegistryStore::Modify(const std::function<LONG(bool& changed)>& change) {
  if (PrefixIsReadOnly()) return ERROR_ACCESS_DENIED;
  Refresh();
  if (lockFd_ < 0) {
    if (!TakeFileLock()) return ERROR_REGISTRY_IO_FAILED;
    // What other writers flushed before the lock came to this process.
    Refresh();
  }
  if (!ok_) {
    if (!pending_ && transactions_ == 0) ReleaseFileLock();
    return ERROR_REGISTRY_CORRUPT;
  }
  bool changed = false;
  const LONG result = change(changed);
  if (changed) pending_ = true;
  if (changed && !exitHook_) {
    exitHook_ = true;
    // Registered after the store was made, so run before it goes; and
    // after the conversions the write needs have made their tables, so
    // those are still there when it runs.
    regtext::WriteRegistry(regtext::Registry{}, codePage_);
    std::atexit([] { Instance().FlushAtExit(); });
  }
  if (!pending_ && transactions_ == 0) ReleaseFileLock();
  return result;
}

LONG RegistryStore::Flush() {
  if (transactions_ > 0) return ERROR_SUCCESS;
  if (!pending_) {
    ReleaseFileLock();
    return ERROR_SUCCESS;
  }
  pending_ = false;
  const std::string bytes = regtext::WriteRegistry(registry_, codePage_);
  const std::string why = ReplaceFile(path_, bytes);
  if (!why.empty()) {
    writeError_ = path_ + ": " + why;
    // The changes that did not reach the file are not seen either.
    Load(path_);
    ReleaseFileLock();
    return ERROR_REGISTRY_IO_FAILED;
  }
  writeError_.clear();
  if (atExit_) {
    ReleaseFileLock();
    return ERROR_SUCCESS;
  }
  // The tree now stands for the new file, line for line.
  std::vector<VolatileKey> volatileKeys;
  for (int i = 0; i < regtext::kRootKeyCount; ++i) {
    std::vector<std::u16string> where;
    TakeVolatile(registry_.roots[i], i, where, volatileKeys);
  }
  regtext::ParseError error;
  if (!regtext::ParseRegistry(bytes, codePage_, registry_, error)) {
    ok_ = false;
    error_ = path_ + ":" + std::to_string(error.line) + ": " + error.what;
  }
  PutBack(registry_, volatileKeys);
  stamp_ = StampOf(path_);
  ReleaseFileLock();
  return ERROR_SUCCESS;
}

LONG RegistryStore::FlushIfIdle(std::size_t openKeys) {
  if (openKeys != 0 || transactions_ > 0) return ERROR_SUCCESS;
  return Flush();
}

LONG RegistryStore::Begin() {
  if (PrefixIsReadOnly()) return ERROR_ACCESS_DENIED;
  if (transactions_ > 0) {
    ++transactions_;
    return ERROR_SUCCESS;
  }
  Refresh();
  if (pending_) {
    const LONG flushed = Flush();
    if (flushed != ERROR_SUCCESS) return flushed;
  }
  if (!TakeFileLock()) return ERROR_REGISTRY_IO_FAILED;
  Refresh();
  transactions_ = 1;
  doomed_ = false;
  return ERROR_SUCCESS;
}

LONG RegistryStore::End(bool commit) {
  if (transactions_ == 0) return ERROR_SUCCESS;
  if (!commit) doomed_ = true;
  if (--transactions_ > 0) return ERROR_SUCCESS;
  if (doomed_) {
    doomed_ = false;
    pending_ = false;
    Load(path_);
    ReleaseFileLock();
    return ERROR_SUCCESS;
  }
  return Flush();
}

void RegistryStore::FlushAtExit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (transactions_ > 0) {
    // A transaction never ended is never carried out.
    transactions_ = 0;
    pending_ = false;
  }
  // Written, not read again: nothing reads the tree after this.
  atExit_ = true;
  Flush();
}

}  // namespace platform::posix

namespace platform {

HostWriteFault SetHostWriteFault(HostWriteFault rule) {
  return posix::write_fault_seam.Swap(std::move(rule));
}

}  // namespace platform
