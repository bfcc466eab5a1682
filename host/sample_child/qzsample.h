// QZSAMPLE.dll, the sample machine's child module: its two exports and its
// one private command, for the programs and tests that drive it.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "runtime/module_state.h"
#include "runtime/packet.h"

namespace velnaro {

/// Private command of QZSAMPLE: asks VELNARO, through the parent chain, for
/// the machine text whose selector is the command's Param (1 name, 2 ID,
/// 3 extra text, 4 serial) and returns VELNARO's reply and result unchanged.
/// 13 without a parent entry.
constexpr std::uint32_t KCM_CMD_QZSAMPLE_ASKMACHINENAME = 0x80000000;

}  // namespace velnaro

/// Routes and answers one packet: its own name and "&BROADCAST" are
/// dispatched, "&PARENT" and "&WRITELOG" go up (13 without a parent entry),
/// any other addressee is answered 2 with the reply untouched. 7 without a
/// command packet, 8 without a reply packet.
VELNARO_EXPORT std::int32_t SendCommand(velnaro::CommandPacket* cmd, velnaro::CommandPacket* reply);
/// Stores the six host services in order and returns 1; never fails.
VELNARO_EXPORT std::int32_t SetCTEntryPoint(velnaro::HostServiceFn s1, velnaro::HostServiceFn s2,
                                            velnaro::HostServiceFn s3, velnaro::HostServiceFn s4,
                                            velnaro::HostServiceFn s5, velnaro::HostServiceFn s6);
