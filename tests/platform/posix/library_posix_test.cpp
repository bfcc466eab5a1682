// What the Linux backend's loader has of its own: modules of this machine
// (ELF shared objects) export by name only, and a module's path is told with
// its drive letter in upper case.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/library.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;

TEST(LibraryPosixTest, OrdinalsAreNotExported) {
  velnaro::test::TempPrefix prefix;
  ScopedLibrary module("PLTORDER.dll");
  ASSERT_TRUE(module);
  for (std::uintptr_t ordinal : {1u, 2u, 0xFFFFu}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module.get(), reinterpret_cast<const char*>(ordinal)), nullptr)
        << ordinal;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << ordinal;
  }
}

TEST(LibraryPosixTest, PathsAreToldWithTheDriveInUpperCase) {
  velnaro::test::TempPrefix prefix;
  prefix.Write("drive_c/windows/system32/PLTSEARCH.dll",
               velnaro::test::ReadHostFile(std::string(VELNARO_BIN_DIR) + "/pltwhere_system32.so"));
  ScopedLibrary module("c:\\windows\\system32\\PLTSEARCH.dll");
  ASSERT_TRUE(module) << GetLastError();
  char name[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(module.get(), name, sizeof name), 0u);
  EXPECT_STREQ(name, "C:\\windows\\system32\\PLTSEARCH.dll");
}

}  // namespace
