#include "runtime/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/file.h"
#include "runtime/bounded_text.h"

namespace velnaro {

namespace {

// A log file line is written in one piece of at most this many bytes.
constexpr std::size_t kMaxLogFileLine = 1023;

}  // namespace

std::string LocalTimeText() {
  platform::SYSTEMTIME now{};
  platform::GetLocalTime(&now);
  // A rejected date leaves the time field of a log line empty, but its commas stay, so the later
  // fields keep their positions.
  if (now.wMonth < 1 || now.wMonth > 12 || now.wDay < 1 || now.wDay > 31 || now.wHour > 23 ||
      now.wMinute > 59 || now.wSecond > 60) {
    return std::string();
  }
  char text[48];
  std::snprintf(text, sizeof(text), "%04u/%02u/%02u %02u:%02u:%02u", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond);
  return text;
}

int WriteLog(const char* message, SendCommandFn entry, const char* source, SendCommandFn self) {
  if (message == nullptr) message = "";
  // A new packet's Data is all zero, so a source cut to 1023 bytes still
  // ends with a NUL; it is cleared once, not again by a fill.
  CommandPacket cmd(kTargetWriteLog, KCM_CMD_NONE, 0, AddressValue(message));
  CommandPacket reply;
  if (source != nullptr) std::memcpy(cmd.Data, source, BoundedLength(source, kDataSize - 1));
  if (entry != nullptr) {
    entry(&cmd, &reply);
    return 1;
  }
  if (self != nullptr) self(&cmd, &reply);
  return 0;
}

std::size_t FormatLogLineInto(char* out, std::size_t room, std::string_view source,
                              std::string_view timeText, std::uint32_t ticks,
                              std::string_view message) {
  std::size_t at = 0;
  auto put = [&](const char* text, std::size_t length) {
    length = std::min(length, room - at);
    // An empty view may point nowhere (a log line sent without its
    // message): nothing to copy, and memcpy must not be handed a null
    // pointer even for no bytes.
    if (length == 0) return;
    std::memcpy(out + at, text, length);
    at += length;
  };
  put("[", 1);
  put(source.data(), source.size());
  put("],", 2);
  put(timeText.data(), timeText.size());
  char count[10] = {','};
  for (int i = 0; i < 8; ++i) count[1 + i] = "0123456789ABCDEF"[(ticks >> (28 - 4 * i)) & 0xF];
  count[9] = ',';
  put(count, sizeof count);
  put(message.data(), message.size());
  return at;
}

std::string FormatLogLine(const char* message, const char* source) {
  const std::string_view from = source != nullptr ? source : "";
  const std::string_view text = message != nullptr ? message : "";
  const std::string time = LocalTimeText();
  // The 13 is the fixed part of a line: 3 bytes for the brackets and first comma, 10 for the tick
  // digits between their commas. The line therefore fits uncut.
  std::string line(from.size() + time.size() + text.size() + 13, '\0');
  line.resize(FormatLogLineInto(line.data(), line.size(), from, time,
                                static_cast<std::uint32_t>(platform::GetTickCount()), text));
  return line;
}

int WriteLogFile(const char* message, const char* path, const char* source) {
  if (path == nullptr) return 1;
  std::string line = FormatLogLine(message, source) + "\r\n";
  // Every line opens the file afresh and holds it unshared only for its one
  // write, so lines of several writers never interleave inside a line.
  platform::ScopedHandle file(platform::CreateFileA(path, platform::GENERIC_WRITE, 0, nullptr,
                                                    platform::OPEN_ALWAYS,
                                                    platform::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return 1;
  // OPEN_ALWAYS keeps an existing file's content and the pointer starts at 0, so without this move
  // the write would overwrite the oldest lines.
  if (platform::SetFilePointer(file.get(), 0, nullptr, platform::FILE_END) ==
      platform::INVALID_SET_FILE_POINTER) {
    return 1;
  }
  platform::DWORD written = 0;
  platform::DWORD size = static_cast<platform::DWORD>(std::min(line.size(), kMaxLogFileLine));
  if (!platform::WriteFile(file.get(), line.data(), size, &written, nullptr)) return 1;
  platform::FlushFileBuffers(file.get());
  return 1;
}

std::int32_t PostEventReport(const std::vector<std::string>& strings, std::uint32_t kind,
                             std::uint32_t identifier, SendCommandFn entry) {
  std::uint8_t area[kDataSize] = {};
  long room = static_cast<long>(kDataSize);
  for (const std::string& text : strings) {
    std::size_t length = std::strlen(text.c_str());
    std::size_t at = kDataSize - static_cast<std::size_t>(room);
    std::size_t copied =
        platform::CutAtChar(text, static_cast<std::size_t>(room - 1), platform::GetACP());
    std::memcpy(area + at, text.c_str(), copied);
    area[at + copied] = 0;
    room -= static_cast<long>(length) + 1;
    if (room <= 0) {
      area[kDataSize - 2] = 0;
      area[kDataSize - 1] = 0;
      break;
    }
  }
  CommandPacket cmd;
  CommandPacket reply;
  FillCommand(&cmd, KCM_CMD_EVENT_REPORT, kind & 0xFFFF, identifier, area, kDataSize,
              kTargetWriteLog);
  if (entry == nullptr) return static_cast<std::int32_t>(KCM_ERR_NO_PARENT);
  return entry(&cmd, &reply);
}

std::int32_t PostEventText(const char* text, std::uint32_t identifier, std::uint32_t kind,
                           SendCommandFn entry) {
  std::vector<std::string> strings;
  if (text != nullptr && text[0] != '\0') strings.emplace_back(text);
  return PostEventReport(strings, kind, identifier, entry);
}

std::int32_t PostErrorReport(const char* text, std::uint32_t code, SendCommandFn entry) {
  char codeText[16];
  std::snprintf(codeText, sizeof(codeText), "0x%08X", static_cast<unsigned>(code));
  // The code goes first and takes 11 bytes with its NUL, so an overlong text loses its own tail
  // and not the code.
  std::vector<std::string> strings{codeText, text != nullptr ? text : ""};
  return PostEventReport(strings, 1, 0xC0001003u, entry);
}

}  // namespace velnaro
