// Runs the velnaro program as a real process and collects what it printed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velnaro::test {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

/// Quotes one argument for the shell.
inline std::string ShellQuote(const std::string& text) {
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

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Runs `program` with `args` in a clean environment: no VELNARO_PREFIX, and
/// XDG_STATE_HOME and HOME under `stateDir`, so a default log never lands in
/// the user's home. `extraEnv` holds more NAME=VALUE settings.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& stateDir,
                                const std::vector<std::string>& extraEnv = {}) {
  namespace fs = std::filesystem;
  fs::create_directories(stateDir);
  fs::path out = fs::path(stateDir) / "stdout.txt";
  fs::path err = fs::path(stateDir) / "stderr.txt";
  fs::path rc = fs::path(stateDir) / "rc.txt";
  std::string command = "env -u VELNARO_PREFIX XDG_STATE_HOME=" + ShellQuote(stateDir + "/state") +
                        " HOME=" + ShellQuote(stateDir + "/home");
  for (const std::string& e : extraEnv) command += " " + ShellQuote(e);
  command += " " + ShellQuote(program);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string()) +
             " </dev/null; echo $? >" + ShellQuote(rc.string());
  ProgramResult result;
  if (std::system(command.c_str()) != 0) return result;
  result.out = ReadWhole(out);
  result.err = ReadWhole(err);
  result.exitCode = std::atoi(ReadWhole(rc).c_str());
  return result;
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
