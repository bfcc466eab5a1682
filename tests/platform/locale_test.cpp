// Native language names as the A call gives them, each in its language's own
// code page; the values are what the system gives (checked under Wine
// against its own tables), so the same test holds on both systems.
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/error.h"

namespace {

using namespace platform;

std::string NativeName(LCID locale, LCTYPE type = LOCALE_SNATIVELANGNAME) {
  char buffer[64];
  const int n = GetLocaleInfoA(locale, type, buffer, sizeof buffer);
  EXPECT_GT(n, 0) << std::hex << locale;
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n - 1)) : std::string();
}

TEST(LocaleTest, NativeLanguageNames) {
  const struct {
    LCID locale;
    const char* name;
  } kCases[] = {
      {0x0409, "English"},
      {0x0809, "English"},
      {0x0407, "Deutsch"},
      {0x040C,
       "fran\xE7"
       "ais"},                                          // 1252
      {0x0411, "\x93\xFA\x96\x7B\x8C\xEA"},             // 932
      {0x0804, "\xD6\xD0\xCE\xC4 (\xBC\xF2\xCC\xE5)"},  // 936
      {0x0404, "\xA4\xA4\xA4\xE5 (\xC1\x63\xC5\xE9)"},  // 950
      {0x0412, "\xC7\xD1\xB1\xB9\xBE\xEE"},             // 949
      {0x0419, "\xF0\xF3\xF1\xF1\xEA\xE8\xE9"},         // 1251
      {0x0405, "\xE8\x65\x9Atina"},                     // 1250
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NativeName(c.locale), c.name) << std::hex << c.locale;
  }
  EXPECT_EQ(NativeName(0x0411, LOCALE_SNATIVELANGNAME | LOCALE_NOUSEROVERRIDE), NativeName(0x0411));
}

TEST(LocaleTest, SizesAndRefusals) {
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SNATIVELANGNAME, nullptr, 0), 8);
  char small[4] = {'#', '#', '#', '#'};
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SNATIVELANGNAME, small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char exact[8];
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SNATIVELANGNAME, exact, sizeof exact), 8);
  EXPECT_STREQ(exact, "English");
  char buffer[64];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLocaleInfoA(0x1234, LOCALE_SNATIVELANGNAME, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The neutral and default locales are the machine's language.
TEST(LocaleTest, NeutralLocaleIsTheMachinesLanguage) {
  LCID language = 0x0409;
  switch (GetACP()) {
    case 932:
      language = 0x0411;
      break;
    case 936:
      language = 0x0804;
      break;
    case 949:
      language = 0x0412;
      break;
    case 950:
      language = 0x0404;
      break;
  }
  for (LCID locale : {LOCALE_NEUTRAL, LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT}) {
    EXPECT_EQ(NativeName(locale), NativeName(language)) << std::hex << locale;
  }
}

}  // namespace
