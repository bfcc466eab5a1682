#include "host/velnaro/session.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "host/core/core_commands.h"
#include "host/velnaro/commands.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/library.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "runtime/bounded_text.h"
#include "runtime/settings.h"

namespace velnaro::cli {

namespace fs = std::filesystem;

namespace {

// A module that lists itself, or two that list each other, would make the
// tree endless; no real tree is this deep.
constexpr int kMaxDepth = 8;

std::string SystemText(platform::DWORD code) {
  char text[512];
  platform::DWORD length = platform::FormatMessageA(
      platform::FORMAT_MESSAGE_FROM_SYSTEM | platform::FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, text, sizeof(text), nullptr);
  std::string s(text, length);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "unknown error" : s;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

std::string CoreKeyText() {
  return std::string("HKEY_LOCAL_MACHINE\\") + kModuleKeyRoot + "\\" + core::kCoreName + "\\" +
         kCommandTargetKey;
}

}  // namespace

GlobalOptions& Options() {
  static GlobalOptions options;
  return options;
}

std::vector<std::string> ArgsOf(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

int TakeValue(const std::vector<std::string>& args, std::size_t& i, const char* name,
              std::string& value) {
  const std::string& arg = args[i];
  std::size_t n = std::strlen(name);
  if (arg == name) {
    if (i + 1 >= args.size()) {
      PrintError(std::string(name) + " needs a value");
      return -1;
    }
    value = args[++i];
    return 1;
  }
  if (arg.size() > n && arg.compare(0, n, name) == 0 && arg[n] == '=') {
    value = arg.substr(n + 1);
    return 1;
  }
  return 0;
}

int TakeGlobalOption(const std::vector<std::string>& args, std::size_t& i) {
  if (args[i] == "-v" || args[i] == "--verbose") {
    Options().verbose = true;
    return 1;
  }
  int r = TakeValue(args, i, "--prefix", Options().prefix);
  if (r == 1 && Options().prefix.empty()) {
    PrintError("--prefix needs a folder, not an empty text");
    return -1;
  }
  if (r != 0) return r;
  return TakeValue(args, i, "--log", Options().log);
}

int TakeSmbiosOption(const std::vector<std::string>& args, std::size_t& i, SmbiosChoice& choice) {
  if (args[i] == "--live") {
    choice.live = true;
    return 1;
  }
  int r = TakeValue(args, i, "--smbios", choice.file);
  if (r == 1 && choice.file.empty()) {
    PrintError("--smbios needs a file, not an empty text");
    return -1;
  }
  return r;
}

int ParseCommandLine(const char* command, const char* usage, const std::vector<std::string>& args,
                     SmbiosChoice& smbios, const OwnArgument& own) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(usage, stdout);
      return kExitOk;
    }
    int r = TakeGlobalOption(args, i);
    if (r == 0) r = TakeSmbiosOption(args, i, smbios);
    if (r == 0 && own) r = own(args, i);
    if (r < 0) return kExitUsage;
    if (r == 0) {
      PrintError(std::string(command) + ": unknown argument '" + args[i] + "'");
      std::fputs(usage, stderr);
      return kExitUsage;
    }
  }
  if (smbios.live && !smbios.file.empty()) {
    PrintError(std::string(command) + ": --smbios and --live exclude each other");
    return kExitUsage;
  }
  return -1;
}

bool ParseNumber(const std::string& text, std::uint32_t& value) {
  std::string s = text;
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.erase(0, 1);
  }
  if (s.empty()) return false;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.erase(0, 2);
  }
  unsigned long long v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    } else {
      return false;
    }
    v = v * base + digit;
    if (v > 0xFFFFFFFFull) return false;
  }
  value = static_cast<std::uint32_t>(negative ? (0u - static_cast<std::uint32_t>(v)) : v);
  return true;
}

Session::~Session() {
  if (entry_ != nullptr) {
    CommandPacket reply;
    for (auto it = initialised_.rbegin(); it != initialised_.rend(); ++it) {
      Send(it->c_str(), KCM_CMD_FIN, 0, 0, nullptr, 0, reply);
    }
    if (core_initialised_) Send(core::kCoreName, KCM_CMD_FIN, 0, 0, nullptr, 0, reply);
  }
  if (core_ != nullptr) platform::FreeLibrary(core_);
}

std::string Session::PrefixFolder() const {
  return platform::PrefixRoot();
}

std::string Session::RegistryFile() const {
  return platform::PrefixHostPath("registry.reg");
}

int ApplyPrefix() {
  const GlobalOptions& options = Options();
  if (options.prefix.empty()) return kExitOk;
  std::string problem = platform::PrefixFolderProblem(options.prefix);
  if (!problem.empty()) {
    PrintError(problem);
    return kExitBadMachine;
  }
  platform::SetPrefixRoot(Absolute(options.prefix));
  return kExitOk;
}

