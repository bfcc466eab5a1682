// Running a program on Windows: CreateProcess with its output and errors on
// pipes, read by threads of their own so that neither pipe can fill up and
// stop the program, and a wait with a time limit.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velnaro::test {

namespace {

namespace fs = std::filesystem;

// One argument quoted so that the C runtime of the program started splits
// the command line back into exactly it: backslashes are literal except
// before a quote, where they and the quote are escaped.
std::string QuoteArgument(const std::string& text) {
  if (!text.empty() && text.find_first_of(" \t\n\v\"") == std::string::npos) return text;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The environment of this process with `changes` (NAME=VALUE; a NAME= alone
// removes it) applied, as the block CreateProcessA takes: sorted by name
// without regard to case, each entry ended by a NUL, the block by one more.
std::string EnvironmentBlock(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> entries;  // upper-cased name -> NAME=VALUE
  char* strings = ::GetEnvironmentStringsA();
  for (const char* at = strings; at != nullptr && *at != '\0'; at += std::strlen(at) + 1) {
    const std::string entry = at;
    // Entries of the drives' current folders ("=C:=C:\x") begin with '='.
    const std::size_t equals = entry.find('=', 1);
    if (equals != std::string::npos) entries[Upper(entry.substr(0, equals))] = entry;
  }
  if (strings != nullptr) ::FreeEnvironmentStringsA(strings);
  for (const std::string& change : changes) {
    const std::size_t equals = change.find('=');
    const std::string name = Upper(change.substr(0, equals));
    if (equals == std::string::npos || equals + 1 == change.size()) {
      entries.erase(name);
    } else {
      entries[name] = change;
    }
  }
  std::string block;
  for (const auto& entry : entries) block += entry.second + '\0';
  return block + '\0';
}

// Reads a pipe to its end.
void Drain(HANDLE pipe, std::string* into) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    into->append(buffer, got);
}

// A pipe whose writing end the child inherits.
bool MakePipe(HANDLE* read, HANDLE* write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(read, write, &inherit, 0)) return false;
  ::SetHandleInformation(*read, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stateDir, const std::vector<std::string>& extraEnv,
                         int timeLimitSeconds) {
  ProgramResult result;
  fs::create_directories(stateDir);
  std::vector<std::string> changes = {"VELNARO_PREFIX=",
                                      "LOCALAPPDATA=" + HostPath(stateDir, "state")};
  changes.insert(changes.end(), extraEnv.begin(), extraEnv.end());
  std::string environment = EnvironmentBlock(changes);
  std::string commandLine = QuoteArgument(program);
  for (const std::string& a : args) commandLine += " " + QuoteArgument(a);

  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!MakePipe(&outRead, &outWrite)) return result;
  if (!MakePipe(&errRead, &errWrite)) {
    ::CloseHandle(outRead);
    ::CloseHandle(outWrite);
    return result;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const bool started =
      ::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, environment.data(), nullptr, &startup, &process) != FALSE;
  // Only the child holds the writing ends now: the pipes end when it does.
  ::CloseHandle(outWrite);
  ::CloseHandle(errWrite);
  if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  if (started) {
    std::thread outReader(Drain, outRead, &result.out);
    std::thread errReader(Drain, errRead, &result.err);
    const DWORD limit = static_cast<DWORD>(timeLimitSeconds) * 1000;
    if (::WaitForSingleObject(process.hProcess, limit) == WAIT_OBJECT_0) {
      DWORD code = 0;
      ::GetExitCodeProcess(process.hProcess, &code);
      result.exitCode = static_cast<int>(code);
    } else {
      ::TerminateProcess(process.hProcess, kTimedOut);
      ::WaitForSingleObject(process.hProcess, INFINITE);
      result.exitCode = kTimedOut;
    }
    outReader.join();
    errReader.join();
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(outRead);
  ::CloseHandle(errRead);
  return result;
}

ConsoleResult RunOnConsole(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stateDir, bool errorsToConsole, unsigned codePage) {
  ConsoleResult result;
  std::string commandLine = QuoteArgument(program);
  for (const std::string& a : args) commandLine += " " + QuoteArgument(a);
  // RunProgram gives the helper a console without a window, on which it
  // starts the program (tests/host/console_host.cpp).
  const ProgramResult host = RunProgram(
      BuiltProgram("console_host"),
      {std::to_string(codePage), errorsToConsole ? "console" : "pass", commandLine}, stateDir);
  result.err = host.err;
  std::istringstream report(host.out);
  std::string word;
  int exitCode = -1;
  if (host.exitCode != 0 || !(report >> word >> exitCode) || word != "exit" ||
      !(report >> word >> word >> word >> result.outputCodePageBefore >>
        result.outputCodePageAfter) ||
      !(report >> word >> word >> word >> result.inputCodePageBefore >>
        result.inputCodePageAfter) ||
      !(report >> word) || word != "screen" || report.get() != '\n') {
    result.missing =
        "console_host ended with " + std::to_string(host.exitCode) + ": " + host.err + host.out;
    return result;
  }
  result.exitCode = exitCode;
  result.screen.assign(std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>());
  return result;
}

std::string SystemPathOfHost(const std::string& host) {
  std::string path = "Z:";
  for (char c : host) path += c == '/' ? '\\' : c;
  return path;
}

int RunHostScript(const std::string& script, const std::string& stateDir, int timeLimitSeconds) {
  // The host's shell runs the script and writes its status last, moved into
  // place whole, so that a status file seen is a whole one.
  const std::string status = script + ".status";
  std::error_code ec;
  fs::remove(SystemPathOfHost(status), ec);
  const std::string command = "/bin/sh '" + script + "' </dev/null >'" + script +
                              ".log' 2>&1; echo $? >'" + status + ".new' && mv '" + status +
                              ".new' '" + status + "'";
  const ProgramResult started = RunProgram("Z:\\bin\\sh", {"-c", command}, stateDir);
  if (started.exitCode == -1) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
  while (!fs::exists(SystemPathOfHost(status), ec)) {
    if (std::chrono::steady_clock::now() >= deadline) return kTimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(SystemPathOfHost(status));
  int code = -1;
  in >> code;
  return code;
}

std::string BuiltProgram(const std::string& name) {
  // The build names its folder in the host's terms ("/work/x/bin"); the
  // system wants a drive in front to start a program from it.
  std::error_code ec;
  return fs::absolute(HostPath(VELNARO_BIN_DIR, name + ".exe"), ec).string();
}

std::string VelnaroProgram() {
  return BuiltProgram("velnaro");
}

std::vector<std::string> MachineArgs(const TempPrefix&) {
  return {};
}

std::string HostPath(const std::string& folder, const std::string& relative) {
  return (fs::path(folder) / fs::path(relative)).make_preferred().string();
}

std::string DefaultLogFile(const std::string& stateDir) {
  return HostPath(stateDir, "state/velnaro/velnaro.log");
}

}  // namespace velnaro::test
