// The macro expander on any text: a machine whose registry, INI file and
// environment hold values that name macros again (themselves included), so
// the fuzzer can build texts that grow pass after pass. The first byte
// chooses the code page (bit 0: 932, else 1252); the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "props/macros.h"

namespace {

using velnaro::fuzz::Check;

// Each pass puts at most 260 characters in place of what it consumed.
constexpr std::size_t kMaxGrowthPerPass = 260;

const velnaro::fuzz::FuzzPrefix& Machine(unsigned codePage) {
  auto make = [](unsigned cp) {
    auto* prefix = new velnaro::fuzz::FuzzPrefix(cp);
    prefix->Write("registry.reg",
                  "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora]\r\n"
                  "\"InstallPath\"=\"D:\\\\Apps\\\\$(KELMORA)\"\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\F]\r\n"
                  "\"A\"=\"$(REG_HKLM_SOFTWARE\\\\F_A)x\"\r\n"
                  "\"B\"=\"\\\"$(WINDIR)\\\"\"\r\n"
                  "\"C\"=\"$(ENV_FZ)$(INIEX_#_C:\\\\f.ini#S#K)\"\r\n\r\n"
                  "[HKEY_CURRENT_USER\\F]\r\n"
                  "\"A\"=\"(($(REG2_HKCU;F;A)\"\r\n");
    prefix->Write("drive_c/f.ini",
                  "[S]\r\nK=y$(INIEX_#_C:\\f.ini#S#K)\r\nL=$(REGEX_<US>_HKLM_SOFTWARE\\F_C_$)\r\n");
    return prefix;
  };
  static const velnaro::fuzz::FuzzPrefix* cp932 = make(932);
  static const velnaro::fuzz::FuzzPrefix* cp1252 = make(1252);
  return codePage == 932 ? *cp932 : *cp1252;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const bool once = [] {
    platform::SetEnvironmentVariableA("FZ", "z$(ENV_FZ)");
    platform::SetEnvironmentVariableA("FZ(", "$(ENV_FZ()");
    return true;
  }();
  (void)once;
  Machine((data[0] & 1) != 0 ? 932 : 1252).Use();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string one = velnaro::ExpandFirstMacro(text);
  Check(one.size() <= text.size() + kMaxGrowthPerPass);
  if (text.find("$(") == std::string_view::npos) Check(one == text);

  const std::string all = velnaro::ExpandMacros(text);
  Check(all.size() <= text.size() + kMaxGrowthPerPass * velnaro::kMaxMacroPasses);
  // What the passes stopped at is a text the next pass leaves alone, or the
  // bound was reached; either way a further expansion ends as well.
  if (all.find("$(") == std::string::npos) Check(velnaro::ExpandFirstMacro(all) == all);
  return 0;
}
