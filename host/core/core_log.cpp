#include "host/core/core_log.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/velnaro/terminal_text.h"
#include "platform/machine.h"
#include "runtime/log.h"

namespace velnaro::core {

namespace fs = std::filesystem;

namespace {

// The longest line written, line end included, as WriteLogFile writes it.
constexpr std::size_t kMaxLine = 1023;

}  // namespace

CoreLog::~CoreLog() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string CoreLog::DefaultPath() {
  std::string folder = platform::DefaultLogFolder(nullptr);
  if (folder.empty()) return std::string();
  return (fs::path(folder) / "velnaro.log").string();
}

bool CoreLog::Open(const std::string& hostPath, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return OpenLocked(hostPath, error);
}

bool CoreLog::OpenLocked(const std::string& hostPath, std::string* error) {
  std::string path = hostPath.empty() ? DefaultPath() : hostPath;
  if (path.empty()) {
    if (error) platform::DefaultLogFolder(error);
    return false;
  }
  if (platform::IsProtectedMachinePath(path)) {
    if (error) *error = path + ": inside the embedded default machine, which is never written";
    return false;
  }
  std::error_code ec;
  // Only a plain file, or none yet: opening a FIFO to write waits for a
  // reader that may never come, and a device is no log.
  fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    if (error) {
      *error = path + (fs::is_directory(status) ? ": is a directory" : ": is not a regular file");
    }
    return false;
  }
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  // Append mode: every write lands at the end even with other writers, and
  // nothing already in the file is touched.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    if (error) *error = path + ": cannot be opened for appending";
    return false;
  }
  // Unbuffered, so each line is one write of its own and is in the file
  // before the command that logged it is answered.
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (file_ != nullptr) std::fclose(file_);
  file_ = file;
  path_ = path;
  return true;
}

void CoreLog::SetVerbose(bool verbose) {
  std::lock_guard<std::mutex> lock(mutex_);
  verbose_ = verbose;
}

void CoreLog::Write(const char* source, const char* message) {
  std::string line = FormatLogLine(message, source);
  if (line.size() > kMaxLine - 2) line.resize(kMaxLine - 2);
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr && !default_failed_) {
    if (!OpenLocked(std::string(), nullptr)) default_failed_ = true;
  }
  if (verbose_) {
    // The copy goes to the terminal of the program: shown as the program
    // shows every outside text, so a child path or a name from the machine
    // cannot drive the terminal.
    std::string shown = cli::ForTerminal(line) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
  }
  if (file_ != nullptr) {
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file_);
  }
}

std::string CoreLog::Path() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_ != nullptr ? path_ : std::string();
}

}  // namespace velnaro::core
