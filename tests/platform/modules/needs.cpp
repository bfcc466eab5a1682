// Loads only where the library it needs (dep.cpp) is found.
#include "platform/export.h"

extern "C" const char* Where();
VELNARO_EXPORT int Bump() {
  return Where()[0];
}
