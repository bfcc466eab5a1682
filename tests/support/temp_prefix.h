// A temporary machine prefix with real files, for tests.
#pragma once

#include <string>

namespace velnaro::test {

/// Makes a fresh prefix folder (drive_c/ and an empty registry.reg) under
/// the system's temporary folder, makes it the process's prefix, and removes
/// it when the object goes (the previous prefix is restored).
class TempPrefix {
 public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  /// The host folder of the prefix.
  const std::string& root() const { return root_; }
  /// Writes a file at `relative` (host separators, e.g. "drive_c/qzuty/x.dat"),
  /// creating its folders; returns the host path.
  std::string Write(const std::string& relative, const std::string& content) const;
  /// Writes registry.reg: the header line and `body` after it.
  void WriteRegistry(const std::string& body) const;
  /// Writes machine.ini.
  void WriteMachineIni(const std::string& content) const;
  /// Reads a file of the prefix; empty when it does not exist.
  std::string Read(const std::string& relative) const;

 private:
  std::string root_;
  std::string saved_;
};

/// The whole content of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::string& path);

/// The folder of the shared fixtures from real machines; empty when absent.
std::string FixturesDir();

}  // namespace velnaro::test
