// The console calls refuse whatever is not a console: a file, a pipe, no
// handle at all; on Linux, which has no console, every handle.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/machine.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using velnaro::test::TempPrefix;

// The prefix is Linux's: there no handle is a console.
const bool kLinux = MachineIsSelectable();

TEST(ConsoleTest, OnlyAConsoleTakesTheConsoleCalls) {
  TempPrefix prefix;
  prefix.Write("drive_c/qzconsole/out.txt", "");
  ScopedHandle file(
      CreateFileA("C:\\qzconsole\\out.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.valid());
  // Under the test runner standard output is a pipe; Linux gives no handle.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const struct {
    const char* what;
    HANDLE handle;
  } kCases[] = {
      {"a file", file.get()},
      {"standard output, not a console here", output},
      {"no handle", INVALID_HANDLE_VALUE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    DWORD mode = 0x5A5A;
    SetLastError(0);
    EXPECT_FALSE(GetConsoleMode(c.handle, &mode));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "console mode";
    DWORD written = 7;
    SetLastError(0);
    EXPECT_FALSE(WriteConsoleW(c.handle, u"x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "console write";
  }
  // The file was not written by the refused write.
  EXPECT_EQ(prefix.Read("drive_c/qzconsole/out.txt"), "");
}

TEST(ConsoleTest, StandardHandlesAreTheSystemsOnWindowsAndNoneOnLinux) {
  SetLastError(0);
  EXPECT_EQ(GetStdHandle(0x1234), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SetLastError(0);
    const HANDLE handle = GetStdHandle(which);
    if (kLinux) {
      EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << which;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << which;
    } else {
      // The test runner gives every test program its three handles.
      EXPECT_NE(handle, INVALID_HANDLE_VALUE) << which;
      EXPECT_NE(handle, nullptr) << which;
    }
  }
}

}  // namespace
}  // namespace platform
