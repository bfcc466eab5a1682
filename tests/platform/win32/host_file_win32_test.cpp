// What only Windows puts where a file belongs: its devices, by device path or
// by a reserved name in any folder. The whole-file reader refuses them as no
// regular file, before a byte is read (the console would wait for the
// keyboard, a pipe's server for ever).
#include <gtest/gtest.h>

#include <string>

#include "platform/host_file.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

TEST(HostFileWindowsTest, DevicesAreNoRegularFiles) {
  velnaro::test::TempPrefix prefix;
  prefix.Write("dir/a.txt", "x");
  const std::string folder = prefix.Path("dir");
  const std::string kPaths[] = {
      "NUL",
      "nul",
      "CON",
      "com1",
      "LPT9.log",
      "CONOUT$",
      folder + "\\NUL",
      folder + "/aux ",
      folder + "\\nul.txt",  // a reserved name keeps its meaning with an extension
      "\\\\.\\pipe\\velnaro-nobody-serves-this",
      "//./pipe/velnaro-nobody-serves-this",
      "\\\\.\\C:",
  };
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    const HostFile file = ReadWholeHostFile(path, 1024);
    EXPECT_EQ(file.status, HostFileStatus::kNotRegularFile) << file.problem;
    EXPECT_EQ(file.problem, "is not a regular file");
    EXPECT_TRUE(file.bytes.empty());
  }
  // A name that only begins like one is a file as any other.
  for (const char* name : {"dir/nullable.txt", "dir/com10", "dir/con_"}) {
    EXPECT_TRUE(ReadWholeHostFile(prefix.Write(name, "y"), 10).ok()) << name;
  }
}

}  // namespace
}  // namespace platform
