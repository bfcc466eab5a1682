// What every command of the velnaro program shares: the global options, the
// machine prefix, the core module loaded as the top of the tree, and the
// packets sent into it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/velnaro/terminal_text.h"
#include "platform/types.h"
#include "runtime/packet.h"

namespace velnaro::cli {

/// Options that every command takes (before or after its name).
struct GlobalOptions {
  std::string prefix;  // --prefix DIR; empty: $VELNARO_PREFIX or the default
  std::string log;     // --log FILE; empty: the core's default
  bool verbose = false;
};

/// The program's global options, filled by main and by each command's
/// parser.
GlobalOptions& Options();

/// Reads a global option at args[i] ("--prefix DIR", "--prefix=DIR", "--log
/// FILE", "-v", "--verbose"), advancing i past its value. 1 when it was one,
/// 0 when args[i] is something else, -1 (message printed) when its value is
/// missing.
int TakeGlobalOption(const std::vector<std::string>& args, std::size_t& i);

/// Reads "--name VALUE" or "--name=VALUE" at args[i] into `value`. 1 taken,
/// 0 not this option, -1 (message printed) value missing.
int TakeValue(const std::vector<std::string>& args, std::size_t& i, const char* name,
              std::string& value);

/// The arguments after the command's name, as texts.
std::vector<std::string> ArgsOf(int argc, char** argv);

/// Parses a decimal or 0x-hexadecimal number (a leading '-' allowed), cut
/// to 32 bits. False for anything else.
bool ParseNumber(const std::string& text, std::uint32_t& value);

/// Where the SMBIOS table comes from for this run.
struct SmbiosChoice {
  std::string file;   // --smbios FILE
  bool live = false;  // --live
};

/// Reads "--smbios FILE" or "--live" at args[i]. Same results as TakeValue.
int TakeSmbiosOption(const std::vector<std::string>& args, std::size_t& i, SmbiosChoice& choice);

/// A command's own arguments for ParseCommandLine: called for args[i] when it
/// is neither --help nor a global or SMBIOS option. 1 taken (i advanced past
/// its value), 0 not one of the command's, -1 usage error (message printed).
using OwnArgument = std::function<int(const std::vector<std::string>& args, std::size_t& i)>;

/// Parses the arguments of `command`: --help (or -h) prints `usage`, the
/// global options, --smbios FILE and --live, then `own`. -1 when the command
/// should go on; otherwise the exit status to return: kExitOk after --help,
/// kExitUsage (message and usage on standard error) for an unknown argument,
/// a missing value, or --smbios with --live.
int ParseCommandLine(const char* command, const char* usage, const std::vector<std::string>& args,
                     SmbiosChoice& smbios, const OwnArgument& own = nullptr);

/// Makes --prefix the process's machine prefix (before any module loads).
/// kExitBadMachine, with a message, when it is not a folder that can be read.
int ApplyPrefix();

/// One run of the tree: the prefix in use, the core module loaded and set
/// up, and (after BuildTree) its modules initialised and loaded. Every module
/// is finished and the core released when the session goes.
class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Applies the prefix, loads QKCMCORE.DLL and sets its log and SMBIOS
  /// source. `needRegistry`: the registry must load. Returns an exit status
  /// (kExitOk, or the failure with its message printed).
  int Start(const SmbiosChoice& smbios, bool needRegistry);

  /// Asks the core for its table (loading it); kExitBadMachine with the
  /// core's reason printed when it cannot serve one.
  int CheckSmbios();

  /// Initialises the core, loads its children, then initialises every module
  /// below and loads its children in turn, top down. With `needVelnaro`,
  /// VELNARO must be among the loaded modules and answer its KCM_CMD_INIT
  /// with 0. Returns an exit status, with its message printed.
  int BuildTree(bool needVelnaro);

  /// Sends one packet into the top of the tree (the core's SendCommand) and
  /// returns its result; `reply` is made fresh unless `keepReply`.
  std::int32_t Send(const char* target, std::uint32_t command, std::uint32_t param,
                    std::uint32_t value, const void* data, std::size_t length, CommandPacket& reply,
                    bool keepReply = false);
  /// The raw entry, for packets the caller fills itself.
  std::int32_t SendPacket(CommandPacket& cmd, CommandPacket& reply);

