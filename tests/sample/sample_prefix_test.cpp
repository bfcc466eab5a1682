// The sample's machine.ini as the Linux backend reads it: only a prefix has
// one (on Windows the version record and code page are the system's own).
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/prefix.h"
#include "tests/sample/sample_files.h"
#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

using test::ExpectCrlfLines;
using test::kSample;

TEST(SampleMachineIni, IsAcceptedByThePlatformAndDescribesWindowsXpSp2) {
  ExpectCrlfLines(test::ReadHostFile((kSample / "machine.ini").string()), "machine.ini");
  const std::string saved = platform::PrefixRoot();
  platform::SetPrefixRoot(kSample.string());
  EXPECT_EQ(platform::PrefixError(), "");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  for (const Case& c :
       {Case{"Version", "PlatformId", "2"}, Case{"Version", "Major", "5"},
        Case{"Version", "Minor", "1"}, Case{"Version", "Build", "2600"},
        Case{"Version", "CSDVersion", "Service Pack 2"}, Case{"System", "CodePage", "932"},
        Case{"Firmware", "Source", "file"}, Case{"Smbios", "Source", "file"}}) {
    EXPECT_EQ(platform::MachineSetting(c.section, c.key, "?"), c.expected)
        << c.section << "/" << c.key;
  }
  EXPECT_NE(platform::MachineSetting("System", "ComputerName", ""), "");
  EXPECT_EQ(platform::GetACP(), 932u);
  platform::SetPrefixRoot(saved == platform::DefaultPrefixRoot() ? std::string() : saved);
}

}  // namespace
}  // namespace velnaro
