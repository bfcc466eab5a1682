// Imports a function that no library defines.
#include "platform/export.h"

extern "C" int PltNobodyDefinesThis();
VELNARO_EXPORT int Bump() {
  return PltNobodyDefinesThis();
}