int Session::Start(const SmbiosChoice& smbios, bool needRegistry) {
  const GlobalOptions& options = Options();
  int status = ApplyPrefix();
  if (status != kExitOk) return status;
  if (needRegistry) {
    std::string error = platform::PrefixRegistryError();
    if (!error.empty()) {
      PrintError(error);
      return kExitBadMachine;
    }
  }
  for (const std::string& note : platform::PrefixNotes(needRegistry)) PrintError(note);

  core_ = platform::LoadLibraryA(core::kCoreFile);
  if (core_ == nullptr) {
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
  std::string log = options.log.empty() ? std::string() : Absolute(options.log);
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
  Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionVerbose, options.verbose ? 1 : 0,
       nullptr, 0, reply);
  if (!smbios.file.empty()) {
    std::string file = Absolute(smbios.file);
    Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionSmbiosFile, 0, file.data(),
         file.size(), reply);
  } else if (smbios.live) {
    Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionSmbiosLive, 0, nullptr, 0,
         reply);
  }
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
  Send(core::kCoreName, KCM_CMD_INIT, 0, 0, nullptr, 0, reply);
  if (reply.Param != KCM_OK) {
    PrintError("QKCMCORE answered KCM_CMD_INIT with status " + StatusText(reply.Param));
    return kExitFailureStatus;
  }
  core_initialised_ = true;
  std::vector<std::string> top = Children(core::kCoreName, nullptr, &core_left_out_);
  if (top.empty()) {
    PrintError(RegistryFile() + ": no module is listed under " + CoreKeyText());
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

  if (needVelnaro) {
    std::string log = LogFile();
    std::string see =
        log.empty() ? std::string(" (no log file is kept)") : "; " + log + " says why";
    if (!velnaroSeen) {
      PrintError(RegistryFile() + ": VELNARO is not listed under " + CoreKeyText());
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
      PrintError("the core could not load VELNARO as " + CoreKeyText() + " lists it" + see);
      return kExitBadMachine;
    }
    if (velnaroInit != KCM_OK) {
      PrintError("VELNARO answered KCM_CMD_INIT with status " + StatusText(velnaroInit));
      return kExitFailureStatus;
    }
  }
  return kExitOk;
}

std::string StructureString(const std::uint8_t* structure, std::size_t offset) {
  if (structure == nullptr || offset >= structure[1]) return std::string();
  std::uint8_t number = structure[offset];
  if (number == 0) return std::string();
  const char* text = reinterpret_cast<const char*>(structure + structure[1]);
  // The core checked that the set ends with its double NUL inside the table.
  for (std::uint8_t n = 1; *text != '\0'; ++n) {
    std::size_t length = std::strlen(text);
    if (n == number) return std::string(text, length);
    text += length + 1;
  }
  return std::string();
}

SystemStrings ReadSystemStrings(Session& session) {
  SystemStrings result;
  CommandPacket reply;
  session.Send(core::kCoreName, KCM_CMD_SMBIOS, core::kSmbiosStructure, 1u << 16, nullptr, 0,
               reply);
  if (reply.Command != KCM_CMD_REPLY || reply.Param != KCM_OK || reply.Value == 0) return result;
  const std::uint8_t* type1 = ValueAddress<const std::uint8_t>(reply.Value);
  result.found = true;
  result.product = StructureString(type1, 5);
  result.serial = StructureString(type1, 7);
  return result;
}

namespace {

struct NamedCode {
  const char* name;
  std::uint32_t code;
};

constexpr NamedCode kStatuses[] = {
    {"KCM_OK", KCM_OK},
    {"KCM_ERR_NOT_INITIALIZED", KCM_ERR_NOT_INITIALIZED},
    {"KCM_ERR_NO_SUCH_MODULE", KCM_ERR_NO_SUCH_MODULE},
    {"KCM_ERR_NO_ANSWER", KCM_ERR_NO_ANSWER},
    {"KCM_ERR_SELECTOR", KCM_ERR_SELECTOR},
    {"KCM_ERR_NO_COMMAND", KCM_ERR_NO_COMMAND},
    {"KCM_ERR_NO_REPLY", KCM_ERR_NO_REPLY},
    {"KCM_ERR_NO_ENTRY_POINT", KCM_ERR_NO_ENTRY_POINT},
    {"KCM_ERR_NOT_LOADED", KCM_ERR_NOT_LOADED},
    {"KCM_ERR_ALREADY_INITIALIZED", KCM_ERR_ALREADY_INITIALIZED},
    {"KCM_ERR_NO_PARENT", KCM_ERR_NO_PARENT},
    {"KCM_NAME_LIST", KCM_NAME_LIST},
    {"KCM_ERR_NOTHING_LOADED", KCM_ERR_NOTHING_LOADED},
    {"KCM_ERR_NOTHING_UNLOADED", KCM_ERR_NOTHING_UNLOADED},
    {"KCM_ERR_NONE_LOADED", KCM_ERR_NONE_LOADED},
    {"KCM_ERR_NONE_UNLOADED", KCM_ERR_NONE_UNLOADED},
    {"KCM_ERR_NO_QBE", KCM_ERR_NO_QBE},
    {"KCM_ERR_UNKNOWN_COMMAND", KCM_ERR_UNKNOWN_COMMAND},
    {"CORE_ERR_SMBIOS", core::kCoreErrSmbios},
    {"CORE_ERR_LOG_FILE", core::kCoreErrLogFile},
};

}  // namespace

