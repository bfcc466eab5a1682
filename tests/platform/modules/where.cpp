// A module that tells which copy of it was loaded, and keeps a counter that
// starts again only when the file is really unloaded and loaded again.
#define PLT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int counter = 0;
}  // namespace

PLT_EXPORT const char* Where() {
  return PLT_WHERE;
}
PLT_EXPORT int Bump() {
  return ++counter;
}
