// Windows has none of the special files the readers' tests put in a file's
// place: those tests skip there.
#include "tests/support/special_files.h"

namespace velnaro::test {

bool MakeFifo(const std::string&) {
  return false;
}

std::string EndlessDevice() {
  return std::string();
}

std::string UnreadableFile() {
  return std::string();
}

std::string UnreadableFileReason() {
  return std::string();
}

}  // namespace velnaro::test
