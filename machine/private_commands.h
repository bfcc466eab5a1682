// VELNARO's private commands: capability word, machine names, QBE record.
#pragma once

#include <cstdint>

#include "runtime/packet.h"

namespace velnaro {

/// Answers every command addressed to the module that is not a standard
/// one; returns the status it puts into the reply.
std::uint32_t HandlePrivateCommand(CommandPacket* cmd, CommandPacket* reply);

}  // namespace velnaro
