#include "runtime/module_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/bounded_text.h"
#include "runtime/child_target_list.h"
#include "runtime/log.h"

namespace velnaro {

ModuleState::ModuleState(const char* name, const char* classId, std::uint16_t major,
                         std::uint16_t minor, SendCommandFn self)
    : VersionMajor(major), VersionMinor(minor), SelfEntry(self) {
  std::memset(ModuleName, 0, sizeof(ModuleName));
  std::memset(ModuleClassId, 0, sizeof(ModuleClassId));
  std::memcpy(ModuleName, name, BoundedLength(name, sizeof(ModuleName) - 1));
  std::memcpy(ModuleClassId, classId, BoundedLength(classId, sizeof(ModuleClassId) - 1));
}

ModuleState::~ModuleState() {
  // The module file is going away without KCM_CMD_FIN. The parent may be gone
  // already, so the list's farewell lines are dropped rather than sent; its
  // children's files stay loaded, as they do after a failed release.
  ParentEntry = nullptr;
  SelfEntry = nullptr;
  ChildList.reset();
}

void ModuleLog(const ModuleState& module, const char* text) {
  WriteLog(text, module.ParentEntry, module.ModuleName, module.SelfEntry);
}

void ModuleLogf(const ModuleState& module, const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  ModuleLog(module, line);
}

}  // namespace velnaro
