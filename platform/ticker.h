// A tick at a steady period on a thread that is not the caller's, for a
// module that must do something now and then even while its caller is stuck
// (the core writing the log lines it holds).
#pragma once

#include <cstdint>

namespace platform {

/// A running ticker; made by StartTicker, ended by StopTicker.
struct Ticker;

/// What a tick calls, with the context given to StartTicker.
using TickFn = void (*)(void* context);

/// Calls `tick(context)` every `periodMs` milliseconds (at least 1) on a
/// thread of the layer's (Linux) or of the system's timer queue (Windows),
/// one tick at a time. Null when no timer can be had; nothing is called then.
Ticker* StartTicker(TickFn tick, void* context, std::uint32_t periodMs);

/// Ends the ticker: when it returns, no tick runs and none will. A tick that
/// runs is waited for, so a tick must never wait for its own StopTicker. Safe
/// while the system unloads the module that holds `tick`. Nothing for null.
void StopTicker(Ticker* ticker);

}  // namespace platform
