// Files of outside input that are no files of a disk: a FIFO, a device, a
// file whose reading fails where a file belongs. Each reader of the layer
// refuses them at once, saying what the file is, and none of them hangs (a
// FIFO opened for reading waits for a writer for ever, a device reads
// without end). Such files exist on Linux; elsewhere these tests skip.
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/host_file.h"
#include "platform/profile.h"
#include "platform/text_file.h"
#include "tests/platform/special_files_fixture.h"

namespace platform {
namespace {

using velnaro::test::SpecialFile;
using velnaro::test::SpecialFilesTest;
using velnaro::test::kStandings;
using velnaro::test::Standing;

TEST_F(SpecialFilesTest, TheReaderSaysWhatStandsInTheFilesPlace) {
  struct Case {
    std::string label;
    std::string path;
    std::size_t bound;
    HostFileStatus status;
    std::string problem;
  };
  std::vector<Case> cases = {
      {"a FIFO", Put(SpecialFile::kFifo, "fifo"), 10, HostFileStatus::kNotRegularFile,
       "is not a regular file"},
      {"a link to an endless device", Put(SpecialFile::kEndlessDevice, "zero"), 10,
       HostFileStatus::kNotRegularFile, "is not a regular file"},
      {"a file whose reading fails", Put(SpecialFile::kUnreadable, "mem"), 10,
       HostFileStatus::kUnreadable, "cannot be read: " + velnaro::test::UnreadableFileReason()},
      // The system's own files that give no size: read up to the bound.
      {"a file that says it is empty but is not", "/proc/self/status", 10,
       HostFileStatus::kTooLarge, "is larger than 10 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const HostFile file = ReadWholeHostFile(c.path, c.bound);
    EXPECT_EQ(file.status, c.status);
    EXPECT_EQ(file.problem, c.problem);
    EXPECT_FALSE(file.ok());
    EXPECT_TRUE(file.bytes.empty());
    EXPECT_EQ(file.Message(c.path), c.path + ": " + c.problem);
  }
  const HostFile status = ReadWholeHostFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status.ok()) << status.problem;
  EXPECT_NE(status.bytes.find("Name:"), std::string::npos);
}

// The maker's files and profiles are read through the Win32-shaped calls: a
// file that no disk holds cannot be opened, as the system refuses a folder.
TEST_F(SpecialFilesTest, FilesOfTheDriveThatNoDiskHoldsAreNotOpened) {
  for (const Standing& s : kStandings) {
    if (s.what == SpecialFile::kUnreadable) continue;  // a regular file: opened, its reads fail
    SCOPED_TRACE(s.label);
    Put(s.what, "drive_c/qzuty/modname.dat");
    SetLastError(0);
    HANDLE h = CreateFileA("C:\\qzuty\\modname.dat", GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    TextFileReader reader;
    EXPECT_FALSE(reader.Open("C:\\qzuty\\modname.dat"));

    Put(s.what, "drive_c/WINDOWS/kelmora.ini");
    char value[16];
    EXPECT_EQ(
        GetPrivateProfileStringA("Paths", "Root", "default", value, sizeof value, "kelmora.ini"),
        7u);
    EXPECT_STREQ(value, "default");
  }
  Put(SpecialFile::kUnreadable, "drive_c/qzuty/modname.dat");
  TextFileReader reader;
  ASSERT_TRUE(reader.Open("C:\\qzuty\\modname.dat"));
  std::string line;
  EXPECT_EQ(reader.ReadLine(line), TextFileReader::Result::kError);
}

}  // namespace
}  // namespace platform
