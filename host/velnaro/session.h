// One run of the tree that every command but cpu builds: the machine
// chosen, the core module loaded and set up as the top of the tree, the
// modules below it initialised, and the packets sent into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/velnaro/arguments.h"
#include "platform/types.h"
#include "runtime/packet.h"

namespace velnaro::cli {

/// One run of the tree: the machine chosen, the core module loaded and set
/// up, and (after BuildTree) its modules initialised and loaded. Every module
/// is finished and the core released when the session goes.
class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Applies the machine choice, loads QKCMCORE.DLL and sets its log and
  /// SMBIOS source. `needRegistry`: the registry must be there and load.
  /// Returns an exit status (kExitOk, or the failure with its message
  /// printed).
  int Start(const SmbiosChoice& smbios, bool needRegistry);

  /// Loads QKCMCORE.DLL and sets its log as the options say (--log,
  /// --log-size, --log-keep; `verbose`: every line copied to standard error),
  /// without the machine's checks or the SMBIOS source: for a command that
  /// runs the library itself, whose trace reaches the log through the core
  /// it finds loaded, as in the framework. Returns an exit status (kExitOk,
  /// or the failure with its message printed); a core that cannot be loaded
  /// is a failure only when `coreRequired`, else kExitOk without a core.
  int StartLog(bool verbose, bool coreRequired);

  /// Asks the core for its table (loading it); kExitBadMachine with the
  /// core's reason printed when it cannot serve one.
  int CheckSmbios();

  /// Initialises the core, loads its children, then initialises every module
  /// below and loads its children in turn, top down. The core's children are
  /// the ones its registry key lists; where the key lists none (the framework
  /// is not installed on the machine), the core is handed the program's own
  /// tree instead, the modules beside the program as the framework's
  /// installation lists them (OwnTree), and standard error says so once.
  /// Nothing is written to the registry. With `needVelnaro`, VELNARO must be
  /// among the loaded modules and answer its KCM_CMD_INIT with 0. Module
  /// files the loader refused are named on standard error. Returns an exit
  /// status, with its message printed.
  int BuildTree(bool needVelnaro);

  /// Where the tree BuildTree built comes from.
  enum class TreeSource {
    kRegistry,  ///< the core's registry key lists it
    kBeside,    ///< the registry lists none: the modules beside the program
  };
  /// Where the tree comes from; kRegistry before BuildTree.
  TreeSource Source() const { return source_; }

  /// Sends one packet into the top of the tree (the core's SendCommand) and
  /// returns its result; `reply` is made fresh unless `keepReply`.
  std::int32_t Send(const char* target, std::uint32_t command, std::uint32_t param,
                    std::uint32_t value, const void* data, std::size_t length, CommandPacket& reply,
                    bool keepReply = false);
  /// The raw entry, for packets the caller fills itself.
  std::int32_t SendPacket(CommandPacket& cmd, CommandPacket& reply);

  /// The log file the core writes; empty when it has none.
  std::string LogFile();

  /// One module of the tree, as BuildTree found it.
  struct Node {
    std::string name;
    std::string parent;
    int depth = 0;
    bool loaded = false;
    /// Not loaded since the loader refused its file, which is not the
    /// program's own: the file as the machine names it; empty otherwise.
    std::string refusedFile;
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
  // The core holds the run's log lines as one command of the host.
  bool holding_ = false;
  std::vector<std::string> initialised_;  // below the core, in order
  std::vector<Node> nodes_;
  std::uint32_t core_left_out_ = 0;
  TreeSource source_ = TreeSource::kRegistry;
};

/// One module of the program's own tree: its target name and module file.
struct OwnModule {
  const char* name;
  const char* file;
};
/// The core's children in the program's own tree, as the framework's
/// installation (machines/windows/velnaro.reg) lists them: VELNARO, by its
/// file name alone, so the loader finds the file beside the program.
std::vector<OwnModule> OwnTree();

/// The text that says where the tree comes from, for `velnaro tree`.
std::string TreeSourceText(Session::TreeSource source);

/// The names of a name list (status KCM_NAME_LIST: Value names in Data, each
/// ended by its NUL, an empty one among them, as the host's at the start of
/// a KCM_CMD_ROOT walk), as far as Data holds them.
std::vector<std::string> NameListNames(const CommandPacket& reply);

/// The names a KCM_CMD_ENUM_CHILD reply holds, up to the empty name that
/// ends the list; `leftOut` (may be null): how many of the Value children
/// it counts did not fit into Data.
std::vector<std::string> ChildListNames(const CommandPacket& reply, std::uint32_t* leftOut);

/// The product name and serial number of the type 1 structure the core
/// serves (KCM_CMD_SMBIOS sub-function 2); `found` false when it has none.
struct SystemStrings {
  bool found = false;
  std::string product;
  std::string serial;
};
SystemStrings ReadSystemStrings(Session& session);

}  // namespace velnaro::cli
