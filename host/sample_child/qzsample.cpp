// QZSAMPLE.dll: the sample machine's child module, a small leaf command
// target below VELNARO. It shows what a child has to do to live in the tree:
// export SendCommand and SetCTEntryPoint, take its parent's entry from
// KCM_CMD_SET_PENTRY, answer the standard commands for itself, send relay
// wrappers and log packets up, and refuse other addressees with 2 so that
// its parent offers them to the next child.
//
// It keeps its state in this file only (no module state object of the
// runtime, whose child list a leaf does not need) and all per-call state on
// the stack: it is re-entered while its own log lines travel up.
#include "host/sample_child/qzsample.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/log.h"
#include "runtime/module_state.h"
#include "runtime/packet.h"

namespace velnaro::qzsample {

namespace {

constexpr char kModuleName[] = "QZSAMPLE";
constexpr char kClassId[] = "{6B1F3C2A-9D4E-4A7B-8C21-5E0F7A9B3D12}";
constexpr std::uint16_t kVersionMajor = 1;
constexpr std::uint16_t kVersionMinor = 0;

struct State {
  SendCommandFn parent = nullptr;
  bool initialised = false;
  std::uint32_t status = 0;
  HostServiceFn services[6] = {};
};

State state;

void Log(const char* message) {
  WriteLog(message, state.parent, kModuleName, &::SendCommand);
}

void Reply(CommandPacket* reply, std::uint32_t status) {
  FillReply(reply, status, 0, nullptr, 0, kModuleName);
}

// The name a command carries at the start of its Data; the area need not end
// with a NUL, so the text is bounded by it.
void NameIn(const CommandPacket& cmd, char (&name)[kDataSize + 1]) {
  std::memcpy(name, cmd.Data, kDataSize);
  name[kDataSize] = '\0';
}

std::int32_t Init(CommandPacket* reply) {
  state.status = 0xFFFFFFFF;
  if (state.initialised) {
    Reply(reply, KCM_ERR_ALREADY_INITIALIZED);
    return static_cast<std::int32_t>(KCM_ERR_ALREADY_INITIALIZED);
  }
  state.initialised = true;
  state.status = 0;
  Log("QZSAMPLE:Sample child module initialised (no children of its own)");
  Reply(reply, KCM_OK);
  return 0;
}

std::int32_t Fin(CommandPacket* reply) {
  state.status = 0;
  if (!state.initialised) {
    Reply(reply, KCM_ERR_NOT_INITIALIZED);
    return static_cast<std::int32_t>(KCM_ERR_NOT_INITIALIZED);
  }
  state.initialised = false;
  Log("QZSAMPLE:Sample child module finished");
  Reply(reply, KCM_OK);
  return 0;
}

// A leaf's child list is empty: status 0 and Value 0 once initialised.
std::int32_t EnumChild(CommandPacket* reply) {
  std::memset(reply->Data, 0, kDataSize);
  std::uint32_t status = state.initialised ? KCM_OK : KCM_ERR_NOT_INITIALIZED;
  Reply(reply, status);
  return static_cast<std::int32_t>(status);
}

std::int32_t FindChild(const CommandPacket& cmd, CommandPacket* reply) {
  char name[kDataSize + 1];
  NameIn(cmd, name);
  if (std::strcmp(name, kModuleName) == 0) {
    FillReply(reply, KCM_NAME_LIST, 1, kModuleName, std::strlen(kModuleName), kModuleName);
    return 0;
  }
  if (!state.initialised) {
    Reply(reply, KCM_ERR_NOT_INITIALIZED);
    return static_cast<std::int32_t>(KCM_ERR_NOT_INITIALIZED);
  }
  // Nothing below a leaf: "not here", so the parent asks its next child.
  Reply(reply, KCM_ERR_NO_SUCH_MODULE);
  return static_cast<std::int32_t>(KCM_ERR_NO_SUCH_MODULE);
}

// The walk enters this module and, having nothing below, ends here.
std::int32_t Root(CommandPacket* reply) {
  if (reply->Value == 0) reply->Value = 1;
  reply->Param = KCM_NAME_LIST;
  AppendName(reply, kModuleName);
  return 0;
}

// Load and unload commands: a leaf has nothing to load.
std::int32_t NothingToDo(CommandPacket* reply, std::uint32_t status) {
  if (!state.initialised) status = KCM_ERR_NOT_INITIALIZED;
  Reply(reply, status);
  return static_cast<std::int32_t>(status);
}

// Asks VELNARO, through the parent chain, for one of its machine texts and
// hands its answer back: a relay wrapper whose inner packet names VELNARO.
std::int32_t AskMachineName(const CommandPacket& cmd, CommandPacket* reply) {
  if (state.parent == nullptr) {
    Reply(reply, KCM_ERR_NO_PARENT);
    return static_cast<std::int32_t>(KCM_ERR_NO_PARENT);
  }
  CommandPacket inner;
  FillCommand(&inner, KCM_CMD_VELNARO_GETMACHINENAME, cmd.Param, 0, nullptr, 0, "VELNARO");
  CommandPacket wrapper;
  FillCommand(&wrapper, KCM_CMD_NONE, 0, AddressValue(&inner), nullptr, 0, kTargetParent);
  return state.parent(&wrapper, reply);
}

const char* CommandLine(std::uint32_t command) {
  switch (command) {
    case KCM_CMD_INIT:
      return "  COMMAND : KCM_CMD_INIT";
    case KCM_CMD_FIN:
      return "  COMMAND : KCM_CMD_FIN";
    case KCM_CMD_GET_VERSION:
      return "  COMMAND : KCM_CMD_GET_VERSION";
    case KCM_CMD_GET_STATUS:
      return "  COMMAND : KCM_CMD_GET_STATUS";
    case KCM_CMD_ENUM_CHILD:
      return "  COMMAND : KCM_CMD_ENUM_CHILD";
    case KCM_CMD_FIND_CHILD:
      return "  COMMAND : KCM_CMD_FIND_CHILD";
    case KCM_CMD_LOAD_ALL:
      return "  COMMAND : KCM_CMD_LOAD_ALL";
    case KCM_CMD_UNLOAD_ALL:
      return "  COMMAND : KCM_CMD_UNLOAD_ALL";
    case KCM_CMD_LOAD:
      return "  COMMAND : KCM_CMD_LOAD";
    case KCM_CMD_UNLOAD:
      return "  COMMAND : KCM_CMD_UNLOAD";
    case KCM_CMD_ROOT:
      return "  COMMAND : KCM_CMD_ROOT";
    default:
      return "  COMMAND : PRIVATE COMMAND";
  }
}

std::int32_t Dispatch(CommandPacket* cmd, CommandPacket* reply) {
  switch (cmd->Command) {
    case KCM_CMD_UNWRAP:
      return ::SendCommand(ValueAddress<CommandPacket>(cmd->Value), reply);
    case KCM_CMD_SET_PENTRY:
      Log("  COMMAND : KCM_CMD_SET_PENTRY");
      state.parent = reinterpret_cast<SendCommandFn>(static_cast<std::uintptr_t>(cmd->Value));
      Reply(reply, KCM_OK);
      return 0;
    default:
      break;
  }
  Log(CommandLine(cmd->Command));
  switch (cmd->Command) {
    case KCM_CMD_INIT:
      return Init(reply);
    case KCM_CMD_FIN:
      return Fin(reply);
    case KCM_CMD_GET_VERSION:
      FillVersionReply(reply, kVersionMajor, kVersionMinor, kModuleName, kClassId);
      return 0;
    case KCM_CMD_GET_STATUS:
      FillValueReply(reply, state.status, kModuleName);
      return 0;
    case KCM_CMD_ENUM_CHILD:
      return EnumChild(reply);
    case KCM_CMD_FIND_CHILD:
      return FindChild(*cmd, reply);
    case KCM_CMD_LOAD_ALL:
      return NothingToDo(reply, KCM_ERR_NONE_LOADED);
    case KCM_CMD_UNLOAD_ALL:
      return NothingToDo(reply, KCM_ERR_NONE_UNLOADED);
    case KCM_CMD_LOAD:
      return NothingToDo(reply, KCM_ERR_NOTHING_LOADED);
    case KCM_CMD_UNLOAD:
      return NothingToDo(reply, KCM_ERR_NOTHING_UNLOADED);
    case KCM_CMD_ROOT:
      return Root(reply);
    case KCM_CMD_NONE:
      Reply(reply, KCM_OK);
      return 0;
    case KCM_CMD_QZSAMPLE_ASKMACHINENAME:
      return AskMachineName(*cmd, reply);
    default:
      Reply(reply, KCM_ERR_UNKNOWN_COMMAND);
      return static_cast<std::int32_t>(KCM_ERR_UNKNOWN_COMMAND);
  }
}

}  // namespace

}  // namespace velnaro::qzsample

