// One child command-target module: a module file exporting SendCommand,
// known by a target name. Used by the VELNARO module and by the host's core
// module alike, so it logs through the module state of whoever owns it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"
#include "runtime/module_state.h"
#include "runtime/packet.h"

namespace velnaro {

/// A child module: Empty (no name, no path), Assigned (name and path), or
/// Loaded (its file loaded as well). Every log line goes through the owner's
/// log channel, under the owner's name.
///
/// Destroying a child does not release a loaded file: the owner unloads
/// children by command, and one whose release failed stays loaded. The owner
/// must not destroy a child while a Send to it is running (its code is on the
/// stack).
class ChildTarget {
 public:
  /// An Empty child owned by `owner`, which must outlive it.
  explicit ChildTarget(ModuleState& owner);
  virtual ~ChildTarget();
  ChildTarget(const ChildTarget&) = delete;
  ChildTarget& operator=(const ChildTarget&) = delete;

  /// Takes `path` and `name` (stored unexamined) when the child is Empty:
  /// 1; otherwise nothing changes, "CT:Pass invalid data" is logged and the
  /// result is 0.
  int Assign(const char* path, const char* name);
  /// Empties an unloaded child: 1; a Loaded child is left as it is: 0.
  int Clear();
  /// Loads the file and hands the child `entry` as its parent entry with
  /// KCM_CMD_SET_PENTRY. 1 when both worked; 0 when already loaded, when the
  /// name or path is empty, when the loader fails (the system's code and text
  /// are logged; the child stays Assigned), when the file is the owner itself
  /// or the owner's parent (logged as a cycle; the file is let go and the
  /// child stays Assigned) or when the child refuses the entry (it stays
  /// Loaded).
  int Load(SendCommandFn entry);
  /// Releases the file: 1; 0 when not loaded, or when the release fails (the
  /// system's code and text are logged and the handle is kept). A child that
  /// asks for its own release while a packet is being passed to it is
  /// released when that Send returns, so its code is never unmapped under it;
  /// it counts as unloaded at once.
  int Unload();
  /// Passes both packets to a Loaded child's SendCommand and returns its
  /// result. A reply still carrying KCM_CMD_NONE is first made a status-3
  /// reply. 9 (reply filled) when the child exports no SendCommand; an
  /// unloaded child answers 10 for a packet addressed to its name and 2 for
  /// any other (reply filled with its name in both cases).
  std::int32_t Send(CommandPacket* cmd, CommandPacket* reply);

  /// The child's target name; empty until Assign.
  const std::string& TargetName() const { return name_; }
  /// The module file's path, as the registry gave it; empty until Assign.
  const std::string& Path() const { return path_; }
  /// The loaded file's handle; null when not loaded.
  platform::HMODULE Module() const { return module_; }

 private:
  void ReleaseDeferred();
  // For the file just loaded: "this module itself" when its entry is
  // `entry` or the owner's own, "the module above it" when it is the owner's
  // parent entry; null otherwise.
  const char* PlaceInChain(SendCommandFn entry) const;

  ModuleState& owner_;
  platform::HMODULE module_ = nullptr;
  std::string name_;
  std::string path_;
  // Sends to this child now running, and the releases waiting for them.
  int sending_ = 0;
  std::vector<platform::HMODULE> deferred_;
};

}  // namespace velnaro
