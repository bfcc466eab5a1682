// The system's own headers, for the Windows backend only. The layer's headers
// come first: <windows.h> defines TRUE, ERROR_SUCCESS and the rest as
// macros, which would otherwise rewrite the layer's declarations of the same
// names. After it, those names are the system's macros with the same values.
#pragma once

#include <string>

#include "platform/types.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform::win32 {

/// The layer's handle types and the system's are the same pointers under
/// other names.
inline ::HKEY SystemKey(platform::HKEY key) {
  return reinterpret_cast<::HKEY>(key);
}
inline ::HMODULE SystemModule(platform::HMODULE module) {
  return reinterpret_cast<::HMODULE>(module);
}

/// The system's message text for `code` without its line end and full stop,
/// to follow a file's name ("cannot be read: REASON"); "error N" when the
/// system has no text for it.
std::string SystemReason(::DWORD code);

}  // namespace platform::win32
