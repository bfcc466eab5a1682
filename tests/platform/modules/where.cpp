// A module that tells which copy of it was loaded, and keeps a counter that
// starts again only when the file is really unloaded and loaded again.
#include "platform/export.h"

namespace {
int counter = 0;
}  // namespace

VELNARO_EXPORT const char* Where() {
  return PLT_WHERE;
}
VELNARO_EXPORT int Bump() {
  return ++counter;
}
