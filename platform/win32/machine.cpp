// On Windows the machine is the one the program runs on: its registry, its
// firmware tables, its user's local application data.
#include "platform/machine.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/module_settings.h"
#include "platform/win32/system.h"

namespace platform {

bool MachineIsSelectable() {
  return false;
}

bool SelectMachine(const std::string& where, std::string* error) {
  if (where.empty()) return true;
  if (error != nullptr) *error = where + ": on Windows the machine is the one the program runs on";
  return false;
}

std::string MachineName() {
  return "this machine";
}

std::string MachineRegistryName() {
  return "the registry";
}

std::string MachineError(RegistryNeed) {
  return std::string();
}

std::vector<std::string> MachineNotes(bool) {
  return {};
}

SmbiosSource MachineSmbiosSource() {
  SmbiosSource source;
  // A dump the core's settings name stands in for the system's tables: for a
  // machine whose system cannot give them (and for tests under Wine).
  char path[MAX_PATH + 1] = {};
  ::DWORD size = sizeof path - 1;
  ::DWORD type = 0;
  ::HKEY key = nullptr;
  if (::RegOpenKeyExA(reinterpret_cast<::HKEY>(static_cast<ULONG_PTR>(0x80000002u)),
                      ModuleKeyPath(kCoreModuleName).c_str(), 0, KEY_QUERY_VALUE,
                      &key) == ERROR_SUCCESS) {
    if (::RegQueryValueExA(key, kSmbiosDumpValue, nullptr, &type, reinterpret_cast<BYTE*>(path),
                           &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      source.dumpFile.assign(path, ::strnlen(path, sizeof path - 1));
    }
    ::RegCloseKey(key);
  }
  source.live = source.dumpFile.empty();
  return source;
}

bool ReadLiveSmbios(const std::string& where, LiveSmbios& out, std::string* error) {
  out = LiveSmbios();
  out.source = "GetSystemFirmwareTable('RSMB')";
  if (!where.empty()) {
    if (error != nullptr) *error = where + ": the live tables on Windows come from the system";
    return false;
  }
  // An older system lacks the call: the program still starts there, and
  // says why the tables cannot be read.
  const win32::GetSystemFirmwareTableFn get = win32::SystemFirmwareTableCall();
  if (get == nullptr) {
    if (error != nullptr) *error = out.source + ": this system has no such call";
    return false;
  }
  const ::DWORD rsmb = win32::FirmwareTableProvider("RSMB");
  const UINT needed = get(rsmb, 0, nullptr, 0);
  if (needed == 0) {
    if (error != nullptr) *error = out.source + ": " + win32::SystemText(::GetLastError());
    return false;
  }
  std::vector<std::uint8_t> raw(needed);
  const UINT got = get(rsmb, 0, raw.data(), needed);
  // The raw data: a calling-method byte, the major and minor version, the
  // DMI revision, the table's length, then the table.
  constexpr std::size_t kHeader = 8;
  if (got < kHeader || got > needed) {
    if (error != nullptr) *error = out.source + ": the system gave no table";
    return false;
  }
  std::uint32_t length = 0;
  std::memcpy(&length, raw.data() + 4, sizeof length);
  if (length > got - kHeader) {
    if (error != nullptr)
      *error = out.source + ": the table announces " + std::to_string(length) +
               " bytes, the system gave " + std::to_string(got - kHeader);
    return false;
  }
  out.major = raw[1];
  out.minor = raw[2];
  out.table.assign(raw.begin() + kHeader, raw.begin() + kHeader + length);
  return true;
}

std::string DefaultLogFolder(std::string* why) {
  char folder[MAX_PATH + 1] = {};
  const ::DWORD length = ::GetEnvironmentVariableA("LOCALAPPDATA", folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) {
    if (why != nullptr) *why = "no log file: LOCALAPPDATA is not set";
    return std::string();
  }
  return std::string(folder, length) + "\\velnaro";
}

bool IsProtectedMachinePath(const std::string&) {
  return false;
}

MachineHelp DescribeMachine() {
  MachineHelp help;
  help.defaultLog = "%LOCALAPPDATA%\\velnaro\\velnaro.log";
  help.defaultTables = "the system's own tables";
  help.liveTables = "the system's own SMBIOS tables, even where a dump is set";
  return help;
}

void UseByteExactStandardStreams() {
  // In text mode the C runtime writes "\r\n" for every "\n": the program's
  // text and JSON would differ from what it writes on Linux.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // The console's code page is the user's and outlives the program: it is
  // never changed here (a crash would skip any restoring). What goes to a
  // console goes as characters instead, whatever its code page.
}

void FailWritesPastTheFileSizeLimit() {}

bool StandardErrorIsTerminal() {
  // Only a console has a console mode: a pipe, a file and NUL (a character
  // device too) have none.
  ::DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string HostTextToUtf8(const std::string& text) {
  return AnsiToUtf8(text, ::GetACP());
}

std::string HostTextToMachine(const std::string& text) {
  return text;
}

}  // namespace platform
