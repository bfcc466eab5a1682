// QKCMCORE.DLL: the command target at the top of the tree. It writes the log
// of the whole tree, serves the SMBIOS tables to the modules below it, ends
// every relay wrapper that climbs up to it, and hosts the modules listed
// under its registry key (VELNARO among them) like any command target.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/core/core_commands.h"
#include "host/core/core_log.h"
#include "host/core/core_smbios.h"
#include "runtime/bounded_text.h"
#include "runtime/child_target.h"
#include "runtime/child_target_list.h"
#include "runtime/core_requests.h"
#include "runtime/module_state.h"
#include "runtime/packet.h"
#include "runtime/standard_commands.h"
#if defined(VELNARO_CORE_TEST_FAULT)
#include "host/core/core_test_fault.h"
#endif

extern "C" {
__attribute__((visibility("default"))) std::int32_t SendCommand(velnaro::CommandPacket* cmd,
                                                                velnaro::CommandPacket* reply);
__attribute__((visibility("default"))) std::int32_t SetCTEntryPoint(
    velnaro::HostServiceFn s1, velnaro::HostServiceFn s2, velnaro::HostServiceFn s3,
    velnaro::HostServiceFn s4, velnaro::HostServiceFn s5, velnaro::HostServiceFn s6);
__attribute__((visibility("default"))) void QKCMOutputLogDebug(const char* text);
}

