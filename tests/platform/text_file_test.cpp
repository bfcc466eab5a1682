// The line reader of the maker's text files: line ends as the class
// library's reader takes them, long lines in pieces, any buffer size.
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;

std::vector<std::string> ReadAll(const char* path, DWORD bufferSize, size_t maxLine) {
  TextFileReader reader;
  EXPECT_TRUE(reader.Open(path, bufferSize));
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    TextFileReader::Result r = reader.ReadLine(line, maxLine);
    if (r != TextFileReader::Result::kLine) {
      EXPECT_EQ(r, TextFileReader::Result::kEnd);
      break;
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(TextFileTest, LinesAsTheReaderCutsThem) {
  velnaro::test::TempPrefix prefix;
  const struct {
    std::string content;
    size_t maxLine;
    std::vector<std::string> lines;
  } kCases[] = {
      {"", 1023, {}},
      {"one", 1023, {"one"}},
      {"one\ntwo\n", 1023, {"one", "two"}},
      {"one\r\ntwo\r\n", 1023, {"one", "two"}},
      {"\n\n", 1023, {"", ""}},
      // A carriage return takes the next byte along, whatever it is.
      {"a\rbc\n", 1023, {"a", "c"}},
      {"a\r", 1023, {"a"}},
      {"abcdefg\nh", 3, {"abc", "def", "g", "h"}},
      {"abc\ndef", 3, {"abc", "def"}},
      // Bytes pass unchanged, double-byte text included.
      {"\x82\xa0\x82\xa2,X\n", 1023, {"\x82\xa0\x82\xa2,X"}},
  };
  for (const auto& c : kCases) {
    prefix.Write("drive_c/qzuty/modname.dat", c.content);
    for (DWORD bufferSize : {1u, 2u, 3u, 4096u}) {
      EXPECT_EQ(ReadAll("C:\\QZUTY\\MODNAME.DAT", bufferSize, c.maxLine), c.lines)
          << "content \"" << c.content << "\" buffer " << bufferSize;
    }
  }
}

TEST(TextFileTest, OpenFailures) {
  velnaro::test::TempPrefix prefix;
  TextFileReader reader;
  EXPECT_FALSE(reader.Open("C:\\qzuty\\missing.dat"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  prefix.Write("drive_c/qzuty/x.dat", "x");
  EXPECT_FALSE(reader.Open("C:\\qzuty\\missing.dat"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(reader.is_open());
  std::string line;
  EXPECT_EQ(reader.ReadLine(line), TextFileReader::Result::kError);
  ASSERT_TRUE(reader.Open("C:\\qzuty\\x.dat"));
  EXPECT_TRUE(reader.is_open());
}

}  // namespace
