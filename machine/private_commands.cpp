// Placeholder until the private commands land.
#include "machine/private_commands.h"

namespace velnaro {

std::uint32_t HandlePrivateCommand(CommandPacket* cmd, CommandPacket* reply) {
  FillReply(reply, KCM_ERR_UNKNOWN_COMMAND, 0, nullptr, 0, "VELNARO");
  return KCM_ERR_UNKNOWN_COMMAND;
}

}  // namespace velnaro
