// VELNARO's own module: its state, the two exports, its initialise and
// finish. Kept apart from the rest of the runtime so that the host's core
// module can link the runtime with exports of its own.
#include "runtime/module.h"

#include <memory>

#include "machine/identity.h"
#include "machine/private_commands.h"
#include "runtime/child_target_list.h"
#include "runtime/standard_commands.h"

namespace velnaro {

namespace {

// The class identifier that KCM_CMD_GET_VERSION serves, in registry form.
constexpr const char kClassId[] = "{6E2B4F1A-93C7-4D58-A0E2-7B1C5D9F3A64}";

// The routing and the standard commands are the runtime's; these are
// VELNARO's own.
const OwnCommands kOwnCommands = {&InitializeModule, &FinalizeModule, &HandlePrivateCommand};

}  // namespace

ModuleState g_Module("VELNARO", kClassId, 3, 0, &::SendCommand);

std::uint32_t InitializeModule() {
  g_Module.ModuleStatus = 0xFFFFFFFFu;
  if (!CreateChildList(g_Module)) return KCM_ERR_ALREADY_INITIALIZED;
  g_Module.ModuleStatus = IdentifyMachine();
  return KCM_OK;
}

std::uint32_t FinalizeModule() {
  g_Module.ModuleStatus = 0;
  if (!g_Module.ChildList) return KCM_ERR_NOT_INITIALIZED;
  g_Module.ModuleStatus = FinishIdentification();
  DestroyChildList(g_Module);
  return KCM_OK;
}

std::int32_t DeliverToChildren(CommandPacket* cmd, CommandPacket* reply) {
  return DeliverToChildren(g_Module, cmd, reply);
}

}  // namespace velnaro

extern "C" std::int32_t SendCommand(velnaro::CommandPacket* cmd, velnaro::CommandPacket* reply) {
  return velnaro::RouteCommand(velnaro::g_Module, cmd, reply, velnaro::kOwnCommands);
}

extern "C" std::int32_t SetCTEntryPoint(velnaro::HostServiceFn s1, velnaro::HostServiceFn s2,
                                        velnaro::HostServiceFn s3, velnaro::HostServiceFn s4,
                                        velnaro::HostServiceFn s5, velnaro::HostServiceFn s6) {
  using velnaro::g_Module;
  g_Module.HostService1 = s1;
  g_Module.HostService2 = s2;
  g_Module.HostService3 = s3;
  g_Module.HostService4 = s4;
  g_Module.HostService5 = s5;
  g_Module.HostService6 = s6;
  return 1;
}
