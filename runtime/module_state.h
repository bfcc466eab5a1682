// The state of one command-target module. VELNARO has one (g_Module); the core
// module of the host has its own, so the child-target code serves both.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"
#include "runtime/packet.h"

namespace velnaro {

class ChildTargetList;

extern "C" {
typedef std::int32_t (*HostServiceFn)();  // opaque: the callers cast to the real shape
}

struct ModuleState {
  ModuleState(const char* name, const char* classId, std::uint16_t major, std::uint16_t minor,
              SendCommandFn self);
  ~ModuleState();
  ModuleState(const ModuleState&) = delete;
  ModuleState& operator=(const ModuleState&) = delete;

  char ModuleName[20];
  char ModuleClassId[256];
  std::uint16_t VersionMajor;
  std::uint16_t VersionMinor;
  std::uint32_t ModuleStatus = 0;
  /// Present exactly while the module is initialised.
  std::unique_ptr<ChildTargetList> ChildList;
  /// The parent's entry; set only by KCM_CMD_SET_PENTRY, never cleared.
  SendCommandFn ParentEntry = nullptr;
  HostServiceFn HostService1 = nullptr;
  HostServiceFn HostService2 = nullptr;
  HostServiceFn HostService3 = nullptr;
  HostServiceFn HostService4 = nullptr;
  HostServiceFn HostService5 = nullptr;
  HostServiceFn HostService6 = nullptr;
  /// The module's own SendCommand: where its log lines go when it has no
  /// parent entry, and the entry its children get.
  SendCommandFn SelfEntry;
  /// How many operations that call into the children are running. Children
  /// call back while they run, and a KCM_CMD_FIN among those calls must not
  /// destroy the list under the walk that called them.
  int ListUsers = 0;
  /// Lists finished while ListUsers was above 0; they go when it drops to 0.
  std::vector<std::unique_ptr<ChildTargetList>> RetiredLists;
  /// Children whose module file the module loaded and has not released, in
  /// any of its lists. They hold its entry as their parent entry.
  int LoadedChildren = 0;
  /// The module's own file, held loaded while LoadedChildren is above 0: a
  /// parent that lets the file go before it is finished would otherwise leave
  /// those children calling into unmapped code. Null while nothing is held,
  /// and for a module the layer cannot find a file of (a program's own).
  platform::HMODULE OwnFile = nullptr;
};

/// Stores the six host services in order, as SetCTEntryPoint hands them
/// over. Cannot fail.
void SetHostServices(ModuleState& module, HostServiceFn s1, HostServiceFn s2, HostServiceFn s3,
                     HostServiceFn s4, HostServiceFn s5, HostServiceFn s6);

/// A child's module file was loaded: the first holds the module's own file
/// loaded (the file that holds its SelfEntry). Nothing is held when the layer
/// finds no file there.
void NoteChildLoaded(ModuleState& module);
/// A child's module file was released: the last lets the module's own file
/// go. A parent that still holds the file keeps it loaded.
void NoteChildReleased(ModuleState& module);

/// Holds the module's child list in use for its lifetime (see ListUsers).
/// When the outermost holder goes, the lists retired meanwhile are destroyed.
class ChildListUse {
 public:
  explicit ChildListUse(ModuleState& module);
  ~ChildListUse();
  ChildListUse(const ChildListUse&) = delete;
  ChildListUse& operator=(const ChildListUse&) = delete;

 private:
  ModuleState& module_;
};

/// Makes ChildList absent. The list is destroyed at once when nothing walks
/// it, else retired until the outermost walk ends. Nothing happens without a
/// list.
void DropChildList(ModuleState& module);

/// Deeper than any real chain of modules and wrappers.
constexpr int kMaxNesting = 32;

/// Which way a packet is passed on: down to a child or back into the
/// module's own entry, or up to its parent.
enum class PassWay { kDown, kUp };

/// Calls `entry` with both packets, one level deeper in the nesting of this
/// module: every packet the module passes on goes through here, to a child,
/// back into its own entry for the packet a relay wrapper or an unwrap
/// packet carries, or up to its parent. A tree with a cycle in it (a module
/// listed below itself, a child that hands packets back up, parent entries
/// that go round in a circle, a packet that wraps itself) would otherwise
/// recurse until the stack ran out. Each way has its own count, so that the
/// log lines of a packet deep down still go up. Past kMaxNesting levels
/// `entry` is not called: the reply gets status 7 in the module's name and 7
/// is returned, so the callers above stop too, and the refusal logs
/// "  COMMAND : nested packets too deep, refused" once.
std::int32_t PassNested(const ModuleState& module, PassWay way, SendCommandFn entry,
                        CommandPacket* cmd, CommandPacket* reply);
/// PassNested through the module's own entry, for the packet at address
/// `value` (a relay wrapper's or an unwrap packet's).
std::int32_t SendNested(const ModuleState& module, std::uint32_t value, CommandPacket* reply);
/// Whether a PassNested call of this module is running on this thread,
/// either way: the module is in the middle of passing a packet on.
bool PassingPacketOn();

/// Writes one line through the module's log channel: WriteLog(text,
/// ParentEntry, ModuleName), falling back to SelfEntry.
void ModuleLog(const ModuleState& module, const char* text);
/// ModuleLog with printf formatting; the line is sent whole, however long.
/// A format error drops the line.
void ModuleLogf(const ModuleState& module, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace velnaro
