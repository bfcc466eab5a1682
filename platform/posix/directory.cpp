// The process's current directory and the system folders.
#include "platform/directory.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/posix/internal.h"

namespace platform {

using namespace posix;

namespace {

// Copies `text` when it fits: the length stored, else the size needed with
// the NUL, as the folder queries answer.
DWORD CopyOrNeed(const std::string& text, char* buffer, DWORD size) {
  if (buffer == nullptr || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

std::string WindowsDirectory() {
  std::string dir = MachineValue("System", "WindowsDirectory", "C:\\WINDOWS");
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
  return CopyOrNeed(CurrentDirectory(), buffer, size);
}

BOOL SetCurrentDirectoryA(const char* path) {
  ResolvedPath resolved;
  DWORD error = 0;
  if (path == nullptr || *path == '\0') {
    // No name at all, as the system says of it.
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!ResolveWindowsPath(path, resolved, error)) {
    SetLastError(error);
    return FALSE;
  }
  if (!resolved.exists) {
    SetLastError(resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!S_ISDIR(resolved.st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  StoreCurrentDirectory(resolved.windows);
  return TRUE;
}

UINT GetWindowsDirectoryA(char* buffer, UINT size) {
  return CopyOrNeed(WindowsDirectory(), buffer, size);
}

UINT GetSystemDirectoryA(char* buffer, UINT size) {
  std::string dir = WindowsDirectory();
  if (dir.back() != '\\') dir += '\\';
  dir += "system32";
  return CopyOrNeed(dir, buffer, size);
}

}  // namespace platform
