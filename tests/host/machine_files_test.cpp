// Writing a machine prefix: where a Windows path of the captured machine is
// placed in it (as the system resolves the path, never above the drive's
// root), what may stand in the way of a file (no link is followed out of the
// folder, no FIFO or device is written), and that the whole change is made
// or none of it: a write or move that fails at any point leaves the folder
// byte for byte as it was.
#include "host/common/machine_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/output_file.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/special_files.h"
#include "tests/support/system_paths.h"
#include "tests/support/temp_prefix.h"

namespace velnaro::prefix {
namespace {

namespace fs = std::filesystem;
using test::SnapshotOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

fs::path PathOf(const std::string& utf8) {
  return platform::HostPathOfUtf8(utf8);
}

// The Windows path the system makes of `path`, in the prefix's terms
// ("drive_c/esc/modname.dat"); empty where the system cannot be asked or
// names no file of a drive.
std::string SystemPlace(const std::string& path, unsigned codePage) {
  const test::SystemPath full = test::SystemFullPath(path);
  if (!full.asked || full.full.size() < 4 || full.full[1] != ':') return std::string();
  std::string place = "drive_";
  place += static_cast<char>(full.full[0] | 0x20);
  place += '/';
  std::string rest = full.full.substr(3);
  // The system's result is walked as the system wrote it: by character.
  std::string converted;
  for (std::size_t i = 0; i < rest.size();) {
    const std::size_t width = platform::CharWidth(rest, i, codePage);
    if (width == 1 && rest[i] == '\\') {
      converted += '/';
    } else {
      converted += rest.substr(i, width);
    }
    i += width;
  }
  return place + platform::AnsiToUtf8(converted, codePage);
}

// The system's answers are those of its own code page; the tables say for
// which code page each case is written.
unsigned SystemCodePage() {
  return platform::GetACP();
}

TEST(PrefixPlaceTest, WindowsPathsArePlacedAsTheSystemResolvesThem) {
  struct Case {
    std::string path;
    unsigned codePage;  // 0: any
    std::string place;  // empty: refused, with `why`
    std::string why;
  };
  const std::vector<Case> cases = {
      // The report: the system reads C:\esc\modname.dat there.
      {"C:\\..\\..\\..\\esc\\modname.dat", 0, "drive_c/esc/modname.dat", ""},
      {"C:\\Program Files\\Orvanta\\Kelmora\\modname.dat", 0,
       "drive_c/Program Files/Orvanta/Kelmora/modname.dat", ""},
      {"d:/a//b///modname.dat", 0, "drive_d/a/b/modname.dat", ""},
      {"C:\\a\\.\\.\\b\\x.dat", 0, "drive_c/a/b/x.dat", ""},
      {"C:\\a\\..\\..\\b\\x.dat", 0, "drive_c/b/x.dat", ""},
      {"C:\\a\\b\\..", 0, "drive_c/a", ""},
      // A folder's name loses one trailing dot, the file's name every
      // trailing dot and blank.
      {"C:\\a.\\b\\x.dat", 0, "drive_c/a/b/x.dat", ""},
      {"C:\\a\\x.dat. .", 0, "drive_c/a/x.dat", ""},
      {"C:\\a\\...\\..\\x.dat", 0, "drive_c/a/x.dat", ""},
      {"C:\\a\\...\\x.dat", 0, "", "holds a name of dots alone"},
      {"C:\\a..\\x.dat", 0, "", "ends in a dot or a blank"},
      {"C:\\a. \\x.dat", 0, "", "ends in a dot or a blank"},
      {"C:\\ a\\x.dat", 0, "drive_c/ a/x.dat", ""},
      // What is no file on a drive.
      {"modname.dat", 0, "", "is no absolute path on a drive"},
      {"C:modname.dat", 0, "", "is no absolute path on a drive"},
      {"\\x\\modname.dat", 0, "", "is no absolute path on a drive"},
      {"\\\\server\\share\\modname.dat", 0, "", "is no absolute path on a drive"},
      {"\\\\?\\C:\\modname.dat", 0, "", "is no absolute path on a drive"},
      {"C:\\..", 0, "", "names the root of its drive"},
      {"C:\\a\\", 0, "", "names a folder, no file"},
      {"C:\\a\\...", 0, "", "names a folder, no file"},
      {"C:\\a\\ ", 0, "", "names a folder, no file"},
      {"C:\\a\\b:c\\x.dat", 0, "", "a character that no Windows name holds"},
      {"C:\\a\\x.dat:stream", 0, "", "a character that no Windows name holds"},
      {"C:\\a\\x*.dat", 0, "", "a character that no Windows name holds"},
      {std::string("C:\\a\\x\x01.dat"), 0, "", "a character that no Windows name holds"},
      {"C:\\CON\\x.dat", 0, "", "holds the device name CON"},
      {"C:\\a\\nul.dat", 0, "", "holds the device name NUL"},
      // By character: a second byte 0x5C or 0x7C is no separator and no
      // invalid character; ".." after a double-byte name still climbs.
      {"C:\\\x83\x5C\x83\x74\x83\x67\\x.dat", 932, "drive_c/ソフト/x.dat", ""},
      {"C:\\\x83\x7C\x81\x5B\x83\x67\\x.dat", 932, "drive_c/ポート/x.dat", ""},
      {"C:\\\x83\x5C..\\..\\b\\x.dat", 932, "drive_c/b/x.dat", ""},
      {"C:\\a\\\x83\x5C", 932, "drive_c/a/ソ", ""},
      {"C:\\a\\x\x83", 932, "", "no characters of code page 932"},
      {"C:\\Caf\xE9\\x.dat", 1252, "drive_c/Café/x.dat", ""},
      {"C:\\a\\\x81.dat", 1252, "", "no characters of code page 1252"},
  };
  const unsigned system = SystemCodePage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const unsigned codePage : {932u, 1252u}) {
      if (c.codePage != 0 && c.codePage != codePage) continue;
      std::string why;
      const std::string place = PrefixPlaceOf(c.path, codePage, &why);
      EXPECT_EQ(place, c.place) << "code page " << codePage;
      if (c.place.empty()) {
        EXPECT_THAT(why, HasSubstr(c.why));
      }
      // Where the system can be asked, it agrees on every path placed.
      if (!place.empty() && codePage == system && test::SystemFullPath("C:\\").asked) {
        EXPECT_EQ(place, SystemPlace(c.path, codePage)) << "the system's resolution";
      }
    }
  }
}

