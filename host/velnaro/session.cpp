#include "host/velnaro/session.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/common/terminal_text.h"
#include "host/core/core_commands.h"
#include "host/velnaro/code_names.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/module_refusals.h"
#include "platform/error.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/module_settings.h"
#include "platform/registry.h"
#include "runtime/bounded_text.h"
#include "runtime/settings.h"
#include "smbios/strings.h"

namespace velnaro::cli {

namespace {

// A module that lists itself, or two that list each other, would make the
// tree endless; no real tree is this deep.
constexpr int kMaxDepth = 8;

// The module file `parent` lists its child `name` by, as its registry key
// holds it; empty when the key or the value cannot be read.
std::string ChildFile(const std::string& parent, const std::string& name) {
  char key[1024];
  GetModuleKeyPath(parent.c_str(), key, sizeof key);
  platform::ScopedKey list;
  if (list.Open(platform::HKEY_LOCAL_MACHINE,
                (std::string(key) + "\\" + platform::kCommandTargetKey).c_str()) !=
      platform::ERROR_SUCCESS) {
    return std::string();
  }
  char path[1024];
  platform::DWORD type = 0;
  platform::DWORD size = sizeof path;
  if (platform::RegQueryValueExA(list.get(), name.c_str(), nullptr, &type,
                                 reinterpret_cast<platform::BYTE*>(path),
                                 &size) != platform::ERROR_SUCCESS) {
    return std::string();
  }
  return std::string(path, BoundedLength(path, size));
}

std::string CoreKeyText() {
  return "HKEY_LOCAL_MACHINE\\" + platform::ModuleKeyPath(core::kCoreName) + "\\" +
         platform::kCommandTargetKey;
}

// Whether the core's registry key lists at least one child, as the core
// reads it: a key that is not there, or holds no value, lists none. A key
// that is there but cannot be read counts as listing some, so that the
// machine's own fault is reported instead of being passed over.
bool RegistryListsTree() {
  char key[1024];
  GetModuleKeyPath(core::kCoreName, key, sizeof key);
  platform::ScopedKey list;
  const platform::LONG opened =
      list.Open(platform::HKEY_LOCAL_MACHINE,
                (std::string(key) + "\\" + platform::kCommandTargetKey).c_str());
  if (opened == platform::ERROR_FILE_NOT_FOUND) return false;
  if (opened != platform::ERROR_SUCCESS) return true;
  char name[1024];
  platform::DWORD nameSize = sizeof name;
  return platform::RegEnumValueA(list.get(), 0, name, &nameSize, nullptr, nullptr, nullptr,
                                 nullptr) != platform::ERROR_NO_MORE_ITEMS;
}

// The file the program's own tree names `name` by; empty for another module.
std::string OwnTreeFile(const std::string& name) {
  for (const OwnModule& module : OwnTree()) {
    if (name == module.name) return module.file;
  }
  return std::string();
}

}  // namespace

std::vector<OwnModule> OwnTree() {
  return {{platform::kVelnaroModuleName, "VELNARO.dll"}};
}

std::string TreeSourceText(Session::TreeSource source) {
  if (source == Session::TreeSource::kBeside) {
    return "the modules beside the program (the framework is not installed here)";
  }
  return "the registry, " + CoreKeyText();
}

Session::~Session() {
  if (entry_ != nullptr) {
    CommandPacket reply;
    for (auto it = initialised_.rbegin(); it != initialised_.rend(); ++it) {
      Send(it->c_str(), KCM_CMD_FIN, 0, 0, nullptr, 0, reply);
    }
    if (core_initialised_) Send(core::kCoreName, KCM_CMD_FIN, 0, 0, nullptr, 0, reply);
    // The program's command is answered: its lines go to the file together.
    if (holding_) {
      Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionHostCommand, 0, nullptr, 0,
           reply);
    }
  }
  if (core_ != nullptr) platform::FreeLibrary(core_);
}

int Session::Start(const SmbiosChoice& smbios, bool needRegistry) {
  const GlobalOptions& options = Options();
  int status = ApplyMachineChoice();
  if (status != kExitOk) return status;
  status =
      CheckMachine(needRegistry ? platform::RegistryNeed::kRequired : platform::RegistryNeed::kNone,
                   true, needRegistry);
  if (status != kExitOk) return status;

  status = StartLog(options.verbose, true);
  if (status != kExitOk) return status;
  CommandPacket reply;
  if (!smbios.file.empty()) {
    std::string file = AbsolutePath(smbios.file);
    Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionSmbiosFile, 0, file.data(),
         file.size(), reply);
  } else if (smbios.live) {
    Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionSmbiosLive, 0, nullptr, 0,
         reply);
  }
  return kExitOk;
}

