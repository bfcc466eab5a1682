// What a prefix's machine.ini chooses for the machine: the version record
// (with its defaults when machine.ini names nothing) and the ANSI code page.
// On Windows both are the system's own.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/codepage.h"
#include "platform/version.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;

TEST(VersionTest, DefaultsAreWindowsXpSp3) {
  velnaro::test::TempPrefix prefix;
  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(ex.dwMajorVersion, 5u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 2600u);
  EXPECT_STREQ(ex.szCSDVersion, "Service Pack 3");
  EXPECT_EQ(ex.wServicePackMajor, 3);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(ex.wSuiteMask, VER_SUITE_SINGLEUSERTS);
}

TEST(VersionTest, FromMachineIni) {
  velnaro::test::TempPrefix prefix;
  prefix.WriteMachineIni(
      "[Version]\nPlatformId=1\nMajor=4\nMinor=10\nBuild=0x040A08AE\nCSDVersion=\" A \"\n"
      "ProductType=3\nSuiteMask=0x12\n");
  // The plain record: the extended fields after it are not the layer's.
  struct {
    OSVERSIONINFOA info;
    unsigned char after[8];
  } plain;
  std::memset(&plain, 0xCC, sizeof plain);
  plain.info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  ASSERT_TRUE(GetVersionExA(&plain.info));
  EXPECT_EQ(plain.info.dwOSVersionInfoSize, sizeof(OSVERSIONINFOA));
  EXPECT_EQ(plain.info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(plain.info.dwMajorVersion, 4u);
  EXPECT_EQ(plain.info.dwMinorVersion, 10u);
  EXPECT_EQ(plain.info.dwBuildNumber, 0x040A08AEu);
  EXPECT_STREQ(plain.info.szCSDVersion, " A ");
  for (unsigned char b : plain.after) EXPECT_EQ(b, 0xCC);

  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
  EXPECT_EQ(ex.wProductType, VER_NT_SERVER);
  EXPECT_EQ(ex.wSuiteMask, 0x12);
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

}  // namespace
