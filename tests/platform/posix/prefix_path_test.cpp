// Windows paths mapped into the machine prefix (case-insensitive lookup on
// the host's files, the drives as folders), where the current directory
// starts, the Windows folder machine.ini names, and the read-only default
// prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/directory.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/prefix.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

class PrefixPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_.Write("drive_c/QZuty/ModName.DAT", "x");
    prefix_.Write("drive_c/Program Files/Kelmora/a.txt", "x");
    prefix_.Write("drive_d/data/file.bin", "x");
  }
  std::string Host(const std::string& relative) const { return prefix_.root() + "/" + relative; }

  velnaro::test::TempPrefix prefix_;
};

TEST_F(PrefixPathTest, MapsIntoThePrefix) {
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Program Files"));
  const struct {
    const char* windows;
    const char* host;  // relative to the prefix; "" for a path it cannot hold
  } kCases[] = {
      {"C:\\qzuty\\modname.dat", "drive_c/QZuty/ModName.DAT"},  // case as on disk
      {"c:\\QZUTY\\MODNAME.DAT", "drive_c/QZuty/ModName.DAT"},
      {"C:/qzuty/modname.dat", "drive_c/QZuty/ModName.DAT"},
      {"C:\\qzuty\\new.dat", "drive_c/QZuty/new.dat"},  // a new name kept as written
      {"C:\\nothere\\Deep\\x.dat", "drive_c/nothere/Deep/x.dat"},
      {"C:\\..\\..\\qzuty\\modname.dat", "drive_c/QZuty/ModName.DAT"},  // never above the root
      {"C:\\qzuty\\..\\..\\..\\etc\\passwd", "drive_c/etc/passwd"},
      {"C:\\qzuty\\.\\modname.dat", "drive_c/QZuty/ModName.DAT"},
      {"C:\\qzuty\\modname.dat.", "drive_c/QZuty/ModName.DAT"},   // trailing dots dropped
      {"kelmora\\A.TXT", "drive_c/Program Files/Kelmora/a.txt"},  // the current directory
      {"..\\qzuty", "drive_c/QZuty"},
      {"\\qzuty", "drive_c/QZuty"},                    // the current drive's root
      {"C:kelmora", "drive_c/Program Files/Kelmora"},  // the drive's current directory
      {"D:\\DATA\\File.Bin", "drive_d/data/file.bin"},
      {"d:data", "drive_d/data"},  // no remembered folder on D: its root
      {"E:\\x", "drive_e/x"},      // a drive without a folder is still mapped
      {"\\\\server\\share\\x", ""},
      {"\\\\.\\REDARARA.vxd", ""},
      {"C:\\bad|name", ""},
  };
  for (const auto& c : kCases) {
    const std::string expected = *c.host != '\0' ? Host(c.host) : "";
    EXPECT_EQ(MapWindowsPath(c.windows), expected) << c.windows;
  }
}

TEST_F(PrefixPathTest, CurrentDirectoryStartsAtTheDriveRoot) {
  char buffer[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 3u);
  EXPECT_STREQ(buffer, "C:\\");
  // The case of a folder is kept as written, the drive letter's made upper.
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\qzuty\\"));
  GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "C:\\qzuty");
  // A new prefix starts at C:\ again.
  SetPrefixRoot(prefix_.root());
  GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_STREQ(buffer, "C:\\");
}

TEST_F(PrefixPathTest, SystemFoldersAsMachineIniNamesThem) {
  char buffer[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 19u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS\\system32");
  prefix_.WriteMachineIni("[System]\nWindowsDirectory=D:\\WINNT\\\n");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 8u);
  EXPECT_STREQ(buffer, "D:\\WINNT");
  EXPECT_EQ(GetSystemDirectoryA(buffer, 5), 18u);
}

TEST_F(PrefixPathTest, DefaultPrefixIsReadOnly) {
  const char* saved = std::getenv("VELNARO_PREFIX");
  const std::string savedValue = saved != nullptr ? saved : "";
  ::unsetenv("VELNARO_PREFIX");
  SetPrefixRoot("");
  EXPECT_TRUE(PrefixIsReadOnly());
  // Without its drive folder (a checkout where the sample is not made yet)
  // the path itself is missing; with it, the write is refused.
  const bool hasDrive = fs::is_directory(DefaultPrefixRoot() + "/drive_c");
  for (DWORD disposition : {CREATE_ALWAYS, CREATE_NEW, OPEN_ALWAYS}) {
    EXPECT_EQ(CreateFileA("C:\\velnaro-test-never-written.txt", GENERIC_WRITE, 0, nullptr,
                          disposition, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), hasDrive ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
  }
  EXPECT_FALSE(fs::exists(DefaultPrefixRoot() + "/drive_c/velnaro-test-never-written.txt"));
  if (saved != nullptr) ::setenv("VELNARO_PREFIX", savedValue.c_str(), 1);
  SetPrefixRoot(prefix_.root());
  EXPECT_FALSE(PrefixIsReadOnly());
}

}  // namespace
