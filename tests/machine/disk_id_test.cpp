#include "machine/disk_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

struct Outputs {
  char scratch[128];
  char name[128];
  char id[128];
  char ex[128];
  Outputs() {
    // Junk in every output shows that a lookup empties them first.
    for (char* p : {scratch, name, id, ex}) {
      std::memset(p, 'J', 127);
      p[127] = '\0';
    }
  }
  int LookUp() { return LookUpDiskId(scratch, name, id, ex); }
};

struct DiskIdCase {
  const char* what;
  std::optional<std::string> model;  // model.hvx; none: no file
  std::optional<std::string> hdid;   // hdid.dat; none: no file
  int result;
  std::string name, id, ex;
};

TEST(LookUpDiskId, ResolvesTheModelCodeThroughTheFiles) {
  const std::string longCode(127, 'K');
  const DiskIdCase cases[] = {
      {"plain line", "AB12\r\n", "XX\tOther\tX-1\r\nAB12\tName One\tID-1\tExtra text\r\n", 1,
       "Name One", "ID-1", "Extra text"},
      {"blanks around the model code are removed", "  AB12 \t\r\n", "AB12\tN\tI\n", 1, "N", "I",
       ""},
      {"blanks around the file's code do not match", "AB12", " AB12\tN\tI\nAB12 \tN\tI\n", 0, "",
       "", ""},
      {"the code is compared case-sensitively", "ab12", "AB12\tN\tI\n", 0, "", "", ""},
      {"exactly three fields: no extra text", "AB12\n", "AB12\tName\tId\n", 1, "Name", "Id", ""},
      {"five fields: the extra text keeps the TAB", "AB12\n", "AB12\tN\tI\tfour\tfive\r\n", 1, "N",
       "I", "four\tfive"},
      {"fields are trimmed", "AB12\n", "AB12\t  Name  \t Id \t  Ex  \r\n", 1, "Name", "Id", "Ex"},
      {"an empty name field moves the fields up", "AB12\n", "AB12\t\tId\tEx\n", 1, "Id", "Ex", ""},
      {"an empty name field with three texts is ignored", "AB12\n",
       "AB12\t\tId\nAB12\tLater\tL-1\n", 1, "Later", "L-1", ""},
      {"fewer than three fields is ignored", "AB12\n", "AB12\tName\nAB12\n", 0, "", "", ""},
      {"the first matching line wins", "AB12\n", "AB12\tFirst\tF\nAB12\tSecond\tS\n", 1, "First",
       "F", ""},
      {"a readable hdid.dat without the code: the table is not asked", "EOF\n", "AB12\tN\tI\n", 0,
       "", "", ""},
      {"no hdid.dat: the built-in table's sentinel matches EOF", "EOF\r\n", std::nullopt, 1, "EOF",
       "EOF", ""},
      {"no hdid.dat and a code the table lacks", "AB12\n", std::nullopt, 0, "", "", ""},
      {"no model.hvx", std::nullopt, "AB12\tN\tI\n", 0, "", "", ""},
      {"empty model.hvx", "", "\tN\tI\n", 0, "", "", ""},
      {"a first line of 200 characters gives a code of 127", std::string(200, 'K') + "\n",
       longCode + "\tLong\tL\n", 1, "Long", "L", ""},
      {"only the first line of model.hvx counts", "\r\nAB12\n", "AB12\tN\tI\n", 0, "", "", ""},
      {"a carriage return takes one byte after it", "AB12\rX\n", "XX\tN\tI\rYAB12\tM\tJ\n", 1, "M",
       "J", ""},
      {"names are cut to 127 characters", "AB12\n",
       "AB12\t" + std::string(300, 'N') + "\t" + std::string(200, 'I') + "\t" +
           std::string(150, 'E') + "\n",
       1, std::string(127, 'N'), std::string(127, 'I'), std::string(127, 'E')},
      // A line longer than 1023 characters is read as two: the first part
      // has no second TAB, the second starts with the name's tail.
      {"an over-long line is read as several lines", "AB12\n",
       "AB12\t" + std::string(1100, 'N') + "\tID\n", 0, "", "", ""},
      {"an over-long line's tail can be a line of its own", "NN\n",
       "AB12\t" + std::string(1018, 'N') + "NN\tTail\tT-1\n", 1, "Tail", "T-1", ""},
      // Shift-JIS names go through byte for byte, their second bytes
      // included (0x5C, 0x7C).
      {"double-byte names are kept whole", "AB12\n",
       "AB12\t\x83\x65\x83\x58\x83\x67\x95\x5C\t\x8F\x7C-1\t\x82\xA0\n", 1,
       "\x83\x65\x83\x58\x83\x67\x95\x5C", "\x8F\x7C-1", "\x82\xA0"},
  };
  for (const DiskIdCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempPrefix prefix;
    if (c.model) prefix.Write("drive_c/qzuty/model.hvx", *c.model);
    if (c.hdid) prefix.Write("drive_c/qzuty/HDID.DAT", *c.hdid);
    Outputs out;
    EXPECT_EQ(out.LookUp(), c.result);
    EXPECT_EQ(std::string(out.name), c.name);
    EXPECT_EQ(std::string(out.id), c.id);
    EXPECT_EQ(std::string(out.ex), c.ex);
  }
}