TEST(PrefixPlaceTest, PathsOfAPrefixAreNamesBothSystemsHoldAsWritten) {
  for (const char* good : {"smbios.bin", "drive_c/qzuty/hdid.dat", "drive_c/Program Files/x y",
                           "drive_c/qzuty/テスト.dat", "drive_c/qzuty/café.dat", "a/.hidden"}) {
    EXPECT_EQ(PathProblem(good), "") << good;
  }
  const std::map<std::string, std::string> bad = {
      {"", "is no plain relative path"},
      {"/etc/passwd", "is no plain relative path"},
      {"a//b", "is no plain relative path"},
      {"a/./b", "is no plain relative path"},
      {"drive_c/../../x", "is no plain relative path"},
      {"a\\b", "a character that no Windows name holds"},
      {"drive_c/x:y", "a character that no Windows name holds"},
      {"a/b?", "a character that no Windows name holds"},
      {"a/b.", "ends in a dot or a blank"},
      {"a /b", "ends in a dot or a blank"},
      {"drive_c/qzuty/COM1.dat", "holds the device name COM1"},
      {"drive_c/aux/x", "holds the device name AUX"},
  };
  for (const auto& [path, why] : bad) {
    EXPECT_THAT(PathProblem(path), HasSubstr(why)) << path;
  }
}

class MachineFilesTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetOutputWriteFault(nullptr); }

  fs::path Folder(const std::string& relative) const {
    return PathOf(scratch_.root()) / PathOf(relative);
  }
  std::string FolderText(const std::string& relative) const {
    return platform::HostTextOf(Folder(relative));
  }
  // A folder as an earlier capture and its user left it.
  void MakeEarlierCapture(const std::string& relative) const {
    scratch_.Write(relative + "/smbios.bin", "old tables");
    scratch_.Write(relative + "/registry.reg", "old registry");
    scratch_.Write(relative + "/notes.txt", "the user's own");
    scratch_.Write(relative + "/drive_c/qzuty/hdid.dat", "old ids");
  }
  // The new capture: files that replace, and files in folders not there
  // yet.
  static std::vector<MachineFile> NewCapture() {
    return {{"smbios.bin", Bytes("new tables")},
            {"registry.reg", Bytes("new registry")},
            {"drive_c/qzuty/hdid.dat", Bytes("new ids")},
            {"drive_c/qzuty/model.hvx", Bytes("QZ41")},
            {"drive_c/Program Files/Orvanta/modname.dat", Bytes("names")},
            {"cpuid.txt", Bytes("")}};
  }

  test::TempPrefix scratch_;
};

TEST_F(MachineFilesTest, TheFilesReplaceTheirNamesakesAndEveryOtherFileStays) {
  MakeEarlierCapture("out");
  std::string error;
  ASSERT_TRUE(WriteMachineFiles(FolderText("out"), NewCapture(), nullptr, &error)) << error;
  std::map<std::string, std::string> expected = SnapshotOf(Folder("out"));
  EXPECT_EQ(expected["smbios.bin"], "file:new tables");
  EXPECT_EQ(expected["notes.txt"], "file:the user's own");
  EXPECT_EQ(expected["drive_c/qzuty/hdid.dat"], "file:new ids");
  EXPECT_EQ(expected["drive_c/Program Files/Orvanta/modname.dat"], "file:names");
  EXPECT_EQ(expected["cpuid.txt"], "file:");
  EXPECT_EQ(expected.size(), 11u) << "nothing beside the files and their folders";
}

// A file given a time keeps it (a captured file reads as old as it was on
// the machine); the others are as new as their writing.
TEST_F(MachineFilesTest, AFileKeepsTheTimeItIsGiven) {
  std::vector<MachineFile> files = NewCapture();
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 900);
  files[3].writeTime = old;
  const fs::file_time_type before = fs::file_time_type::clock::now() - std::chrono::seconds(2);
  std::string error;
  ASSERT_TRUE(WriteMachineFiles(FolderText("out"), files, nullptr, &error)) << error;
  // To the second: the C library's call on Windows keeps no fraction.
  const fs::file_time_type kept = fs::last_write_time(Folder("out") / "drive_c/qzuty/model.hvx");
  EXPECT_LT(kept > old ? kept - old : old - kept, std::chrono::seconds(1));
  EXPECT_GE(fs::last_write_time(Folder("out") / "drive_c/qzuty/hdid.dat"), before);
}

