// File times on both systems: the calendar and MS-DOS conversions at the
// edges of their ranges, local time there and back, and the times of open
// files of the test machine.
#include "platform/file_time.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;

TEST(FileTimeTest, CalendarAndDosWordsAtTheEdgesOfTheirRanges) {
  const struct {
    SYSTEMTIME time;
    BOOL converts;  // SystemTimeToFileTime
    BOOL fitsDos;   // FileTimeToDosDateTime
    WORD date;
    WORD dosTime;
  } kCases[] = {
      {{1980, 1, 0, 1, 0, 0, 0, 0}, TRUE, TRUE, 0x0021, 0x0000},
      {{2107, 12, 0, 31, 23, 59, 59, 999},
       TRUE,
       TRUE,
       (127 << 9) | (12 << 5) | 31,
       (23 << 11) | (59 << 5) | 29},
      {{2024, 2, 0, 29, 10, 15, 59, 0},
       TRUE,
       TRUE,
       (44 << 9) | (2 << 5) | 29,
       (10 << 11) | (15 << 5) | 29},
      {{1979, 12, 0, 31, 23, 59, 59, 0}, TRUE, FALSE, 0, 0},
      {{2026, 13, 0, 1, 0, 0, 0, 0}, FALSE, FALSE, 0, 0},
      {{2026, 4, 0, 31, 0, 0, 0, 0}, FALSE, FALSE, 0, 0},
      {{2026, 1, 0, 1, 24, 0, 0, 0}, FALSE, FALSE, 0, 0},
      {{1600, 12, 0, 31, 0, 0, 0, 0}, FALSE, FALSE, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay
                                    << " " << c.time.wHour);
    FILETIME ft{};
    ASSERT_EQ(SystemTimeToFileTime(&c.time, &ft), c.converts);
    if (!c.converts) continue;
    WORD date = 0xFFFF;
    WORD time = 0xFFFF;
    EXPECT_EQ(FileTimeToDosDateTime(&ft, &date, &time), c.fitsDos);
    if (c.fitsDos) {
      EXPECT_EQ(date, c.date);
      EXPECT_EQ(time, c.dosTime);
    }
  }
  // The start of the count, and one day after it.
  SYSTEMTIME epoch{1601, 1, 0, 1, 0, 0, 0, 0};
  FILETIME ft{1, 1};
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
  EXPECT_EQ(ft.dwLowDateTime, 0u);
  EXPECT_EQ(ft.dwHighDateTime, 0u);
  SYSTEMTIME unixEpoch{1970, 1, 0, 1, 0, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&unixEpoch, &ft));
  EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime,
            116444736000000000ull);
}

TEST(FileTimeTest, LocalTimeGoesThereAndBackByTheSameOffset) {
  SYSTEMTIME noon{2026, 7, 0, 1, 12, 0, 0, 0};
  FILETIME universal{};
  FILETIME local{};
  FILETIME back{};
  ASSERT_TRUE(SystemTimeToFileTime(&noon, &universal));
  ASSERT_TRUE(FileTimeToLocalFileTime(&universal, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(back.dwLowDateTime, universal.dwLowDateTime);
  EXPECT_EQ(back.dwHighDateTime, universal.dwHighDateTime);
}

TEST(FileTimeTest, TimesOfOpenFiles) {
  velnaro::test::TempPrefix prefix;
  prefix.Write("drive_c/times/a.txt", "times\n");
  SYSTEMTIME when{2020, 3, 0, 4, 5, 6, 8, 0};
  FILETIME set{};
  ASSERT_TRUE(SystemTimeToFileTime(&when, &set));
  {
    ScopedHandle writer(
        CreateFileA("C:\\times\\a.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.valid());
    ASSERT_TRUE(SetFileTime(writer.get(), nullptr, nullptr, &set));
  }
  ScopedHandle reader(CreateFileA("C:\\times\\a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader.valid());
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(reader.get(), nullptr, nullptr, &written));
  EXPECT_EQ(written.dwLowDateTime, set.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, set.dwHighDateTime);
}

}  // namespace
