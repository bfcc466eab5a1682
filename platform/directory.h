// The process's current directory and the system folders, as Windows paths.
#pragma once

#include "platform/types.h"

namespace platform {

/// Copies the current directory into `buffer` (on Linux "C:\" at start and
/// whenever the prefix changes; on Windows the process's own, where it was
/// started). Returns its length without the NUL; when `size` is too small,
/// nothing is copied and the length needed, NUL included, is returned. One
/// current directory for the whole process, shared by every module.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);

/// Makes `path` (absolute, or relative to the current directory) the current
/// directory. FALSE with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or
/// ERROR_DIRECTORY when it is not an existing folder of the machine (on
/// Linux: of the prefix), ERROR_INVALID_NAME for an empty path; the current
/// directory is then unchanged.
BOOL SetCurrentDirectoryA(const char* path);

/// The Windows folder: on Linux "C:\WINDOWS" (machine.ini [System]
/// WindowsDirectory overrides it), on Windows the system's own (Wine writes
/// "C:\windows"). The length stored, or the size needed when `size` is too
/// small.
UINT GetWindowsDirectoryA(char* buffer, UINT size);
/// The Windows folder followed by "\system32".
UINT GetSystemDirectoryA(char* buffer, UINT size);

}  // namespace platform
