#include "host/common/terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "host/common/standard_streams.h"
#include "platform/codepage.h"
#include "platform/machine.h"

namespace velnaro::cli {

namespace {

// One step through UTF-8 text: the length of the well-formed character at
// `at` with its code point, or 0 when the byte there starts none (a stray
// continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t CharAt(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length;
  char32_t low;  // the smallest code point of that length, against overlong forms
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::string TerminalSafe(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    std::size_t length = CharAt(utf8, at, code);
    if (length == 0 || IsControl(code)) {
      out += '.';
      at += length == 0 ? 1 : length;
    } else {
      out.append(utf8.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string ForTerminal(std::string_view ansi) {
  return TerminalSafe(ForJson(ansi));
}

std::string ForJson(std::string_view ansi) {
  return platform::AnsiToUtf8(ansi, platform::GetACP());
}

std::string HostTextForTerminal(std::string_view host) {
  return TerminalSafe(HostTextForJson(host));
}

std::string HostTextForJson(std::string_view host) {
  return platform::HostTextToUtf8(std::string(host));
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    std::size_t length = CharAt(utf8, at, code);
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    switch (code) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (IsControl(code)) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
          out += escape;
        } else {
          out.append(utf8.substr(at, length));
        }
    }
    at += length;
  }
  return out + "\"";
}

void PrintError(std::string_view message) {
  // Messages quote paths and the machine's texts; on Windows both are in
  // the ANSI code page.
  WriteStandard(StandardStream::kError, "velnaro: " + HostTextForTerminal(message) + "\n");
}

void PrintUtf8Error(std::string_view message) {
  WriteStandard(StandardStream::kError, "velnaro: " + TerminalSafe(message) + "\n");
}

}  // namespace velnaro::cli
