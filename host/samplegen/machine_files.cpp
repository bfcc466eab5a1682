#include "host/samplegen/machine_files.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace velnaro::prefix {

namespace {

WriteFault& FaultRule() {
  static WriteFault rule;
  return rule;
}

}  // namespace

WriteFault SetWriteFault(WriteFault rule) {
  return std::exchange(FaultRule(), std::move(rule));
}

bool WriteMachineFiles(const std::string& folder, const std::vector<MachineFile>& files,
                       std::string* error) {
  namespace fs = std::filesystem;
  for (const MachineFile& file : files) {
    fs::path path = fs::path(folder) / file.path;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Written beside and renamed, so a reader of the prefix never sees half
    // a file.
    fs::path temporary = path;
    temporary += ".new";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.bytes.data()),
                static_cast<std::streamsize>(file.bytes.size()));
      out.flush();
      if (FaultRule() && FaultRule()(file.path)) out.setstate(std::ios::badbit);
      if (!out) {
        out.close();
        if (error != nullptr) *error = temporary.string() + ": cannot be written";
        fs::remove(temporary, ec);
        return false;
      }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
      if (error != nullptr) *error = path.string() + ": cannot be replaced: " + ec.message();
      fs::remove(temporary, ec);
      return false;
    }
  }
  return true;
}

}  // namespace velnaro::prefix
