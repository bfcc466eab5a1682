// The fuzz targets' own assertion: says which check failed, then aborts so
// that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velnaro::fuzz {

// The caller's file and line come from the builtins (clang 14 with this
// standard library has no std::source_location).
inline void Check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

}  // namespace velnaro::fuzz
