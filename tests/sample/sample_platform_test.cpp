// The sample machine as the platform layer serves it: its registry, the path
// of its name-mapping file, and its firmware area through the maker's
// memory-access library. On Linux the committed prefix itself is chosen; on
// Windows the sample is written into the machine the tests run on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "machine/qbe_reader.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/riradavi.h"
#include "tests/sample/sample_files.h"

namespace velnaro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;

using test::kSample;

// The whole content of the file at the Windows path `path`, read through the
// layer as the module reads its files; nothing when it cannot be opened.
std::optional<std::string> ReadWindowsFile(const std::string& path) {
  platform::ScopedHandle file(platform::CreateFileA(path.c_str(), platform::GENERIC_READ,
                                                    platform::FILE_SHARE_READ, nullptr,
                                                    platform::OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return std::nullopt;
  std::string content;
  char buffer[4096];
  platform::DWORD got = 0;
  while (platform::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    content.append(buffer, got);
  }
  return content;
}

// Makes the sample the machine served for one test.
class SamplePrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform::MachineIsSelectable()) {
      std::string error;
      ASSERT_TRUE(platform::SelectMachine(kSample.string(), &error)) << error;
    } else {
      machine_.emplace();
      test::InstallSample(*machine_);
    }
    ASSERT_EQ(platform::MachineError(platform::RegistryNeed::kRequired), "");
  }
  void TearDown() override {
    if (platform::MachineIsSelectable()) platform::SelectMachine(std::string(), nullptr);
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

  std::optional<test::TempPrefix> machine_;  // Windows: the machine written to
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
  std::optional<std::string> content = ReadWindowsFile(file);
  ASSERT_TRUE(content.has_value()) << file;
  EXPECT_TRUE(
      *content ==
      test::ReadHostFile(
          (kSample / "drive_c" / "Program Files" / "Orvanta" / "Kelmora" / "modname.dat").string()))
      << file << " is not the committed name-mapping file";
  // The maker's utility folder is absent, so the lookup falls back to the
  // installation folder.
  EXPECT_FALSE(ReadWindowsFile("c:\\qzuty\\modname.dat").has_value());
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