TEST(LookUpDiskId, ScratchHoldsTheRawFirstLine) {
  test::TempPrefix prefix;
  prefix.Write("drive_c/qzuty/model.hvx", "  AB12  \r\nsecond\r\n");
  prefix.Write("drive_c/qzuty/hdid.dat", "AB12\tN\tI\n");
  Outputs out;
  EXPECT_EQ(out.LookUp(), 1);
  EXPECT_STREQ(out.scratch, "  AB12  ");

  prefix.Write("drive_c/qzuty/model.hvx", std::string(500, 'x'));
  Outputs longLine;
  EXPECT_EQ(longLine.LookUp(), 0);
  EXPECT_EQ(std::string(longLine.scratch), std::string(127, 'x'));
  EXPECT_STREQ(longLine.name, "");
}

TEST(LookUpDiskId, UnreadableDiskIdFileSelectsTheBuiltInTable) {
  test::TempPrefix prefix;
  prefix.Write("drive_c/qzuty/model.hvx", "EOF\n");
  // A folder under the file's name cannot be read as a file.
  prefix.Write("drive_c/qzuty/hdid.dat/inside", "");
  Outputs out;
  EXPECT_EQ(out.LookUp(), 1);
  EXPECT_STREQ(out.name, "EOF");
  EXPECT_STREQ(out.id, "EOF");
  EXPECT_STREQ(out.ex, "");
}

TEST(BuiltInModelTable, HoldsTheSentinelLast) {
  const auto table = BuiltInModelTable();
  ASSERT_FALSE(table.empty());
  EXPECT_STREQ(table.back().Key, "EOF");
  EXPECT_STREQ(table.back().Name, "EOF");
  EXPECT_STREQ(table.back().Id, "EOF");
}

TEST(LookUpModelTable, FirstRowOfAKeyWinsAndTheSentinelEndsTheSearch) {
  const ModelRow rows[] = {
      {"FMV-1", "First one", "P1/P2"}, {"DUP", "Dup first", "D1"},    {"DUP", "Dup second", "D2"},
      {"EOF", "EOF", "EOF"},           {"AFTER", "Never found", "X"},
  };
  struct Case {
    const char* code;
    int result;
    const char* name;
    const char* id;
  };
  const Case cases[] = {
      {"FMV-1", 1, "First one", "P1/P2"},
      {"DUP", 1, "Dup first", "D1"},
      {"EOF", 1, "EOF", "EOF"},
      {"AFTER", 0, "untouched", "untouched"},
      {"fmv-1", 0, "untouched", "untouched"},
      {"FMV-", 0, "untouched", "untouched"},
  };
  for (const Case& c : cases) {
    char name[128] = "untouched";
    char id[128] = "untouched";
    EXPECT_EQ(LookUpModelTable(rows, c.code, name, id), c.result) << c.code;
    EXPECT_STREQ(name, c.name) << c.code;
    EXPECT_STREQ(id, c.id) << c.code;
  }
  // A long row is cut to 127 characters.
  const std::string longName(200, 'n');
  const ModelRow longRows[] = {{"K", longName.c_str(), "I"}, {"EOF", "EOF", "EOF"}};
  char name[128];
  char id[128];
  ASSERT_EQ(LookUpModelTable(longRows, "K", name, id), 1);
  EXPECT_EQ(std::string(name), std::string(127, 'n'));
}

}  // namespace
}  // namespace velnaro