std::string StatusName(std::uint32_t status) {
  for (const NamedCode& s : kStatuses) {
    if (s.code == status) return s.name;
  }
  return std::string();
}

std::string CodeText(std::uint32_t code) {
  if (code <= kLargestDecimalCode) return std::to_string(code);
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(code));
  return text;
}

std::string StatusText(std::uint32_t status) {
  std::string name = StatusName(status);
  return CodeText(status) + (name.empty() ? std::string() : " (" + name + ")");
}

namespace {

constexpr NamedCode kCommands[] = {
    {"KCM_CMD_INIT", KCM_CMD_INIT},
    {"KCM_CMD_FIN", KCM_CMD_FIN},
    {"KCM_CMD_GET_VERSION", KCM_CMD_GET_VERSION},
    {"KCM_CMD_GET_STATUS", KCM_CMD_GET_STATUS},
    {"KCM_CMD_ENUM_CHILD", KCM_CMD_ENUM_CHILD},
    {"KCM_CMD_FIND_CHILD", KCM_CMD_FIND_CHILD},
    {"KCM_CMD_LOAD_ALL", KCM_CMD_LOAD_ALL},
    {"KCM_CMD_UNLOAD_ALL", KCM_CMD_UNLOAD_ALL},
    {"KCM_CMD_LOAD", KCM_CMD_LOAD},
    {"KCM_CMD_UNLOAD", KCM_CMD_UNLOAD},
    {"KCM_CMD_ROOT", KCM_CMD_ROOT},
    {"KCM_CMD_SET_PENTRY", KCM_CMD_SET_PENTRY},
    {"KCM_CMD_UNWRAP", KCM_CMD_UNWRAP},
    {"KCM_CMD_NONE", KCM_CMD_NONE},
    {"KCM_CMD_REPLY", KCM_CMD_REPLY},
    {"KCM_CMD_VELNARO_GETCAPABILITY", KCM_CMD_VELNARO_GETCAPABILITY},
    {"KCM_CMD_VELNARO_GETMACHINENAME", KCM_CMD_VELNARO_GETMACHINENAME},
    {"KCM_CMD_VELNARO_GETQBE", KCM_CMD_VELNARO_GETQBE},
    {"KCM_CMD_EVENT_REPORT", KCM_CMD_EVENT_REPORT},
    {"KCM_CMD_SMBIOS", KCM_CMD_SMBIOS},
    {"KCM_CMD_CORE_CONFIGURE", core::KCM_CMD_CORE_CONFIGURE},
    {"KCM_CMD_CORE_QUERY", core::KCM_CMD_CORE_QUERY},
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string CommandName(std::uint32_t command) {
  for (const NamedCode& c : kCommands) {
    if (c.code == command) return c.name;
  }
  return std::string();
}

bool CommandCode(const std::string& text, std::uint32_t& code) {
  std::string upper = Upper(text);
  for (const NamedCode& c : kCommands) {
    if (upper == c.name || "KCM_CMD_" + upper == c.name || "KCM_CMD_VELNARO_" + upper == c.name) {
      code = c.code;
      return true;
    }
  }
  return ParseNumber(text, code);
}

namespace {

// One name a line, each with its code, for a command's --help.
std::string CodeTable(const char* title, const NamedCode* codes, std::size_t count) {
  std::string out = title;
  for (std::size_t i = 0; i < count; ++i) {
    char line[96];
    std::snprintf(line, sizeof(line), "  %-32s %s\n", codes[i].name,
                  CodeText(codes[i].code).c_str());
    out += line;
  }
  return out;
}

}  // namespace

std::string CommandNameTable() {
  return CodeTable("Command names (KCM_CMD_ or KCM_CMD_VELNARO_ may be left out, any case):\n",
                   kCommands, std::size(kCommands));
}

std::string StatusNameTable() {
  return CodeTable("Status names, as the reply's status is shown:\n", kStatuses,
                   std::size(kStatuses));
}

}  // namespace velnaro::cli
