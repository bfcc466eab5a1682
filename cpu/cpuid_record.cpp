#include "cpu/cpuid_record.h"

#include <cstdio>

#include "platform/host_file.h"

namespace velnaro {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number of 1 to 8 digits at the start of `s`.
bool TakeHex(std::string_view& s, std::uint32_t& value) {
  std::size_t n = 0;
  value = 0;
  while (n < s.size() && HexDigit(s[n]) >= 0) {
    if (n == 8) return false;
    value = value << 4 | static_cast<std::uint32_t>(HexDigit(s[n]));
    ++n;
  }
  if (n == 0) return false;
  s.remove_prefix(n);
  return true;
}

bool TakeChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

bool ParseLeafLine(std::string_view s, std::uint32_t& leaf, CpuidRegisters& regs) {
  // The caller has taken "CPUID" and seen a blank after it.
  SkipBlanks(s);
  if (!TakeHex(s, leaf) || !TakeChar(s, ':')) return false;
  SkipBlanks(s);
  std::uint32_t* out[4] = {&regs.eax, &regs.ebx, &regs.ecx, &regs.edx};
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !TakeChar(s, '-')) return false;
    if (!TakeHex(s, *out[i])) return false;
  }
  SkipBlanks(s);
  return s.empty();
}

}  // namespace

bool ParseCpuidRecord(std::string_view text, CpuidLeaves& leaves, CpuidRecordError& error) {
  CpuidLeaves parsed;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.find('\0') != std::string_view::npos) {
      error = {number, "a NUL byte: this is not a text record of CPUID leaves"};
      return false;
    }
    SkipBlanks(line);
    constexpr std::string_view kWord = "CPUID";
    if (line.substr(0, kWord.size()) != kWord) continue;
    std::string_view rest = line.substr(kWord.size());
    // "CPUIDS" or "CPUID:" is some other word, not a leaf line.
    if (!rest.empty() && !IsBlank(rest.front())) continue;
    std::uint32_t leaf = 0;
    CpuidRegisters regs;
    if (!ParseLeafLine(rest, leaf, regs)) {
      error = {number, "malformed CPUID line (want 'CPUID LEAF: EAX-EBX-ECX-EDX' in hexadecimal)"};
      return false;
    }
    if (!parsed.leaves.emplace(leaf, regs).second) {
      char what[64];
      std::snprintf(what, sizeof what, "leaf %08X given twice", unsigned{leaf});
      error = {number, what};
      return false;
    }
  }
  if (parsed.leaves.empty()) {
    // Text with no leaf line at all would name a processor whose every leaf
    // is zero: a vendor nobody knows, from a file that is no record.
    error = {0, "no CPUID leaf line (want 'CPUID LEAF: EAX-EBX-ECX-EDX' in hexadecimal)"};
    return false;
  }
  leaves = std::move(parsed);
  return true;
}

bool ReadCpuidRecordFile(const std::string& path, CpuidLeaves& leaves, std::string& message) {
  const platform::HostFile file = platform::ReadWholeHostFile(path, kMaxCpuidRecordFile);
  if (!file.ok()) {
    message = file.Message(path);
    return false;
  }
  CpuidRecordError error;
  if (!ParseCpuidRecord(file.bytes, leaves, error)) {
    // Appended piece by piece: GCC 12 warns, wrongly, of an overlap in
    // `":" + std::to_string(...)` when it inlines the insert at -O3.
    message = path;
    if (error.line > 0) message.append(1, ':').append(std::to_string(error.line));
    message.append(": ").append(error.what);
    return false;
  }
  return true;
}

std::string FormatCpuidRecord(const CpuidLeaves& leaves) {
  std::string out;
  for (const auto& [leaf, r] : leaves.leaves) {
    char line[80];
    std::snprintf(line, sizeof line, "CPUID %08X: %08X-%08X-%08X-%08X\n", unsigned{leaf},
                  unsigned{r.eax}, unsigned{r.ebx}, unsigned{r.ecx}, unsigned{r.edx});
    out += line;
  }
  return out;
}

}  // namespace velnaro
