// The system's ANSI code page and its double-byte tests, and the conversion
// to UTF-8 for output.
#include "platform/codepage.h"

#include <string>

#include "platform/win32/system.h"

namespace platform {

UINT GetACP() { return ::GetACP(); }

BOOL IsDBCSLeadByte(BYTE byte) { return ::IsDBCSLeadByte(byte); }

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte) { return ::IsDBCSLeadByteEx(codePage, byte); }

std::string AnsiToUtf8(std::string_view text, UINT codePage) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int wide = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (wide <= 0) return std::string(text);
  std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), length, utf16.data(), wide);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr,
                                          nullptr);
  if (bytes <= 0) return std::string(text);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace platform
