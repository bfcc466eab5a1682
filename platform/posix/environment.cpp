// The environment with Windows rules, over the process's own.
#include "platform/environment.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory.h"
#include "platform/error.h"
#include "platform/posix/internal.h"
#include "platform/version.h"

extern char** environ;

namespace platform {

using namespace posix;

namespace {

// What SetEnvironmentVariableA changed: a value, or none for a removal. It
// stands above the machine's names and the host's environment, which the
// layer never writes, so a child process the host starts sees its own.
struct Change {
  std::string name;
  std::optional<std::string> value;
};

std::mutex env_mutex;
std::vector<Change> changes;  // guarded by env_mutex
unsigned changes_prefix = 0;  // the prefix generation they were made under

// Another machine starts with its own environment: what the process set
// belonged to the machine before. env_mutex held.
void DropChangesOfOtherMachine() {
  if (changes_prefix != PrefixGeneration()) {
    changes.clear();
    changes_prefix = PrefixGeneration();
  }
}

std::string WindowsFolder() {
  char folder[MAX_PATH + 1];
  const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
  return length > 0 && length < sizeof folder ? std::string(folder, length) : "C:\\WINDOWS";
}

// A NetBIOS name: what the system shows as the computer's name.
std::string ComputerName() {
  std::string name = MachineValue("System", "ComputerName", "");
  if (name.empty()) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) name = host;
    name = name.substr(0, name.find('.'));
    if (name.empty()) name = "VELNARO";
  }
  if (name.size() > 15) name.resize(15);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return name;
}

// The names every Windows machine has; the machine in use gives them.
std::optional<std::string> MachineVariable(std::string_view name) {
  if (EqualsNoCase(name, "windir") || EqualsNoCase(name, "SystemRoot")) return WindowsFolder();
  if (EqualsNoCase(name, "SystemDrive")) return WindowsFolder().substr(0, 2);
  if (EqualsNoCase(name, "COMPUTERNAME")) return ComputerName();
  if (EqualsNoCase(name, "TEMP") || EqualsNoCase(name, "TMP")) {
    std::string folder = WindowsFolder();
    if (folder.back() != '\\') folder += '\\';
    return folder + "TEMP";
  }
  if (EqualsNoCase(name, "OS")) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
      return std::string("Windows_NT");
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The host's variable of that name; one spelt exactly so wins over others
// that differ only in case.
std::optional<std::string> HostVariable(std::string_view name) {
  std::optional<std::string> found;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::size_t equals = text.find('=', 1);
    if (equals == std::string_view::npos) continue;
    const std::string_view key = text.substr(0, equals);
    if (!EqualsNoCase(key, name)) continue;
    if (key == name) return std::string(text.substr(equals + 1));
    if (!found) found = std::string(text.substr(equals + 1));
  }
  return found;
}

std::optional<std::string> Lookup(std::string_view name) {
  if (name.empty()) return std::nullopt;
  {
    std::lock_guard<std::mutex> lock(env_mutex);
    DropChangesOfOtherMachine();
    for (const Change& change : changes) {
      if (EqualsNoCase(change.name, name)) return change.value;
    }
  }
  if (std::optional<std::string> value = MachineVariable(name)) return value;
  return HostVariable(name);
}

// The expansion of "%NAME%" references in `source`.
std::string Expand(std::string_view source) {
  std::string result;
  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t open = source.find('%', at);
    if (open == std::string_view::npos) {
      result.append(source.substr(at));
      break;
    }
    result.append(source.substr(at, open - at));
    const std::size_t close = source.find('%', open + 1);
    if (close == std::string_view::npos) {
      result.append(source.substr(open));
      break;
    }
    const std::string_view name = source.substr(open + 1, close - open - 1);
    if (std::optional<std::string> value = Lookup(name)) {
      result.append(*value);
    } else {
      result.append(source.substr(open, close - open + 1));
    }
    at = close + 1;
  }
  return result;
}

}  // namespace

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
  const std::optional<std::string> value = Lookup(name == nullptr ? "" : name);
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  if (buffer == nullptr || size < value->size() + 1) return static_cast<DWORD>(value->size() + 1);
  std::memcpy(buffer, value->c_str(), value->size() + 1);
  if (value->empty()) SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(value->size());
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  if (name == nullptr || *name == '\0' || std::strchr(name + 1, '=') != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(env_mutex);
  DropChangesOfOtherMachine();
  std::optional<std::string> next;
  if (value != nullptr) next = value;
  for (Change& change : changes) {
    if (EqualsNoCase(change.name, name)) {
      change.value = std::move(next);
      return TRUE;
    }
  }
  changes.push_back(Change{name, std::move(next)});
  return TRUE;
}

DWORD ExpandEnvironmentStringsA(const char* source, char* buffer, DWORD size) {
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string result = Expand(source);
  if (buffer != nullptr && result.size() + 1 <= size) {
    std::memcpy(buffer, result.c_str(), result.size() + 1);
  }
  return static_cast<DWORD>(result.size() + 1);
}

DWORD GetTempPathA(DWORD size, char* buffer) {
  std::optional<std::string> folder;
  for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
    folder = Lookup(name);
    if (folder && !folder->empty()) break;
    folder.reset();
  }
  std::string path = folder ? *folder : WindowsFolder();
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // Room for the folder, a backslash and the NUL in MAX_PATH, as the system
  // counts.
  if (path.size() > MAX_PATH - 2) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (path.empty() || path.back() != '\\') path += '\\';
  if (buffer == nullptr || size < path.size() + 1) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

}  // namespace platform
