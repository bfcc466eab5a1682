#include "runtime/packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velnaro {
namespace {

std::string TargetOf(const CommandPacket& p) {
  return std::string(p.Target);
}

TEST(CommandPacketTest, FreshPacketIsNeitherAReplyNorASuccess) {
  CommandPacket p;
  EXPECT_EQ(p.Target[0], '\0');
  EXPECT_EQ(p.Command, KCM_CMD_NONE);
  EXPECT_EQ(p.Param, 0x7FFFFFFEu);
  EXPECT_EQ(p.Value, 0u);
  for (std::uint8_t b : p.Data) ASSERT_EQ(b, 0);
}

TEST(CommandPacketTest, TargetKeepsFifteenCharactersAndLeavesTheLastFourBytes) {
  CommandPacket p;
  std::memset(p.Target, 'x', sizeof(p.Target));
  FillCommand(&p, 1, 0, 0, nullptr, 0, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(TargetOf(p), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(std::string(p.Target + 16, 4), "xxxx");
}

TEST(CommandPacketTest, TargetIsComparesExactlyAndNeverReadsPastTheField) {
  CommandPacket p;
  FillCommand(&p, 0, 0, 0, nullptr, 0, "VELNARO");
  EXPECT_TRUE(TargetIs(p, "VELNARO"));
  EXPECT_FALSE(TargetIs(p, "velnaro"));
  EXPECT_FALSE(TargetIs(p, "VELNAR"));
  EXPECT_FALSE(TargetIs(p, "VELNAROX"));
  EXPECT_FALSE(TargetIs(p, nullptr));
  // A sender that filled all 20 bytes without a NUL matches nothing.
  std::memset(p.Target, 'A', sizeof(p.Target));
  EXPECT_FALSE(TargetIs(p, std::string(20, 'A').c_str()));
  EXPECT_FALSE(TargetIs(p, std::string(19, 'A').c_str()));
}

struct CopyCase {
  const char* what;
  bool reply;
  std::size_t length;
  std::size_t copied;
};

class FillCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FillCopyTest, CopiesAtMostWhatTheDataAreaTakes) {
  const CopyCase& c = GetParam();
  std::string source(2000, 'd');
  CommandPacket p;
  std::memset(p.Data, 'o', sizeof(p.Data));
  if (c.reply) {
    FillReply(&p, 0, 0, source.data(), c.length, "X");
  } else {
    FillCommand(&p, 0, 0, 0, source.data(), c.length, "X");
  }
  for (std::size_t i = 0; i < kDataSize; ++i) {
    char expected = i < c.copied ? 'd' : (c.reply ? 'o' : '\0');
    ASSERT_EQ(static_cast<char>(p.Data[i]), expected) << c.what << " at byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FillCopyTest,
                         ::testing::Values(CopyCase{"reply, 2000 bytes", true, 2000, 1023},
                                           CopyCase{"reply, 1024 bytes", true, 1024, 1023},
                                           CopyCase{"reply, 10 bytes", true, 10, 10},
                                           CopyCase{"command, 2000 bytes", false, 2000, 1024},
                                           CopyCase{"command, 10 bytes", false, 10, 10}));

TEST(FillReplyTest, ShortTextOverLongerOneKeepsTheOldTail) {
  CommandPacket p;
  std::memcpy(p.Data, "ABCDEFG", 8);
  EXPECT_EQ(FillReply(&p, 4, 9, "xyz", 3, "VELNARO"), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(p.Data), "xyzDEFG");
  EXPECT_EQ(p.Command, KCM_CMD_REPLY);
  EXPECT_EQ(p.Param, 4u);
  EXPECT_EQ(p.Value, 9u);
  EXPECT_EQ(TargetOf(p), "VELNARO");
}

TEST(FillTest, EveryFillRefusesANullPacket) {
  EXPECT_EQ(FillCommand(nullptr, 0, 0, 0, nullptr, 0, "X"), 0);
  EXPECT_EQ(FillReply(nullptr, 0, 0, nullptr, 0, "X"), 0);
  EXPECT_EQ(FillValueReply(nullptr, 0, "X"), 0);
  EXPECT_EQ(FillVersionReply(nullptr, 3, 0, "X", "Y"), 0);
  EXPECT_EQ(AppendName(nullptr, "X"), 0);
}

TEST(FillTest, ValueReplyLeavesDataAlone) {
  CommandPacket p;
  std::memcpy(p.Data, "keep", 5);
  FillValueReply(&p, 0xFFFFFFFFu, "VELNARO");
  EXPECT_EQ(p.Command, KCM_CMD_REPLY);
  EXPECT_EQ(p.Param, 0u);
  EXPECT_EQ(p.Value, 0xFFFFFFFFu);
  EXPECT_STREQ(reinterpret_cast<const char*>(p.Data), "keep");
}

TEST(FillTest, VersionReplyPacksTheVersionAndCutsTheTextAt255) {
  CommandPacket p;
  std::memset(p.Data, 'o', sizeof(p.Data));
  std::string longText(400, 'g');
  FillVersionReply(&p, 3, 0, "VELNARO", longText.c_str());
  EXPECT_EQ(p.Value, 0x00030000u);
  EXPECT_EQ(p.Param, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Data)), std::string(255, 'g'));
  for (std::size_t i = 255; i < kDataSize; ++i) ASSERT_EQ(p.Data[i], 0) << i;
  FillVersionReply(&p, 0x1234, 0xABCD, "VELNARO", "{id}");
  EXPECT_EQ(p.Value, 0x1234ABCDu);
}

TEST(FillTest, CommandZeroesDataBeforeCopying) {
  CommandPacket p;
  std::memset(p.Data, 'o', sizeof(p.Data));
  FillCommand(&p, 0x80001004u, 2, 0x00800001u, "ab", 2, "QKCMCORE");
  EXPECT_EQ(p.Command, 0x80001004u);
  EXPECT_EQ(p.Param, 2u);
  EXPECT_EQ(p.Value, 0x00800001u);
  EXPECT_EQ(p.Data[0], 'a');
  EXPECT_EQ(p.Data[1], 'b');
  for (std::size_t i = 2; i < kDataSize; ++i) ASSERT_EQ(p.Data[i], 0) << i;
}

TEST(FillTest, CommandConstructorGivesTheBytesOfANewPacketFilled) {
  for (const char* target : {"", "QKCMCORE", "&PARENT", "A_NAME_OF_TWENTY_CHARS"}) {
    CommandPacket filled;
    FillCommand(&filled, KCM_CMD_SMBIOS, 2, 0x00D00001u, nullptr, 0, target);
    CommandPacket made(target, KCM_CMD_SMBIOS, 2, 0x00D00001u);
    EXPECT_EQ(std::memcmp(&made, &filled, sizeof(made)), 0) << target;
  }
}

// A name list reply: the entries, each ended by a NUL.
CommandPacket NameList(std::uint32_t status, std::uint32_t value, const std::string& entries) {
  CommandPacket p;
  p.Param = status;
  p.Value = value;
  std::memcpy(p.Data, entries.data(), entries.size());
  return p;
}

TEST(AppendNameTest, AddsTheNameAfterTheEntryThatValueCounts) {
  CommandPacket p = NameList(KCM_NAME_LIST, 1, std::string("ABC\0", 4));
  EXPECT_EQ(AppendName(&p, "VELNARO"), 1);
  EXPECT_EQ(p.Value, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Data), 13),
            std::string("ABC\0VELNARO\0\0", 13));
}

