// Runs the velnaro program (or another) as a real process and collects what
// it printed. The process is started the system's own way, chosen by the
// build: through the shell on Linux, with CreateProcess and pipes on
// Windows. Every run has a time limit, so a program that hangs fails its
// test instead of stopping the whole run.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace velnaro::test {

struct ProgramResult {
  /// The exit status; kTimedOut when the time limit stopped the run, -1 when
  /// the program could not be started.
  int exitCode = -1;
  std::string out;
  std::string err;
};

/// The exit status of a run stopped by its time limit.
constexpr int kTimedOut = 124;

/// More than any run of the program needs, well below a test's own limit.
constexpr int kDefaultTimeLimitSeconds = 120;

/// The setting for runs that write one machine's registry at once: each waits
/// for another's lock for most of its time limit instead of the program's
/// default of 10 seconds, so that how long the other's write takes on a
/// loaded machine never decides what a run answers. Linux only; the setting
/// means nothing to the system's registry.
inline constexpr char kWaitForTheOther[] = "VELNARO_REGISTRY_WAIT=100";

/// Runs `program` with `args` in a clean environment: no VELNARO_PREFIX, and
/// the places of the default log (XDG_STATE_HOME and HOME on Linux,
/// LOCALAPPDATA on Windows) under `stateDir`, so a default log never lands
/// in the user's home. `extraEnv` holds more NAME=VALUE settings. Standard
/// input is empty. A run that takes longer than `timeLimitSeconds` is
/// stopped.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stateDir, const std::vector<std::string>& extraEnv = {},
                         int timeLimitSeconds = kDefaultTimeLimitSeconds);

/// The program `name` of this build ("velnaro-samplegen"), with the ending
/// the system gives programs.
std::string BuiltProgram(const std::string& name);

/// The velnaro program of this build.
std::string VelnaroProgram();

/// The arguments that make the program serve `machine`: "--prefix ROOT" on
/// Linux; none on Windows, where the test machine is the system itself.
std::vector<std::string> MachineArgs(const TempPrefix& machine);

/// The host path of `relative` ('/'-separated) below `folder`, with the
/// separators the system writes ("C:\x\run\state" on Windows).
std::string HostPath(const std::string& folder, const std::string& relative);

/// Where the program's default log goes in a run with `stateDir`.
std::string DefaultLogFile(const std::string& stateDir);

/// The name under which a program of this system finds the host path `host`
/// of the Linux machine the tests run on: itself on Linux, "Z:\\work\\x" for
/// "/work/x" on Windows (under Wine, whose drive Z: is the host's root).
std::string SystemPathOfHost(const std::string& host);

/// The Linux build's velnaro, to which the tests of the Windows build hand
/// what velnaro.exe captured.
struct LinuxVelnaro {
  /// Its host path; empty when it is not there.
  std::string path;
  /// Why it is not there and what makes it, when `path` is empty.
  std::string missing;
  /// Whether this run must have it: tools/test builds linux-i386 before
  /// windows-i686 and sets VELNARO_REQUIRE_LINUX_BUILD, so a test that finds
  /// no Linux build there fails instead of skipping.
  bool required = false;
};

/// Looks for the Linux build's velnaro at the host path `configured` (the
/// build's VELNARO_LINUX_VELNARO; empty on a build configured without one).
/// Looked at when the test runs, so a Linux build made after this one was
/// configured is found. Never fails: `missing` says what is wrong.
LinuxVelnaro FindLinuxVelnaro(const std::string& configured);

/// What a program left on a console of its own, read back as characters.
struct ConsoleResult {
  /// The exit status; kTimedOut when the time limit stopped the run, -1 when
  /// there was no console run (see `missing`).
  int exitCode = -1;
  /// The console's lines up to its cursor in UTF-8, their trailing blanks
  /// cut, each ended by a line end.
  std::string screen;
  /// Standard error, where it was not on the console.
  std::string err;
  /// The console's output and input code pages before and after the run.
  unsigned outputCodePageBefore = 0;
  unsigned outputCodePageAfter = 0;
  unsigned inputCodePageBefore = 0;
  unsigned inputCodePageAfter = 0;
  /// Why nothing ran on a console: Linux has none; on Windows what failed.
  std::string missing;
};

/// Runs `program` with `args` as RunProgram does, but with its standard
/// output on a fresh screen buffer of a console (standard error too, when
/// `errorsToConsole`), whose output and input code pages are set to
/// `codePage` before the program starts, and reads the console back after
/// it ended (Windows: through the helper console_host of the build).
ConsoleResult RunOnConsole(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stateDir, bool errorsToConsole, unsigned codePage);

/// Runs the shell script at the host path `script` with the host's /bin/sh,
/// nothing on its standard input, its output and errors into `script`.log,
/// and waits for it at most `timeLimitSeconds`. Its exit status; kTimedOut
/// when it did not end in time, -1 when it could not be started. On Windows
/// it runs under Wine only: Wine starts a Linux program but neither waits
/// for it nor hands it its pipes, so the status is written to a file last
/// and waited for.
int RunHostScript(const std::string& script, const std::string& stateDir,
                  int timeLimitSeconds = kDefaultTimeLimitSeconds);

/// `text` as JSON quotes it, for texts without control characters (paths,
/// names).
inline std::string JsonQuoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// The text after "label" up to the end of its line, on the first line that
/// starts with it; `found` false when no line does.
inline std::string LineValue(const std::string& text, const std::string& label,
                             bool* found = nullptr) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, label.size(), label) == 0) {
      if (found) *found = true;
      std::string value = line.substr(label.size());
      std::size_t start = value.find_first_not_of(' ');
      return start == std::string::npos ? std::string() : value.substr(start);
    }
  }
  if (found) *found = false;
  return std::string();
}

}  // namespace velnaro::test
