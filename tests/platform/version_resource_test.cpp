// The pure decoder of version resources: what it finds in well-formed PE
// images made here, and "no version information" for every way a spoiled
// one goes wrong, each read checked by the sanitizers against a buffer of the
// image's exact size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/version_info.h"
#include "tests/support/pe_image.h"

namespace {

using namespace platform;
using velnaro::test::BuildPeImage;
using velnaro::test::DosImage;
using velnaro::test::EncodeEntry;
using velnaro::test::FindEntry;
using velnaro::test::PeImage;
using velnaro::test::PeOptions;
using velnaro::test::PutDword;
using velnaro::test::PutWord;
using velnaro::test::StandardVersion;
using velnaro::test::Text;
using velnaro::test::VersionEntry;

std::vector<std::uint8_t> StandardResource() {
  return EncodeEntry(StandardVersion({Text(u"CompanyName", u"Orvanta"),
                                      Text(u"FileVersion", u"1.2.3.4"), Text(u"Comments", u"")}));
}

// The decoder sees a heap copy of exactly the image's size, so a read past
// its end is one the sanitizers report.
std::optional<VersionResource> Decode(const std::vector<std::uint8_t>& image,
                                      WORD language = 0x0409) {
  const std::vector<std::uint8_t> copy(image);
  return DecodeVersionResource(copy, language);
}

TEST(VersionResourceTest, ReadsFixedBlockTranslationAndStringsOfPe32AndPe32Plus) {
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    PeOptions options;
    options.pe32plus = plus;
    const std::vector<std::uint8_t> resource = StandardResource();
    const auto decoded = Decode(BuildPeImage(resource, options).bytes);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->fixed);
    EXPECT_EQ(decoded->fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(decoded->fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(decoded->fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(decoded->fixed->dwProductVersionMS, 0x00050006u);
    EXPECT_EQ(decoded->fixed->dwProductVersionLS, 0x00070008u);
    EXPECT_TRUE(decoded->hasTranslationList);
    EXPECT_EQ(decoded->translations, (std::vector<std::pair<WORD, WORD>>{{0x0409, 0x04B0}}));
    ASSERT_EQ(decoded->stringTables.size(), 1u);
    EXPECT_EQ(decoded->stringTables[0].key, u"040904b0");
    const auto& values = decoded->stringTables[0].values;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, u"CompanyName");
    EXPECT_EQ(values[0].text, u"Orvanta");
    EXPECT_EQ(values[1].text, u"1.2.3.4");
    EXPECT_EQ(values[2].name, u"Comments");
    EXPECT_EQ(values[2].text, u"");
    EXPECT_EQ(decoded->raw, resource);
  }
}

TEST(VersionResourceTest, TextsOfEveryLengthKeepTheirAlignment) {
  // Keys and values of odd and even lengths put each part at another place
  // within its four bytes.
  std::vector<VersionEntry> strings;
  std::u16string value;
  for (int n = 0; n < 6; ++n) {
    strings.push_back(Text(std::u16string(static_cast<std::size_t>(n + 1), u'K'), value));
    value.push_back(static_cast<char16_t>(u'a' + n));
  }
  const auto decoded = Decode(BuildPeImage(EncodeEntry(StandardVersion(strings))).bytes);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->stringTables.at(0).values.size(), strings.size());
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(decoded->stringTables[0].values[i].name, strings[i].key);
    EXPECT_EQ(decoded->stringTables[0].values[i].text, strings[i].textValue);
  }
}

TEST(VersionResourceTest, WithoutTranslationListOrFixedBlock) {
  VersionEntry root = StandardVersion({Text(u"FileVersion", u"5.1")}, false);
  root.binary.clear();
  const auto decoded = Decode(BuildPeImage(EncodeEntry(root)).bytes);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->fixed);
  EXPECT_FALSE(decoded->hasTranslationList);
  EXPECT_TRUE(decoded->translations.empty());
  ASSERT_EQ(decoded->stringTables.at(0).values.size(), 1u);
  EXPECT_EQ(decoded->stringTables[0].values[0].text, u"5.1");
}

