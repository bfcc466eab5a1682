// On Linux the machine is a prefix folder: what the program needs to know of
// it, in the terms of platform/machine.h.
#include "platform/machine.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/codepage.h"
#include "platform/host_file.h"
#include "platform/posix/internal.h"
#include "platform/prefix.h"
#include "platform/registry.h"

namespace platform {
namespace {

// The kernel's copy of the tables; reading it needs root.
constexpr const char kKernelTables[] = "/sys/firmware/dmi/tables";
// Bounds of what a table file may hold: an entry point is at most 32 bytes,
// and an SMBIOS 3 table at most 4 GiB in theory but far below 16 MiB on any
// real machine.
constexpr std::size_t kMaxEntryPoint = 4096;
constexpr std::size_t kMaxTable = 16u << 20;

namespace fs = std::filesystem;

// Whether `path` is the folder `f` (as the system resolves it) or lies below
// it, taken as the system resolves it too (links followed as far as they
// exist), so that no spelling of a path reaches into the folder unnoticed.
bool IsInside(const std::string& path, const fs::path& f) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (f.empty()) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

}  // namespace

bool MachineIsSelectable() {
  return true;
}

bool SelectMachine(const std::string& where, std::string* error) {
  if (where.empty()) {
    SetPrefixRoot(std::string());
    return true;
  }
  std::string problem = PrefixFolderProblem(where);
  if (!problem.empty()) {
    if (error != nullptr) *error = std::move(problem);
    return false;
  }
  SetPrefixRoot(where);
  return true;
}

std::string MachineName() {
  return PrefixRoot();
}

std::string MachineRegistryName() {
  return PrefixHostPath("registry.reg");
}

std::string MachineError(RegistryNeed need) {
  switch (need) {
    case RegistryNeed::kRequired:
      return PrefixRegistryError();
    case RegistryNeed::kIfPresent: {
      std::string error = PrefixError();
      // A prefix without registry.reg has an empty registry.
      return error.empty() ? RegistryLoadError() : error;
    }
    case RegistryNeed::kNone:
      break;
  }
  return PrefixError();
}

std::vector<std::string> MachineNotes(bool withFirmware) {
  return PrefixNotes(withFirmware);
}

SmbiosSource MachineSmbiosSource() {
  SmbiosSource source;
  // machine.ini has been checked to say "file" or "live", in any case.
  source.live = posix::EqualsNoCase(MachineSetting("Smbios", "Source", "file"), "live");
  if (!source.live) source.dumpFile = posix::PrefixFile("smbios.bin");
  return source;
}

bool ReadLiveSmbios(const std::string& where, LiveSmbios& out, std::string* error) {
  out = LiveSmbios();
  const std::string folder = where.empty() ? std::string(kKernelTables) : where;
  const std::string entryPath = folder + "/smbios_entry_point";
  const std::string tablePath = folder + "/DMI";
  HostFile entry = ReadWholeHostFile(entryPath, kMaxEntryPoint);
  if (!entry.ok()) {
    if (error != nullptr) *error = entry.Message(entryPath);
    return false;
  }
  HostFile table = ReadWholeHostFile(tablePath, kMaxTable);
  if (!table.ok()) {
    if (error != nullptr) *error = table.Message(tablePath);
    return false;
  }
  out.entryPoint.assign(entry.bytes.begin(), entry.bytes.end());
  out.table.assign(table.bytes.begin(), table.bytes.end());
  out.source = tablePath;
  return true;
}

std::string DefaultLogFolder(std::string* why) {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/velnaro";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/velnaro";
  if (why != nullptr) *why = "no log file: neither XDG_STATE_HOME nor HOME is set";
  return std::string();
}

bool IsProtectedMachinePath(const std::string& path) {
  // The embedded default lies in the installation, which does not move under
  // a running program: resolved once it is there, not for every path asked
  // about (a component at a time).
  static std::mutex mutex;
  static fs::path resolved;
  fs::path folder;
  {
    std::lock_guard<std::mutex> lock(mutex);
    folder = resolved;
  }
  if (folder.empty()) {
    std::error_code ec;
    folder = fs::canonical(DefaultPrefixRoot(), ec);
    if (!ec) {
      std::lock_guard<std::mutex> lock(mutex);
      resolved = folder;
    } else {
      folder = fs::weakly_canonical(fs::absolute(DefaultPrefixRoot(), ec), ec);
    }
  }
  return IsInside(path, folder);
}

MachineHelp DescribeMachine() {
  MachineHelp help;
  help.selection = "the machine prefix (else $VELNARO_PREFIX, else the sample machine)";
  help.defaultLog = "$XDG_STATE_HOME/velnaro/velnaro.log";
  help.defaultTables = "the prefix's smbios.bin";
  help.liveTables = "this machine's live SMBIOS tables (needs root)";
  return help;
}

void UseByteExactStandardStreams() {}

void FailWritesPastTheFileSizeLimit() {
  struct sigaction now {};
  if (::sigaction(SIGXFSZ, nullptr, &now) != 0) return;
  if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string HostTextToUtf8(const std::string& text) {
  return text;
}

std::string HostTextToMachine(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return FromWide(ToWide(text, CP_UTF8), GetACP());
  }
  return text;
}

}  // namespace platform
