// A child module that links the library: its resource-text readers must read
// this module's own string table, not the program's that loaded it.
#include "platform/export.h"
#include "sysinfo/session.h"

VELNARO_EXPORT int ChildResourceText(unsigned id, char* buffer, int capacity) {
  return velnaro::LoadResourceText(buffer, capacity, id);
}
