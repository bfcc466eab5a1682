// The rules of INI files as the system reads them, on the forms a
// configured macro may meet: comment lines (also indented), a key line
// without "=", blanks around names, a section given twice, keys before the
// first section, names in any case. The same answers on both systems.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;

std::string Get(const char* app, const char* key) {
  char buffer[128];
  const DWORD n =
      GetPrivateProfileStringA(app, key, "QKLMEMPTY", buffer, sizeof buffer, "C:\\cfg\\rules.ini");
  return std::string(buffer, n);
}

TEST(ProfileRulesTest, CommentsBlanksAndCase) {
  velnaro::test::TempPrefix prefix;
  prefix.Write("drive_c/cfg/rules.ini",
               "; a comment\r\n"
               "Early=before\r\n"
               "[Paths]\r\n"
               "   ; an indented comment=not a key\r\n"
               ";Root=C:\\commented\r\n"
               "  Root  =  C:\\Tool  \r\n"
               "NoEquals\r\n"
               "Semi=a ; not a comment\r\n"
               "#Hash=kept\r\n"
               "[ Other ]\r\n"
               "K=other\r\n"
               "[paths]\r\n"
               "Root=second section\r\n"
               "Late=from the second\r\n");
  const struct {
    const char *app, *key, *expected;
  } kCases[] = {
      {"Paths", "Root", "C:\\Tool"},
      {"PATHS", "ROOT", "C:\\Tool"},
      {"Paths", "NoEquals", "QKLMEMPTY"},
      {"Paths", "Semi", "a ; not a comment"},
      {"Paths", "#Hash", "kept"},
      {"Other", "K", "other"},
      {"Paths", "Missing", "QKLMEMPTY"},
      {"Nowhere", "Root", "QKLMEMPTY"},
      // A comment line is a key of its own name, which no ordinary name
      // reaches.
      {"Paths", ";Root", "C:\\commented"},
      {"Paths", "; an indented comment", "not a key"},
      // Only the first occurrence of a section is read.
      {"paths", "Late", "QKLMEMPTY"},
      // Keys before the first section belong to the nameless one.
      {"", "Early", "before"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Get(c.app, c.key), c.expected) << c.app << "/" << c.key;
  }
  // The lists leave out the comment keys and the nameless section, and name
  // a repeated section again.
  char list[256];
  DWORD n = GetPrivateProfileStringA("Paths", nullptr, "", list, sizeof list, "C:\\cfg\\rules.ini");
  EXPECT_EQ(std::string(list, n + 1), std::string("Root\0Semi\0#Hash\0\0", 17));
  n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, "C:\\cfg\\rules.ini");
  EXPECT_EQ(std::string(list, n + 1), std::string("Paths\0Other\0paths\0\0", 19));
}

}  // namespace
