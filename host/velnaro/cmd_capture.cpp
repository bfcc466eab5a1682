// velnaro capture: a machine prefix of the machine the program runs on, so
// that the module can be run against exactly that machine on another one
// (velnaro identify --prefix DIR on Linux).
//
// What the module reads of a machine is copied: its SMBIOS tables, its
// firmware area, its version record and code page, the registry keys the
// module and the library open, the maker's files, and the processor's leaves.
// The module files themselves are not: a Windows module does not load on
// Linux, where the prefix runs with the Linux build's own modules.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpuid.h"
#include "cpu/cpuid_record.h"
#include "host/common/machine_files.h"
#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/output.h"
#include "host/velnaro/progress.h"
#include "platform/capture.h"
#include "platform/codepage.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/host_file.h"
#include "platform/machine.h"
#include "platform/module_settings.h"
#include "platform/output_file.h"
#include "platform/registry.h"
#include "platform/registry_text.h"
#include "platform/text.h"
#include "platform/version.h"
#include "platform/window.h"
#include "smbios/dump_file.h"
#include "smbios/live.h"
#include "smbios/table.h"
#include "sysinfo/progress.h"
#include "sysinfo/windows_version.h"

namespace velnaro::cli {

namespace {

namespace fs = std::filesystem;
using platform::DWORD;

// The maker's folder and the file the name mapping reads there and in the
// installation folder.
constexpr const char kMakerFolder[] = "c:\\qzuty";
constexpr const char kNameFile[] = "modname.dat";
// The maker's files are a few hundred bytes each; a folder of such files
// is a handful. Anything beyond is no file the module reads.
constexpr std::size_t kMaxMakerFile = 1u << 20;
constexpr std::size_t kMaxMakerFiles = 64;

// The keys the module and the library open, below HKEY_LOCAL_MACHINE: whole
// trees, or a key's own values (the Windows keys hold far more below them
// than anything here reads).
struct KeyToCapture {
  const char* path;
  bool tree;
};
constexpr KeyToCapture kKeys[] = {
    {"SOFTWARE\\Orvanta\\Kelmora\\CMModule", true},  // every module's settings and children
    {"SOFTWARE\\Orvanta\\Kelmora", false},           // the product folders
    {"SOFTWARE\\Orvanta\\QWADATA", true},            // the processor name overrides
    {"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", false},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", false},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", false},
};
constexpr const char kModulesKey[] = "SOFTWARE\\Orvanta\\Kelmora\\CMModule";
constexpr const char kProductKey[] = "SOFTWARE\\Orvanta\\Kelmora";
// Settings that name files of the captured system. They would name nothing
// on another machine; what they name is captured as smbios.bin and
// firmware.bin instead.
struct SystemFileSetting {
  const char* module;
  const char* value;
};
constexpr SystemFileSetting kSystemFileSettings[] = {
    {platform::kCoreModuleName, platform::kSmbiosDumpValue},
    {platform::kVelnaroModuleName, platform::kFirmwareImageValue},
};
// Values of the Windows keys that identify the system's licence: nothing
// here reads them, and a capture that is sent to somebody must not carry
// them.
constexpr const char* kLicenceValues[] = {"DigitalProductId", "DigitalProductId4", "ProductId"};
// The deepest key tree copied: the system's own limit.
constexpr std::size_t kMaxDepth = platform::regtext::kMaxKeyDepth;

// HKEY_LOCAL_MACHINE of a registry in its text form.
template <typename Registry>
auto& MachineRoot(Registry& registry) {
  int index = 0;
  while (std::string_view(platform::regtext::kRootKeyNames[index].shortName) != "HKLM") ++index;
  return registry.roots[index];
}

// What was left out of the prefix: a whole file (named by its path in the
// prefix) or a part of one, and why.
struct LeftOut {
  std::string what;  // UTF-8
  std::string why;   // UTF-8
  bool wholeFile;
};

// The files of the prefix, and what could not be read.
struct Capture {
  std::vector<prefix::MachineFile> files;
  std::vector<LeftOut> leftOut;

