// The text form of a recorded processor's CPUID leaves.
#include "cpu/cpuid_record.h"

#include <gtest/gtest.h>

namespace velnaro {
namespace {

TEST(CpuidRecord, LeafLinesAndEverythingElseIgnored) {
  const char* text =
      "# A recorded processor\r\n"
      "Origin: by hand\n"
      "\n"
      "CPUID 0: 00000002-756E6547-6C65746E-49656E69\r\n"
      "   CPUID 80000002:20202020-20202020-20202020-20202020  \n"
      "CPUIDS are listed below\n"
      "CPUID: not a leaf line either\n"
      "\tCPUID\t1:\t683-2-0-383fbff\n";
  CpuidLeaves leaves;
  CpuidRecordError error;
  ASSERT_TRUE(ParseCpuidRecord(text, leaves, error)) << error.line << ": " << error.what;
  EXPECT_EQ(leaves.leaves.size(), 3u);
  EXPECT_EQ(leaves.Leaf(0), (CpuidRegisters{2, 0x756E6547, 0x6C65746E, 0x49656E69}));
  EXPECT_EQ(leaves.Leaf(1), (CpuidRegisters{0x683, 2, 0, 0x383FBFF}));
  EXPECT_EQ(leaves.Leaf(0x80000002),
            (CpuidRegisters{0x20202020, 0x20202020, 0x20202020, 0x20202020}));
  EXPECT_EQ(leaves.Leaf(2), CpuidRegisters{}) << "a leaf not given reads as zeros";
  EXPECT_TRUE(leaves.HasCpuid());
}

TEST(CpuidRecord, MalformedLeafLinesNameTheirLine) {
  const char* bad[] = {
      "CPUID",
      "CPUID 1",
      "CPUID 1 00000683-0-0-0",
      "CPUID 1: 683-0-0",
      "CPUID 1: 683-0-0-0-0",
      "CPUID 1: 683--0-0",
      "CPUID 1: 683-0-0-0 trailing words",
      "CPUID 1: 0x683-0-0-0",
      "CPUID 123456789: 0-0-0-0",
      "CPUID 1: 123456789-0-0-0",
      "CPUID 1: 683-0-0-G",
      "CPUID -1: 0-0-0-0",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    CpuidLeaves leaves;
    leaves.leaves[7] = {7, 7, 7, 7};
    CpuidRecordError error;
    std::string text = std::string("# header\nCPUID 0: 1-2-3-4\n") + line + "\nCPUID 2: 1-2-3-4\n";
    EXPECT_FALSE(ParseCpuidRecord(text, leaves, error));
    EXPECT_EQ(error.line, 3);
    EXPECT_NE(error.what.find("malformed"), std::string::npos) << error.what;
    EXPECT_EQ(leaves.leaves.size(), 1u) << "the caller's record stays";
  }
}

TEST(CpuidRecord, ALeafGivenTwiceIsAnError) {
  CpuidLeaves leaves;
  CpuidRecordError error;
  EXPECT_FALSE(ParseCpuidRecord("CPUID 1: 1-2-3-4\n\nCPUID 00000001: 5-6-7-8\n", leaves, error));
  EXPECT_EQ(error.line, 3);
  EXPECT_EQ(error.what, "leaf 00000001 given twice");
}

TEST(CpuidRecord, FormatReadsBack) {
  CpuidLeaves leaves;
  leaves.leaves[0x80000004] = {0x007A4847, 0, 0xFFFFFFFF, 1};
  leaves.leaves[0] = {0x16, 0x756E6547, 0x6C65746E, 0x49656E69};
  std::string text = FormatCpuidRecord(leaves);
  EXPECT_EQ(text,
            "CPUID 00000000: 00000016-756E6547-6C65746E-49656E69\n"
            "CPUID 80000004: 007A4847-00000000-FFFFFFFF-00000001\n");
  CpuidLeaves again;
  CpuidRecordError error;
  ASSERT_TRUE(ParseCpuidRecord(text, again, error));
  EXPECT_EQ(again.leaves, leaves.leaves);
}

}  // namespace
}  // namespace velnaro
