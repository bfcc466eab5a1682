#include "runtime/settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velnaro {
namespace {

TEST(ModuleKeyPathTest, NamesTheModulesKeyBelowTheProductKey) {
  char buffer[1024];
  EXPECT_EQ(GetModuleKeyPath("VELNARO", buffer, sizeof(buffer)), 1);
  EXPECT_STREQ(buffer, "Software\\Orvanta\\Kelmora\\CMModule\\VELNARO");
}

TEST(ModuleKeyPathTest, CutsToTheBufferAndNeverWritesPastIt) {
  char buffer[12];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(GetModuleKeyPath("VELNARO", buffer, 10), 1);
  EXPECT_STREQ(buffer, "Software\\");
  EXPECT_EQ(buffer[10], 'x');
  EXPECT_EQ(GetModuleKeyPath("VELNARO", buffer, 1), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetModuleKeyPath("VELNARO", nullptr, 0), 1);
}

}  // namespace
}  // namespace velnaro
