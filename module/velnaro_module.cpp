// VELNARO's own module: its state and identity record, the two exports, its
// initialise and finish, and its private commands handed to the machine
// identification with the record they serve.
#include "module/velnaro_module.h"

#include "machine/private_commands.h"
#include "props/phrases.h"
#include "runtime/standard_commands.h"
#include "sysinfo/host_services.h"

namespace velnaro {

namespace {

// The class identifier that KCM_CMD_GET_VERSION serves, in registry form.
constexpr const char kClassId[] = "{6E2B4F1A-93C7-4D58-A0E2-7B1C5D9F3A64}";

std::uint32_t PrivateCommand(CommandPacket* cmd, CommandPacket* reply) {
  return HandlePrivateCommand(g_Module, g_Identity, cmd, reply);
}

// The routing and the standard commands are the runtime's; these are
// VELNARO's own.
const OwnCommands kOwnCommands = {&InitializeModule, &FinalizeModule, &PrivateCommand};

// The property library's phrase table is built while the module is being
// loaded, before any command arrives, and goes with the module's other
// objects when it is unloaded.
[[maybe_unused]] const auto& kLoadedPhrases = PhraseTable();

// The library's host service wrappers read the addresses where the module
// state keeps them, so they call what SetCTEntryPoint stored last.
HostServiceAddress StoredHostService(int number) {
  const HostServiceFn services[] = {g_Module.HostService1, g_Module.HostService2,
                                    g_Module.HostService3, g_Module.HostService4,
                                    g_Module.HostService5, g_Module.HostService6};
  return number >= 1 && number <= 6 ? services[number - 1] : nullptr;
}
[[maybe_unused]] const HostServiceSource kHostServices = SetHostServiceSource(&StoredHostService);

}  // namespace

ModuleState g_Module("VELNARO", kClassId, 3, 0, &::SendCommand);
MachineIdentity g_Identity{};

std::uint32_t InitializeModule() {
  g_Module.ModuleStatus = 0xFFFFFFFFu;
  if (!CreateChildList(g_Module)) return KCM_ERR_ALREADY_INITIALIZED;
  g_Module.ModuleStatus = IdentifyMachine(g_Module, g_Identity);
  return KCM_OK;
}

std::uint32_t FinalizeModule() {
  g_Module.ModuleStatus = 0;
  if (!g_Module.ChildList) return KCM_ERR_NOT_INITIALIZED;
  g_Module.ModuleStatus = FinishIdentification();
  DestroyChildList(g_Module);
  return KCM_OK;
}

}  // namespace velnaro

std::int32_t SendCommand(velnaro::CommandPacket* cmd, velnaro::CommandPacket* reply) {
  return velnaro::RouteCommand(velnaro::g_Module, cmd, reply, velnaro::kOwnCommands);
}

std::int32_t SetCTEntryPoint(velnaro::HostServiceFn s1, velnaro::HostServiceFn s2,
                             velnaro::HostServiceFn s3, velnaro::HostServiceFn s4,
                             velnaro::HostServiceFn s5, velnaro::HostServiceFn s6) {
  velnaro::SetHostServices(velnaro::g_Module, s1, s2, s3, s4, s5, s6);
  return 1;
}
