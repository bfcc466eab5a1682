// A library another test module needs beside it.
extern "C" __attribute__((visibility("default"))) const char* Where() {
  return "dep";
}
