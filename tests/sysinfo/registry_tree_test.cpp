// Registry tree copy, delete and move on the test machine's registry (on
// Linux the prefix's registry.reg, on Windows the system's own under Wine).
// Wine enumerates values by name, so wherever order matters the names are in
// name order.
#include "sysinfo/registry_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"
#include "tests/sysinfo/registry_tree_machine.h"

namespace velnaro {
namespace {

using namespace platform;
using test::Dword;
using test::kBase;
using test::kDst;
using test::kSrc;
using test::kThreeLevels;
using test::RegistryTreeTest;
using test::Sz;

TEST_F(RegistryTreeTest, CopiesThreeLevelsByteForByte) {
  prefix_.WriteRegistry(kThreeLevels);
  const std::string before = Tree(kSrc);
  ASSERT_NE(before, "(none)");

  const RegistryCopyOutcome copy =
      CopyRegistryTreeReporting(HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, kSrc);
  EXPECT_EQ(copy.status, static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_TRUE(copy.copied);
  EXPECT_TRUE(copy.complete);

  // As a new process reads the registry: every value with its type and
  // bytes, every key down to the third level.
  Reopen();
  EXPECT_EQ(Tree(kDst), before);
  EXPECT_EQ(Tree(kSrc), before);
  ScopedKey dst;
  ASSERT_EQ(dst.Open(HKEY_LOCAL_MACHINE, kDst), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Query(dst.get(), "ShortDword", &type), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(Query(dst.get(), "Odd Type", &type), "\xaa\xbb");
  EXPECT_EQ(type, 0x100u);
  EXPECT_EQ(Query(dst.get(), "Lines", &type), Sz("one\r\ntwo"));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Query(dst.get(), "", &type), Sz("the default"));
  ScopedKey three;
  ASSERT_EQ(three.Open(dst.get(), "one\\two\\three"), ERROR_SUCCESS);
  EXPECT_EQ(Query(three.get(), "Level"), Dword(3));
}

TEST_F(RegistryTreeTest, ValuesStopAtTheFirstThatDoesNotFitButSubkeysGo) {
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\TreeTest\\Src]\r\n\r\n");
  {
    HKEY big = Create(std::string(kSrc) + "\\Big");
    EXPECT_EQ(Set(big, "A Fits", REG_BINARY, std::string(4096, 'a')), ERROR_SUCCESS);
    EXPECT_EQ(Set(big, "B Too Long", REG_BINARY, std::string(5000, 'b')), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(big, "C After", 3), ERROR_SUCCESS);
    RegCloseKey(big);
    HKEY names = Create(std::string(kSrc) + "\\Names");
    EXPECT_EQ(SetDword(names, ("A" + std::string(1022, 'n')).c_str(), 1), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(names, ("B" + std::string(1023, 'n')).c_str(), 2), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(names, "C After", 3), ERROR_SUCCESS);
    RegCloseKey(names);
    HKEY sub = Create(std::string(kSrc) + "\\Big\\Sub\\Deeper");
    EXPECT_EQ(SetDword(sub, "Level", 2), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  const RegistryCopyOutcome copy =
      CopyRegistryTreeReporting(HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, kSrc);
  EXPECT_EQ(copy.status, static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_TRUE(copy.copied);
  EXPECT_FALSE(copy.complete);

  Reopen();
  const struct {
    const char* key;
    std::vector<std::string> values;
  } kExpected[] = {
      {"Big", {"A Fits"}},                        // 4096 bytes fit, 5000 do not
      {"Names", {"A" + std::string(1022, 'n')}},  // a name of 1023 bytes fits, 1024 do not
      {"Big\\Sub\\Deeper", {"Level"}},            // the subkeys of the stopped key still go
  };
  for (const auto& e : kExpected) {
    ScopedKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, (std::string(kDst) + "\\" + e.key).c_str()),
              ERROR_SUCCESS)
        << e.key;
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
      char name[2048];
      DWORD size = sizeof name;
      if (RegEnumValueA(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      names.emplace_back(name);
    }
    EXPECT_EQ(names, e.values) << e.key;
  }
  ScopedKey fits;
  ASSERT_EQ(fits.Open(HKEY_LOCAL_MACHINE, (std::string(kDst) + "\\Big").c_str()), ERROR_SUCCESS);
  EXPECT_EQ(Query(fits.get(), "A Fits"), std::string(4096, 'a'));
}

TEST_F(RegistryTreeTest, AnExistingDestinationGetsNothing) {
  prefix_.WriteRegistry(std::string(kThreeLevels) +
                        "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\TreeTest\\Dst]\r\n"
                        "\"Own\"=dword:00000007\r\n\r\n");
  const std::string dstBefore = Tree(kDst);
  const RegistryCopyOutcome copy =
      CopyRegistryTreeReporting(HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, kSrc);
  EXPECT_EQ(copy.status, static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_FALSE(copy.copied);
  EXPECT_EQ(CopyRegistryTree(HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, kSrc),
            static_cast<LONG>(ERROR_SUCCESS));
  Reopen();
  EXPECT_EQ(Tree(kDst), dstBefore);
}

TEST_F(RegistryTreeTest, AMissingSourceIsItsOpeningError) {
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\TreeTest]\r\n\r\n");
  const RegistryCopyOutcome copy = CopyRegistryTreeReporting(
      HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, "Software\\Orvanta\\TreeTest\\Nothing");
  EXPECT_EQ(copy.status, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(copy.copied);
  EXPECT_FALSE(Exists(kDst));
}

TEST_F(RegistryTreeTest, ACopyIntoItsOwnTreeIsRefused) {
  prefix_.WriteRegistry(kThreeLevels);
  const std::string before = Tree(kBase);
  const struct {
    const char* src;
    const char* dst;
  } kInside[] = {
      {kSrc, "Software\\Orvanta\\TreeTest\\Src\\Inner"},
      {kSrc, "SOFTWARE\\orvanta\\treetest\\sRC\\One\\Two\\Copy"},  // names without regard to case
      {kSrc, kSrc},                                                // the source itself
      {"Software\\Orvanta\\TreeTest\\Src\\", "\\Software\\\\Orvanta\\TreeTest\\Src\\New"},
      {"Software\\Orvanta", "Software\\Orvanta\\TreeTest\\Src\\One\\New"},
      {"", "Software\\Orvanta\\TreeTest\\New"},  // the whole root key
  };
  for (const auto& c : kInside) {
    const RegistryCopyOutcome copy =
        CopyRegistryTreeReporting(HKEY_LOCAL_MACHINE, c.dst, HKEY_LOCAL_MACHINE, c.src);
    EXPECT_EQ(copy.status, static_cast<LONG>(ERROR_INVALID_PARAMETER)) << c.src << " -> " << c.dst;
    EXPECT_TRUE(copy.intoItself) << c.dst;
    EXPECT_FALSE(copy.copied) << c.dst;
  }
  // A source the registry cannot open is not one the copy would go into.
  const std::string tooLong = "Software\\" + std::string(300, 'a');
  const RegistryCopyOutcome unopened = CopyRegistryTreeReporting(
      HKEY_LOCAL_MACHINE, "Software\\Orvanta\\TreeTest\\New", HKEY_LOCAL_MACHINE, tooLong.c_str());
  EXPECT_NE(unopened.status, static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_FALSE(unopened.intoItself);
  EXPECT_FALSE(unopened.copied);
  // The same parent key given as an open handle.
  ScopedKey base;
  ASSERT_EQ(base.Open(HKEY_LOCAL_MACHINE, kBase, KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(CopyRegistryTree(base.get(), "Src\\Inner", base.get(), "Src"),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  Reopen();
  EXPECT_EQ(Tree(kBase), before);

  // A name that only begins like the source's is no key inside it.
  EXPECT_EQ(CopyRegistryTree(base.get(), "Src2", base.get(), "Src"),
            static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(Tree(std::string(kBase) + "\\Src2"), Tree(kSrc));
}

// HKEY_CLASSES_ROOT shows the keys of HKLM\Software\Classes, on Linux as on
// Windows: a copy into HKCR\X from HKLM\Software\Classes\X goes into itself,
// which its names do not tell. It is refused before anything is written.
TEST_F(RegistryTreeTest, ACopyIntoItsOwnTreeThroughAnotherRootIsRefused) {
  constexpr char kClass[] = "Software\\Classes\\VelnaroTreeSelf";
  {
    HKEY key = Create(kClass);
    EXPECT_EQ(SetDword(key, "Kept", 1), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  const std::string before = Tree(kClass);
  const RegistryCopyOutcome copy = CopyRegistryTreeReporting(
      HKEY_CLASSES_ROOT, "VelnaroTreeSelf\\B", HKEY_LOCAL_MACHINE, kClass);
  ScopedKey made;
  const bool written = made.Open(HKEY_CLASSES_ROOT, "VelnaroTreeSelf\\B") == ERROR_SUCCESS;
  made.reset();
  EXPECT_EQ(copy.status, static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(copy.intoItself);
  EXPECT_FALSE(copy.copied);
  EXPECT_FALSE(written);
  Reopen();
  EXPECT_EQ(Tree(kClass), before);
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, kClass);
}

TEST_F(RegistryTreeTest, DeletesTheLeavesFirst) {
  prefix_.WriteRegistry(kThreeLevels);
  std::vector<std::string> order;
  RegistryKeyDeleter saved = SetRegistryKeyDeleter([&](HKEY parent, const char* name) {
    order.emplace_back(name);
    return RegDeleteKeyA(parent, name);
  });
  EXPECT_TRUE(DeleteRegistryTreeReporting(HKEY_LOCAL_MACHINE, kSrc));
  SetRegistryKeyDeleter(std::move(saved));
  EXPECT_EQ(order, (std::vector<std::string>{"Three", "Two", "One", "Other", kSrc}));
  Reopen();
  EXPECT_FALSE(Exists(kSrc));
  EXPECT_TRUE(Exists("Software\\Orvanta\\TreeTest\\Sibling"));
}

TEST_F(RegistryTreeTest, DeletingAMissingKeyDoesNothing) {
  prefix_.WriteRegistry(kThreeLevels);
  const std::string before = Tree(kBase);
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, "Software\\Orvanta\\TreeTest\\Nothing");
  EXPECT_TRUE(DeleteRegistryTreeReporting(HKEY_LOCAL_MACHINE, "Software\\Orvanta\\Nothing\\At"));
  Reopen();
  EXPECT_EQ(Tree(kBase), before);
}

TEST_F(RegistryTreeTest, AKeyThatCannotBeDeletedIsSteppedPast) {
  prefix_.WriteRegistry(
      "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\TreeTest\\Src\\A]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\TreeTest\\Src\\Stuck\\Inner]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\TreeTest\\Src\\Z\\Leaf]\r\n\r\n");
  // The registry refuses the one key, as it would for lack of rights.
  int refusals = 0;
  RegistryKeyDeleter saved = SetRegistryKeyDeleter([&](HKEY parent, const char* name) -> LONG {
    if (std::string(name) == "Stuck") {
      ++refusals;
      return ERROR_ACCESS_DENIED;
    }
    return RegDeleteKeyA(parent, name);
  });
  EXPECT_FALSE(DeleteRegistryTreeReporting(HKEY_LOCAL_MACHINE, kSrc));
  SetRegistryKeyDeleter(std::move(saved));
  EXPECT_EQ(refusals, 1);  // asked once, not again and again
  Reopen();
  EXPECT_EQ(Tree(kSrc), "[]\n[\\Stuck]\n");
}

TEST_F(RegistryTreeTest, AMoveTakesTheWholeTreeOrNothing) {
  prefix_.WriteRegistry(kThreeLevels);
  const std::string tree = Tree(kSrc);
  RegistryMoveOutcome move =
      MoveRegistryTreeReporting(HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, kSrc);
  EXPECT_TRUE(move.copy.complete);
  EXPECT_TRUE(move.sourceDeleted);
  Reopen();
  EXPECT_EQ(Tree(kDst), tree);
  EXPECT_FALSE(Exists(kSrc));

  // Back onto a destination that exists: both trees stay.
  {
    HKEY again = Create(kSrc);
    EXPECT_EQ(SetDword(again, "Own", 1), ERROR_SUCCESS);
    RegCloseKey(again);
  }
  const std::string existing = Tree(kSrc);
  MoveRegistryTree(HKEY_LOCAL_MACHINE, kSrc, HKEY_LOCAL_MACHINE, kDst);
  Reopen();
  EXPECT_EQ(Tree(kSrc), existing);
  EXPECT_EQ(Tree(kDst), tree);

  // A missing source moves nothing and makes nothing.
  move = MoveRegistryTreeReporting(HKEY_LOCAL_MACHINE, "Software\\Orvanta\\TreeTest\\New",
                                   HKEY_LOCAL_MACHINE, "Software\\Orvanta\\TreeTest\\Nothing");
  EXPECT_FALSE(move.copy.copied);
  EXPECT_FALSE(Exists("Software\\Orvanta\\TreeTest\\New"));
}

TEST_F(RegistryTreeTest, AMoveThatCannotCopyEverythingKeepsTheSource) {
  prefix_.WriteRegistry(kThreeLevels);
  {
    HKEY two = Create(std::string(kSrc) + "\\One\\Two");
    EXPECT_EQ(Set(two, "Nothing But Bytes", REG_BINARY, std::string(5000, 'x')), ERROR_SUCCESS);
    RegCloseKey(two);
  }
  const std::string tree = Tree(kSrc);
  const RegistryMoveOutcome move =
      MoveRegistryTreeReporting(HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, kSrc);
  EXPECT_TRUE(move.copy.copied);
  EXPECT_FALSE(move.copy.complete);
  EXPECT_FALSE(move.sourceDeleted);
  Reopen();
  EXPECT_EQ(Tree(kSrc), tree);
  EXPECT_FALSE(Exists(kDst));
}

}  // namespace
}  // namespace velnaro
