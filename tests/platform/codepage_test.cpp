// Double-byte lead bytes of the code pages the maker's machines use, the
// machine's own code page, and conversion for showing texts.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;

// The lead-byte ranges as the code pages define them, written out apart
// from the layer's own test so that a slip in one shows against the other.
bool ExpectedLead(UINT codePage, int b) {
  switch (codePage) {
    case 932:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

TEST(CodePageTest, LeadBytesOfEveryCodePage) {
  for (UINT codePage : {932u, 936u, 949u, 950u, 1252u, 437u}) {
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != FALSE,
                ExpectedLead(codePage, b))
          << "code page " << codePage << " byte 0x" << std::hex << b;
    }
  }
  // The edges that matter most for Japanese text: half-width katakana
  // (0xA1-0xDF) are single bytes between the two lead ranges.
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x9F));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA0));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xB1));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xDF));
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0xE0));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xFD));
}

TEST(CodePageTest, MachineCodePageFromMachineIni) {
  velnaro::test::TempPrefix prefix;
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_FALSE(IsDBCSLeadByte(0x82));
  const struct {
    const char* ini;
    UINT codePage;
    BYTE lead;
  } kCases[] = {
      {"[System]\nCodePage=932\n", 932, 0x82},
      {"[System]\nCodePage=936\n", 936, 0xB0},
      {"[System]\ncodepage = 949\n", 949, 0xFE},
      {"[SYSTEM]\nCodePage=950\n", 950, 0xA4},
  };
  for (const auto& c : kCases) {
    prefix.WriteMachineIni(c.ini);
    EXPECT_EQ(GetACP(), c.codePage) << c.ini;
    EXPECT_TRUE(IsDBCSLeadByte(c.lead)) << c.ini;
    EXPECT_FALSE(IsDBCSLeadByte('A')) << c.ini;
  }
  // A code page the machines do not have makes machine.ini unusable: the
  // default holds.
  prefix.WriteMachineIni("[System]\nCodePage=65001\n");
  EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePageTest, AnsiToUtf8) {
  const struct {
    UINT codePage;
    std::string ansi;
    std::string utf8;
  } kCases[] = {
      {932, "ID-\x82\xa0", "ID-\xe3\x81\x82"},                // hiragana a
      {932, "\xb1", "\xef\xbd\xb1"},                          // half-width katakana a
      {932, "\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac"},  // "Japan"; 0x7B is a trail byte here
      {932, "A\x82", "A\xef\xbf\xbd"},                        // a lead byte at the end
      {932, "\x82 x", "\xef\xbf\xbd x"},                      // a bad trail byte stays itself
      {936, "\xc4\xe3", "\xe4\xbd\xa0"},
      {949, "\xc7\xd1", "\xed\x95\x9c"},
      {950, "\xa4\xa4", "\xe4\xb8\xad"},
      {1252, "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},
      {1252, "\x81", "\xef\xbf\xbd"},  // not defined in 1252
      {1252, "plain", "plain"},
      {932, "", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AnsiToUtf8(c.ansi, c.codePage), c.utf8) << "code page " << c.codePage;
  }
}

}  // namespace
