// The text form of a recorded processor's CPUID leaves.
#include "cpu/cpuid_record.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/special_files.h"
#include "tests/support/temp_prefix.h"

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

TEST(CpuidRecord, TextThatRecordsNoProcessorIsAnError) {
  struct Case {
    const char* what;
    std::string text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", 0, "no CPUID leaf line"},
      {"only other lines", "# notes\nOrigin: by hand\n", 0, "no CPUID leaf line"},
      // The start of an ELF file: binary, whatever lines it seems to hold.
      {"binary",
       std::string("\x7f"
                   "ELF\x01\x01\x01\0\0\0\nCPUID 0: 1-2-3-4\n",
                   28),
       1, "a NUL byte"},
      {"a NUL after good lines", std::string("CPUID 0: 1-2-3-4\n# x\0y\n", 23), 2, "a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CpuidLeaves leaves;
    leaves.leaves[7] = {7, 7, 7, 7};
    CpuidRecordError error;
    EXPECT_FALSE(ParseCpuidRecord(c.text, leaves, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_NE(error.what.find(c.message), std::string::npos) << error.what;
    EXPECT_EQ(leaves.leaves.size(), 1u) << "the caller's record stays";
  }
}

// The record file as the program reads it: only a regular text file of a
// sensible size, and every refusal names the file.
TEST(CpuidRecordFile, RefusesWhatIsNoRecordNamingTheFile) {
  test::TempPrefix dir;
  const std::string good = dir.Write("good.txt", "CPUID 0: 1-756E6547-6C65746E-49656E69\n");
  const std::string junk = dir.Write("junk.bin", std::string("\x7f"
                                                             "ELF\x01\x01\x01\0\0",
                                                             9));
  const std::string big = dir.Write("big.txt", std::string(kMaxCpuidRecordFile + 1, '#'));
  const std::string none = dir.Write("none.txt", "just words\n");
  const std::string missing = dir.Path("missing.txt");
  struct Case {
    std::string path;
    std::string message;  // the whole message, or its start for a reason of the system's
  };
  const Case cases[] = {
      {dir.root(), dir.root() + ": is a directory"},
      {big, big + ": is larger than 1048576 bytes"},
      {missing, missing + ": cannot be read: "},
      {junk, junk + ":1: a NUL byte: this is not a text record of CPUID leaves"},
      {none, none + ": no CPUID leaf line (want 'CPUID LEAF: EAX-EBX-ECX-EDX' in hexadecimal)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CpuidLeaves leaves;
    std::string message;
    EXPECT_FALSE(ReadCpuidRecordFile(c.path, leaves, message));
    if (c.path == missing) {
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
      EXPECT_GT(message.size(), c.message.size()) << "the system's reason follows";
    } else {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_TRUE(leaves.leaves.empty());
  }
  CpuidLeaves leaves;
  std::string message;
  ASSERT_TRUE(ReadCpuidRecordFile(good, leaves, message)) << message;
  EXPECT_EQ(leaves.Leaf(0).ebx, 0x756E6547u);
}

TEST(CpuidRecordFile, RefusesFifosAndDevices) {
  if (test::EndlessDevice().empty() || test::UnreadableFile().empty()) {
    GTEST_SKIP() << "this system has no FIFOs and devices to put in a file's place";
  }
  test::TempPrefix dir;
  const std::string fifo = dir.root() + "/fifo.txt";
  ASSERT_TRUE(test::MakeFifo(fifo));
  const std::string zero = dir.root() + "/zero.txt";
  ASSERT_TRUE(test::MakeLink(test::EndlessDevice(), zero));
  const std::string cases[][2] = {
      {fifo, fifo + ": is not a regular file"},
      {zero, zero + ": is not a regular file"},
      {test::UnreadableFile(),
       test::UnreadableFile() + ": cannot be read: " + test::UnreadableFileReason()},
      {dir.root() + "/missing.txt",
       dir.root() + "/missing.txt: cannot be read: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    CpuidLeaves leaves;
    std::string message;
    EXPECT_FALSE(ReadCpuidRecordFile(c[0], leaves, message));
    EXPECT_EQ(message, c[1]);
    EXPECT_TRUE(leaves.leaves.empty());
  }
}

}  // namespace
}  // namespace velnaro
