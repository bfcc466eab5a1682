// The state of one command-target module. VELNARO has one (g_Module); the core
// module of the host has its own, so the child-target code serves both.
#pragma once

#include <cstdint>
#include <memory>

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
};

/// Writes one line through the module's log channel: WriteLog(text,
/// ParentEntry, ModuleName), falling back to SelfEntry.
void ModuleLog(const ModuleState& module, const char* text);
/// ModuleLog with printf formatting (the line is cut at 1023 bytes).
void ModuleLogf(const ModuleState& module, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace velnaro
