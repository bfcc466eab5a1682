// The sample machine as the platform layer serves it: its registry, the path
// of its name-mapping file, and its firmware area through the maker's
// memory-access library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/riradavi.h"
#include "machine/qbe_reader.h"
#include "platform/error.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "tests/sample/sample_files.h"

namespace velnaro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;

using test::kSample;

// Makes the sample the process's prefix for one test.
class SamplePrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::PrefixRoot();
    platform::SetPrefixRoot(kSample.string());
    ASSERT_EQ(platform::PrefixError(), "");
    ASSERT_EQ(platform::RegistryLoadError(), "");
  }
  void TearDown() override {
    platform::SetPrefixRoot(saved_ == platform::DefaultPrefixRoot() ? std::string() : saved_);
  }

  // The text values of HKLM\`key`, in enumeration order.
  static std::vector<std::pair<std::string, std::string>> Values(const char* key) {
    std::vector<std::pair<std::string, std::string>> values;
    platform::ScopedKey k;
    if (k.Open(platform::HKEY_LOCAL_MACHINE, key) != platform::ERROR_SUCCESS) return values;
    for (platform::DWORD i = 0;; ++i) {
      char name[1024];
      platform::BYTE data[1024];
      platform::DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
      if (platform::RegEnumValueA(k.get(), i, name, &nameSize, nullptr, &type, data, &dataSize) !=
          platform::ERROR_SUCCESS) {
        break;
      }
      EXPECT_EQ(type, platform::REG_SZ) << name;
      values.emplace_back(name, reinterpret_cast<const char*>(data));
    }
    return values;
  }

  std::string saved_;
};

TEST_F(SamplePrefix, RegistryListsTheCoreChildAndVelnarosChildByBareName) {
  EXPECT_THAT(Values("Software\\Orvanta\\Kelmora\\CMModule\\QKCMCORE\\CommandTarget"),
              ElementsAre(Pair("VELNARO", "VELNARO.dll")));
  EXPECT_THAT(Values("Software\\Orvanta\\Kelmora\\CMModule\\VELNARO\\CommandTarget"),
              ElementsAre(Pair("QZSAMPLE", "QZSAMPLE.dll")));
}

TEST_F(SamplePrefix, InstallPathLeadsToTheCommittedNameMappingFile) {
  auto values = Values("SOFTWARE\\Orvanta\\Kelmora");
  ASSERT_THAT(values, ElementsAre(Pair("InstallPath", "C:\\Program Files\\Orvanta\\Kelmora")));
  const std::string file = values[0].second + "\\modname.dat";
  std::string host = platform::MapWindowsPath(file.c_str());
  ASSERT_FALSE(host.empty());
  EXPECT_TRUE(fs::equivalent(
      host, kSample / "drive_c" / "Program Files" / "Orvanta" / "Kelmora" / "modname.dat"));
  // The maker's utility folder is absent, so the lookup falls back to the
  // installation folder.
  EXPECT_FALSE(fs::exists(platform::MapWindowsPath("c:\\qzuty\\modname.dat")));
}

TEST_F(SamplePrefix, FirmwareAreaReadsThroughTheMemoryAccessLibrary) {
  std::vector<std::uint8_t> area(kFirmwareBufferSize, 0);
  ASSERT_EQ(Klm_Ntdrv_Read_Memory(kFirmwareAreaAddress, kFirmwareAreaCount, area.data(),
                                  kFirmwareBufferSize),
            0u);
  std::ifstream in(kSample / "firmware.bin", std::ios::binary);
  std::vector<char> file(kFirmwareAreaCount);
  in.read(file.data(), static_cast<std::streamsize>(file.size()));
  ASSERT_TRUE(in);
  EXPECT_EQ(std::memcmp(area.data(), file.data(), kFirmwareAreaCount), 0);

  QbeRecord record{};
  ASSERT_EQ(FindQbeRecord(std::span<const std::uint8_t>(area.data(), kFirmwareAreaCount), record),
            1);
  EXPECT_EQ(record.ByteValue, 0x03);
  EXPECT_EQ(record.WordValue, 0x0105);
  EXPECT_EQ(record.DwordValue, 0x20060415u);
  EXPECT_STREQ(record.Text, "QZ41R105");
}

}  // namespace
}  // namespace velnaro