  void Add(const std::string& path, std::string_view bytes) {
    files.push_back({path, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  // A file of the prefix, `path` in UTF-8, that is not captured.
  // `why` is the system's own text (it names the system's paths).
  void LeaveOut(const std::string& path, const std::string& why) {
    leftOut.push_back({path, platform::HostTextToUtf8(why), true});
  }
  // A file whose place in the prefix cannot be taken; `why` is UTF-8, as
  // the prefix's names it quotes are.
  void LeaveUnplaced(const std::string& path, const std::string& why) {
    leftOut.push_back({path, why, true});
  }
  // A part of a file that is captured all the same.
  void LeaveOutPart(const std::string& what, const std::string& why) {
    leftOut.push_back({what, platform::HostTextToUtf8(why), false});
  }
};

// Where the system's own sources are read from on Linux: empty for the
// kernel's tables and /dev/mem, else the copies --tables and --memory name
// (a folder laid out as /sys/firmware/dmi/tables, a file standing for the
// memory device). Always empty on Windows, which reads the system.
struct Sources {
  std::string tables;
  std::string memory;
};

// On Windows the machine the layer serves is the system itself; on Linux it
// is a prefix, which is no part of the system being captured.
bool MachineIsTheSystem() {
  return !platform::MachineIsSelectable();
}

// SMBIOS: the tables the core would serve on this system. On Windows that
// is the dump the core's settings name, where one is set, else the system's
// table; on Linux the kernel's tables (a prefix's smbios.bin would be some
// other machine's).
void CaptureSmbios(Capture& capture, const Sources& sources) {
  smbios::Table table;
  std::string error;
  bool read = false;
  const platform::SmbiosSource source = platform::MachineSmbiosSource();
  if (MachineIsTheSystem() && !source.live) {
    read = smbios::ReadDumpFile(source.dumpFile, &table, &error);
  } else {
    // Read as the core reads them: where the system gives the version and
    // the table only, behind the SMBIOS 3 entry point that announces exactly
    // that table.
    read = smbios::ReadLiveTables(sources.tables, &table, nullptr, &error);
  }
  const std::vector<std::uint8_t> dump = read ? table.DumpBin() : std::vector<std::uint8_t>();
  if (dump.empty()) {
    capture.LeaveOut("smbios.bin", error.empty() ? "no table" : error);
    return;
  }
  capture.Add("smbios.bin",
              std::string_view(reinterpret_cast<const char*>(dump.data()), dump.size()));
}

void CaptureFirmware(Capture& capture, const Sources& sources) {
  std::vector<std::uint8_t> area;
  std::string error;
  if (!platform::ReadSystemFirmwareArea(sources.memory, area, &error)) {
    capture.LeaveOut("firmware.bin", error);
    return;
  }
  capture.Add("firmware.bin",
              std::string_view(reinterpret_cast<const char*>(area.data()), area.size()));
}

void CaptureCpuid(Capture& capture) {
  const CpuidLeaves leaves = ReadCpuidLeaves();
  if (!leaves.HasCpuid()) {
    capture.LeaveOut("cpuid.txt", "the processor has no CPUID");
    return;
  }
  capture.Add("cpuid.txt", FormatCpuidRecord(leaves));
}

// machine.ini: on Windows the system's version record, code page and facts
// of the session; on Linux none of these is a Windows machine's, and the
// defaults the prefix documents apply.
void CaptureMachineIni(Capture& capture) {
  std::string ini;
  auto line = [&ini](const std::string& text) { ini += text + "\r\n"; };
  if (MachineIsTheSystem()) {
    line("; Captured by velnaro capture from the system it ran on.");
    platform::OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (platform::GetVersionExA(reinterpret_cast<platform::OSVERSIONINFOA*>(&version))) {
      char suite[16];
      std::snprintf(suite, sizeof suite, "0x%04X", unsigned{version.wSuiteMask});
      const std::size_t csdLength =
          std::string_view(version.szCSDVersion, sizeof version.szCSDVersion).find('\0');
      line("");
      line("[Version]");
      line("PlatformId=" + std::to_string(version.dwPlatformId));
      line("Major=" + std::to_string(version.dwMajorVersion));
      line("Minor=" + std::to_string(version.dwMinorVersion));
      line("Build=" + std::to_string(version.dwBuildNumber));
      line("CSDVersion=" + std::string(version.szCSDVersion, csdLength == std::string_view::npos
                                                                 ? sizeof version.szCSDVersion
                                                                 : csdLength));
      line("ServicePackMajor=" + std::to_string(version.wServicePackMajor));
      line("ServicePackMinor=" + std::to_string(version.wServicePackMinor));
      line("ProductType=" + std::to_string(version.wProductType));
      line(std::string("SuiteMask=") + suite);
    } else {
      capture.LeaveOutPart("machine.ini [Version]", "GetVersionExA failed with error " +
                                                        std::to_string(platform::GetLastError()));
    }
    line("");
    line("[System]");
    const platform::UINT codePage = platform::GetACP();
    if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
        codePage == 1252) {
      line("CodePage=" + std::to_string(codePage));
    } else {
      capture.LeaveOutPart("machine.ini CodePage", "code page " + std::to_string(codePage) +
                                                       " is none of 932, 936, 949, 950 and 1252");
    }
    char name[256] = {};
    const DWORD length = platform::GetEnvironmentVariableA("COMPUTERNAME", name, sizeof name);
    if (length > 0 && length < sizeof name) line("ComputerName=" + std::string(name, length));
    // The folder as the system spells it ("C:\\windows" under Wine), which
    // the library's paths and macros give.
    char windows[260] = {};
    const platform::UINT windowsLength = platform::GetWindowsDirectoryA(windows, sizeof windows);
    if (windowsLength > 0 && windowsLength < sizeof windows) {
      line("WindowsDirectory=" + std::string(windows, windowsLength));
    }
    line("RemoteSession=" +
         std::to_string(platform::GetSystemMetrics(platform::SM_REMOTESESSION) != 0 ? 1 : 0));
    line("Administrator=" + std::to_string(IsAdministrator() != 0 ? 1 : 0));
  } else {
    line("; Captured by velnaro capture on Linux, which has no Windows version");
    line("; record, code page or session of its own: the defaults apply.");
  }
  // The captured files serve, never the tables of the machine the prefix is
  // later run on.
  line("");
  line("[Firmware]");
  line("Source=file");
  line("");
  line("[Smbios]");
  line("Source=file");
  capture.Add("machine.ini", ini);
}

// Room for an ANSI name of `characters` characters, each of which may take
// two bytes in a double-byte code page, and its NUL.
std::size_t NameBufferSize(DWORD characters) {
  return 2 * static_cast<std::size_t>(characters) + 2;
}

// A value or subkey that does not fit its buffers (it grew since the key
// was measured) is read again with twice the room, a few times, up to the
// registry's own limits.
constexpr int kReadAttempts = 4;
constexpr std::size_t kMaxKeyName = 2 * 255 + 2;
constexpr std::size_t kMaxValueName = 2 * 16383 + 2;
constexpr std::size_t kMaxValueData = 64u << 20;

template <typename Name, typename Data>
void Grow(Name& name, Data& data, std::size_t maxName, std::size_t maxData) {
  name.resize(std::min(maxName, std::max<std::size_t>(2 * name.size(), 256)));
  if (maxData > 0) data.resize(std::min(maxData, std::max<std::size_t>(2 * data.size(), 256)));
}

bool IsLicenceValue(std::string_view name) {
  for (std::string_view licence : kLicenceValues) {
    if (name.size() != licence.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = (name[i] | 0x20) == (licence[i] | 0x20);
    }
    if (same) return true;
  }
  return false;
}

// Copies the values of the open key `key` into `out`, and with `tree` its
// subkeys too. Errors of single values and subkeys end up in `problems`.
void CopyKey(platform::HKEY key, const std::string& path, bool tree, std::size_t depth,
             platform::regtext::Key& out, std::vector<std::string>& problems) {
  ReportProgress();
  DWORD subKeys = 0;
  DWORD maxSubKey = 0;
  DWORD values = 0;
  DWORD maxName = 0;
  DWORD maxData = 0;
  if (platform::RegQueryInfoKeyA(key, &subKeys, &maxSubKey, &values, &maxName, &maxData) !=
      platform::ERROR_SUCCESS) {
    problems.push_back(path + ": cannot be read");
    return;
  }
  // The key's figures count characters of the names, the ANSI names take
  // bytes: a double-byte character takes two.
  std::vector<char> name(NameBufferSize(maxName));
  std::vector<platform::BYTE> data(maxData + 2);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = 0;
    DWORD dataSize = 0;
    DWORD type = 0;
    platform::LONG status = platform::ERROR_MORE_DATA;
    for (int attempt = 0; attempt < kReadAttempts && status == platform::ERROR_MORE_DATA;
         ++attempt) {
      if (attempt > 0) Grow(name, data, kMaxValueName, kMaxValueData);
      nameSize = static_cast<DWORD>(name.size());
      dataSize = static_cast<DWORD>(data.size());
      status = platform::RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type,
                                       data.data(), &dataSize);
    }
    if (status == platform::ERROR_NO_MORE_ITEMS) break;
    if (status != platform::ERROR_SUCCESS) {
      // A value larger than any the registry holds, or one that went: the
      // rest of the key is still copied.
      problems.push_back(path + ": value " + std::to_string(index) + " cannot be read");
      if (status == platform::ERROR_MORE_DATA) continue;
      break;
    }
    const std::string valueName(name.data(), nameSize);
    if (IsLicenceValue(valueName)) continue;
    // The registry file holds names and texts as the registry does, in
    // UTF-16: converted from the A calls' code page here.
    platform::regtext::Value value;
    value.name = platform::ToWide(valueName);
    value.type = type;
    value.data = platform::regtext::StoredFromAnsi(
        type, std::string_view(reinterpret_cast<const char*>(data.data()), dataSize),
        platform::GetACP());
    out.values.push_back(std::move(value));
  }
  if (!tree) return;
  if (depth >= kMaxDepth) {
    problems.push_back(path + ": keys below it (deeper than " + std::to_string(kMaxDepth) + ")");
    return;
  }
  std::vector<char> subName(NameBufferSize(maxSubKey));
  std::vector<platform::BYTE> noData;
  for (DWORD index = 0;; ++index) {
    DWORD size = 0;
    platform::LONG status = platform::ERROR_MORE_DATA;
    for (int attempt = 0; attempt < kReadAttempts && status == platform::ERROR_MORE_DATA;
         ++attempt) {
      if (attempt > 0) Grow(subName, noData, kMaxKeyName, 0);
      size = static_cast<DWORD>(subName.size());
      status = platform::RegEnumKeyExA(key, index, subName.data(), &size, nullptr, nullptr, nullptr,
                                       nullptr);
    }
    if (status == platform::ERROR_NO_MORE_ITEMS) break;
    if (status != platform::ERROR_SUCCESS) {
      problems.push_back(path + ": subkey " + std::to_string(index) + " cannot be read");
      if (status == platform::ERROR_MORE_DATA) continue;
      break;
    }
    const std::string child(subName.data(), size);
    const std::string childPath = path + "\\" + child;
    platform::ScopedKey sub;
    if (sub.Open(key, child.c_str(), platform::KEY_READ) != platform::ERROR_SUCCESS) {
      problems.push_back(childPath + ": cannot be opened");
      continue;
    }
    CopyKey(sub.get(), childPath, true, depth + 1, out.AddChild(platform::ToWide(child)), problems);
  }
}

// The key at `path` below `root`, made with its parents.
platform::regtext::Key& KeyAt(platform::regtext::Key& root, std::string_view path) {
  platform::regtext::Key* key = &root;
  while (!path.empty()) {
    const std::size_t cut = path.find('\\');
    key = &key->AddChild(platform::ToWide(path.substr(0, cut)));
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
  }
  return *key;
}

const platform::regtext::Key* FindKey(const platform::regtext::Key& root, std::string_view path) {
  const platform::regtext::Key* key = &root;
  while (key != nullptr && !path.empty()) {
    const std::size_t cut = path.find('\\');
    key = key->Child(platform::ToWide(path.substr(0, cut)));
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
  }
  return key;
}

bool IsText(DWORD type) {
  return type == platform::REG_SZ || type == platform::REG_EXPAND_SZ;
}

// A text value's text, up to its first NUL.
std::string TextOf(const platform::regtext::Value& value) {
  const std::string text =
      platform::regtext::AnsiFromStored(value.type, value.data, platform::GetACP());
  return text.substr(0, text.find('\0'));
}

// Where the file's name starts in the module path `path` (text in
// `codePage`): after its last '\\', '/' or ':', found by character (the
// second byte of 能 or ソ is no '\\'); 0 when it holds none.
std::size_t FileNameStart(std::string_view path, platform::UINT codePage) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); i += platform::CharWidth(path, i, codePage)) {
    const char c = path[i];
    if (platform::CharWidth(path, i, codePage) == 1 && (c == '\\' || c == '/' || c == ':')) {
      start = i + 1;
    }
  }
  return start;
}