int Session::StartLog(bool verbose, bool coreRequired) {
  const GlobalOptions& options = Options();
  core_ = platform::LoadLibraryA(core::kCoreFile);
  if (core_ == nullptr) {
    if (!coreRequired) return kExitOk;
    platform::DWORD error = platform::GetLastError();
    PrintError(std::string(core::kCoreFile) + ": cannot be loaded: " + SystemText(error));
    return kExitBadMachine;
  }
  entry_ = platform::ProcAs<SendCommandFn>(platform::GetProcAddress(core_, "SendCommand"));
  if (entry_ == nullptr) {
    PrintError(std::string(core::kCoreFile) + ": exports no SendCommand");
    return kExitBadMachine;
  }

  CommandPacket reply;
  std::string log = options.log.empty() ? std::string() : AbsolutePath(options.log);
  Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionLogFile, 0, log.data(),
       log.size(), reply);
  if (reply.Param != KCM_OK) {
    std::string why = DataText(reply);
    if (!options.log.empty()) {
      PrintError("--log " + options.log + ": " + why);
      return kExitUsage;
    }
    PrintError("warning: " + why + "; the log is not kept");
  }
  // The rotation: the options given, else what the core took from the
  // environment, which it cannot tell about itself when it is no number.
  std::uint32_t number = 0;
  for (const auto& [name, size] :
       {std::pair(core::kLogSizeVariable, true), std::pair(core::kLogKeepVariable, false)}) {
    const char* text = std::getenv(name);
    if (text == nullptr ||
        (size ? core::ParseLogSize(text, &number) : core::ParseLogKeep(text, &number))) {
      continue;
    }
    PrintError(std::string("warning: ") + name + "='" + text + "' is no " +
               (size ? "size in bytes (with K or M for KiB or MiB)" : "count of files") +
               "; the log's default is kept");
  }
  if (options.logSizeGiven) {
    Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionLogMaxSize, options.logSize,
         nullptr, 0, reply);
  }
  if (options.logKeepGiven) {
    Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionLogKeep, options.logKeep,
         nullptr, 0, reply);
  }
  Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionVerbose, verbose ? 1 : 0,
       nullptr, 0, reply);
  // The whole run is one command of the host: the core holds its lines and
  // writes them in one go at its end (or after its flush delay, or when the
  // process dies of a signal), not once for every packet sent.
  holding_ = Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionHostCommand, 1,
                  nullptr, 0, reply) == 0 &&
             reply.Param == KCM_OK;
  return kExitOk;
}

int Session::CheckSmbios() {
  CommandPacket reply;
  Send(core::kCoreName, core::KCM_CMD_CORE_QUERY, core::kQuerySmbios, 0, nullptr, 0, reply);
  if (reply.Param != KCM_OK || reply.Value == 0) {
    PrintError(DataText(reply));
    return kExitBadMachine;
  }
  return kExitOk;
}

std::int32_t Session::SendPacket(CommandPacket& cmd, CommandPacket& reply) {
  return entry_(&cmd, &reply);
}

std::int32_t Session::Send(const char* target, std::uint32_t command, std::uint32_t param,
                           std::uint32_t value, const void* data, std::size_t length,
                           CommandPacket& reply, bool keepReply) {
  CommandPacket cmd;
  FillCommand(&cmd, command, param, value, data, length, target);
  if (!keepReply) reply = CommandPacket();
  return entry_(&cmd, &reply);
}

std::string Session::LogFile() {
  if (entry_ == nullptr) return std::string();
  CommandPacket reply;
  Send(core::kCoreName, core::KCM_CMD_CORE_QUERY, core::kQueryLogFile, 0, nullptr, 0, reply);
  return reply.Param == KCM_OK ? DataText(reply) : std::string();
}

std::vector<std::string> NameListNames(const CommandPacket& reply) {
  std::vector<std::string> names;
  const char* data = reinterpret_cast<const char*>(reply.Data);
  std::size_t at = 0;
  for (std::uint32_t n = 0; n < reply.Value && at < kDataSize; ++n) {
    std::size_t length = BoundedLength(data + at, kDataSize - at);
    names.emplace_back(data + at, length);
    at += length + 1;
  }
  return names;
}

std::vector<std::string> ChildListNames(const CommandPacket& reply, std::uint32_t* leftOut) {
  std::vector<std::string> names = NameListNames(reply);
  // The list ends at the first empty name; the names that did not fit are
  // not in Data at all.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) {
      names.resize(i);
      break;
    }
  }
  if (leftOut != nullptr) *leftOut = reply.Value - static_cast<std::uint32_t>(names.size());
  return names;
}

std::vector<std::string> Session::Children(const std::string& module, bool* ok,
                                           std::uint32_t* leftOut) {
  CommandPacket reply;
  std::int32_t result = Send(module.c_str(), KCM_CMD_ENUM_CHILD, 0, 0, nullptr, 0, reply);
  bool answered = result == 0 && reply.Command == KCM_CMD_REPLY && reply.Param == KCM_OK;
  if (ok != nullptr) *ok = answered;
  if (leftOut != nullptr) *leftOut = 0;
  if (!answered) return std::vector<std::string>();
  return ChildListNames(reply, leftOut);
}

