// The phrase table and the encoding of values with its tokens.
#include "props/phrases.h"

#include <cstdio>

#include "sysinfo/multibyte.h"

namespace velnaro {

namespace {

// The entries in table order; the Japanese ones in code page 932, as the
// version resources of that language carry them.
constexpr const char* kEntries[kPhraseCount] = {
    "Microsoft Corporation",
    "Microsoft Corp.",
    "Microsoft(R)",
    "Microsoft",
    "Corporation",
    "Windows(TM) Operating System",
    "Windows(R) Operating System",
    "Windows NT(TM) Operating System",
    "Windows NT(R) Operating System",
    "Windows NT(TM)",
    "Windows NT(R)",
    "Windows NT",
    "Windows(TM)",
    "Windows(R)",
    "Windows",
    "Operating System",
    "Copyright (C)",
    "Copyright(C)",
    "Copyright",
    "\x93\xFA\x96\x7B\x8C\xEA",  // the Japanese language
    "English",
    "1981-1996",
    "1992-1997",
    "(1041-1200)",
    "(1033-1252)",
    "KERNEL32.dll",
    "IMM32.dll",
    "(0,0) - (0,0)",
    "0x00000000",
    "KERNEL_DRIVER",
    "\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93",                                          // action
    "\x90\x65\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x83\x6E\x83\x93\x83\x68\x83\x8B",  // parent
                                                                                         // window
                                                                                         // handle
    "\x83\x54\x83\x43\x83\x59",                                                          // size
    "(1033-1200)",
    "STOPPED",
    "RUNNING",
    "1981-1997",
    "1991-1996",
    "1991-1995",
    "1981-1995",
    "(1041-932)",
    "\\Profiles\\",
    "\\system32\\",
    "\\System32\\",
    "\\Program Files\\",
    "XXXXXXX",
    "XXXXXXX",
    "XXXXXXX",
    "XXXXXXX",
};

std::array<std::string, kPhraseCount> BuildTable() {
  std::array<std::string, kPhraseCount> table;
  for (std::size_t i = 0; i < kPhraseCount; ++i) table[i] = kEntries[i];
  return table;
}

// The tokens of the coded entries, made with the table.
const std::array<std::string, kCodedPhraseCount>& Tokens() {
  static const std::array<std::string, kCodedPhraseCount> tokens = [] {
    std::array<std::string, kCodedPhraseCount> t;
    for (std::size_t i = 0; i < kCodedPhraseCount; ++i) t[i] = PhraseToken(i);
    return t;
  }();
  return tokens;
}

}  // namespace

const std::array<std::string, kPhraseCount>& PhraseTable() {
  // Built once, the first time anyone asks (the module asks while it is
  // being loaded); destroyed with the other objects of the image.
  static const std::array<std::string, kPhraseCount> table = BuildTable();
  return table;
}

std::string PhraseToken(std::size_t index) {
  char token[8];
  std::snprintf(token, sizeof token, "&%02X#", static_cast<unsigned>(index & 0xFF));
  return token;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
  return mb::Scanner().ReplaceAll(text, find, replacement);
}

std::string EncodePhrases(std::string_view value) {
  const mb::Scanner scan;
  const auto& table = PhraseTable();
  std::string out(value);
  for (std::size_t i = 0; i < kCodedPhraseCount; ++i) {
    out = scan.ReplaceAll(out, table[i], Tokens()[i]);
  }
  return out;
}

std::string DecodePhrases(std::string_view value) {
  // Every token holds "&": most names and values have none.
  if (value.find('&') == std::string_view::npos) return std::string(value);
  const mb::Scanner scan;
  const auto& table = PhraseTable();
  std::string out(value);
  for (std::size_t i = 0; i < kCodedPhraseCount; ++i) {
    out = scan.ReplaceAll(out, Tokens()[i], table[i]);
  }
  return out;
}

}  // namespace velnaro
