// Imports a function that no library defines.
extern "C" int PltNobodyDefinesThis();
extern "C" __attribute__((visibility("default"))) int Bump() {
  return PltNobodyDefinesThis();
}