// What the captured settings need to run on Linux: every child module named
// by its file name alone, so that the loader finds the Linux build's module
// of that name beside the program (a Windows path would lead into the
// prefix, where no module is captured); and no setting that names a file
// of the captured system.
void MakeSettingsPortable(platform::regtext::Key& modules) {
  for (const SystemFileSetting& setting : kSystemFileSettings) {
    if (platform::regtext::Key* module = modules.Child(platform::ToWide(setting.module))) {
      while (module->RemoveValue(platform::ToWide(setting.value))) {
      }
    }
  }
  for (const auto& module : modules.keys) {
    platform::regtext::Key* children = module->Child(u"CommandTarget");
    if (children == nullptr) continue;
    for (platform::regtext::Value& child : children->values) {
      if (!IsText(child.type)) continue;
      const std::string path = TextOf(child);
      const std::size_t name = FileNameStart(path, platform::GetACP());
      if (name == 0) continue;
      child.type = platform::REG_SZ;
      child.data = platform::regtext::StoredFromAnsi(platform::REG_SZ, path.substr(name) + '\0',
                                                     platform::GetACP());
    }
  }
}

void CaptureRegistry(Capture& capture, platform::regtext::Registry& registry) {
  platform::regtext::Key& machine = MachineRoot(registry);
  if (MachineIsTheSystem()) {
    std::vector<std::string> problems;
    for (const KeyToCapture& wanted : kKeys) {
      platform::ScopedKey key;
      const platform::LONG status =
          key.Open(platform::HKEY_LOCAL_MACHINE, wanted.path, platform::KEY_READ);
      // A key the system does not have is not read by anybody either.
      if (status == platform::ERROR_FILE_NOT_FOUND) continue;
      if (status != platform::ERROR_SUCCESS) {
        problems.push_back(std::string("HKLM\\") + wanted.path + ": cannot be opened (error " +
                           std::to_string(status) + ")");
        continue;
      }
      CopyKey(key.get(), std::string("HKLM\\") + wanted.path, wanted.tree, 1,
              KeyAt(machine, wanted.path), problems);
    }
    for (const std::string& problem : problems) capture.LeaveOutPart("registry.reg", problem);
    MakeSettingsPortable(KeyAt(machine, kModulesKey));
  } else {
    // Linux has no registry: the prefix gets the one key without which
    // nothing runs, the core's child list naming VELNARO.
    platform::regtext::Key& children =
        KeyAt(machine, std::string(kModulesKey) + "\\QKCMCORE\\CommandTarget");
    platform::regtext::Value child;
    child.name = u"VELNARO";
    child.type = platform::REG_SZ;
    child.data = platform::regtext::BytesOf(std::u16string(u"VELNARO.dll") + u'\0');
    children.values.push_back(std::move(child));
  }
  capture.Add("registry.reg", platform::regtext::WriteRegistry(registry, platform::GetACP()));
}

