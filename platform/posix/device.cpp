// Device stand-ins: the maker's Windows 9x firmware driver.
#include "platform/device.h"

#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/firmware.h"
#include "platform/posix/internal.h"
#include "platform/version.h"

namespace platform {

using namespace posix;

namespace {

constexpr int kFirmwareDriver = 1;
constexpr char kFirmwareDriverName[] = "REDARARA.vxd";
constexpr DWORD kQueryRecord = 0x100;
constexpr DWORD kQueryInputSize = 4;
constexpr DWORD kReplySize = 28;

// What the driver searches: the firmware area the memory-access library
// copies, the same 65,520 bytes from 0xF0000.
constexpr DWORD kAreaStart = 0xF0000;
constexpr DWORD kAreaRead = 0xFFF0;
constexpr char kSignature[] = "Orvanta";
constexpr DWORD kSignatureSize = 7;
constexpr DWORD kRecordFields = 24;

bool OnWindows9x() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Finds the record as the driver does: every signature whose length byte is
// non-zero, whose bytes sum to zero and whose fields lie inside the area;
// the last one wins. Fills the 28-byte reply.
void FindRecord(const std::vector<BYTE>& area, BYTE* reply) {
  reply[0] = 0;
  for (DWORD p = 0; p + kSignatureSize <= area.size();) {
    if (std::memcmp(area.data() + p, kSignature, kSignatureSize) != 0) {
      ++p;
      continue;
    }
    const DWORD length = p + kSignatureSize < area.size() ? area[p + kSignatureSize] : 0;
    const DWORD start = p;
    p += kSignatureSize;
    if (length == 0 || start + length > area.size() || start + kRecordFields > area.size()) {
      continue;
    }
    BYTE sum = 0;
    for (DWORD i = 0; i < length; ++i) sum = static_cast<BYTE>(sum + area[start + i]);
    if (sum != 0) continue;
    reply[0] = 1;
    std::memset(reply + 1, 0, 12);
    std::memcpy(reply + 1, area.data() + start + 10, 8);
    reply[13] = area[start + 9];
    std::memcpy(reply + 14, area.data() + start + 18, 2);
    std::memcpy(reply + 16, area.data() + start + 20, 4);
  }
}

}  // namespace

namespace posix {

int OpenDeviceStandIn(const std::string& name, DWORD& error) {
  if (!EqualsNoCase(name, kFirmwareDriverName)) {
    error = ERROR_FILE_NOT_FOUND;
    return 0;
  }
  // The system loads a dynamic driver from its file, looked up through the
  // current directory, and only the 9x family has such drivers at all.
  ResolvedPath file;
  DWORD resolveError = 0;
  if (!OnWindows9x() || !ResolveWindowsPath(kFirmwareDriverName, file, resolveError) ||
      !file.exists || S_ISDIR(file.st.st_mode)) {
    error = ERROR_FILE_NOT_FOUND;
    return 0;
  }
  return kFirmwareDriver;
}

}  // namespace posix

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, void* inBuffer, DWORD inSize,
                     void* outBuffer, DWORD outSize, DWORD* bytesReturned, void* overlapped) {
  if (bytesReturned != nullptr) *bytesReturned = 0;
  const int which = DeviceOfHandle(device);
  if (which == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (which != kFirmwareDriver || controlCode != kQueryRecord) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (overlapped != nullptr || inBuffer == nullptr || inSize < kQueryInputSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (outBuffer == nullptr || outSize < kReplySize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::vector<BYTE> area(kAreaRead);
  if (!ReadPhysicalMemory(kAreaStart, kAreaRead, area.data(), kAreaRead)) return FALSE;
  FindRecord(area, static_cast<BYTE*>(outBuffer));
  if (bytesReturned != nullptr) *bytesReturned = kReplySize;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform
