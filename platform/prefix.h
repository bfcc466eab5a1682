// The machine prefix: one folder that stands for one Windows machine.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

/// The host folder of the prefix in use: the one set by SetPrefixRoot, else
/// $VELNARO_PREFIX, else the embedded default (the sample machine).
std::string PrefixRoot();

/// Makes `hostFolder` the prefix for the rest of the process (an empty text
/// goes back to $VELNARO_PREFIX or the default). Call it before any module
/// loads; every cached view of the machine is dropped.
void SetPrefixRoot(const std::string& hostFolder);

/// The embedded default prefix, which the layer never writes into.
std::string DefaultPrefixRoot();

/// Whether the prefix in use is the embedded default (read-only).
bool PrefixIsReadOnly();

/// Why the prefix cannot serve (folder missing, machine.ini malformed); empty
/// when it can.
std::string PrefixError();

/// The host path that the Windows path `windowsPath` stands for: a drive
/// letter maps to drive_<letter>/, every component is matched without regard
/// to case against what exists, ".." never climbs above the drive's root.
/// Relative paths are resolved against the current directory. A component
/// that does not exist is kept as written (so a file can be created). Empty
/// for a path the prefix cannot hold (another drive letter's folder is
/// missing: still mapped; a UNC path or a device path: empty).
std::string MapWindowsPath(const char* windowsPath);

/// Reads machine.ini: the value of `key` in `section`, or `defaultValue`.
std::string MachineSetting(const char* section, const char* key, const char* defaultValue);

}  // namespace platform