int Session::BuildTree(bool needVelnaro) {
  CommandPacket reply;
  if (!RegistryListsTree()) {
    // The core is told its children instead of reading them; the registry
    // stays as it is.
    std::string list;
    for (const OwnModule& module : OwnTree()) {
      list.append(module.name).append(1, '\0').append(module.file).append(1, '\0');
    }
    list.append(1, '\0');
    Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionChildren, 0, list.data(),
         list.size(), reply);
    if (reply.Param == KCM_OK) {
      source_ = TreeSource::kBeside;
      PrintError("the framework is not installed here: using the modules beside the program");
    }
  }
  Send(core::kCoreName, KCM_CMD_INIT, 0, 0, nullptr, 0, reply);
  if (reply.Param != KCM_OK) {
    PrintError("QKCMCORE answered KCM_CMD_INIT with status " + StatusText(reply.Param));
    return kExitFailureStatus;
  }
  core_initialised_ = true;
  std::vector<std::string> top = Children(core::kCoreName, nullptr, &core_left_out_);
  if (top.empty()) {
    PrintError(platform::MachineRegistryName() + ": no module is listed under " + CoreKeyText());
    return kExitBadMachine;
  }
  Send(core::kCoreName, KCM_CMD_LOAD_ALL, 0, 0, nullptr, 0, reply);

  struct Pending {
    std::string name, parent;
    int depth;
  };
  std::vector<Pending> queue;
  for (const std::string& name : top) queue.push_back({name, core::kCoreName, 1});
  std::uint32_t velnaroInit = 0xFFFFFFFFu;
  bool velnaroSeen = false;
  for (std::size_t q = 0; q < queue.size(); ++q) {
    Pending p = queue[q];
    Node node;
    node.name = p.name;
    node.parent = p.parent;
    node.depth = p.depth;
    std::int32_t result = Send(p.name.c_str(), KCM_CMD_GET_VERSION, 0, 0, nullptr, 0, reply);
    node.loaded = result == 0 && reply.Command == KCM_CMD_REPLY && reply.Param == KCM_OK &&
                  TargetIs(reply, p.name.c_str());
    if (node.loaded) {
      node.version = reply.Value;
      node.classId = DataText(reply);
    } else {
      const bool own = source_ == TreeSource::kBeside && p.parent == core::kCoreName;
      node.refusedFile = RefusedModuleFile(own ? OwnTreeFile(p.name) : ChildFile(p.parent, p.name));
    }
    if (p.name == "VELNARO") velnaroSeen = true;
    node.tooDeep = node.loaded && p.depth > kMaxDepth;
    nodes_.push_back(node);
    if (!node.loaded || node.tooDeep) continue;
    Send(p.name.c_str(), KCM_CMD_INIT, 0, 0, nullptr, 0, reply);
    nodes_.back().initSent = true;
    nodes_.back().initStatus = reply.Param;
    if (p.name == "VELNARO" && velnaroInit == 0xFFFFFFFFu) velnaroInit = reply.Param;
    if (reply.Param != KCM_OK) continue;  // 11: the same name twice in the tree
    initialised_.push_back(p.name);
    Send(p.name.c_str(), KCM_CMD_LOAD_ALL, 0, 0, nullptr, 0, reply);
    std::uint32_t leftOut = 0;
    for (const std::string& child : Children(p.name, nullptr, &leftOut)) {
      queue.push_back({child, p.name, p.depth + 1});
    }
    nodes_.back().childrenLeftOut = leftOut;
  }
  ReportRefusedModules();

  if (needVelnaro) {
    std::string log = LogFile();
    std::string see =
        log.empty() ? std::string(" (no log file is kept)") : "; " + log + " says why";
    if (!velnaroSeen) {
      PrintError(platform::MachineRegistryName() + ": VELNARO is not listed under " +
                 CoreKeyText());
      return kExitBadMachine;
    }
    const Node* v = nullptr;
    for (const Node& n : nodes_) {
      if (n.name == "VELNARO") {
        v = &n;
        break;
      }
    }
    if (v == nullptr || !v->loaded) {
      PrintError(source_ == TreeSource::kBeside
                     ? "the core could not load VELNARO from " + OwnTreeFile("VELNARO") +
                           " beside the program" + see
                     : "the core could not load VELNARO as " + CoreKeyText() + " lists it" + see);
      return kExitBadMachine;
    }
    if (velnaroInit != KCM_OK) {
      PrintError("VELNARO answered KCM_CMD_INIT with status " + StatusText(velnaroInit));
      return kExitFailureStatus;
    }
  }
  return kExitOk;
}

SystemStrings ReadSystemStrings(Session& session) {
  SystemStrings result;
  CommandPacket reply;
  session.Send(core::kCoreName, KCM_CMD_SMBIOS, core::kSmbiosStructure, 1u << 16, nullptr, 0,
               reply);
  if (reply.Command != KCM_CMD_REPLY || reply.Param != KCM_OK || reply.Value == 0) return result;
  const std::uint8_t* type1 = ValueAddress<const std::uint8_t>(reply.Value);
  result.found = true;
  // The core hands out only structures that end inside its table, and none
  // larger than the limit.
  const auto field = [&](std::size_t offset) {
    return std::string(offset < type1[1] ? SmbiosString(type1, kSmbiosStructureLimit, type1[offset])
                                         : std::string_view());
  };
  result.product = field(5);
  result.serial = field(7);
  return result;
}

}  // namespace velnaro::cli
