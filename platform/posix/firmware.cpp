// The firmware area of physical memory: the prefix's firmware.bin, the real
// /dev/mem, or what a test installs.
#include "platform/firmware.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/common/backend.h"
#include "platform/common/firmware_image.h"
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
// with the last error set when it cannot give them. Only /dev/mem is read
// this way: it is named on purpose, and only the range asked for is read.
// `cause` (when given) gets the system's error number, 0 for a device that
// ends before the range does.
BOOL ReadLiveRange(const std::string& path, std::uint64_t offset, DWORD count, void* buffer,
                   int* cause = nullptr) {
  if (cause != nullptr) *cause = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

// firmware.bin whole; `problem` (when given) what is wrong with it, missing
// included.
HostFile ReadArea(DWORD* error, std::string* problem) {
  HostFile area = common::ReadFirmwareImage(PrefixFile("firmware.bin"), error);
  if (problem != nullptr) *problem = area.problem;
  return area;
}

}  // namespace

BOOL backend::MachineFirmwareRead(DWORD address, DWORD count, void* buffer, DWORD size) {
  if (EqualsNoCase(MachineValue("Firmware", "Source", "file"), "live")) {
    // The real machine: needs root (and a kernel that lets /dev/mem show the
    // firmware area, which the usual configurations do below 1 MiB).
    return ReadLiveRange("/dev/mem", address, count, buffer);
  }
  const std::uint64_t end = static_cast<std::uint64_t>(address) + count;
  if (address < kAreaStart || end > static_cast<std::uint64_t>(kAreaStart) + kAreaSize) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  const HostFile area = ReadArea(&error, nullptr);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  if (count != 0) std::memcpy(buffer, area.bytes.data() + (address - kAreaStart), count);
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
  DWORD error = ERROR_SUCCESS;
  ReadArea(&error, &problem);
  if (missing != nullptr) *missing = error == ERROR_FILE_NOT_FOUND;
  return problem;
}

}  // namespace posix

}  // namespace platform
