// velnaro-samplegen OUTDIR: writes the sample machine prefix into OUTDIR.
// The repository's machines/sample/ is this program's output; regenerate it
// after changing the builders instead of editing the files.
#include <cstdio>
#include <string>

#include "host/samplegen/sample_machine.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: velnaro-samplegen OUTDIR\n");
    return 2;
  }
  std::string error;
  if (!velnaro::sample::WriteSampleMachine(argv[1], &error)) {
    std::fprintf(stderr, "velnaro-samplegen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