TEST(VersionResourceTest, TextLongerThanItsEntryEndsWithTheEntry) {
  // Some resource compilers count a text's length in bytes: twice what is
  // there. The text still ends with its entry, at its NUL.
  std::vector<std::uint8_t> resource =
      EncodeEntry(StandardVersion({Text(u"CompanyName", u"Orvanta"), Text(u"Next", u"x")}));
  const std::size_t entry = FindEntry(resource, u"CompanyName");
  ASSERT_NE(entry, std::string::npos);
  PutWord(resource, entry + 2, 200);
  const auto decoded = Decode(BuildPeImage(resource).bytes);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->stringTables.at(0).values.size(), 2u);
  EXPECT_EQ(decoded->stringTables[0].values[0].text, u"Orvanta");
  EXPECT_EQ(decoded->stringTables[0].values[1].text, u"x");
}

TEST(VersionResourceTest, LanguageChosenAsTheSystemChoosesIt) {
  // Each copy carries its language as the low word of its file version.
  const struct {
    std::vector<std::uint16_t> languages;
    WORD user;
    WORD chosen;
  } kCases[] = {
      {{0x0001, 0x0409, 0x0411}, 0x0409, 0x0409},  // the user's own
      {{0x0001, 0x0409, 0x0411}, 0x0411, 0x0411},
      {{0x0407, 0x0000}, 0x0411, 0x0000},  // neutral before the rest
      {{0x0407, 0x0011}, 0x0411, 0x0011},  // Japanese without its country
      {{0x0407, 0x0409}, 0x0411, 0x0409},  // then U.S. English
      {{0x0407, 0x040C}, 0x0411, 0x0407},  // else the first
  };
  for (const auto& c : kCases) {
    PeOptions options;
    options.languages = c.languages;
    const auto decoded = Decode(BuildPeImage(StandardResource(), options).bytes, c.user);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->fixed);
    EXPECT_EQ(decoded->fixed->dwFileVersionLS & 0xFFFF, c.chosen) << "user " << c.user;
  }
}

TEST(VersionResourceTest, NoVersionInformationInImagesWithoutOne) {
  PeOptions strings;
  strings.resourceType = 6;
  PeOptions none;
  none.withResources = false;
  const std::vector<std::uint8_t> resource = StandardResource();
  const std::string text = "just some text, not an image\r\n";
  const std::vector<std::vector<std::uint8_t>> kImages = {
      BuildPeImage(resource, strings).bytes,
      BuildPeImage(resource, none).bytes,
      DosImage(),
      DosImage("NE"),
      DosImage("LE"),
      std::vector<std::uint8_t>(text.begin(), text.end()),
      {},
  };
  for (std::size_t i = 0; i < kImages.size(); ++i) {
    EXPECT_FALSE(Decode(kImages[i])) << "image " << i;
  }
}

