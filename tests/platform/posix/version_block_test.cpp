// What only the Linux backend's version API decides itself: the layout of
// the block it fills, a block too small for it, and spoiled images read from
// the prefix (the Windows side is the system's version.dll).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/version_info.h"
#include "tests/support/pe_image.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;
using velnaro::test::AsString;
using velnaro::test::BuildPeImage;
using velnaro::test::EncodeEntry;
using velnaro::test::FindEntry;
using velnaro::test::PutWord;
using velnaro::test::StandardVersion;
using velnaro::test::TempPrefix;
using velnaro::test::Text;

TEST(VersionBlockTest, ResourceThenCodePageThenTheTextsAtTheirMirroredPlaces) {
  TempPrefix prefix;
  prefix.WriteMachineIni("[System]\nCodePage=932\n");
  const std::vector<std::uint8_t> resource =
      EncodeEntry(StandardVersion({Text(u"CompanyName", u"\u65e5\u672c Orvanta")}));
  prefix.Write("drive_c/v.dll", AsString(BuildPeImage(resource).bytes));
  const std::size_t padded = (resource.size() + 3) / 4 * 4;
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeA("C:\\v.dll", &handle);
  ASSERT_EQ(size, 2 * padded + 8);
  std::vector<std::uint8_t> block(size, 0xCC);
  ASSERT_TRUE(GetFileVersionInfoA("C:\\v.dll", 0, size, block.data()));
  EXPECT_EQ(std::memcmp(block.data(), resource.data(), resource.size()), 0);
  DWORD codePage = 0;
  std::memcpy(&codePage, block.data() + padded, 4);
  EXPECT_EQ(codePage, 932u);
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(
      VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\CompanyName", &value, &length));
  const std::size_t entry = FindEntry(resource, u"CompanyName");
  const std::size_t text = (entry + 6 + 2 * 12 + 3) / 4 * 4;  // after the key and its NUL
  EXPECT_EQ(static_cast<std::uint8_t*>(value), block.data() + padded + 4 + text);
  EXPECT_STREQ(static_cast<char*>(value), "\x93\xfa\x96\x7b Orvanta");
  EXPECT_EQ(length, 13u);  // ANSI bytes with the NUL
}

TEST(VersionBlockTest, NamesSplitOnlyAtBackslashesThatAreNoSecondByte) {
  // In code page 932 the second byte of U+8868 is 0x5C, a backslash.
  TempPrefix prefix;
  prefix.WriteMachineIni("[System]\nCodePage=932\n");
  prefix.Write(
      "drive_c/v.dll",
      AsString(BuildPeImage(EncodeEntry(StandardVersion({Text(u"\u8868", u"table")}))).bytes));
  const DWORD size = GetFileVersionInfoSizeA("C:\\v.dll", nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA("C:\\v.dll", 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(
      VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\\x95\x5c", &value, &length));
  EXPECT_STREQ(static_cast<char*>(value), "table");
}

TEST(VersionBlockTest, TooSmallABlockOrNoneIsRefusedUntouched) {
  TempPrefix prefix;
  prefix.Write("drive_c/v.dll",
               AsString(BuildPeImage(EncodeEntry(StandardVersion({Text(u"A", u"b")}))).bytes));
  const DWORD size = GetFileVersionInfoSizeA("C:\\v.dll", nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size, '\x5A');
  SetLastError(0);
  EXPECT_FALSE(GetFileVersionInfoA("C:\\v.dll", 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(block, std::vector<char>(size, '\x5A'));
  EXPECT_FALSE(GetFileVersionInfoA("C:\\v.dll", 0, size, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  void* value = nullptr;
  EXPECT_FALSE(VerQueryValueA(nullptr, "\\", &value, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(VersionBlockTest, RootWithoutAWholeFixedBlockIsNotFound) {
  // A caller reads 52 bytes from what "\" gives: without them it gets none.
  TempPrefix prefix;
  auto root = StandardVersion({Text(u"FileVersion", u"1.0")});
  root.binary.resize(20);
  prefix.Write("drive_c/v.dll", AsString(BuildPeImage(EncodeEntry(root)).bytes));
  const DWORD size = GetFileVersionInfoSizeA("C:\\v.dll", nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA("C:\\v.dll", 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  SetLastError(0);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\", &value, &length));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_TRUE(
      VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
}

TEST(VersionBlockTest, SpoiledImageInThePrefixHasNoVersionInformation) {
  TempPrefix prefix;
  std::vector<std::uint8_t> resource =
      EncodeEntry(StandardVersion({Text(u"CompanyName", u"Orvanta")}));
  PutWord(resource, FindEntry(resource, u"CompanyName"), 0x4000);  // past its table
  auto img = BuildPeImage(resource);
  prefix.Write("drive_c/spoiled.dll", AsString(img.bytes));
  // A directory that leads back to the root.
  img = BuildPeImage(EncodeEntry(StandardVersion({})));
  velnaro::test::PutDword(img.bytes, img.typeEntry + 4, 0x80000000u);
  prefix.Write("drive_c/loop.dll", AsString(img.bytes));
  for (const char* path : {"C:\\spoiled.dll", "C:\\loop.dll"}) {
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeA(path, nullptr), 0u) << path;
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND) << path;
  }
}

TEST(VersionBlockTest, WriterThatSharesReadingStillKeepsTheReaderOut) {
  // The system opens an image for its resources sharing only reading: a
  // handle that writes conflicts with it whatever it shares.
  TempPrefix prefix;
  prefix.Write("drive_c/busy.dll",
               AsString(BuildPeImage(EncodeEntry(StandardVersion({Text(u"A", u"b")}))).bytes));
  ScopedHandle writer(CreateFileA("C:\\busy.dll", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer.valid());
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\busy.dll", nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

}  // namespace
