#include "runtime/code_name_table.h"

#include <gtest/gtest.h>

namespace velnaro {
namespace {

TEST(CodeNameTableTest, NamesOfJoinsEveryMatchingEntryInOrder) {
  CodeNameTable table;
  table.Add(1, "one");
  table.Add(2, "two");
  table.Add(4, "four");
  struct {
    std::uint32_t mask;
    const char* names;
  } cases[] = {{5, "one, four"}, {7, "one, two, four"}, {2, "two"}, {8, ""}, {0, ""}};
  for (const auto& c : cases) EXPECT_EQ(table.NamesOf(c.mask), c.names) << "mask " << c.mask;
}

TEST(CodeNameTableTest, AnEntryWithSeveralBitsMatchesEachOfThem) {
  CodeNameTable table;
  table.Add(3, "both");
  EXPECT_EQ(table.NamesOf(1), "both");
  EXPECT_EQ(table.NamesOf(2), "both");
  EXPECT_EQ(table.NamesOf(4), "");
}

TEST(CodeNameTableTest, NameOfGivesTheFirstEntryOfACodeAndEmptyWithoutOne) {
  CodeNameTable table;
  table.Add(7, "first");
  table.Add(7, "second");
  EXPECT_EQ(table.NameOf(7), "first");
  EXPECT_EQ(table.NameOf(8), "");
}

TEST(CodeNameTableTest, EntriesKeepTheirOrder) {
  CodeNameTable table;
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.EntryAt(0), nullptr);
  table.Add(9, "nine");
  table.Add(1, nullptr);
  ASSERT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.EntryAt(0)->Code, 9u);
  EXPECT_EQ(table.EntryAt(0)->Text, "nine");
  EXPECT_EQ(table.EntryAt(1)->Text, "");
  EXPECT_EQ(table.EntryAt(2), nullptr);
}

}  // namespace
}  // namespace velnaro