namespace velnaro::core {
namespace {

constexpr const char kCoreClassId[] = "{6F1C2A90-3B7D-4E25-9A41-C0D8E5F27B13}";
// Source name of the lines handed over through QKCMOutputLogDebug (the
// library's trace), so they stand apart from the tree's own lines.
constexpr const char kDebugSource[] = "DEBUG";
ModuleState g_Core(kCoreName, kCoreClassId, 1, 0, &SendCommand);
CoreLog g_Log;
CoreSmbios g_Smbios;
// The children a host named with kOptionChildren, hosted in place of the
// registry's at the next KCM_CMD_INIT; none given: the registry's.
std::vector<ChildEntry> g_GivenChildren;
// How many commands of the host (kOptionHostCommand) are under way on this
// thread.
thread_local int t_host_commands = 0;

// One command entering the core on this thread; the outermost one's end
// writes the log lines held while it ran.
class CommandScope {
 public:
  CommandScope() { g_Log.BeginCommand(); }
  ~CommandScope() { g_Log.EndCommand(); }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;
};

std::int32_t Status(std::uint32_t status) {
  return static_cast<std::int32_t>(status);
}

std::int32_t Reply(CommandPacket* reply, std::uint32_t status, std::uint32_t value = 0) {
  FillReply(reply, status, value, nullptr, 0, g_Core.ModuleName);
  return Status(status);
}

// A reply whose Data carries a reason text (cleared first, so the text ends
// with a NUL).
std::int32_t ReplyText(CommandPacket* reply, std::uint32_t status, const std::string& text) {
  std::memset(reply->Data, 0, kDataSize);
  FillReply(reply, status, 0, text.data(), text.size(), g_Core.ModuleName);
  return Status(status);
}

void Log(const char* text) {
  ModuleLog(g_Core, text);
}

// Nested processing of the packet at `value` (relay and unwrap).
std::int32_t Nested(std::uint32_t value, CommandPacket* reply) {
  return SendNested(g_Core, value, reply);
}

// "&WRITELOG": a log line or an event report from anywhere in the tree.
std::int32_t WriteLogPacket(CommandPacket* cmd, CommandPacket* reply) {
  const char* data = reinterpret_cast<const char*>(cmd->Data);
  const std::string_view source(data, BoundedLength(data, kDataSize - 1));
  if (cmd->Command == KCM_CMD_NONE) {
    const char* message = ValueAddress<const char>(cmd->Value);
    // The line is cut at 1023 bytes anyway; reading stops there.
    g_Log.Write(source, message != nullptr ? std::string_view(message, BoundedLength(message, 1023))
                                           : std::string_view());
    return Reply(reply, KCM_OK);
  }
  if (cmd->Command == KCM_CMD_EVENT_REPORT) {
    char head[64];
    std::snprintf(head, sizeof(head), "EVENT kind %u id 0x%08X",
                  static_cast<unsigned>(cmd->Param & 0xFFFF), static_cast<unsigned>(cmd->Value));
    std::string line = head;
    std::size_t at = 0;
    while (at < kDataSize && data[at] != '\0') {
      std::size_t length = BoundedLength(data + at, kDataSize - at);
      line += at == 0 ? ": " : " | ";
      line.append(data + at, length);
      at += length + 1;
    }
    g_Log.Write(kCoreName, line.c_str());
    return Reply(reply, KCM_OK);
  }
  char line[96];
  std::snprintf(line, sizeof(line), "&WRITELOG packet with unknown command 0x%08X",
                static_cast<unsigned>(cmd->Command));
  g_Log.Write(kCoreName, line);
  return Reply(reply, KCM_ERR_UNKNOWN_COMMAND);
}

std::int32_t Smbios(CommandPacket* cmd, CommandPacket* reply) {
#if defined(VELNARO_CORE_TEST_FAULT)
  CountTowardsTestFault();
#endif
  const smbios::Table* table = g_Smbios.Get();
  if (table == nullptr) {
    std::string line = "  COMMAND : KCM_CMD_SMBIOS refused: " + g_Smbios.Error();
    Log(line.c_str());
    return ReplyText(reply, kCoreErrSmbios, g_Smbios.Error());
  }
  char line[160];
  switch (cmd->Param) {
    case kSmbiosVersion: {
      std::uint32_t value = static_cast<std::uint32_t>(table->major()) << 16 | table->minor();
      std::snprintf(line, sizeof(line), "  COMMAND : KCM_CMD_SMBIOS version %u.%u", table->major(),
                    table->minor());
      Log(line);
      return Reply(reply, KCM_OK, value);
    }
    case kSmbiosStructure:
    case kSmbiosByHandle: {
      // One line per lookup only when asked for: the identification's OEM scan
      // asks once per OEM type and instance, and these lines would outnumber
      // the module's own several times over (formatting them costs more than
      // the lookup).
      const bool logged = g_Log.Verbose();
      smbios::StructureView view;
      if (cmd->Param == kSmbiosStructure) {
        std::uint8_t type = static_cast<std::uint8_t>(cmd->Value >> 16);
        std::uint16_t instance = static_cast<std::uint16_t>(cmd->Value);
        view = table->Find(type, instance);
        if (logged) {
          std::snprintf(line, sizeof(line),
                        "  COMMAND : KCM_CMD_SMBIOS type 0x%02X instance %u: %s", type, instance,
                        view ? "found" : "none");
        }
      } else {
        std::uint16_t handle = static_cast<std::uint16_t>(cmd->Value);
        view = table->FindHandle(handle);
        if (logged) {
          std::snprintf(line, sizeof(line), "  COMMAND : KCM_CMD_SMBIOS handle 0x%04X: %s", handle,
                        view ? "found" : "none");
        }
      }
      if (logged) Log(line);
      return Reply(reply, KCM_OK, view ? AddressValue(view.bytes) : 0);
    }
    default:
      std::snprintf(line, sizeof(line), "  COMMAND : KCM_CMD_SMBIOS unknown sub-function %u",
                    static_cast<unsigned>(cmd->Param));
      Log(line);
      return Reply(reply, KCM_ERR_SELECTOR);
  }
}

// kOptionChildren: the list in Data, taken whole or not at all.
std::int32_t TakeChildren(const CommandPacket* cmd, CommandPacket* reply) {
  const char* data = reinterpret_cast<const char*>(cmd->Data);
  std::vector<ChildEntry> children;
  std::size_t at = 0;
  // Each text must end within Data; the empty name that ends the list too.
  const auto next = [&](std::string& text) {
    if (at >= kDataSize) return false;
    const std::size_t length = BoundedLength(data + at, kDataSize - at);
    if (at + length >= kDataSize) return false;
    text.assign(data + at, length);
    at += length + 1;
    return true;
  };
  for (;;) {
    ChildEntry child;
    if (!next(child.name)) return Reply(reply, KCM_ERR_SELECTOR);
    if (child.name.empty()) break;
    if (child.name.size() > kTargetChars || !next(child.path) || child.path.empty()) {
      return Reply(reply, KCM_ERR_SELECTOR);
    }
    children.push_back(std::move(child));
  }
  g_GivenChildren = std::move(children);
  return Reply(reply, KCM_OK);
}

std::int32_t Configure(CommandPacket* cmd, CommandPacket* reply) {
  std::string text = DataText(*cmd);
  switch (cmd->Param) {
    case kOptionLogFile: {
      std::string error;
      if (!g_Log.Open(text, &error)) return ReplyText(reply, kCoreErrLogFile, error);
      return Reply(reply, KCM_OK);
    }
    case kOptionVerbose:
      g_Log.SetVerbose(cmd->Value != 0);
      return Reply(reply, KCM_OK);
    case kOptionSmbiosFile:
      g_Smbios.SetSource(SmbiosSourceKind::kFile, text);
      return Reply(reply, KCM_OK);
    case kOptionSmbiosLive:
      g_Smbios.SetSource(SmbiosSourceKind::kLive, text);
      return Reply(reply, KCM_OK);
    case kOptionSmbiosPrefix:
      g_Smbios.SetSource(SmbiosSourceKind::kPrefix, std::string());
      return Reply(reply, KCM_OK);
    case kOptionLogFlushDelay:
      g_Log.SetFlushDelay(std::chrono::milliseconds(cmd->Value));
      return Reply(reply, KCM_OK);
    case kOptionLogMaxSize:
      g_Log.SetMaxSize(cmd->Value);
      return Reply(reply, KCM_OK);
    case kOptionLogKeep:
      if (cmd->Value > kMaxLogKeep) return Reply(reply, KCM_ERR_SELECTOR);
      g_Log.SetKeep(cmd->Value);
      return Reply(reply, KCM_OK);
    case kOptionChildren:
      return TakeChildren(cmd, reply);
    case kOptionHostCommand:
      if (cmd->Value == 1) {
        ++t_host_commands;
        g_Log.BeginCommand();
        return Reply(reply, KCM_OK);
      }
      if (cmd->Value != 0 || t_host_commands == 0) return Reply(reply, KCM_ERR_SELECTOR);
      // This packet's own scope is still open: the held lines are written
      // when it closes, before the reply reaches the host.
      --t_host_commands;
      g_Log.EndCommand();
      return Reply(reply, KCM_OK);
#if defined(VELNARO_CORE_TEST_FAULT)
    case kOptionTestFault:
      return Reply(reply, ArmTestFault(cmd->Value, text));
#endif
    default:
      return Reply(reply, KCM_ERR_SELECTOR);
  }
}

std::int32_t Query(CommandPacket* cmd, CommandPacket* reply) {
  switch (cmd->Param) {
    case kQueryLogFile:
      return ReplyText(reply, KCM_OK, g_Log.Path());
    case kQuerySmbios: {
      const CoreSmbiosTable* record = g_Smbios.Record();
      if (record == nullptr) return ReplyText(reply, kCoreErrSmbios, g_Smbios.Error());
      return Reply(reply, KCM_OK, AddressValue(record));
    }
    default:
      return Reply(reply, KCM_ERR_SELECTOR);
  }
}

constexpr std::uint32_t kCoreVersion = 0x00010000;

// The core's children that are loaded, in list order.
std::vector<std::string> LoadedModules() {
  std::vector<std::string> names;
  if (!g_Core.ChildList) return names;
  ChildListUse use(g_Core);
  for (int i = 0; i < g_Core.ChildList->Count(); ++i) {
    const ChildTarget* child = g_Core.ChildList->ChildAt(static_cast<std::size_t>(i));
    if (child != nullptr && child->Module() != nullptr) names.push_back(child->TargetName());
  }
  return names;
}

// KCM_CMD_CORE_TEXTS: a module hands the core two texts for the log.
std::int32_t CoreTexts(CommandPacket* cmd, CommandPacket* reply) {
  const char* data = reinterpret_cast<const char*>(cmd->Data);
  std::size_t first = BoundedLength(data, kDataSize);
  std::string text1(data, first);
  std::string text2;
  if (first + 1 < kDataSize) {
    text2.assign(data + first + 1, BoundedLength(data + first + 1, kDataSize - first - 1));
  }
  char head[96];
  std::snprintf(head, sizeof(head), "  COMMAND : CORE TEXTS parameter 0x%08X value 0x%08X: ",
                static_cast<unsigned>(cmd->Param), static_cast<unsigned>(cmd->Value));
  std::string line = head + text1 + " | " + text2;
  Log(line.c_str());
  char answer[sizeof(kCoreName) + sizeof(kCoreVersionText)] = {};
  std::memcpy(answer, kCoreName, sizeof(kCoreName));
  std::memcpy(answer + sizeof(kCoreName), kCoreVersionText, sizeof(kCoreVersionText));
  std::memset(reply->Data, 0, kDataSize);
  FillReply(reply, KCM_OK, kCoreVersion, answer, sizeof(answer), g_Core.ModuleName);
  return Status(KCM_OK);
}

// KCM_CMD_CORE_NUMBERS: what the core holds, as numbers or by module name.
std::int32_t CoreNumbers(CommandPacket* cmd, CommandPacket* reply) {
  std::vector<std::string> loaded = LoadedModules();
  switch (cmd->Param) {
    case kCoreNumbersCounts: {
      const smbios::Table* table = g_Smbios.Get();
      std::uint32_t numbers[4] = {
          kCoreVersion, static_cast<std::uint32_t>(loaded.size()),
          table != nullptr ? static_cast<std::uint32_t>(table->major()) << 16 | table->minor() : 0,
          table != nullptr ? static_cast<std::uint32_t>(table->structures().size()) : 0};
      std::memset(reply->Data, 0, kDataSize);
      FillReply(reply, KCM_OK, 0, numbers, sizeof(numbers), g_Core.ModuleName);
      return Status(KCM_OK);
    }
    case kCoreNumbersLoaded: {
      const CoreTextList* asked = ValueAddress<const CoreTextList>(cmd->Value);
      if (asked == nullptr) return Reply(reply, KCM_ERR_NO_COMMAND);
      std::uint32_t found = 0;
      for (std::size_t i = 0; i < asked->size() && i < 32; ++i) {
        for (const std::string& name : loaded) {
          if ((*asked)[i] == name) found |= 1u << i;
        }
      }
      // The loaded modules' names, each with its NUL, as far as Data holds
      // whole names.
      std::string names;
      for (const std::string& name : loaded) {
        if (names.size() + name.size() + 1 > kDataSize) break;
        names += name;
        names += '\0';
      }
      std::memset(reply->Data, 0, kDataSize);
      FillReply(reply, KCM_OK, found, names.data(), names.size(), g_Core.ModuleName);
      return Status(KCM_OK);
    }
    default:
      return Reply(reply, KCM_ERR_SELECTOR);
  }
}

std::int32_t Dispatch(CommandPacket* cmd, CommandPacket* reply) {
  std::uint32_t code = cmd->Command;
  if (const char* line = StandardCommandLine(code)) Log(line);
  switch (code) {
    case KCM_CMD_INIT:
      return Reply(
          reply, InitializeChildList(g_Core, g_GivenChildren.empty() ? nullptr : &g_GivenChildren));
    case KCM_CMD_FIN:
      return Reply(reply, FinalizeChildList(g_Core));
    case KCM_CMD_GET_VERSION:
    case KCM_CMD_GET_STATUS:
    case KCM_CMD_ENUM_CHILD:
    case KCM_CMD_FIND_CHILD:
    case KCM_CMD_LOAD_ALL:
    case KCM_CMD_UNLOAD_ALL:
    case KCM_CMD_LOAD:
    case KCM_CMD_UNLOAD:
    case KCM_CMD_ROOT:
      return AnswerStandardCommand(g_Core, cmd, reply);
    case KCM_CMD_SET_PENTRY:
      // Nothing is above the core: it writes the log and ends every relay
      // itself, so a parent entry would have nothing to carry.
      Log("  COMMAND : KCM_CMD_SET_PENTRY");
      return Reply(reply, KCM_OK);
    case KCM_CMD_UNWRAP:
      if (cmd->Value == 0) return Reply(reply, KCM_ERR_NO_COMMAND);
      return Nested(cmd->Value, reply);
    case KCM_CMD_NONE:
      return Reply(reply, KCM_OK);
    case KCM_CMD_SMBIOS:
      return Smbios(cmd, reply);
    case KCM_CMD_CORE_TEXTS:
      return CoreTexts(cmd, reply);
    case KCM_CMD_CORE_NUMBERS:
      return CoreNumbers(cmd, reply);
    case KCM_CMD_CORE_CONFIGURE:
      return Configure(cmd, reply);
    case KCM_CMD_CORE_QUERY:
      return Query(cmd, reply);
    default: {
      char line[64];
      std::snprintf(line, sizeof(line), "  COMMAND : UNKNOWN 0x%08X", static_cast<unsigned>(code));
      Log(line);
      return Reply(reply, KCM_ERR_UNKNOWN_COMMAND);
    }
  }
}

}  // namespace
}  // namespace velnaro::core

