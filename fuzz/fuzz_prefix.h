// A throwaway machine prefix for fuzz targets: a folder under the system's
// temporary folder ($TMPDIR; a RAM disk such as /dev/shm keeps the file
// writes cheap) with drive_c/ and a machine.ini that names the code page.
// It is removed when the process ends normally; a crashing run leaves it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/prefix.h"

namespace velnaro::fuzz {

class FuzzPrefix {
 public:
  explicit FuzzPrefix(unsigned codePage) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "velnaro-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(fs::path(root_) / "drive_c");
    Write("machine.ini", "[System]\r\nCodePage=" + std::to_string(codePage) + "\r\n");
    Write("registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n");
  }
  ~FuzzPrefix() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  FuzzPrefix(const FuzzPrefix&) = delete;
  FuzzPrefix& operator=(const FuzzPrefix&) = delete;

  const std::string& root() const { return root_; }

  /// Makes this the process's prefix, if it is not already.
  void Use() const {
    if (platform::PrefixRoot() != root_) platform::SetPrefixRoot(root_);
  }

  /// Writes a file at `relative` (host separators), creating its folders.
  void Write(const std::string& relative, std::string_view bytes) const {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  /// Puts a new file in place of `relative` (written beside it, then renamed
  /// over it): a new file, so any cache keyed on the old one sees a change.
  void Replace(const std::string& relative, std::string_view bytes) const {
    namespace fs = std::filesystem;
    Write(relative + ".new", bytes);
    fs::rename(fs::path(root_) / (relative + ".new"), fs::path(root_) / relative);
  }

 private:
  std::string root_;
};

}  // namespace velnaro::fuzz
