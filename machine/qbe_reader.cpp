#include "machine/qbe_reader.h"

#include <cstring>
#include <memory>
#include <string>

#include "machine/product_folder.h"
#include "platform/device.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/riradavi.h"
#include "platform/version.h"
#include "sysinfo/text_fields.h"

namespace velnaro {

namespace {

constexpr char kSignature[] = "Orvanta";
constexpr std::size_t kSignatureLength = sizeof(kSignature) - 1;
// The fixed fields reach up to offset 24 from the signature, whatever the
// record's own length says.
constexpr std::size_t kFieldsEnd = 24;

constexpr char kDriverPath[] = "\\\\.\\REDARARA.vxd";
constexpr platform::DWORD kDriverGetRecord = 0x100;
constexpr std::size_t kDriverReplySize = 28;
constexpr std::size_t kDriverTextSize = 12;

std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The length of a text in a field of `limit` bytes that may lack its NUL.
std::size_t BoundedTextLength(const char* text, std::size_t limit) {
  const void* nul = std::memchr(text, '\0', limit);
  return nul == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
}

bool IsValidRecordAt(std::span<const std::uint8_t> area, std::size_t p) {
  if (p + kFieldsEnd > area.size()) return false;
  const std::size_t length = area[p + kSignatureLength];
  if (length == 0 || p + length > area.size()) return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += area[p + i];
  return (sum & 0xFF) == 0;
}

// Windows 9x: the driver finds the record itself.
int ReadThroughDriver(const std::string& folder, QbeRecord& record) {
  // The driver file is found through the current directory, which is the
  // whole process's: change it for the one open only.
  char saved[platform::MAX_PATH + 1];
  const platform::DWORD savedLength = platform::GetCurrentDirectoryA(sizeof(saved), saved);
  const bool haveSaved = savedLength > 0 && savedLength < sizeof(saved);
  // A directory that could not be saved could not be restored either: the
  // driver is then looked up where we already are.
  if (haveSaved && !folder.empty()) platform::SetCurrentDirectoryA(folder.c_str());
  // FILE_FLAG_DELETE_ON_CLOSE has the system unload the dynamically loaded
  // driver when the handle is closed.
  platform::ScopedHandle driver(platform::CreateFileA(
      kDriverPath, 0, 0, nullptr, 0, platform::FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (haveSaved) platform::SetCurrentDirectoryA(saved);
  if (!driver.valid()) return 0;

  std::uint8_t input[4] = {};
  std::uint8_t reply[kDriverReplySize] = {};
  platform::DWORD returned = 0;
  if (!platform::DeviceIoControl(driver.get(), kDriverGetRecord, input, sizeof(input), reply,
                                 sizeof(reply), &returned, nullptr) ||
      reply[0] == 0) {
    return 0;
  }
  record.ByteValue = reply[13];
  record.WordValue = Read16(reply + 14);
  record.DwordValue = Read32(reply + 16);
  const char* text = reinterpret_cast<const char*>(reply + 1);
  std::memset(record.Text, 0, sizeof(record.Text));
  CopyBounded(record.Text, sizeof(record.Text),
              std::string_view(text, BoundedTextLength(text, kDriverTextSize)));
  return 1;
}

int ReadThroughMemoryLibrary(QbeRecord& record) {
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kFirmwareBufferSize);
  if (Klm_Ntdrv_Read_Memory(kFirmwareAreaAddress, kFirmwareAreaCount, buffer.get(),
                            kFirmwareBufferSize) != 0) {
    return 0;
  }
  return FindQbeRecord(std::span<const std::uint8_t>(buffer.get(), kFirmwareAreaCount), record);
}

}  // namespace

int FindQbeRecord(std::span<const std::uint8_t> area, QbeRecord& record) {
  const std::uint8_t* const begin = area.data();
  const std::size_t size = area.size();
  std::size_t valid = size;  // offset of the last valid record; size for none
  std::size_t from = 0;
  // The signature's first letter occurs nowhere else in it, so jumping to the
  // next 'O' finds every occurrence the byte-by-byte rule finds.
  while (from + kSignatureLength <= size) {
    const void* hit = std::memchr(begin + from, kSignature[0], size - kSignatureLength + 1 - from);
    if (hit == nullptr) break;
    const std::size_t p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - begin);
    if (std::memcmp(begin + p, kSignature, kSignatureLength) != 0) {
      from = p + 1;
      continue;
    }
    if (IsValidRecordAt(area, p)) valid = p;
    from = p + kSignatureLength;
  }
  if (valid == size) return 0;
  const std::uint8_t* r = begin + valid;
  record.ByteValue = r[9];
  record.WordValue = Read16(r + 18);
  record.DwordValue = Read32(r + 20);
  // Eight bytes with no terminator of their own: up to 8 characters.
  std::memset(record.Text, 0, sizeof(record.Text));
  const char* text = reinterpret_cast<const char*>(r + 10);
  std::memcpy(record.Text, text, BoundedTextLength(text, 8));
  return 1;
}

int GetQBERecord(QbeRecord& record) {
  // Read on every platform, though only the driver route uses it.
  const std::string folder = GetComponentFolder();
  platform::OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  const bool isWindows9x = platform::GetVersionExA(&version) &&
                           version.dwPlatformId == platform::VER_PLATFORM_WIN32_WINDOWS;
  if (isWindows9x) return ReadThroughDriver(folder, record);
  return ReadThroughMemoryLibrary(record);
}

}  // namespace velnaro