// Every write and every move of the change in turn fails: the folder is as
// it was each time, the earlier capture whole, and a folder that was not
// there is not there after.
TEST_F(MachineFilesTest, AChangeThatFailsAnywhereLeavesTheFolderAsItWas) {
  for (const bool fresh : {false, true}) {
    // How many writes and moves the change makes: six files written, then
    // three put aside (in a fresh folder none) and six moved in.
    const std::string counted = fresh ? "count-new/a/b" : "count-old";
    if (!fresh) MakeEarlierCapture(counted);
    int steps = 0;
    platform::SetOutputWriteFault([&steps](const fs::path&) {
      ++steps;
      return false;
    });
    std::string error;
    ASSERT_TRUE(WriteMachineFiles(FolderText(counted), NewCapture(), nullptr, &error)) << error;
    platform::SetOutputWriteFault(nullptr);
    EXPECT_EQ(steps, fresh ? 12 : 15);
    for (int failing = 1; failing <= steps; ++failing) {
      const std::string name = (fresh ? "new-" : "old-") + std::to_string(failing);
      SCOPED_TRACE(name);
      if (!fresh) MakeEarlierCapture(name);
      const auto before = SnapshotOf(Folder(name));
      int step = 0;
      platform::SetOutputWriteFault([&](const fs::path&) { return ++step == failing; });
      error.clear();
      const std::string target = fresh ? FolderText(name + "/a/b") : FolderText(name);
      EXPECT_FALSE(WriteMachineFiles(target, NewCapture(), nullptr, &error));
      platform::SetOutputWriteFault(nullptr);
      EXPECT_THAT(error, StartsWith(target + "/"));
      EXPECT_THAT(error, HasSubstr(": cannot be "));
      EXPECT_EQ(SnapshotOf(Folder(name)), before);
      if (fresh) {
        EXPECT_FALSE(fs::exists(Folder(name)));
      }
    }
  }
}

// Nothing is written through a link inside the folder, whatever it names,
// nor into a FIFO, a device or a folder in a file's place: those files are
// named, and the others written.
TEST_F(MachineFilesTest, WhatStandsInAFilesWayIsNeverFollowedOrWritten) {
  scratch_.Write("outside/secret", "keep");
  scratch_.Write("out/drive_c/qzuty/x", "old");
  std::error_code ec;
  const test::FolderLink folderLink(FolderText("outside"), FolderText("out/drive_d"));
  fs::create_symlink(Folder("outside/secret"), Folder("out/smbios.bin"), ec);
  const bool fileLink = !ec;
  fs::create_directories(Folder("out/cpuid.txt"), ec);
  const bool fifo = test::MakeFifo(FolderText("out/firmware.bin"));
  const auto outside = SnapshotOf(Folder("outside"));

  std::vector<MachineFile> files = {
      {"smbios.bin", Bytes("tables")},        {"firmware.bin", Bytes("area")},
      {"cpuid.txt", Bytes("leaves")},         {"drive_d/secret", Bytes("escaped")},
      {"drive_d/new/file", Bytes("escaped")}, {"drive_c/qzuty/x", Bytes("new")},
      {"drive_c/qzuty/X", Bytes("twice")},    {"drive_c/../escaped", Bytes("escaped")}};
  std::vector<UnplacedFile> unplaced;
  std::string error;
  ASSERT_TRUE(WriteMachineFiles(FolderText("out"), files, &unplaced, &error)) << error;
  std::map<std::string, std::string> why;
  for (const UnplacedFile& file : unplaced) why[file.path] = file.why;
  EXPECT_THAT(why["cpuid.txt"], "is a directory");
  EXPECT_THAT(why["drive_c/qzuty/X"], "is the place of drive_c/qzuty/x too");
  EXPECT_THAT(why["drive_c/../escaped"], "is no plain relative path");
  if (fileLink) {
    EXPECT_THAT(why["smbios.bin"], HasSubstr("is a symbolic link, which the writer of a prefix "
                                             "never follows or replaces"));
  }
  if (folderLink.made()) {
    EXPECT_THAT(why["drive_d/secret"], HasSubstr("drive_d: is a symbolic link"));
    EXPECT_THAT(why["drive_d/new/file"], HasSubstr("drive_d: is a symbolic link"));
  }
  if (fifo) {
    EXPECT_EQ(why["firmware.bin"], "is not a regular file");
  }
  EXPECT_EQ(scratch_.Read("out/drive_c/qzuty/x"), "new");
  EXPECT_EQ(SnapshotOf(Folder("outside")), outside);
  EXPECT_FALSE(fs::exists(Folder("escaped")));
  // Without a list of what was left out, such a file refuses the change.
  const auto before = SnapshotOf(Folder("out"));
  EXPECT_FALSE(WriteMachineFiles(FolderText("out"), files, nullptr, &error));
  for (const MachineFile& file : files) {
    if (why.count(file.path) == 0) continue;
    EXPECT_EQ(error, FolderText("out") + "/" + file.path + ": " + why[file.path]);
    break;
  }
  EXPECT_EQ(SnapshotOf(Folder("out")), before);
}

