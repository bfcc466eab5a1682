// HKEY_CLASSES_ROOT as Windows keeps it: a view of
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes, so what is written through one name
// is read through the other, both enumerate alike and both name one key.
// Run on both systems: Windows under Wine is the judge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/registry_test_util.h"

namespace velnaro::test {
namespace {

using namespace platform;

constexpr char kClasses[] = "SOFTWARE\\Classes";

class ClassesRootTest : public RegistryTest {
 protected:
  void SetUp() override {
    prefix_.WriteRegistry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.velnarofromlm]\r\n"
        "@=\"VelnaroFromLm\"\r\n"
        "\r\n"
        "[HKEY_CLASSES_ROOT\\VelnaroFromCr\\Shell]\r\n"
        "\"Verb\"=\"open\"\r\n"
        "\r\n");
  }
  // What the tests made outside the keys of the file, also when they fail
  // (on Windows the machine's own registry keeps it).
  void TearDown() override {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\VelnaroWay\\Made");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\VelnaroWay");
    RegDeleteValueA(HKEY_CLASSES_ROOT, "VelnaroTop");
  }

  // Everything a key shows: its counts, its subkeys and its values by name
  // and data, one line each.
  std::vector<std::string> Listing(HKEY key) {
    std::vector<std::string> lines;
    DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, &subKeys, &maxSub, &values, &maxName, &maxData), ERROR_SUCCESS);
    lines.push_back("info " + std::to_string(subKeys) + " " + std::to_string(maxSub) + " " +
                    std::to_string(values) + " " + std::to_string(maxName) + " " +
                    std::to_string(maxData));
    for (DWORD i = 0;; ++i) {
      char name[300];
      DWORD size = sizeof name;
      const LONG r = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(r, ERROR_SUCCESS);
      if (r != ERROR_SUCCESS) break;
      lines.push_back(std::string("key ") + name);
    }
    for (DWORD i = 0;; ++i) {
      char name[300];
      DWORD nameSize = sizeof name;
      BYTE data[600];
      DWORD dataSize = sizeof data;
      DWORD type = 0;
      const LONG r = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
      if (r == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(r, ERROR_SUCCESS);
      if (r != ERROR_SUCCESS) break;
      lines.push_back(std::string("value ") + name + " " + std::to_string(type) + " " +
                      std::string(reinterpret_cast<char*>(data), dataSize));
    }
    return lines;
  }
};

// A key and a value written through one name are there through the other,
// and a key deleted through one is gone from both; whichever section of the
// file holds a key, it is one key.
TEST_F(ClassesRootTest, WhatIsWrittenThroughOneNameIsReadThroughTheOther) {
  struct Way {
    const char* label;
    HKEY writeRoot;
    std::string writePath;
    HKEY readRoot;
    std::string readPath;
  };
  const Way kWays[] = {
      {"through HKCR, read through HKLM", HKEY_CLASSES_ROOT, "VelnaroWay\\Made", HKEY_LOCAL_MACHINE,
       std::string(kClasses) + "\\VelnaroWay\\Made"},
      {"through HKLM, read through HKCR", HKEY_LOCAL_MACHINE,
       std::string(kClasses) + "\\VelnaroWay\\Made", HKEY_CLASSES_ROOT, "velnaroway\\MADE"},
      {"into a key the file names under HKLM", HKEY_CLASSES_ROOT, ".velnarofromlm",
       HKEY_LOCAL_MACHINE, std::string(kClasses) + "\\.VelnaroFromLm"},
      {"into a key the file names under HKCR", HKEY_LOCAL_MACHINE,
       std::string(kClasses) + "\\VelnaroFromCr\\Shell", HKEY_CLASSES_ROOT, "VelnaroFromCr\\Shell"},
  };
  for (const Way& w : kWays) {
    SCOPED_TRACE(w.label);
    HKEY written = nullptr;
    ASSERT_EQ(RegCreateKeyExA(w.writeRoot, w.writePath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &written, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(Set(written, "Way", REG_SZ, Sz(w.label)), ERROR_SUCCESS);
    RegCloseKey(written);
    Reopen();
    {
      ScopedKey read;
      ASSERT_EQ(read.Open(w.readRoot, w.readPath.c_str()), ERROR_SUCCESS);
      EXPECT_EQ(Query(read.get(), "Way"), Sz(w.label));
      // Both names are one key to the system.
      ScopedKey other;
      ASSERT_EQ(other.Open(w.writeRoot, w.writePath.c_str()), ERROR_SUCCESS);
      std::u16string readName, writtenName;
      ASSERT_TRUE(RegistryKeyName(read.get(), readName));
      ASSERT_TRUE(RegistryKeyName(other.get(), writtenName));
      EXPECT_TRUE(EqualsNoCaseW(readName, writtenName));
    }
  }
  // Deleted through one name, gone from both.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "VelnaroWay\\Made"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\VelnaroWay"), ERROR_SUCCESS);
  Reopen();
  ScopedKey gone;
  EXPECT_EQ(gone.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\VelnaroWay"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone.Open(HKEY_CLASSES_ROOT, "VelnaroWay"), ERROR_FILE_NOT_FOUND);
}

// HKEY_CLASSES_ROOT itself and a key below it enumerate and count as their
// key under HKEY_LOCAL_MACHINE does, values written to the view's own key
// included; the predefined handle stays itself.
TEST_F(ClassesRootTest, EnumeratesAsItsKeyUnderLocalMachine) {
  ASSERT_EQ(Set(HKEY_CLASSES_ROOT, "VelnaroTop", REG_SZ, Sz("top")), ERROR_SUCCESS);
  Reopen();
  {
    ScopedKey classes;
    ASSERT_EQ(classes.Open(HKEY_LOCAL_MACHINE, kClasses), ERROR_SUCCESS);
    const std::vector<std::string> view = Listing(HKEY_CLASSES_ROOT);
    EXPECT_EQ(view, Listing(classes.get()));
    // Both keys of the file, whichever root its section names.
    EXPECT_NE(std::find(view.begin(), view.end(), "key .velnarofromlm"), view.end());
    EXPECT_NE(std::find(view.begin(), view.end(), "key VelnaroFromCr"), view.end());
    EXPECT_NE(std::find(view.begin(), view.end(), std::string("value VelnaroTop 1 top") + '\0'),
              view.end());

    ScopedKey below, belowView;
    ASSERT_EQ(below.Open(classes.get(), "VelnaroFromCr"), ERROR_SUCCESS);
    ASSERT_EQ(belowView.Open(HKEY_CLASSES_ROOT, "VelnaroFromCr"), ERROR_SUCCESS);
    EXPECT_EQ(Listing(belowView.get()), Listing(below.get()));
    EXPECT_EQ(Listing(belowView.get()), (std::vector<std::string>{"info 1 5 0 0 0", "key Shell"}));
  }
  HKEY same = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_READ, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, HKEY_CLASSES_ROOT);
}

}  // namespace
}  // namespace velnaro::test
