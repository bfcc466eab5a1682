// Writing the files of a machine prefix: shared by the sample machine's
// builder and by the capture of a real machine, so that every prefix the
// project writes is written the same careful way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velnaro::prefix {

/// One file of a prefix: its path relative to the prefix folder, with "/"
/// between components, and its bytes.
struct MachineFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

/// Writes every file under the host folder `folder`, creating folders as
/// needed and replacing files of the same name; files it does not name are
/// left alone. Each file is written beside its place and renamed over it, so
/// a reader never sees half a file and a failed write leaves the old one (or
/// none). False with `*error` naming the file when one cannot be written;
/// the files before it stay written, the ones after it are not tried.
bool WriteMachineFiles(const std::string& folder, const std::vector<MachineFile>& files,
                       std::string* error);

/// For tests, which run as a user who may write everywhere: a rule naming
/// the files (by their relative path) whose write is to fail as a full disk
/// would fail it. Returns the rule installed before; an empty rule ends it.
using WriteFault = std::function<bool(const std::string& relativePath)>;
WriteFault SetWriteFault(WriteFault rule);

}  // namespace velnaro::prefix