  /// The log file the core writes; empty when it has none.
  std::string LogFile();
  /// The prefix folder in use.
  std::string PrefixFolder() const;
  /// The host path of the prefix's registry file.
  std::string RegistryFile() const;

  /// One module of the tree, as BuildTree found it.
  struct Node {
    std::string name;
    std::string parent;
    int depth = 0;
    bool loaded = false;
    std::uint32_t version = 0;
    std::string classId;
    /// Loaded but deeper than the tree may go: neither initialised nor asked
    /// for its children.
    bool tooDeep = false;
    /// Whether KCM_CMD_INIT was sent, and the status it answered.
    bool initSent = false;
    std::uint32_t initStatus = KCM_OK;
    /// Children its KCM_CMD_ENUM_CHILD reply counts but has no room to name:
    /// they are neither shown nor set up.
    std::uint32_t childrenLeftOut = 0;
  };
  /// Every module below the core, top down, in the order they were set up.
  const std::vector<Node>& Nodes() const { return nodes_; }
  /// The core's children that its KCM_CMD_ENUM_CHILD reply left out.
  std::uint32_t CoreChildrenLeftOut() const { return core_left_out_; }
  /// The names of a module's children (KCM_CMD_ENUM_CHILD); `ok` false when
  /// it did not answer 0 (no names then). `leftOut`: how many children the
  /// reply counts beyond the names it holds.
  std::vector<std::string> Children(const std::string& module, bool* ok = nullptr,
                                    std::uint32_t* leftOut = nullptr);

 private:
  platform::HMODULE core_ = nullptr;
  SendCommandFn entry_ = nullptr;
  bool core_initialised_ = false;
  std::vector<std::string> initialised_;  // below the core, in order
  std::vector<Node> nodes_;
  std::uint32_t core_left_out_ = 0;
};

/// The names of a name list (status KCM_NAME_LIST: Value names in Data, each
/// ended by its NUL, an empty one among them, as the host's at the start of
/// a KCM_CMD_ROOT walk), as far as Data holds them.
std::vector<std::string> NameListNames(const CommandPacket& reply);

/// The names a KCM_CMD_ENUM_CHILD reply holds, up to the empty name that
/// ends the list; `leftOut` (may be null): how many of the Value children
/// it counts did not fit into Data.
std::vector<std::string> ChildListNames(const CommandPacket& reply, std::uint32_t* leftOut);

/// The string whose number stands at `offset` of the formatted area of the
/// SMBIOS structure at `structure` (as the core hands it out: its string set
/// follows it inside the table); empty for number 0, one beyond the set, or
/// an offset past the formatted area.
std::string StructureString(const std::uint8_t* structure, std::size_t offset);

/// The product name and serial number of the type 1 structure the core
/// serves (KCM_CMD_SMBIOS sub-function 2); `found` false when it has none.
struct SystemStrings {
  bool found = false;
  std::string product;
  std::string serial;
};
SystemStrings ReadSystemStrings(Session& session);

/// A status code's name ("KCM_OK", ...); empty for a code without one.
std::string StatusName(std::uint32_t status);

/// Codes up to this are shown in decimal; larger ones (the core's own
/// statuses, command codes, flag words) in hexadecimal, as they are written.
constexpr std::uint32_t kLargestDecimalCode = 0xFFFF;
/// A code as it is shown: "5", or "0x80000101" above kLargestDecimalCode.
std::string CodeText(std::uint32_t code);
/// A status as it is shown: CodeText with its name in brackets when it has
/// one ("5 (KCM_ERR_SELECTOR)", "0x80000101 (CORE_ERR_SMBIOS)").
std::string StatusText(std::uint32_t status);
/// A command code's name ("KCM_CMD_INIT", ...); empty for a code without one.
std::string CommandName(std::uint32_t command);
/// The code of a command name (with or without "KCM_CMD_", any case) or a
/// number. False when it is neither.
bool CommandCode(const std::string& text, std::uint32_t& code);

/// The command names CommandCode takes and the status names StatusName
/// gives, each with its code, one a line under a title, for --help.
std::string CommandNameTable();
std::string StatusNameTable();

}  // namespace velnaro::cli
