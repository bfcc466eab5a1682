// The program's last line of defence: a C++ exception that escapes a command
// becomes a message and an exit status instead of an abort.
#pragma once

#include <functional>

namespace velnaro::cli {

/// Runs `command` and returns its exit status. An exception that escapes it
/// is printed ("velnaro: ...") and gives kExitBadMachine when it reports a
/// file that could not be read (std::ios_base::failure,
/// std::filesystem::filesystem_error), else kExitFailureStatus. Never throws.
int RunCatching(const std::function<int()>& command) noexcept;

}  // namespace velnaro::cli
