// The product's folders as the installer records them in the registry.
#pragma once

#include <string>

#include "platform/types.h"

namespace velnaro {

/// The product key below HKEY_LOCAL_MACHINE.
inline constexpr char kProductKey[] = "SOFTWARE\\Orvanta\\Kelmora";

/// Reads the text value `valueName` of the open key `key` through a
/// 1024-byte buffer. False, with `out` untouched, when the value is missing
/// or does not fit; a value stored without its NUL is taken up to the end of
/// its bytes.
bool QueryTextValue(platform::HKEY key, const char* valueName, std::string& out);

/// The value InstallPath of the product key; empty when the key or the
/// value is missing.
std::string GetInstallPath();

/// The folder of the maker's access components: SMBIOSDLLInstallPath of the
/// product key, else its InstallPath; empty when the key or both values are
/// missing.
std::string GetComponentFolder();

}  // namespace velnaro
