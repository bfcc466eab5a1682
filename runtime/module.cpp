// VELNARO's own module: its state, the two exports, the routing by addressee
// and the dispatch by command code. Kept apart from the rest of the runtime
// so that the host's core module can link the runtime with exports of its
// own.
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

std::int32_t Answer(CommandPacket* reply, std::uint32_t status) {
  FillReply(reply, status, 0, nullptr, 0, g_Module.ModuleName);
  return static_cast<std::int32_t>(status);
}

std::int32_t Dispatch(CommandPacket* cmd, CommandPacket* reply) {
  std::uint32_t command = cmd->Command;
  if (command == KCM_CMD_UNWRAP) return SendNested(g_Module, cmd->Value, reply);
  if (command == KCM_CMD_SET_PENTRY) {
    // Logged through the entry being replaced: the new parent hears only what
    // follows.
    ModuleLog(g_Module, "  COMMAND : KCM_CMD_SET_PENTRY");
    g_Module.ParentEntry = reinterpret_cast<SendCommandFn>(static_cast<std::uintptr_t>(cmd->Value));
    return Answer(reply, KCM_OK);
  }
  const char* line = StandardCommandLine(command);
  if (line == nullptr) {
    ModuleLog(g_Module, "  COMMAND : PRIVATE COMMAND");
    return static_cast<std::int32_t>(HandlePrivateCommand(cmd, reply));
  }
  ModuleLog(g_Module, line);
  switch (command) {
    case KCM_CMD_INIT:
      return Answer(reply, InitializeModule());
    case KCM_CMD_FIN:
      return Answer(reply, FinalizeModule());
    case KCM_CMD_GET_VERSION:
      return AnswerVersion(g_Module, reply);
    case KCM_CMD_GET_STATUS:
      return AnswerStatus(g_Module, reply);
    case KCM_CMD_ENUM_CHILD:
      return EnumChildren(g_Module, cmd, reply);
    case KCM_CMD_FIND_CHILD:
      return FindChild(g_Module, cmd, reply);
    case KCM_CMD_LOAD_ALL:
      return LoadAllChildren(g_Module, cmd, reply);
    case KCM_CMD_UNLOAD_ALL:
      return UnloadAllChildren(g_Module, cmd, reply);
    case KCM_CMD_LOAD:
      return LoadChild(g_Module, cmd, reply);
    case KCM_CMD_UNLOAD:
      return UnloadChild(g_Module, cmd, reply);
    default:  // KCM_CMD_ROOT
      return WalkToRoot(g_Module, cmd, reply);
  }
}

// A "&PARENT" wrapper: up to the parent, unless its inner packet has come
// back to this module.
std::int32_t Relay(CommandPacket* cmd, CommandPacket* reply) {
  if (g_Module.ParentEntry == nullptr) return Answer(reply, KCM_ERR_NO_PARENT);
  CommandPacket* inner = ValueAddress<CommandPacket>(cmd->Value);
  // A wrapper around nothing is answered like a call without a command
  // packet; passing it up would only move the fault to the parent.
  if (inner == nullptr) return Answer(reply, KCM_ERR_NO_COMMAND);
  if (TargetIs(*inner, g_Module.ModuleName)) {
    if (cmd->Command == KCM_CMD_UNWRAP) return SendNested(g_Module, inner->Value, reply);
    return SendNested(g_Module, cmd->Value, reply);
  }
  return PassNested(g_Module, g_Module.ParentEntry, cmd, reply);
}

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
  using namespace velnaro;
  if (cmd == nullptr) return static_cast<std::int32_t>(KCM_ERR_NO_COMMAND);
  if (reply == nullptr) return static_cast<std::int32_t>(KCM_ERR_NO_REPLY);
  if (TargetIs(*cmd, g_Module.ModuleName) || TargetIs(*cmd, kTargetBroadcast)) {
    return Dispatch(cmd, reply);
  }
  if (TargetIs(*cmd, kTargetParent)) return Relay(cmd, reply);
  if (TargetIs(*cmd, kTargetWriteLog)) {
    if (g_Module.ParentEntry == nullptr) return Answer(reply, KCM_ERR_NO_PARENT);
    PassNested(g_Module, g_Module.ParentEntry, cmd, reply);
    return static_cast<std::int32_t>(KCM_OK);
  }
  if (!g_Module.ChildList) return static_cast<std::int32_t>(KCM_ERR_NO_SUCH_MODULE);
  return DeliverToChildren(cmd, reply);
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
