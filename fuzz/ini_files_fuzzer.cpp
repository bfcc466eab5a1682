// INI files as the platform layer reads them: the fuzzed bytes become the
// prefix's machine.ini, read strictly (a malformed file makes the prefix
// malformed, naming the file and line), and a profile file in the Windows
// folder, read leniently through GetPrivateProfileStringA and
// GetPrivateProfileIntA as the system reads them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"
#include "platform/codepage.h"
#include "platform/prefix.h"
#include "platform/profile.h"
#include "platform/version.h"

namespace {

using namespace platform;

using velnaro::fuzz::Check;

constexpr char kProfile[] = "fuzz.ini";
constexpr char kDefault[] = "\x01unset";

// Every key the layer reads from machine.ini, with a default no valid value
// has.
struct MachineKey {
  const char* section;
  const char* key;
};
const MachineKey kMachineKeys[] = {
    {"Version", "PlatformId"},
    {"Version", "Major"},
    {"Version", "Minor"},
    {"Version", "Build"},
    {"Version", "CSDVersion"},
    {"Version", "ServicePackMajor"},
    {"Version", "ServicePackMinor"},
    {"Version", "SuiteMask"},
    {"Version", "ProductType"},
    {"System", "CodePage"},
    {"System", "ComputerName"},
    {"System", "RemoteSession"},
    {"System", "Administrator"},
    {"System", "WindowsDirectory"},
    {"System", "DebugOutput"},
    {"Firmware", "Source"},
    {"Smbios", "Source"},
};

// A value as either reader hands it out: one line. Blanks around it are
// gone, but quotes that were taken off may have held some.
void CheckOneLine(std::string_view value) {
  Check(value.find_first_of("\r\n") == std::string_view::npos);
}

void CheckMachineIni(const std::string& root) {
  const std::string error = PrefixError();
  const std::string path = PrefixHostPath("machine.ini");
  Check(path == root + "/machine.ini");
  const UINT codePage = GetACP();
  Check(codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
        codePage == 1252);
  if (!error.empty()) {
    // "PATH:LINE: what" with the line counted from 1, or "PATH: what" for a
    // file that is not read at all.
    Check(error.compare(0, path.size() + 1, path + ":") == 0 && error.size() > path.size() + 1);
    const char after = error[path.size() + 1];
    Check((after >= '1' && after <= '9') || after == ' ');
    for (const MachineKey& k : kMachineKeys) {
      Check(MachineSetting(k.section, k.key, kDefault) == kDefault);
    }
    Check(codePage == 1252);
    Check(PrefixNotes(true).empty());
    return;
  }
  for (const MachineKey& k : kMachineKeys) {
    const std::string value = MachineSetting(k.section, k.key, kDefault);
    if (value != kDefault) CheckOneLine(value);
  }
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof version;
  Check(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)) != 0);
  Check(std::memchr(version.szCSDVersion, '\0', sizeof version.szCSDVersion) != nullptr);
  // The file is there: no note says it is missing (one may say firmware.bin
  // is).
  const std::vector<std::string> notes = PrefixNotes(true);
  for (const std::string& note : notes) Check(note.find("machine.ini") == std::string::npos);
}

// A list of names as GetPrivateProfileStringA gives it: each name with its
// NUL, one more NUL at the end.
std::vector<std::string> NameList(const char* app) {
  std::vector<char> buffer(1 << 16);
  const DWORD n = GetPrivateProfileStringA(app, nullptr, kDefault, buffer.data(),
                                           static_cast<DWORD>(buffer.size()), kProfile);
  Check(n < buffer.size() - 1);
  Check(buffer[n] == '\0' && buffer[n + 1] == '\0');
  std::vector<std::string> names;
  for (std::size_t at = 0; at < n;) {
    const std::size_t length = std::strlen(buffer.data() + at);
    names.emplace_back(buffer.data() + at, length);
    at += length + 1;
  }
  return names;
}

void CheckProfile() {
  // Each call reads the file again, as the system's does: the cut values are
  // checked for the first keys only, so that an input of many keys still
  // runs fast.
  int cutChecks = 16;
  for (const std::string& section : NameList(nullptr)) {
    for (const std::string& key : NameList(section.c_str())) {
      std::vector<char> whole(1 << 16);
      const DWORD length =
          GetPrivateProfileStringA(section.c_str(), key.c_str(), kDefault, whole.data(),
                                   static_cast<DWORD>(whole.size()), kProfile);
      Check(length < whole.size() && whole[length] == '\0');
      CheckOneLine(std::string_view(whole.data(), length));
      // A smaller buffer gets the start of the same value, cut to fit.
      if (cutChecks-- <= 0) continue;
      for (DWORD size = 1; size <= 4 && size <= length + 1; ++size) {
        std::vector<char> cut(size + 1, '\x7F');
        const DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), kDefault,
                                                   cut.data(), size, kProfile);
        Check(got == (length < size ? length : size - 1));
        Check(std::memcmp(cut.data(), whole.data(), got) == 0 && cut[got] == '\0');
        Check(cut[size] == '\x7F');  // nothing past the buffer
      }
      GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, kProfile);
    }
  }
  // A section or key the file does not have gives the default.
  char buffer[16];
  Check(GetPrivateProfileStringA("\x02no such section", "key", "fallback  ", buffer, sizeof buffer,
                                 kProfile) == 8);
  Check(std::strcmp(buffer, "fallback") == 0);
  Check(GetPrivateProfileIntA("\x02no such section", "key", 42, kProfile) == 42u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // No firmware.bin: a machine without that source, so only machine.ini can
  // make the prefix malformed.
  static velnaro::fuzz::FuzzPrefix prefix(1252);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  prefix.Replace("machine.ini", bytes);
  prefix.Replace("drive_c/WINDOWS/fuzz.ini", bytes);
  // machine.ini is read once per prefix generation: a new one for each input.
  SetPrefixRoot(prefix.root());
  CheckMachineIni(prefix.root());
  CheckProfile();
  return 0;
}
