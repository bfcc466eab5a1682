#include "host/velnaro/last_resort.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <ios>
#include <new>

#include "host/common/standard_streams.h"
#include "host/velnaro/commands.h"

namespace velnaro::cli {

namespace {

// Written piece by piece, nothing allocated: the message must get out even
// when memory has run short, which is one of the ways to come here.
void Say(const char* what, const char* detail) {
  for (const char* piece : {"velnaro: ", what, detail[0] != '\0' ? ": " : "", detail, "\n"}) {
    WriteStandard(StandardStream::kError, piece);
  }
}

}  // namespace

int RunCatching(const std::function<int()>& command) noexcept {
  try {
    return command();
  } catch (const std::filesystem::filesystem_error& e) {
    Say("a file could not be read", e.what());
    return kExitBadMachine;
  } catch (const std::ios_base::failure& e) {
    Say("a file could not be read", e.what());
    return kExitBadMachine;
  } catch (const std::bad_alloc&) {
    Say("out of memory", "");
    return kExitFailureStatus;
  } catch (const std::exception& e) {
    Say("internal error", e.what());
    return kExitFailureStatus;
  } catch (...) {
    Say("internal error", "an unknown exception");
    return kExitFailureStatus;
  }
}

}  // namespace velnaro::cli