using namespace velnaro;

extern "C" std::int32_t SendCommand(CommandPacket* cmd, CommandPacket* reply) {
  if (cmd == nullptr) return static_cast<std::int32_t>(KCM_ERR_NO_COMMAND);
  if (reply == nullptr) return static_cast<std::int32_t>(KCM_ERR_NO_REPLY);
  if (TargetIs(*cmd, qzsample::kModuleName) || TargetIs(*cmd, kTargetBroadcast)) {
    return qzsample::Dispatch(cmd, reply);
  }
  SendCommandFn parent = qzsample::state.parent;
  if (TargetIs(*cmd, kTargetParent)) {
    if (parent == nullptr) {
      qzsample::Reply(reply, KCM_ERR_NO_PARENT);
      return static_cast<std::int32_t>(KCM_ERR_NO_PARENT);
    }
    // A wrapper without an inner packet cannot be delivered anywhere.
    CommandPacket* inner = ValueAddress<CommandPacket>(cmd->Value);
    if (inner == nullptr) {
      qzsample::Reply(reply, KCM_ERR_NO_COMMAND);
      return static_cast<std::int32_t>(KCM_ERR_NO_COMMAND);
    }
    if (TargetIs(*inner, qzsample::kModuleName)) {
      if (cmd->Command == KCM_CMD_UNWRAP) {
        return SendCommand(ValueAddress<CommandPacket>(inner->Value), reply);
      }
      return SendCommand(inner, reply);
    }
    return parent(cmd, reply);
  }
  if (TargetIs(*cmd, kTargetWriteLog)) {
    if (parent == nullptr) {
      qzsample::Reply(reply, KCM_ERR_NO_PARENT);
      return static_cast<std::int32_t>(KCM_ERR_NO_PARENT);
    }
    parent(cmd, reply);
    return 0;
  }
  // No children: every other addressee is somebody else's, and the reply is
  // left for the module that owns the name.
  return static_cast<std::int32_t>(KCM_ERR_NO_SUCH_MODULE);
}

extern "C" std::int32_t SetCTEntryPoint(HostServiceFn s1, HostServiceFn s2, HostServiceFn s3,
                                        HostServiceFn s4, HostServiceFn s5, HostServiceFn s6) {
  HostServiceFn* services = qzsample::state.services;
  services[0] = s1;
  services[1] = s2;
  services[2] = s3;
  services[3] = s4;
  services[4] = s5;
  services[5] = s6;
  return 1;
}