// One file the module reads, copied to `place` when it is there, with its
// last-write time: what the library reports of a file (its time stamp
// among them) must read the same from the prefix.
void CaptureFile(Capture& capture, const fs::path& file, const std::string& shown,
                 const std::string& place) {
  const platform::HostFile read = platform::ReadWholeHostPath(file, kMaxMakerFile);
  ReportProgress();
  if (read.status == platform::HostFileStatus::kMissing) return;
  if (!read.ok()) {
    capture.LeaveOut(place, read.Message(shown));
    return;
  }
  capture.Add(place, read.bytes);
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(file, ec);
  if (!ec) capture.files.back().writeTime = written;
}

// Whether the prefix already holds a file at `place` (names compared as the
// system compares them).
bool Holds(const Capture& capture, const std::string& place) {
  for (const prefix::MachineFile& file : capture.files) {
    if (platform::EqualsNoCase(file.path, place, platform::CP_UTF8)) return true;
  }
  return false;
}

// The maker's files: everything of c:\qzuty (the name mapping, the model
// code, the disk IDs, and whatever the maker adds there) whatever its name,
// and the name mapping of the installation folder.
void CaptureMakerFiles(Capture& capture, const platform::regtext::Registry& registry) {
  const fs::path maker = platform::HostPathOf(kMakerFolder);
  std::error_code ec;
  std::vector<fs::path> names;
  for (fs::directory_iterator it(maker, ec), end; !ec && it != end; it.increment(ec)) {
    // Every entry but a folder counts: what is no file the reader says, and
    // a name that stands for a device must not even be looked at.
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    names.push_back(it->path().filename());
  }
  std::sort(names.begin(), names.end());
  if (names.size() > kMaxMakerFiles) {
    capture.LeaveOutPart("drive_c/qzuty", std::to_string(names.size() - kMaxMakerFiles) +
                                              " files beyond the first " +
                                              std::to_string(kMaxMakerFiles));
    names.resize(kMaxMakerFiles);
  }
  for (const fs::path& name : names) {
    // The prefix names files in UTF-8, whatever the code page; a name that
    // no prefix can hold (a device's, one the system would not open as
    // written) is not even opened.
    const std::string place = "drive_c/qzuty/" + platform::Utf8TextOf(name);
    const std::string problem = prefix::PathProblem(place);
    if (!problem.empty()) {
      capture.LeaveUnplaced(place, problem);
      continue;
    }
    CaptureFile(capture, maker / name,
                std::string(kMakerFolder) + "\\" + platform::HostTextOf(name), place);
  }
  const platform::regtext::Key* product = FindKey(MachineRoot(registry), kProductKey);
  const platform::regtext::Value* install =
      product != nullptr ? product->FindValue(u"InstallPath") : nullptr;
  if (install == nullptr || !IsText(install->type)) return;
  std::string file = TextOf(*install);
  const std::string folder = file;
  // By character: a folder whose name ends in 能 (94 5C) needs its '\\'.
  const platform::UINT codePage = platform::GetACP();
  if (!platform::EndsWithChar(file, '\\', codePage) &&
      !platform::EndsWithChar(file, '/', codePage)) {
    file += '\\';
  }
  file += kNameFile;
  // Placed where the system finds the file the module opens: the path as
  // Windows resolves it, never above the drive's root, always in the prefix.
  std::string why;
  const std::string place = prefix::PrefixPlaceOf(file, codePage, &why);
  if (place.empty()) {
    capture.LeaveOutPart(kNameFile, "the installation folder \"" + folder +
                                        "\" cannot be placed: " + file + " " + why);
    return;
  }
  // c:\qzuty itself, captured already.
  if (Holds(capture, place)) return;
  CaptureFile(capture, platform::HostPathOf(file), file, place);
}

