// What the sample machine's tests share: where the committed prefix lies, how
// its files are read, and how it becomes the machine a test runs on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_prefix.h"

namespace velnaro::test {

/// The committed sample machine in the source tree.
inline const std::filesystem::path kSample =
    std::filesystem::path(VELNARO_SOURCE_DIR) / "machines" / "sample";

/// Every regular file below `root`, by relative path, with its bytes.
inline std::map<std::string, std::string> FilesBelow(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      files[std::filesystem::relative(e.path(), root).generic_string()] =
          ReadHostFile(e.path().string());
    }
  }
  return files;
}

/// Checks that every line of the Windows text file `text` ends with CRLF.
inline void ExpectCrlfLines(const std::string& text, const std::string& name) {
  ASSERT_FALSE(text.empty()) << name;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << name << ": bare LF at byte " << i;
    }
  }
}

/// Writes the sample machine into the test machine `machine`, file by file
/// as TempPrefix takes them: on Windows its registry into the system's, its
/// drive onto C:, its tables and firmware image as the settings that name
/// them. The registry goes first, since a new registry takes back what was
/// set before it.
inline void InstallSample(const TempPrefix& machine) {
  const std::map<std::string, std::string> files = FilesBelow(kSample);
  machine.Write("registry.reg", files.at("registry.reg"));
  for (const auto& [name, bytes] : files) {
    if (name == "registry.reg") continue;
    if (name == "machine.ini") {
      machine.WriteMachineIni(bytes);
    } else {
      machine.Write(name, bytes);
    }
  }
}

}  // namespace velnaro::test
