// The single-byte names of code page 1252 (Latin-1's case pairs among them)
// through the file system, the INI reader and the registry: the answers are
// Windows' own (the Windows build under Wine wrote data/names_1252.txt; both
// builds are held against it). The code page 932 table is in machine_932/.
#include "tests/platform/names_table.h"

#include <gtest/gtest.h>

#include "tests/support/temp_prefix.h"

namespace {

TEST(NamesTableTest, FilesIniNamesAndKeysOfCodePage1252AnswerAsOnWindows) {
  velnaro::test::TempPrefix prefix;
  ASSERT_TRUE(prefix.UseCodePage(1252));
  velnaro::test::ExpectAnswers(velnaro::test::AskMachine(prefix, velnaro::test::Names1252()),
                               VELNARO_SOURCE_DIR "/tests/platform/data/names_1252.txt");
}

}  // namespace