TEST(VersionResourceTest, EveryCutOfTheImageBeforeTheResourceEndsIsRefused) {
  const PeImage img = BuildPeImage(StandardResource());
  for (std::size_t size = 0; size < img.bytes.size(); ++size) {
    const std::vector<std::uint8_t> cut(img.bytes.begin(),
                                        img.bytes.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(Decode(cut).has_value(), size >= img.versionEnd) << "cut at " << size;
  }
}

// One way to spoil an image.
struct Spoil {
  const char* what;
  std::function<void(PeImage&)> apply;
};

TEST(VersionResourceTest, MalformedHeadersDirectoriesAndEntriesGiveNoVersionInformation) {
  const std::vector<std::uint8_t> resource = StandardResource();
  const std::size_t sfi = FindEntry(resource, u"StringFileInfo");
  const std::size_t table = FindEntry(resource, u"040904b0");
  const std::size_t company = FindEntry(resource, u"CompanyName");
  const std::size_t var = FindEntry(resource, u"Translation");
  const auto inVersion = [](PeImage& img, std::size_t at, std::uint32_t value) {
    PutWord(img.bytes, img.version + at, value);
  };
  const Spoil kSpoils[] = {
      {"new header past the end", [](PeImage& i) { PutDword(i.bytes, 0x3C, 0xFFFFFFF0u); }},
      {"unknown optional header", [](PeImage& i) { PutWord(i.bytes, i.optionalHeader, 0x107); }},
      {"optional header too small for the directories",
       [](PeImage& i) { PutWord(i.bytes, i.peHeader + 20, 64); }},
      {"only two data directories",
       [](PeImage& i) { PutDword(i.bytes, i.optionalHeader + 92, 2); }},
      {"resources outside every section",
       [](PeImage& i) { PutDword(i.bytes, i.optionalHeader + 96 + 16, 0x5000); }},
      {"section raw data past the end of the file",
       [](PeImage& i) { PutDword(i.bytes, i.sectionTable + 20, 0x7FFFFF00u); }},
      {"section table past the end of the file",
       [](PeImage& i) { PutWord(i.bytes, i.peHeader + 6, 0xFFFF); }},
      {"type directory leads back to the root",
       [](PeImage& i) { PutDword(i.bytes, i.typeEntry + 4, 0x80000000u); }},
      {"name directory leads back to itself",
       [](PeImage& i) { PutDword(i.bytes, i.nameDirectory + 20, 0x80000018u); }},
      {"language directory is a directory again",
       [](PeImage& i) { PutDword(i.bytes, i.languageDirectory + 20, 0x80000030u); }},
      {"type entry is data, not a directory",
       [](PeImage& i) { PutDword(i.bytes, i.typeEntry + 4, 0x48); }},
      {"directory far past the section",
       [](PeImage& i) { PutDword(i.bytes, i.typeEntry + 4, 0xFFFFFFF0u); }},
      {"more types than the section holds, none of them the version",
       [](PeImage& i) {
         PutWord(i.bytes, i.resources + 14, 0xFFFF);
         PutDword(i.bytes, i.typeEntry, 6);
         // What follows the root's one entry reads as entries of no type.
         std::fill(i.bytes.begin() + static_cast<std::ptrdiff_t>(i.typeEntry + 8), i.bytes.end(),
                   0);
       }},
      {"name directory without entries",
       [](PeImage& i) { PutWord(i.bytes, i.nameDirectory + 14, 0); }},
      {"data entry size smaller than the resource",
       [](PeImage& i) { PutDword(i.bytes, i.dataEntry + 4, 20); }},
      {"data outside every section",
       [](PeImage& i) { PutDword(i.bytes, i.dataEntry, 0x00900000u); }},
      {"data running out of its section",
       [](PeImage& i) { PutDword(i.bytes, i.dataEntry, velnaro::test::kResourceRva + 0x1F0); }},
      {"root length below its header", [&](PeImage& i) { inVersion(i, 0, 4); }},
      {"root key is another", [&](PeImage& i) { inVersion(i, 6, 'W'); }},
      {"fixed block runs past the root", [&](PeImage& i) { inVersion(i, 2, 0xF000); }},
      {"StringFileInfo runs past the root", [&](PeImage& i) { inVersion(i, sfi, 0x4000); }},
      {"table runs past StringFileInfo", [&](PeImage& i) { inVersion(i, table, 0x4000); }},
      {"string runs past its table", [&](PeImage& i) { inVersion(i, company, 0x4000); }},
      {"string entry shorter than its header", [&](PeImage& i) { inVersion(i, company, 3); }},
      {"translation runs past its entry", [&](PeImage& i) { inVersion(i, var + 2, 0x400); }},
      {"key without its NUL in the entry", [&](PeImage& i) { inVersion(i, company, 12); }},
  };
  ASSERT_TRUE(Decode(BuildPeImage(resource).bytes));
  for (const Spoil& spoil : kSpoils) {
    PeImage img = BuildPeImage(resource);
    spoil.apply(img);
    EXPECT_FALSE(Decode(img.bytes)) << spoil.what;
  }
}

}  // namespace
