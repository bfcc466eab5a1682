// Running a program on Linux: through the shell, with coreutils' timeout for
// the time limit and its output caught in files beside the state folder.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace velnaro::test {

namespace {

namespace fs = std::filesystem;

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stateDir, const std::vector<std::string>& extraEnv,
                         int timeLimitSeconds) {
  fs::create_directories(stateDir);
  fs::path out = fs::path(stateDir) / "stdout.txt";
  fs::path err = fs::path(stateDir) / "stderr.txt";
  fs::path rc = fs::path(stateDir) / "rc.txt";
  std::string command = "env -u VELNARO_PREFIX XDG_STATE_HOME=" + ShellQuote(stateDir + "/state") +
                        " HOME=" + ShellQuote(stateDir + "/home");
  for (const std::string& e : extraEnv) command += " " + ShellQuote(e);
  // A program that ignores the polite signal is killed a little later; either
  // way timeout exits with kTimedOut.
  command += " timeout -k 5 " + std::to_string(timeLimitSeconds) + " " + ShellQuote(program);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string()) +
             " </dev/null; echo $? >" + ShellQuote(rc.string());
  ProgramResult result;
  if (std::system(command.c_str()) != 0) return result;
  result.out = ReadWhole(out);
  result.err = ReadWhole(err);
  result.exitCode = std::atoi(ReadWhole(rc).c_str());
  // The shell's "not found" and "cannot run" are no exit status of the program.
  if (result.exitCode == 126 || result.exitCode == 127) result.exitCode = -1;
  return result;
}

ConsoleResult RunOnConsole(const std::string&, const std::vector<std::string>&, const std::string&,
                           bool, unsigned) {
  ConsoleResult result;
  result.missing = "Linux has no console: a terminal takes the program's UTF-8 bytes";
  return result;
}

std::string SystemPathOfHost(const std::string& host) {
  return host;
}

int RunHostScript(const std::string& script, const std::string& stateDir, int timeLimitSeconds) {
  fs::create_directories(stateDir);
  const std::string command = "timeout -k 5 " + std::to_string(timeLimitSeconds) + " /bin/sh " +
                              ShellQuote(script) + " </dev/null >" + ShellQuote(script + ".log") +
                              " 2>&1";
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string BuiltProgram(const std::string& name) {
  return std::string(VELNARO_BIN_DIR) + "/" + name;
}

std::string VelnaroProgram() {
  return BuiltProgram("velnaro");
}

std::vector<std::string> MachineArgs(const TempPrefix& machine) {
  return {"--prefix", machine.root()};
}

std::string HostPath(const std::string& folder, const std::string& relative) {
  return folder + "/" + relative;
}

std::string DefaultLogFile(const std::string& stateDir) {
  return stateDir + "/state/velnaro/velnaro.log";
}

}  // namespace velnaro::test
