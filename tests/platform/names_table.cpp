#include "tests/platform/names_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace velnaro::test {

namespace {

using namespace platform;

void Add(std::vector<std::string>& names, std::string name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

std::string DoubleByte(int lead, int trail) {
  return std::string{static_cast<char>(lead), static_cast<char>(trail)};
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", c);
    text += digits;
  }
  return text;
}

// The file named by `name` in the table's folder.
std::string FileOf(const std::string& name) {
  return "C:\\names\\f" + name;
}

DWORD CreateNumbered(const std::string& path, std::size_t index) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  const std::string text = std::to_string(index);
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return ERROR_SUCCESS;
}

// The number in the file `path` opens, or minus the error.
long ReadNumbered(const std::string& path) {
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -static_cast<long>(GetLastError());
  char text[16] = {};
  DWORD read = 0;
  ReadFile(h, text, sizeof text - 1, &read, nullptr);
  CloseHandle(h);
  return std::strtol(text, nullptr, 10);
}

// Where the table's keys are made, below HKEY_LOCAL_MACHINE.
constexpr char kKeys[] = "Software\\Orvanta\\NamesTable";

// The key named by `name` below the table's key.
std::string KeyOf(const std::string& name) {
  return "k" + name;
}

// Opens the key of `name`, numbered `index` when it is made anew; the error,
// 0 when it was made or opened.
LONG CreateNumberedKey(HKEY base, const std::string& name, std::size_t index) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LONG status = RegCreateKeyExA(base, KeyOf(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return status;
  if (disposition == REG_CREATED_NEW_KEY) {
    const std::string text = std::to_string(index);
    RegSetValueExA(key, "i", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  }
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

// The number of the key that opening `name` finds, or minus the error.
long ReadNumberedKey(HKEY base, const std::string& name) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(base, KeyOf(name).c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return -static_cast<long>(status);
  char text[16] = {};
  DWORD size = sizeof text - 1;
  status = RegQueryValueExA(key, "i", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return -static_cast<long>(status);
  return std::strtol(text, nullptr, 10);
}

}  // namespace

std::vector<std::string> Names932() {
  std::vector<std::string> names;
  std::vector<int> trails = {0x5C, 0x7C};
  for (int c = 'A'; c <= 'Z'; ++c) trails.push_back(c);
  for (int c = 'a'; c <= 'z'; ++c) trails.push_back(c);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail : trails) Add(names, DoubleByte(lead, trail));
  }
  // Full-width A-Z and a-z, Greek and Cyrillic capitals and small letters.
  const struct {
    int lead, first, last;
  } kLetters[] = {{0x82, 0x60, 0x79}, {0x82, 0x81, 0x9A}, {0x83, 0x9F, 0xB6},
                  {0x83, 0xBF, 0xD6}, {0x84, 0x40, 0x60}, {0x84, 0x70, 0x91}};
  for (const auto& range : kLetters) {
    for (int trail = range.first; trail <= range.last; ++trail) {
      if (trail != 0x7F) Add(names, DoubleByte(range.lead, trail));
    }
  }
  return names;
}

std::vector<std::string> Names1252() {
  std::vector<std::string> names;
  for (int c = 'A'; c <= 'Z'; ++c) Add(names, std::string(1, static_cast<char>(c)));
  for (int c = 'a'; c <= 'z'; ++c) Add(names, std::string(1, static_cast<char>(c)));
  for (int c = 0x80; c <= 0xFF; ++c) Add(names, std::string(1, static_cast<char>(c)));
  return names;
}

std::vector<std::string> AskMachine(const TempPrefix& prefix,
                                    const std::vector<std::string>& names) {
  std::vector<DWORD> created(names.size());
  prefix.Write("drive_c/names/.keep", "");
  for (std::size_t i = 0; i < names.size(); ++i) created[i] = CreateNumbered(FileOf(names[i]), i);

  // The INI file in the machine's code page, as the system reads it.
  std::string ini;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ini += "[" + names[i] + "]\r\n" + names[i] + "=" + std::to_string(i) + "\r\n";
  }
  prefix.Write("drive_c/names.ini", ini);

  // The keys, under one key held open all along, so that a registry written
  // to a file is written once, when it closes.
  HKEY base = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeys, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &base, nullptr),
            ERROR_SUCCESS);
  std::vector<LONG> keyCreated(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    keyCreated[i] = CreateNumberedKey(base, names[i], i);
  }

  std::vector<std::string> answers;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const long file = ReadNumbered(FileOf(names[i]));
    char value[16] = {};
    GetPrivateProfileStringA(names[i].c_str(), names[i].c_str(), "-1", value, sizeof value,
                             "C:\\names.ini");
    const long section = std::strtol(value, nullptr, 10);
    const long key = keyCreated[i] == ERROR_SUCCESS ? ReadNumberedKey(base, names[i])
                                                    : -static_cast<long>(keyCreated[i]);
    const long self = static_cast<long>(i);
    if (created[i] == ERROR_SUCCESS && file == self && section == self && key == self) continue;
    answers.push_back(Hex(names[i]) + " create=" + std::to_string(created[i]) +
                      " file=" + std::to_string(file) + " ini=" + std::to_string(section) +
                      " key=" + std::to_string(key));
  }
  // The system's registry outlives the test machine on Windows.
  for (const std::string& name : names) RegDeleteKeyA(base, KeyOf(name).c_str());
  RegCloseKey(base);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKeys);
  return answers;
}

void ExpectAnswers(const std::vector<std::string>& answers, const std::string& referenceFile) {
  const std::string name = referenceFile.substr(referenceFile.find_last_of("/\\") + 1);
  if (const char* dir = std::getenv("VELNARO_NAMES_TABLE_DIR")) {
    std::ofstream out(std::string(dir) + "/" + name, std::ios::binary | std::ios::trunc);
    for (const std::string& line : answers) out << line << "\n";
    GTEST_SKIP() << "answers written to " << dir << "/" << name;
  }
  std::ifstream in(referenceFile, std::ios::binary);
  ASSERT_TRUE(in) << referenceFile << ": cannot be read";
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') expected.push_back(line);
  }
  // Each line of the one not in the other.
  std::vector<std::string> got = answers;
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(),
                      std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::ostringstream report;
  for (const std::string& line : missing) report << "  Windows: " << line << "\n";
  for (const std::string& line : extra) report << "  here:    " << line << "\n";
  EXPECT_TRUE(missing.empty() && extra.empty())
      << missing.size() + extra.size() << " lines differ from " << referenceFile << ":\n"
      << report.str();
}

}  // namespace velnaro::test
