// velnaro cpu: placeholder until the processor library lands.
#include <cstdio>

#include "host/velnaro/commands.h"

namespace velnaro::cli {

int RunCpu(int, char**) {
  std::fprintf(stderr, "velnaro cpu: not available in this build\n");
  return kExitUsage;
}

}  // namespace velnaro::cli
