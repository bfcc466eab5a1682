// The program's last resort: what escapes a command is printed, and the exit
// status says whether a file was at fault.
#include "host/velnaro/last_resort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>

#include "host/velnaro/commands.h"

namespace velnaro::cli {
namespace {

using ::testing::HasSubstr;

TEST(RunCatching, AnEscapingExceptionBecomesAMessageAndAnExitStatus) {
  struct Case {
    const char* what;
    std::function<int()> command;
    int status;
    const char* message;  // on standard error; empty: nothing
  };
  const Case cases[] = {
      {"a command that returns", [] { return kExitUsage; }, kExitUsage, ""},
      {"a stream that failed",
       []() -> int { throw std::ios_base::failure("basic_filebuf::underflow error reading"); },
       kExitBadMachine, "velnaro: a file could not be read: basic_filebuf::underflow"},
      {"a file system call that failed",
       []() -> int {
         throw std::filesystem::filesystem_error(
             "status", "/x/smbios.bin", std::make_error_code(std::errc::permission_denied));
       },
       kExitBadMachine, "/x/smbios.bin"},
      {"memory", []() -> int { throw std::bad_alloc(); }, kExitFailureStatus,
       "velnaro: out of memory"},
      {"a fault of the program", []() -> int { throw std::logic_error("no such state"); },
       kExitFailureStatus, "velnaro: internal error: no such state"},
      {"something that is no exception", []() -> int { throw 42; }, kExitFailureStatus,
       "velnaro: internal error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    const int status = RunCatching(c.command);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    if (c.message[0] == '\0') {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_THAT(err, HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace velnaro::cli
