// What the Linux backend's file times promise beyond what Wine checks: a
// handle opened without write access cannot set them, and a year past the
// MS-DOS format's last one is refused as the system documents it.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/file_time.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;

TEST(FileTimePosixTest, ReadOnlyHandleCannotSetTimes) {
  velnaro::test::TempPrefix prefix;
  prefix.Write("drive_c/a.txt", "x");
  ScopedHandle reader(
      CreateFileA("C:\\a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader.valid());
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(reader.get(), nullptr, nullptr, &written));
  EXPECT_FALSE(SetFileTime(reader.get(), nullptr, nullptr, &written));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(GetFileTime(INVALID_HANDLE_VALUE, nullptr, nullptr, &written));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileTimePosixTest, DosWordsEndWith2107) {
  const SYSTEMTIME kCases[] = {{2108, 1, 0, 1, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0}};
  FILETIME ft{};
  WORD date = 0;
  WORD time = 0;
  ASSERT_TRUE(SystemTimeToFileTime(&kCases[0], &ft));
  EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &time));
  // No leap day in 2023.
  EXPECT_FALSE(SystemTimeToFileTime(&kCases[1], &ft));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
