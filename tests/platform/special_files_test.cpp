// Files of outside input that are no files of a disk: a FIFO, a device, a
// file whose reading fails where a file belongs. Each reader of the layer
// refuses them at once, saying what the file is, and none of them hangs (a
// FIFO opened for reading waits for a writer for ever, a device reads
// without end). Such files exist on Linux; elsewhere these tests skip.
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host_file.h"
#include "platform/text_file.h"
#include "tests/platform/special_files_fixture.h"

namespace platform {
namespace {

using velnaro::test::kStandings;
using velnaro::test::SpecialFile;
using velnaro::test::SpecialFilesTest;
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
  // A folder is refused on every system (HostFileTest); a file whose reading
  // fails is a regular file, opened, and its reads fail.
  for (const SpecialFile what : {SpecialFile::kFifo, SpecialFile::kEndlessDevice}) {
    SCOPED_TRACE(what == SpecialFile::kFifo ? "a FIFO" : "an endless device");
    velnaro::test::ExpectNotOpenedInAFilesPlace(prefix_, what);
  }
  Put(SpecialFile::kUnreadable, "drive_c/qzuty/modname.dat");
  TextFileReader reader;
  ASSERT_TRUE(reader.Open("C:\\qzuty\\modname.dat"));
  std::string line;
  EXPECT_EQ(reader.ReadLine(line), TextFileReader::Result::kError);
}

}  // namespace
}  // namespace platform
