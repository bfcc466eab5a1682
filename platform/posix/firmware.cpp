// The firmware area of physical memory: the prefix's firmware.bin, the real
// /dev/mem, or what a test installs.
#include "platform/firmware.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/common/firmware_backend.h"
#include "platform/common/firmware_image.h"
#include "platform/common/host_file_backend.h"
#include "platform/error.h"
#include "platform/host_file.h"
#include "platform/posix/internal.h"

namespace platform {

using namespace posix;

namespace {

// firmware.bin stands for the 64 KiB below the 1 MiB boundary.
constexpr DWORD kAreaStart = common::kFirmwareAreaStart;
constexpr DWORD kAreaSize = common::kFirmwareAreaSize;

// Reads exactly `count` bytes at `offset` of the live memory device; FALSE
// with the last error set when it cannot give them. Only /dev/mem, or the
// copy of one that a capture is given, is read this way: it is named on
// purpose, and only the range asked for is read. `cause` (when given) gets
// the system's error number, 0 for a device that ends before the range does.
BOOL ReadLiveRange(const std::string& path, std::uint64_t offset, DWORD count, void* buffer,
                   int* cause = nullptr) {
  if (cause != nullptr) *cause = 0;
  // O_NONBLOCK: a FIFO named as the memory would otherwise wait for a
  // writer for ever (it then fails the first read, having no offsets).
  // O_NOCTTY: a terminal named here must not become the process's own.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (cause != nullptr) *cause = errno;
    SetLastError(ErrnoToWin(errno, ERROR_READ_FAULT));
    return FALSE;
  }
  DWORD total = 0;
  while (total < count) {
    ssize_t n = ::pread(fd, static_cast<char*>(buffer) + total, count - total,
                        static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Past what the device maps: memory the source does not have, not a
      // half-filled success.
      if (cause != nullptr && n < 0) *cause = errno;
      SetLastError(n < 0 ? ErrnoToWin(errno, ERROR_READ_FAULT) : ERROR_NOACCESS);
      ::close(fd);
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  ::close(fd);
  return TRUE;
}

// The last firmware.bin read whole, kept while the file stays as it was:
// one run asks for the area several times (the machine's checks, the scans
// of the module), and each read of the file is several system calls.
struct KeptArea {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  std::shared_ptr<const std::string> bytes;
};
std::mutex kept_mutex;
KeptArea kept;  // guarded by kept_mutex

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The system stamps a file with a clock that advances in steps of a tick, so
// a file changed within a tick of the read may change again with the same
// stamps; such a file is not kept. Older than this, any later change shows.
constexpr time_t kSettledSeconds = 2;

bool Settled(const timespec& changed, const timespec& readStart) {
  return changed.tv_sec + kSettledSeconds <= readStart.tv_sec;
}

// firmware.bin whole; `problem` (when given) what is wrong with it, missing
// included. ERROR_SUCCESS with the area's bytes, else the error and no bytes.
DWORD ReadArea(std::string* problem, std::shared_ptr<const std::string>* bytes) {
  const std::string path = PrefixFile("firmware.bin");
  struct stat st {};
  const bool found =
      !backend::HostPathDenied(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (found) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    if (kept.bytes != nullptr && kept.path == path && kept.device == st.st_dev &&
        kept.inode == st.st_ino && kept.size == st.st_size && SameTime(kept.modified, st.st_mtim) &&
        SameTime(kept.changed, st.st_ctim)) {
      if (problem != nullptr) problem->clear();
      if (bytes != nullptr) *bytes = kept.bytes;
      return ERROR_SUCCESS;
    }
  }
  timespec readStart{};
  ::clock_gettime(CLOCK_REALTIME, &readStart);
  DWORD error = ERROR_SUCCESS;
  HostFile area = common::ReadFirmwareImage(path, &error);
  if (problem != nullptr) *problem = area.problem;
  if (error != ERROR_SUCCESS) return error;
  auto read = std::make_shared<const std::string>(std::move(area.bytes));
  if (bytes != nullptr) *bytes = read;
  // Kept only when the file read is the one looked at, as the same stamps
  // after the read show.
  struct stat after {};
  if (found && ::stat(path.c_str(), &after) == 0 && after.st_dev == st.st_dev &&
      after.st_ino == st.st_ino && after.st_size == st.st_size &&
      SameTime(after.st_mtim, st.st_mtim) && SameTime(after.st_ctim, st.st_ctim) &&
      Settled(st.st_ctim, readStart)) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    kept = KeptArea{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, read};
  }
  return ERROR_SUCCESS;
}

}  // namespace

BOOL backend::MachineFirmwareRead(DWORD address, DWORD count, void* buffer) {
  if (EqualsNoCase(MachineValue("Firmware", "Source", "file"), "live")) {
    // The real machine: needs root (and a kernel that lets /dev/mem show the
    // firmware area, which the usual configurations do below 1 MiB).
    return ReadLiveRange("/dev/mem", address, count, buffer);
  }
  if (!common::InFirmwareArea(address, count)) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  std::shared_ptr<const std::string> area;
  const DWORD error = ReadArea(nullptr, &area);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  if (count != 0) std::memcpy(buffer, area->data() + (address - kAreaStart), count);
  return TRUE;
}

bool ReadSystemFirmwareArea(const std::string& device, std::vector<std::uint8_t>& area,
                            std::string* error) {
  area.clear();
  const std::string path = device.empty() ? std::string("/dev/mem") : device;
  std::vector<std::uint8_t> bytes(kAreaSize);
  int cause = 0;
  if (!ReadLiveRange(path, kAreaStart, kAreaSize, bytes.data(), &cause)) {
    if (error != nullptr) {
      *error = cause != 0 ? path + ": cannot be read: " + std::strerror(cause)
                          : path + ": ends before the firmware area does (0xF0000-0xFFFFF)";
    }
    return false;
  }
  area = std::move(bytes);
  return true;
}

namespace posix {

std::string FirmwareFileProblem(bool* missing) {
  std::string problem;
  const DWORD error = ReadArea(&problem, nullptr);
  if (missing != nullptr) *missing = error == ERROR_FILE_NOT_FOUND;
  return problem;
}

}  // namespace posix

}  // namespace platform
