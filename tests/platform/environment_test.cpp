// The environment with Windows rules: names without regard to case, the
// lengths each call reports, "%NAME%" expansion and the temporary folder.
// On Windows every case runs against the system's own calls.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/error.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;
using velnaro::test::ScopedVariables;
using velnaro::test::TempPrefix;

std::optional<std::string> Value(const char* name) {
  return velnaro::test::EnvironmentValue(name);
}

std::string Expand(const char* source) {
  char buffer[1024];
  const DWORD size = ExpandEnvironmentStringsA(source, buffer, sizeof buffer);
  EXPECT_GT(size, 0u) << source;
  EXPECT_LE(size, sizeof buffer) << source;
  if (size == 0 || size > sizeof buffer) return {};
  EXPECT_EQ(std::strlen(buffer) + 1, size) << source;
  return buffer;
}

std::string WindowsFolder() {
  char folder[MAX_PATH + 1];
  const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
  return std::string(folder, length < sizeof folder ? length : 0);
}

TEST(EnvironmentTest, NamesMatchWithoutRegardToCaseAndLengthsAreTheSystems) {
  TempPrefix prefix;
  ScopedVariables vars;
  vars.Set("VlnEnvCase", "value7");
  char buffer[16];
  // Found under any spelling of its name, with the length without the NUL.
  EXPECT_EQ(GetEnvironmentVariableA("VLNENVCASE", buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "value7");
  EXPECT_EQ(GetEnvironmentVariableA("vlnenvcase", buffer, 7), 6u);
  // One byte short: the size needed, NUL included, and nothing copied.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(GetEnvironmentVariableA("VlnEnvCase", buffer, 6), 7u);
  EXPECT_EQ(GetEnvironmentVariableA("VlnEnvCase", nullptr, 0), 7u);
  // Setting it under another spelling changes the one variable.
  vars.Set("VLNENVCASE", "v2");
  EXPECT_EQ(Value("VlnEnvCase"), "v2");
  // An empty value is a value, apart from the 0 that reports it.
  vars.Set("vlnenvcase", "");
  EXPECT_EQ(Value("VlnEnvCase"), "");
  EXPECT_EQ(Expand("[%VLNENVCASE%]"), "[]");
  // Removed, it is not set at all.
  vars.Set("VlnEnvCase", nullptr);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableA("VlnEnvCase", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(Expand("[%VLNENVCASE%]"), "[%VLNENVCASE%]");
}

TEST(EnvironmentTest, BadNamesAreRefused) {
  TempPrefix prefix;
  for (const char* name : {"", "VLN=X"}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetEnvironmentVariableA(name, "x")) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << name;
  }
  EXPECT_EQ(Value("VLN"), std::nullopt);
}

TEST(EnvironmentTest, ExpansionOfSetAndUnsetNames) {
  TempPrefix prefix;
  ScopedVariables vars;
  vars.Set("VlnA", "alpha");
  vars.Set("VlnB", "%VlnA%");
  vars.Set("VlnUnset", nullptr);
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"no references", "no references"},
      {"%VlnA%", "alpha"},
      {"<%vlna%|%VLNA%>", "<alpha|alpha>"},
      {"%VlnA%%VlnA%", "alphaalpha"},
      // A value is not expanded again.
      {"%VlnB%", "%VlnA%"},
      // An unset name stays as it stands; the scan goes on after it.
      {"x%VlnUnset%y", "x%VlnUnset%y"},
      {"%VlnUnset%VlnA%", "%VlnUnset%VlnA%"},
      {"%VlnUnset%%VlnA%", "%VlnUnset%alpha"},
      // No name between two '%', and a '%' that nothing closes.
      {"100%% sure", "100%% sure"},
      {"50% of %VlnA%", "50% of %VlnA%"},
      {"%VlnA% at 50%", "alpha at 50%"},
      {"%", "%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.source), c.expected) << c.source;
}

TEST(EnvironmentTest, ExpansionReportsTheWholeSizeWhenTheBufferIsTooSmall) {
  TempPrefix prefix;
  ScopedVariables vars;
  vars.Set("VlnLong", "0123456789");
  // "[0123456789]" and its NUL: 13 bytes, whatever the buffer.
  EXPECT_EQ(ExpandEnvironmentStringsA("[%VlnLong%]", nullptr, 0), 13u);
  char exact[13];
  EXPECT_EQ(ExpandEnvironmentStringsA("[%VlnLong%]", exact, sizeof exact), 13u);
  EXPECT_STREQ(exact, "[0123456789]");
  for (DWORD size : {1u, 5u, 12u}) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ExpandEnvironmentStringsA("[%VlnLong%]", buffer, size), 13u) << size;
    for (DWORD i = size; i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written with a buffer of " << size;
    }
  }
}

