// The process's environment, as Windows keeps it: names without regard to
// case, "%NAME%" expansion, and the temporary folder found through it.
//
// On Linux it is the process's own environment with what every Windows
// machine has and Linux lacks laid over it, in Windows form:
//   windir, SystemRoot   the Windows folder (GetWindowsDirectoryA)
//   SystemDrive          its drive ("C:")
//   COMPUTERNAME         machine.ini [System] ComputerName, else the host's
//                        name up to its first dot, upper case, at most 15
//                        characters (a NetBIOS name)
//   TEMP, TMP            "<Windows folder>\TEMP", a folder on the prefix's
//                        drive (the host's TMPDIR or TEMP would be a host
//                        path, which no Windows caller can use)
//   OS                   "Windows_NT" when the version record is of the NT
//                        family (the 9x family has no such variable)
// These come from the machine in use, so they follow SetPrefixRoot. What
// SetEnvironmentVariableA sets or removes stands above both until the prefix
// changes (another machine starts with its own environment); the host's
// environment is never written. Names are compared in ASCII without regard
// to case.
// On Windows every call is the system's own.
#pragma once

#include "platform/types.h"

namespace platform {

/// Copies the value of `name` into `buffer` and returns its length without
/// the NUL. When `size` is too small, nothing is copied and the size needed,
/// NUL included, is returned. 0 with ERROR_ENVVAR_NOT_FOUND when the variable
/// is not set (a null or empty name included); 0 also for a variable set to
/// an empty value.
DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);

/// Sets `name` to `value`, or removes it when `value` is null (an empty
/// value is a value). FALSE with ERROR_INVALID_PARAMETER for a null or empty
/// name or one holding '=' after its first character; the environment is
/// then unchanged. Removing a variable that is not set succeeds.
BOOL SetEnvironmentVariableA(const char* name, const char* value);

/// Copies `source` into `buffer` with every "%NAME%" of a set variable
/// replaced by its value. "%NAME%" of a variable that is not set stays as it
/// stands and the scan goes on after its closing '%'; a '%' without a closing
/// one stays too. Returns the size of the whole result with its NUL, whether
/// it fit or not; when it exceeds `size`, the buffer's content is not
/// defined (on Linux it is left untouched) and nothing beyond `size` bytes is
/// written. `buffer` may be null with `size` 0 to ask for the size. 0 with
/// ERROR_INVALID_PARAMETER for a null `source`.
DWORD ExpandEnvironmentStringsA(const char* source, char* buffer, DWORD size);

/// The temporary folder, ending in a backslash: the value of TMP, else TEMP,
/// else USERPROFILE, else the Windows folder (the first that is set and not
/// empty). Returns the length stored without the NUL; when `size` is too
/// small, the size needed with the NUL, and the buffer is left as it was. 0 with
/// ERROR_FILENAME_EXCED_RANGE when the folder with its backslash would not fit in MAX_PATH
/// characters.
DWORD GetTempPathA(DWORD size, char* buffer);

}  // namespace platform