using namespace velnaro;
using namespace velnaro::core;

extern "C" std::int32_t SendCommand(CommandPacket* cmd, CommandPacket* reply) {
  if (cmd == nullptr) return Status(KCM_ERR_NO_COMMAND);
  if (reply == nullptr) return Status(KCM_ERR_NO_REPLY);
  CommandScope scope;
  if (TargetIs(*cmd, g_Core.ModuleName) || TargetIs(*cmd, kTargetBroadcast)) {
    return Dispatch(cmd, reply);
  }
  if (TargetIs(*cmd, kTargetParent)) {
    // A relay wrapper ends here, at the top: the packet inside is processed
    // as if it had been sent to the core (the core's own requests, an unwrap
    // for a module below, or a packet for any module of the tree).
    if (cmd->Value == 0) return Reply(reply, KCM_ERR_NO_COMMAND);
    CommandPacket* inner = ValueAddress<CommandPacket>(cmd->Value);
    if (cmd->Command == KCM_CMD_UNWRAP && TargetIs(*inner, g_Core.ModuleName)) {
      if (inner->Value == 0) return Reply(reply, KCM_ERR_NO_COMMAND);
      return Nested(inner->Value, reply);
    }
    return Nested(cmd->Value, reply);
  }
  if (TargetIs(*cmd, kTargetWriteLog)) return WriteLogPacket(cmd, reply);
  return DeliverToChildren(g_Core, cmd, reply);
}

extern "C" std::int32_t SetCTEntryPoint(HostServiceFn s1, HostServiceFn s2, HostServiceFn s3,
                                        HostServiceFn s4, HostServiceFn s5, HostServiceFn s6) {
  SetHostServices(g_Core, s1, s2, s3, s4, s5, s6);
  return 1;
}

extern "C" void QKCMOutputLogDebug(const char* text) {
  g_Log.Write(kDebugSource, text != nullptr ? text : "");
}
