// VELNARO's private commands: capability word, machine names, QBE record.
#pragma once

#include <cstdint>

#include "machine/identity.h"
#include "runtime/module_state.h"
#include "runtime/packet.h"

namespace velnaro {

/// Answers every command addressed to `module` that is not a standard one
/// (capability word, machine names, QBE record, KCM_CMD_NONE) from its
/// `identity` record, logging through the module and replying in its name;
/// returns the status it puts into the reply's Param: 5 for
/// a selector out of range, 0xFFFFFF for GETQBE with no record known,
/// 0x7FFFFFFF for an unknown code. Null packets: 7 or 8, nothing written.
std::uint32_t HandlePrivateCommand(const ModuleState& module, const MachineIdentity& identity,
                                   CommandPacket* cmd, CommandPacket* reply);

}  // namespace velnaro