TEST(EnvironmentTest, TheMachinesFoldersAreNamed) {
  TempPrefix prefix;
  const std::string windows = WindowsFolder();
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(Value("windir"), windows);
  EXPECT_EQ(Value("SYSTEMROOT"), windows);
  EXPECT_EQ(Expand("%windir%\\system32"), windows + "\\system32");
  const std::optional<std::string> computer = Value("COMPUTERNAME");
  ASSERT_TRUE(computer.has_value());
  EXPECT_FALSE(computer->empty());
  EXPECT_LE(computer->size(), 15u);
  for (char c : *computer) EXPECT_FALSE(c >= 'a' && c <= 'z') << *computer;
  const std::optional<std::string> temp = Value("TEMP");
  ASSERT_TRUE(temp.has_value());
  EXPECT_EQ(temp->substr(1, 2), ":\\") << *temp;
}

// The folder GetTempPathA gives, or none when it fails.
std::optional<std::string> TempPath() {
  char buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  EXPECT_EQ(std::strlen(buffer), length);
  return std::string(buffer, length);
}

TEST(EnvironmentTest, TempPathTakesTheFirstFolderSetAndEndsInABackslash) {
  TempPrefix prefix;
  ScopedVariables vars;
  vars.Set("TMP", "C:\\vln\\tmp");
  vars.Set("TEMP", "C:\\vln\\temp\\");
  vars.Set("USERPROFILE", "C:\\vln\\profile");
  EXPECT_EQ(TempPath(), "C:\\vln\\tmp\\");
  // An empty one counts as not set.
  vars.Set("TMP", "");
  EXPECT_EQ(TempPath(), "C:\\vln\\temp\\");
  vars.Set("TEMP", nullptr);
  EXPECT_EQ(TempPath(), "C:\\vln\\profile\\");
  vars.Set("USERPROFILE", nullptr);
  vars.Set("TMP", nullptr);
  EXPECT_EQ(TempPath(), WindowsFolder() + "\\");
}

TEST(EnvironmentTest, TempPathInATooSmallBufferReportsTheSizeNeeded) {
  TempPrefix prefix;
  ScopedVariables vars;
  vars.Set("TMP", "C:\\vln\\t");  // "C:\vln\t\" is 9 characters
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetTempPathA(9, buffer), 10u);
  EXPECT_EQ(GetTempPathA(0, nullptr), 10u);
  for (std::size_t i = 9; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
  EXPECT_EQ(GetTempPathA(10, buffer), 9u);
  EXPECT_STREQ(buffer, "C:\\vln\\t\\");
}

TEST(EnvironmentTest, TempPathRefusesAFolderWithNoRoomForItsBackslash) {
  TempPrefix prefix;
  ScopedVariables vars;
  // 258 characters take the backslash and the NUL in MAX_PATH; 259 do not.
  std::string fits = "C:\\" + std::string(255, 'a');
  vars.Set("TMP", fits.c_str());
  EXPECT_EQ(TempPath(), fits + "\\");
  std::string too_long = fits + "b";
  vars.Set("TMP", too_long.c_str());
  char buffer[MAX_PATH + 8];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace
