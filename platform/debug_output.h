// The debugger's output channel. On Windows the system's own (a debugger
// attached, or a viewer of the channel, shows the text; else it goes
// nowhere). On Linux, where no debugger listens for it, the text goes to
// standard error, or is appended to the machine's file that machine.ini
// [System] DebugOutput names (a Windows path such as C:\debug.log).
#pragma once

namespace platform {

/// Writes `text` as it is (no line end added). A null text writes nothing.
/// Failures are silent: a file that cannot be opened or written loses the
/// text, as the system's channel does without a listener.
void OutputDebugStringA(const char* text);

}  // namespace platform
