// A library another test module needs beside it.
#include "platform/export.h"

VELNARO_EXPORT const char* Where() {
  return "dep";
}