TEST(AppendNameTest, OverwritesWhatStoodInTheSlot) {
  CommandPacket p = NameList(KCM_NAME_LIST, 1, std::string("A\0OLDNAMEXYZ\0", 13));
  AppendName(&p, "NEW");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Data), 13),
            std::string("A\0NEW\0AMEXYZ\0", 13));
}

TEST(AppendNameTest, CutsTheNameToFifteenCharacters) {
  CommandPacket p = NameList(KCM_NAME_LIST, 1, std::string("\0", 1));
  AppendName(&p, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_STREQ(reinterpret_cast<const char*>(p.Data + 1), "ABCDEFGHIJKLMNO");
}

struct NoSlotCase {
  const char* what;
  std::uint32_t status;
  std::uint32_t value;
  bool fillData;  // no NUL but the last byte
};

class AppendNameNoSlotTest : public ::testing::TestWithParam<NoSlotCase> {};

TEST_P(AppendNameNoSlotTest, LeavesTheReplyUnchanged) {
  const NoSlotCase& c = GetParam();
  CommandPacket p = NameList(c.status, c.value, std::string("ABC\0DEF\0", 8));
  if (c.fillData) {
    std::memset(p.Data, 'n', kDataSize);
    // Entry 1 ends only 5 bytes before the end: "VELNARO" does not fit.
    p.Data[kDataSize - 6] = 0;
  }
  CommandPacket before = p;
  EXPECT_EQ(AppendName(&p, "VELNARO"), 0) << c.what;
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(p)), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendNameNoSlotTest,
    ::testing::Values(NoSlotCase{"status other than 14", 0, 1, false},
                      NoSlotCase{"status 3", 3, 1, false},
                      NoSlotCase{"Value 0", KCM_NAME_LIST, 0, false},
                      NoSlotCase{"fewer NULs than Value", KCM_NAME_LIST, 5000, true},
                      NoSlotCase{"no room before the end", KCM_NAME_LIST, 1, true}));

TEST(AppendNameTest, NameEndingExactlyAtTheLastByteFits) {
  CommandPacket p;
  p.Param = KCM_NAME_LIST;
  p.Value = 1;
  std::memset(p.Data, 'n', kDataSize);
  p.Data[kDataSize - 9] = 0;  // slot at 1016: 7 characters and the NUL at 1023
  EXPECT_EQ(AppendName(&p, "VELNARO"), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Data + kDataSize - 8)), "VELNARO");
  EXPECT_EQ(p.Data[kDataSize - 1], 0);
}

}  // namespace
}  // namespace velnaro
