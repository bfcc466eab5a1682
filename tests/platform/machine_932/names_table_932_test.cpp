// The names of code page 932 that byte scanning gets wrong, through the file
// system, the INI reader and the registry: the answers are Windows' own (the
// Windows build under Wine wrote data/names_932.txt; both builds are held
// against it).
#include <gtest/gtest.h>

#include "tests/platform/names_table.h"
#include "tests/support/temp_prefix.h"

namespace {

TEST(NamesTable932Test, FilesIniNamesAndKeysAnswerAsOnWindows) {
  velnaro::test::TempPrefix prefix;
  ASSERT_TRUE(prefix.UseCodePage(932));
  velnaro::test::ExpectAnswers(velnaro::test::AskMachine(prefix, velnaro::test::Names932()),
                               VELNARO_SOURCE_DIR "/tests/platform/data/names_932.txt");
}

}  // namespace
