// The process's standard handles and the console's own write.
//
// A console takes characters, not bytes: text written to it with WriteFile
// is read in the console's output code page, which the user chose and which
// seldom holds every character the program shows. WriteConsoleW hands it
// UTF-16 instead, whatever its code page. A console is told apart from a
// file, a pipe or another character device (NUL, a serial line) by
// GetConsoleMode succeeding on the handle.
//
// Linux has no console: a terminal takes the program's UTF-8 bytes through
// the C library's streams. The layer hands out no standard handles there,
// and no handle is a console.
#pragma once

#include "platform/types.h"

namespace platform {

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

/// The process's standard input, output or error handle (STD_*_HANDLE);
/// nullptr when the process was started without one. INVALID_HANDLE_VALUE
/// with ERROR_INVALID_HANDLE for any other `which`, and on Linux for every
/// one: the layer keeps no handles for the standard streams, which the
/// program writes with the C library.
HANDLE GetStdHandle(DWORD which);

/// The console mode of `console` into `*mode`: TRUE only for a console's
/// input or screen buffer. FALSE with ERROR_INVALID_HANDLE for any other
/// handle (a file, a pipe, a device, none), on Linux for every handle.
BOOL GetConsoleMode(HANDLE console, DWORD* mode);

/// Writes `length` UTF-16 units at the cursor of the console screen buffer
/// `console`, `*written` (when given) the units it took, whatever the
/// console's code page. FALSE when `console` is no console's screen buffer
/// (ERROR_INVALID_HANDLE; on Linux for every handle) or the console cannot
/// take the text. `reserved` must be nullptr.
BOOL WriteConsoleW(HANDLE console, const WCHAR* text, DWORD length, DWORD* written, void* reserved);

}  // namespace platform
