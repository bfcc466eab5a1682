// The library's two outside log paths. The sink modules are outside
// components of the framework that may come and go while the process runs, so
// each line loads its module afresh and lets it go again.
#include "sysinfo/log_sinks.h"

#include "platform/library.h"

namespace velnaro {

namespace {

constexpr const char kCoreModule[] = "QKCMCORE.DLL";
constexpr const char kCoreLogExport[] = "QKCMOutputLogDebug";
constexpr const char kCheckerModule[] = "REDARARA.EXE";
constexpr const char kCheckerLogExport[] = "OutputLogDebug";
constexpr const char kCheckerMessageExport[] = "MessageLog";

// The exports take their one argument with the C calling convention.
using TextSinkFn = void (*)(const char*);
using ValueSinkFn = void (*)(std::uintptr_t);

}  // namespace

void WriteDebugLog(const char* text) {
  {
    platform::ScopedLibrary core(kCoreModule);
    if (core) {
      // A core without the entry still ends the search: the checker program
      // stands in only for a missing core.
      if (auto write = platform::ProcAs<TextSinkFn>(core.Proc(kCoreLogExport))) write(text);
      return;
    }
  }
  platform::ScopedLibrary checker(kCheckerModule);
  if (!checker) return;
  if (auto write = platform::ProcAs<TextSinkFn>(checker.Proc(kCheckerLogExport))) write(text);
}

void WriteMessageLog(std::uintptr_t value) {
  platform::ScopedLibrary checker(kCheckerModule);
  if (!checker) return;
  if (auto write = platform::ProcAs<ValueSinkFn>(checker.Proc(kCheckerMessageExport))) {
    write(value);
  }
}

}  // namespace velnaro
