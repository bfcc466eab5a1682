#include "tests/support/temp_prefix.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velnaro::test {

namespace fs = std::filesystem;

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FixturesDir() {
  fs::path dir = VELNARO_FIXTURES_DIR;
  std::error_code ec;
  return fs::is_directory(dir / "smbios", ec) ? dir.string() : std::string();
}

}  // namespace velnaro::test
