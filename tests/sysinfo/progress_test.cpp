// The library's count of the work done, as a caller's progress line hears
// it: one a key the registry tree routines copy or delete, on the thread
// that does the work, for as long as the caller's sink is installed.
#include "sysinfo/progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/registry.h"
#include "sysinfo/registry_tree.h"
#include "tests/sysinfo/registry_tree_machine.h"

namespace velnaro {
namespace {

using ::testing::ElementsAre;
using namespace platform;
using test::kDst;
using test::kSrc;
using test::kThreeLevels;
using test::RegistryTreeTest;

TEST(ProgressSink, CountsFromZeroForEachSinkAndGivesTheOneBeforeBack) {
  ReportProgress();  // nobody listens: nothing happens
  std::vector<std::size_t> outer;
  std::vector<std::size_t> inner;
  {
    ScopedProgressSink listening([&](std::size_t done) { outer.push_back(done); });
    ReportProgress();
    {
      ScopedProgressSink nested([&](std::size_t done) { inner.push_back(done); });
      ReportProgress();
      ReportProgress();
    }
    ReportProgress();
  }
  ReportProgress();
  EXPECT_THAT(outer, ElementsAre(1, 2));
  EXPECT_THAT(inner, ElementsAre(1, 2));
}

// Src and its four keys below: each copied or deleted key counts once.
TEST_F(RegistryTreeTest, EachKeyCopiedOrDeletedCountsOnce) {
  prefix_.WriteRegistry(kThreeLevels);
  std::vector<std::size_t> counts;
  {
    ScopedProgressSink sink([&](std::size_t done) { counts.push_back(done); });
    const RegistryCopyOutcome copy =
        CopyRegistryTreeReporting(HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, kSrc);
    ASSERT_TRUE(copy.complete);
  }
  EXPECT_THAT(counts, ElementsAre(1, 2, 3, 4, 5));
  counts.clear();
  {
    ScopedProgressSink sink([&](std::size_t done) { counts.push_back(done); });
    ASSERT_TRUE(DeleteRegistryTreeOutcome(HKEY_LOCAL_MACHINE, kDst).gone);
  }
  EXPECT_EQ(counts.size(), 5u);
  counts.clear();
  {
    // A move counts its copy and its delete: every key twice.
    ScopedProgressSink sink([&](std::size_t done) { counts.push_back(done); });
    ASSERT_TRUE(MoveRegistryTreeReporting(HKEY_LOCAL_MACHINE, kDst, HKEY_LOCAL_MACHINE, kSrc)
                    .sourceDeleted);
  }
  EXPECT_EQ(counts.size(), 10u);
  EXPECT_EQ(counts.back(), 10u);
}

}  // namespace
}  // namespace velnaro
