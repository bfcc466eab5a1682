// The library's diagnostic trace without a log of its own: each line is
// handed to a log entry that another program of the framework exports, found
// by name through the loader at the moment of the call ("QKCMCORE.DLL" and
// its "QKCMOutputLogDebug"; else the checker program "REDARARA.EXE" and its
// "OutputLogDebug"). No handle survives a call.
#pragma once

#include <cstdint>

namespace velnaro {

/// Writes `text` to the core module's debug log entry, or, only when the core
/// module cannot be loaded at all, to the checker program's. Every failure
/// (module or export missing) drops the text silently.
void WriteDebugLog(const char* text);

/// Forwards `value` unchanged to the checker program's "MessageLog". Dropped
/// silently when the program or the export is missing.
void WriteMessageLog(std::uintptr_t value);

}  // namespace velnaro
