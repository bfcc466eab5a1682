// velnaro winver: every Windows version test of the library for this
// machine, the product and administrator tests, the version numbers, and
// the session facts.
//
// The command needs no module tree: the library asks the machine itself (on
// Linux the prefix's machine.ini and registry).
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/formatted.h"
#include "host/velnaro/output.h"
#include "platform/machine.h"
#include "sysinfo/session.h"
#include "sysinfo/windows_version.h"

namespace velnaro::cli {

namespace {

struct Test {
  const char* name;
  int value;
};

struct Shown {
  std::vector<Test> tests;
  int nt = 0;
  int platformId = 0;
  int major = 0;
  int minor = 0;
  int build = 0;
  char servicePack[128] = {};
  int remoteSession = 0;
  int remoteClient = 0;
  int terminalServer = 0;
  std::string windowsFolder;
};

Shown Gather() {
  Shown s;
  s.nt = GetOSVersion(&s.platformId, &s.major, &s.minor, &s.build, s.servicePack);
  s.tests = {
      {"IsWin9x", IsWin9x()},
      {"IsWin95", IsWin95()},
      {"IsWin95OSR2", IsWin95OSR2()},
      {"IsWin95OSR21", IsWin95OSR21()},
      {"IsWin98", IsWin98()},
      {"IsWin98SE", IsWin98SE()},
      {"IsWinMe", IsWinMe()},
      {"IsWinNT", IsWinNT()},
      {"IsWinNTMajor", IsWinNTMajor(s.major)},
      {"IsWinNT4", IsWinNT4()},
      {"IsWin2000", IsWin2000()},
      {"IsWinNT5OrLater", IsWinNT5OrLater()},
      {"IsWinXP", IsWinXP()},
      {"IsWinXPHome", IsWinXPHome()},
      {"IsWinXPProfessional", IsWinXPProfessional()},
      {"IsWin32s", IsWin32s()},
      {"IsNTWorkstation", IsNTWorkstation()},
      {"IsNTServer", IsNTServer()},
      {"IsAdministrator", IsAdministrator()},
  };
  s.remoteSession = IsRemoteSession() != 0 ? 1 : 0;
  s.remoteClient = IsRemoteClientSession();
  s.terminalServer = IsTerminalServerEdition();
  char folder[1024] = {};
  const int length = GetWindowsFolder(folder, sizeof folder);
  if (length > 0 && length < static_cast<int>(sizeof folder)) s.windowsFolder = folder;
  return s;
}

void PrintText(const Shown& s) {
  std::string text;
  for (const Test& t : s.tests) {
    if (std::string(t.name) == "IsWinNTMajor") {
      text += Formatted("IsWinNTMajor(%d): %d\n", s.major, t.value);
    } else {
      text += Formatted("%s: %d\n", t.name, t.value);
    }
  }
  text +=
      Formatted("GetOSVersion: %d (platform %d, version %d.%d, build %d, service pack \"%s\")\n",
                s.nt, s.platformId, s.major, s.minor, s.build, ForTerminal(s.servicePack).c_str());
  text += Formatted("IsRemoteSession: %d\n", s.remoteSession);
  text += Formatted("IsRemoteClientSession: %d\n", s.remoteClient);
  text += Formatted("IsTerminalServerEdition: %d\n", s.terminalServer);
  text += Formatted("GetWindowsFolder: %s\n", ForTerminal(s.windowsFolder).c_str());
  WriteOut(text);
}

void PrintJson(const Shown& s) {
  JsonObject tests;
  for (const Test& t : s.tests) tests.Number(t.name, static_cast<std::uint64_t>(t.value));
  JsonObject version;
  version.Number("result", static_cast<std::uint64_t>(s.nt))
      .Number("platform_id", static_cast<std::uint32_t>(s.platformId))
      .Number("major", static_cast<std::uint32_t>(s.major))
      .Number("minor", static_cast<std::uint32_t>(s.minor))
      .Number("build", static_cast<std::uint32_t>(s.build))
      .MachineText("service_pack", s.servicePack);
  JsonObject out;
  out.Json("tests", tests.str())
      .Json("os_version", version.str())
      .Number("remote_session", static_cast<std::uint64_t>(s.remoteSession))
      .Number("remote_client_session", static_cast<std::uint64_t>(s.remoteClient))
      .Number("terminal_server_edition", static_cast<std::uint64_t>(s.terminalServer))
      .MachineText("windows_folder", s.windowsFolder);
  WriteOut(out);
}

}  // namespace

int RunWinver(const CommandLine& line) {
  int status = ApplyMachineChoice();
  if (status != kExitOk) return status;
  // A registry that is there must load, or the product tests would answer
  // from an empty one.
  status = CheckMachine(platform::RegistryNeed::kIfPresent);
  if (status != kExitOk) return status;
  const Shown shown = Gather();
  if (line.Has("--json")) {
    PrintJson(shown);
  } else {
    PrintText(shown);
  }
  return kExitOk;
}

}  // namespace velnaro::cli