// Random installation folders and file names, as a customer's registry and
// maker's folder may hold them, placed and written into a folder deep in a
// tree the test watches, with links planted inside it that lead out: not one
// entry appears or changes outside the folder, and each file placed is where
// its place says. Where the system can be asked, each place is where it
// resolves the path.
TEST_F(MachineFilesTest, RandomPathsNeverLeadOutOfTheFolder) {
  // Names that climb, repeat or vanish, names no Windows name is, and
  // plain ones, twice as often.
  const char* const kParts[] = {"..",
                                ".",
                                "",
                                "...",
                                "a.",
                                "a..",
                                " ",
                                "CON",
                                "nul.txt",
                                "x:y",
                                "q?",
                                "\x83\x5C",
                                "\x83\x7C",
                                "caf\xE9",
                                "a",
                                "a",
                                "B",
                                "B",
                                "x y",
                                "x y",
                                "Program Files",
                                "Program Files",
                                "modname.dat",
                                "modname.dat",
                                "\x93\xFA",
                                "\x93\xFA",
                                "c",
                                "c",
                                "D.e",
                                "D.e"};
  const char* const kSeparators[] = {"\\", "/", "\\\\", "/\\"};
  const unsigned codePage = SystemCodePage();
  std::mt19937 random(20240603);
  scratch_.Write("w1/w2/w3/w4/w5/w6/watched.txt", "keep");
  const std::string out = "w1/w2/w3/w4/w5/w6/out";
  std::error_code ec;
  fs::create_directories(Folder(out + "/drive_c"), ec);
  fs::create_directory_symlink(Folder("w1"), Folder(out + "/drive_c/up"), ec);
  fs::create_directory_symlink(Folder("w1/w2"), Folder(out + "/drive_e"), ec);
  fs::create_symlink(Folder("w1/w2/w3/w4/w5/w6/watched.txt"), Folder(out + "/drive_c/a"), ec);
  auto outsideOf = [&] {
    auto all = SnapshotOf(Folder("w1"));
    std::erase_if(
        all, [](const auto& entry) { return entry.first.rfind("w2/w3/w4/w5/w6/out/", 0) == 0; });
    return all;
  };
  const auto before = outsideOf();

  int placed = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<MachineFile> files;
    for (int n = 0; n < 25; ++n) {
      std::string path = std::string(1, "CcDdE"[random() % 5]) + ":";
      const int count = 1 + static_cast<int>(random() % 7);
      for (int i = 0; i < count; ++i) {
        path += kSeparators[random() % 4];
        path += kParts[random() % std::size(kParts)];
      }
      std::string why;
      const std::string place = PrefixPlaceOf(path, codePage, &why);
      SCOPED_TRACE(path);
      if (place.empty()) {
        EXPECT_FALSE(why.empty());
        continue;
      }
      EXPECT_EQ(PathProblem(place), "");
      EXPECT_THAT(place, StartsWith("drive_"));
      const std::string system = SystemPlace(path, codePage);
      if (!system.empty()) {
        EXPECT_EQ(place, system);
      }
      files.push_back({place, Bytes(path)});
    }
    std::vector<UnplacedFile> unplaced;
    std::string error;
    ASSERT_TRUE(WriteMachineFiles(FolderText(out), files, &unplaced, &error)) << error;
    for (const MachineFile& file : files) {
      bool left = false;
      for (const UnplacedFile& u : unplaced) left = left || u.path == file.path;
      if (left) continue;
      ++placed;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Folder(out + "/" + file.path), ec)))
          << file.path;
    }
  }
  EXPECT_GT(placed, 100) << "the test writes too few files to say much";
  EXPECT_EQ(outsideOf(), before);
}

}  // namespace
}  // namespace velnaro::prefix
