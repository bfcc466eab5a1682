// The VELNARO module: its state, its two exports and its dispatcher.
#pragma once

#include <cstdint>

#include "runtime/module_state.h"
#include "runtime/packet.h"

namespace velnaro {

/// VELNARO's state: name "VELNARO", its class identifier, version 3.0.
extern ModuleState g_Module;

/// Initialise: create the child list, read the children from the registry
/// (loading none), identify the machine. 0, or 11 when already initialised
/// (ModuleStatus is then left at 0xFFFFFFFF).
std::uint32_t InitializeModule();
/// Finish: unload the children and drop the list (kept until the end of a
/// delivery that is running, when a child sent the finish). 0, or 1 when not
/// initialised. The identity record and ParentEntry stay.
std::uint32_t FinalizeModule();
/// Offers a packet for an unknown addressee to VELNARO's children, in order:
/// the first answer other than 2, or 2 (reply untouched) when the module is
/// not initialised.
std::int32_t DeliverToChildren(CommandPacket* cmd, CommandPacket* reply);

}  // namespace velnaro

extern "C" {
/// The module's entry: routes and answers one packet (see the runtime's
/// dispatcher); 7 without a command packet, 8 without a reply packet.
__attribute__((visibility("default"))) std::int32_t SendCommand(velnaro::CommandPacket* cmd,
                                                                velnaro::CommandPacket* reply);
/// Stores the six host services in order and returns 1.
__attribute__((visibility("default"))) std::int32_t SetCTEntryPoint(
    velnaro::HostServiceFn s1, velnaro::HostServiceFn s2, velnaro::HostServiceFn s3,
    velnaro::HostServiceFn s4, velnaro::HostServiceFn s5, velnaro::HostServiceFn s6);
}
