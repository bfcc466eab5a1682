// velnaro expand: configured texts with their macros ("$(WINDIR)",
// "$(REG_...)", "$(ENV_...)", ...) expanded on this machine, one result a
// line. It needs no module tree, only the macro expander and the machine.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/output.h"
#include "host/velnaro/terminal_text.h"
#include "platform/codepage.h"
#include "platform/machine.h"
#include "props/macros.h"

namespace velnaro::cli {

namespace {

constexpr const char kExpandUsage[] =
    "usage: velnaro expand {machine}TEXT...\n"
    "\n"
    "Expands the macros of each TEXT as the library does on this machine and\n"
    "prints one result a line: $(WINDIR), $(WINSYS), $(WINTMP), $(UNKNOWN),\n"
    "$(KELMORA), $(KLMEXECDRV), $(COMMONDOCS), $(PROGRAMFILES), registry values\n"
    "$(REG_ROOT_KEY_VALUE), $(REG2_ROOT;KEY;VALUE), $(REGEX_SEP_ROOT SEP KEY SEP\n"
    "VALUE[SEP STRIP]), environment variables $(ENV_NAME) and INI values\n"
    "$(INIEX_SEP_FILE SEP SECTION SEP KEY[SEP STRIP]). A failed lookup shows as\n"
    "%NOTFOUND%. Quote each TEXT for the shell.\n"
    "\n"
    "{machine-option}"
    "\n"
    "Exit status: 0 done, 2 usage, 3 {machine-registry} is malformed.\n";

// The command line's text, in the machine's code page, where the macros'
// values live. A character the code page lacks becomes '?'.
std::string ToMachineText(const std::string& host) {
  const std::string utf8 = platform::HostTextToUtf8(host);
  std::string utf16;
  auto put = [&utf16](std::uint32_t unit) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>((unit >> 8) & 0xFF);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    std::uint32_t code = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
    bool ok = length != 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      ok = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!ok || code > 0x10FFFF) {
      put(0xFFFD);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      put(0xD800 | (code >> 10));
      put(0xDC00 | (code & 0x3FF));
    } else {
      put(code);
    }
    i += static_cast<std::size_t>(length);
  }
  return platform::Utf16ToAnsi(utf16, platform::GetACP());
}

}  // namespace

int RunExpand(int argc, char** argv) {
  std::vector<std::string> texts;
  const std::string usage = HelpText(kExpandUsage);
  int parsed = ParseCommandLine("expand", usage, ArgsOf(argc, argv), nullptr,
                                [&](const std::vector<std::string>& a, std::size_t& i) {
                                  // "-" alone, or anything not an option, is a text.
                                  if (a[i].size() > 1 && a[i][0] == '-') return 0;
                                  texts.push_back(a[i]);
                                  return 1;
                                });
  if (parsed >= 0) return parsed;
  if (texts.empty()) {
    PrintError("expand: no TEXT given (see velnaro expand --help)");
    return kExitUsage;
  }
  int status = ApplyMachineChoice();
  if (status != kExitOk) return status;
  // A registry that is there must load, or every registry macro would
  // silently read as missing.
  std::string error = platform::MachineError(platform::RegistryNeed::kIfPresent);
  if (!error.empty()) {
    PrintError(error);
    return kExitBadMachine;
  }
  for (const std::string& note : platform::MachineNotes(false)) PrintError(note);
  std::string out;
  for (const std::string& text : texts) {
    out += ForTerminal(ExpandMacros(ToMachineText(text)));
    out += '\n';
  }
  WriteOut(out);
  return kExitOk;
}

}  // namespace velnaro::cli