// Whether `folder` holds anything at all.
bool HasEntries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  return !ec && it != fs::directory_iterator();
}

// The line that names what was left out, in UTF-8.
std::string LeftOutLine(const std::vector<LeftOut>& leftOut) {
  std::string line = "capture: left out: ";
  for (std::size_t i = 0; i < leftOut.size(); ++i) {
    if (i > 0) line += ", ";
    line += leftOut[i].what + " (" + leftOut[i].why + ")";
  }
  return line;
}

// The folder the command line names, checked; -1 when the capture may go
// there, else the refusal's status with its message printed.
int FolderOf(const CommandLine& line, std::string& folder) {
  const std::vector<std::string>& folders = line.Arguments();
  if (folders.size() != 1) {
    PrintError(folders.empty() ? "capture: which folder? (see velnaro capture --help)"
                               : "capture: one folder only (see velnaro capture --help)");
    return kExitUsage;
  }
  folder = AbsolutePath(folders[0]);
  const fs::path folderPath = platform::HostPathOf(folder);
  const std::string protection = platform::WriteProtectionProblem(folderPath);
  if (!protection.empty()) {
    PrintError("capture: " + folder + ": " + protection);
    return kExitUsage;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(folderPath, ec);
  if (fs::exists(status) && !fs::is_directory(status)) {
    PrintError("capture: " + folder + ": is not a folder");
    return kExitUsage;
  }
  if (fs::exists(status) && HasEntries(folderPath) && !line.Has("--force")) {
    PrintError("capture: " + folder +
               ": is not empty (--force replaces the files a capture writes there)");
    return kExitUsage;
  }
  return -1;
}

// The options that name a source instead of the system's own, and what
// each needs.
struct SourceOption {
  const char* name;
  const char* needs;
  std::string Sources::*slot;
};
constexpr SourceOption kSourceOptions[] = {
    {"--tables", "a folder", &Sources::tables},
    {"--memory", "a file", &Sources::memory},
};

// The sources the command line names; -1 when they can be read, else the
// usage error's status with its message printed.
int SourcesOf(const CommandLine& line, Sources& sources) {
  for (const SourceOption& option : kSourceOptions) {
    if (!line.Has(option.name)) continue;
    // Windows gives the capture its own tables and memory: a copy of
    // another machine's would be mixed with this machine's registry and
    // files.
    if (MachineIsTheSystem()) {
      PrintError(std::string("capture: ") + option.name +
                 " is for Linux; on Windows the capture reads the system's own");
      return kExitUsage;
    }
    // Empty would stand for the system's own, which is not what was asked.
    std::string value = line.Value(option.name);
    if (value.empty()) {
      PrintError(std::string("capture: ") + option.name + " needs " + option.needs +
                 ", not an empty text");
      return kExitUsage;
    }
    sources.*option.slot = std::move(value);
  }
  return -1;
}

// What was captured and written, for the listing.
struct Captured {
  std::string folder;  // UTF-8
  Capture capture;
  std::vector<prefix::UnplacedFile> unplaced;
  // Files of an earlier capture that this one left out, and so did not
  // replace.
  std::vector<std::string> stale;
};

Capture Gather(const Sources& sources) {
  Capture capture;
  platform::regtext::Registry registry;
  CaptureSmbios(capture, sources);
  CaptureFirmware(capture, sources);
  CaptureMachineIni(capture);
  CaptureRegistry(capture, registry);
  if (MachineIsTheSystem()) CaptureMakerFiles(capture, registry);
  CaptureCpuid(capture);
  return capture;
}

// Writes the capture into `folder` as one change; kExitOk, or kExitBadMachine
// with the message printed when the folder is left as it was.
int Write(const std::string& folder, Captured& done) {
  const fs::path folderPath = platform::HostPathOf(folder);
  std::error_code ec;
  // A file this capture does not write, which an earlier one did, is some
  // other time's, which nobody should take for this machine's: looked at
  // before anything is written.
  for (const LeftOut& left : done.capture.leftOut) {
    if (!left.wholeFile || !prefix::PlaceProblem(folderPath, left.what).empty()) continue;
    const fs::path place = folderPath / platform::HostPathOfUtf8(left.what);
    if (fs::is_regular_file(fs::symlink_status(place, ec))) done.stale.push_back(left.what);
  }
  // Written as one change: a capture that fails leaves the folder as it
  // was, an earlier capture in it whole.
  std::string error;
  if (!prefix::WriteMachineFiles(folder, done.capture.files, &done.unplaced, &error)) {
    PrintError("capture: " + error);
    return kExitBadMachine;
  }
  for (const prefix::UnplacedFile& file : done.unplaced) {
    done.capture.LeaveUnplaced(file.path, file.why);
  }
  done.folder = platform::HostTextToUtf8(folder);
  return kExitOk;
}

// The files that were written (those the writer could not place are left
// out).
std::vector<const prefix::MachineFile*> Written(const Captured& done) {
  std::vector<const prefix::MachineFile*> written;
  for (const prefix::MachineFile& file : done.capture.files) {
    bool placed = true;
    for (const prefix::UnplacedFile& left : done.unplaced)
      placed = placed && left.path != file.path;
    if (placed) written.push_back(&file);
  }
  return written;
}

void PrintText(const Captured& done) {
  std::string listing = std::string("Captured ") +
                        (platform::MachineIsSelectable() ? "this Linux machine" : "this machine") +
                        " into " + TerminalSafe(done.folder) + ":\n";
  for (const prefix::MachineFile* file : Written(done)) {
    listing +=
        "  " + TerminalSafe(file->path) + " (" + std::to_string(file->bytes.size()) + " bytes)\n";
  }
  WriteOut(listing);
  FlushOut();
  if (!done.capture.leftOut.empty()) PrintUtf8Error(LeftOutLine(done.capture.leftOut));
  for (const std::string& name : done.stale) {
    PrintUtf8Error("capture: " + done.folder + "/" + name +
                   ": is from before and was not replaced");
  }
}

void PrintJson(const Captured& done) {
  JsonArray files;
  for (const prefix::MachineFile* file : Written(done)) {
    files.Add(JsonObject().Text("path", file->path).Number("bytes", file->bytes.size()));
  }
  JsonArray leftOut;
  for (const LeftOut& left : done.capture.leftOut) {
    leftOut.Add(JsonObject()
                    .Text("what", left.what)
                    .Text("why", left.why)
                    .Bool("whole_file", left.wholeFile));
  }
  JsonObject out;
  out.Text("folder", done.folder)
      .Array("files", files)
      .Array("left_out", leftOut)
      .TextList("from_before", done.stale);
  WriteOut(out);
}

}  // namespace

int RunCapture(const CommandLine& line) {
  Sources sources;
  const int wrong = SourcesOf(line, sources);
  if (wrong >= 0) return wrong;
  std::string folder;
  const int refused = FolderOf(line, folder);
  if (refused >= 0) return refused;
  Captured done;
  {
    // A registry of many keys and a folder of many files take a while: a
    // person watching sees how far the reading is.
    ProgressLine progress("capture", "keys and files read", !line.Has("--json"));
    done.capture = Gather(sources);
  }
  const int status = Write(folder, done);
  if (status != kExitOk) return status;
  if (line.Has("--json")) {
    PrintJson(done);
  } else {
    PrintText(done);
  }
  return kExitOk;
}

}  // namespace velnaro::cli
