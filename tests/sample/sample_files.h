// What the sample machine's tests share: where the committed prefix lies and
// how its files are read.
#pragma once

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

}  // namespace velnaro::test
