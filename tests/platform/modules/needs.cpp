// Loads only where its library (libplt_dep.so) is found beside it.
extern "C" const char* Where();
extern "C" __attribute__((visibility("default"))) int Bump() {
  return Where()[0];
}
