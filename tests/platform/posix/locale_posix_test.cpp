// What only the Linux backend chooses: the machine's language from its code
// page, the one type of fact it knows, and where the debugger's output goes.
#include <gtest/gtest.h>

#include <string>

#include "platform/debug_output.h"
#include "platform/error.h"
#include "platform/locale.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;
using velnaro::test::TempPrefix;

TEST(LocalePosixTest, TheMachinesCodePageChoosesItsLanguage) {
  TempPrefix prefix;
  prefix.WriteMachineIni("[System]\nCodePage=932\n");
  char buffer[64];
  ASSERT_EQ(GetLocaleInfoA(LOCALE_NEUTRAL, LOCALE_SNATIVELANGNAME, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "\x93\xFA\x96\x7B\x8C\xEA");
  // Types other than the native language name are not in the table.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLocaleInfoA(0x0409, 0x1004, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(DebugOutputPosixTest, ToStandardErrorOrTheNamedFile) {
  TempPrefix prefix;
  testing::internal::CaptureStderr();
  OutputDebugStringA("trace one\n");
  OutputDebugStringA(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "trace one\n");

  prefix.WriteMachineIni("[System]\nDebugOutput=C:\\logs\\debug.txt\n");
  prefix.Write("drive_c/logs/debug.txt", "earlier ");
  testing::internal::CaptureStderr();
  SetLastError(ERROR_MORE_DATA);
  OutputDebugStringA("first ");
  OutputDebugStringA("second");
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);  // the caller's error stays
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(prefix.Read("drive_c/logs/debug.txt"), "earlier first second");

  // A file that cannot be made (its folder is missing) loses the text.
  prefix.WriteMachineIni("[System]\nDebugOutput=C:\\none\\debug.txt\n");
  testing::internal::CaptureStderr();
  OutputDebugStringA("lost");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(prefix.Read("drive_c/none/debug.txt"), "");
}

}  // namespace
