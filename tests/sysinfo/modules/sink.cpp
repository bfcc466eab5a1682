// A log sink module for the library's log tests: one source built as the core
// module with its debug entry, as a core module without it, and as the
// checker program. Every call it takes is appended to the host file that
// VELNARO_SINK_RECORD names, one line "ROLE ENTRY ARGUMENT", so the test reads
// what reached which module even after the module was let go.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/export.h"

#if !defined(SINK_BARE_CORE)
namespace {

void Record(const char* entry, const char* argument) {
  const char* path = std::getenv("VELNARO_SINK_RECORD");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "ab")) {
    std::fprintf(file, "%s %s %s\n", SINK_ROLE, entry, argument != nullptr ? argument : "(null)");
    std::fclose(file);
  }
}

}  // namespace
#endif

#if defined(SINK_CORE)
VELNARO_EXPORT void QKCMOutputLogDebug(const char* text) {
  Record("QKCMOutputLogDebug", text);
}
#elif defined(SINK_BARE_CORE)
// A core module of another build: something exported, but no debug entry.
VELNARO_EXPORT int SendCommand(void* command, void* reply) {
  return 0;
}
#else
VELNARO_EXPORT void OutputLogDebug(const char* text) {
  Record("OutputLogDebug", text);
}
VELNARO_EXPORT void MessageLog(std::uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  Record("MessageLog", text);
}
#endif
