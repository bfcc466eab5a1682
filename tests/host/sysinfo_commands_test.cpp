// The library's commands of the velnaro program run as a real process:
// hexdump on real files, regtree on the test machine's registry, volume on
// its drives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/volume.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

using test::ProgramResult;
using test::TempPrefix;
using ::testing::HasSubstr;

const bool kPrefixes = platform::MachineIsSelectable();

class SysinfoCommandsTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) {
    return test::RunProgram(test::VelnaroProgram(), args, scratch_.root() + "/run");
  }
  ProgramResult RunOn(const std::string& command, std::vector<std::string> args) {
    args.insert(args.begin(), command);
    const std::vector<std::string> machine = test::MachineArgs(machine_);
    args.insert(args.begin(), machine.begin(), machine.end());
    return Run(args);
  }

  TempPrefix scratch_;
  TempPrefix machine_;
};

// ---------------------------------------------------------------------------
// hexdump

const std::string kTwenty = std::string("ABCDEFGHIJKLMNOP") + std::string("\x00\x20\x7E\x7F", 4);
constexpr char kHeader[] =
    "ADDR : 00 01 02 03 04 05 06 07 : 08 09 0A 0B 0C 0D 0E 0F : 0123456789ABCDEF";
constexpr char kRow0[] =
    "0000 : 41 42 43 44 45 46 47 48 : 49 4A 4B 4C 4D 4E 4F 50 : ABCDEFGHIJKLMNOP";

TEST_F(SysinfoCommandsTest, HexdumpPrintsTheDumpAsItFillsItsBuffer) {
  const std::string file = scratch_.Write("drive_c/twenty.bin", kTwenty);
  const std::string rule(75, '-');
  const struct {
    std::vector<std::string> args;
    std::string out;
  } kCases[] = {
      {{file, "--crlf"},
       std::string(kHeader) + "\r\n" + rule + "\r\n" + kRow0 + "\r\n" +
           "0010 : 00 20 7E 7F             :                         : . ~.\r\n"},
      {{"--offset", "16", file, "--no-header", "--prefix", "> "},
       "> 0000 : 00 20 7E 7F             :                         : . ~.\n"},
      {{file, "--length=0x10", "--prefix="},
       std::string(kHeader) + "\n" + rule + "\n" + kRow0 + "\n"},
      {{file, "--offset", "20"}, std::string(kHeader) + "\n" + rule + "\n"},
      {{file, "--offset", "18", "--length", "100", "--no-header"},
       "0000 : 7E 7F                   :                         : ~.\n"},
      // The prefix reaches the terminal on every line: its control
      // characters (here a title change and a bell) are shown as '.'.
      {{file, "--offset", "18", "--no-header", "--prefix", "\x1b]0;x\x07> "},
       ".]0;x.> 0000 : 7E 7F                   :                         : ~.\n"},
      // The longest prefix taken.
      {{file, "--offset", "18", "--no-header", "--prefix", std::string(256, 'p')},
       std::string(256, 'p') + "0000 : 7E 7F                   :                         : ~.\n"},
  };
  for (const auto& c : kCases) {
    const ProgramResult r = Run([&] {
      std::vector<std::string> args = {"hexdump"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      return args;
    }());
    EXPECT_EQ(r.exitCode, 0) << c.args[1] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST_F(SysinfoCommandsTest, HexdumpOfALargeFileStopsAtAMebibyte) {
  const std::string file = scratch_.Write("drive_c/large.bin", std::string((1 << 20) + 100, 'z'));
  const ProgramResult r = Run({"hexdump", file});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.err, HasSubstr("only the first 1048576 bytes"));
  std::size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 2u + (1u << 16));
  EXPECT_THAT(r.out, HasSubstr("\nFFFF0 : 7A 7A"));
  // The rest, with --offset.
  const ProgramResult rest = Run({"hexdump", file, "--offset", "1048576", "--no-header"});
  EXPECT_EQ(rest.exitCode, 0);
  EXPECT_THAT(rest.out, HasSubstr("0060 : 7A 7A 7A 7A"));
  EXPECT_EQ(rest.err, "");
}

TEST_F(SysinfoCommandsTest, HexdumpRefusals) {
  const std::string file = scratch_.Write("drive_c/twenty.bin", kTwenty);
  const std::string missing = scratch_.Path("drive_c/missing.bin");
  const struct {
    std::vector<std::string> args;
    int exit;
    const char* message;
  } kCases[] = {
      {{"hexdump"}, 2, "which file?"},
      {{"hexdump", file, "--offset", "21"}, 2, "lies past the end"},
      {{"hexdump", file, "--length", "1048577"}, 2, "more than 1048576 bytes"},
      {{"hexdump", file, "--length", "-1"}, 2, "needs a number of bytes"},
      {{"hexdump", file, "--offset", "ten"}, 2, "needs a number of bytes"},
      {{"hexdump", file, "--prefix"}, 2, "--prefix needs a value"},
      // A prefix repeated on 65,538 lines would not fit in memory: the limit.
      {{"hexdump", file, "--prefix", std::string(257, 'p')}, 2, "at most 256"},
      {{"hexdump", file, "--prefix", std::string(30000, 'p')}, 2, "at most 256"},
      {{"hexdump", file, file}, 2, "unknown argument"},
      {{"hexdump", missing}, 3, "missing.bin: cannot be read"},
      {{"hexdump", scratch_.root()}, 3, "is a directory"},
  };
  for (const auto& c : kCases) {
    const ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.args.back();
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
  }
}

// ---------------------------------------------------------------------------
// regtree

constexpr char kTree[] =
    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\CliTree\\Src]\r\n"
    "\"Text\"=\"one\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\CliTree\\Src\\Sub\\Leaf]\r\n"
    "\"Level\"=dword:00000002\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\CliTree\\Taken]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Classes\\VelnaroCliTree]\r\n"
    "\"Kept\"=dword:00000001\r\n"
    "\r\n";

bool KeyExists(const char* path) {
  platform::ScopedKey key;
  return key.Open(platform::HKEY_LOCAL_MACHINE, path) == platform::ERROR_SUCCESS;
}

TEST_F(SysinfoCommandsTest, RegtreeCopiesMovesAndDeletes) {
  machine_.WriteRegistry(kTree);
  ProgramResult r = RunOn("regtree", {"copy", "HKLM\\Software\\Orvanta\\CliTree\\Src",
                                      "HKEY_LOCAL_MACHINE\\Software\\Orvanta\\CliTree\\Copy"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("copied HKLM\\Software\\Orvanta\\CliTree\\Src to"));
  EXPECT_TRUE(KeyExists("Software\\Orvanta\\CliTree\\Copy\\Sub\\Leaf"));
  EXPECT_TRUE(KeyExists("Software\\Orvanta\\CliTree\\Src\\Sub\\Leaf"));

  r = RunOn("regtree", {"move", "hklm\\Software\\Orvanta\\CliTree\\Copy",
                        "HKLM\\Software\\Orvanta\\CliTree\\Moved"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(KeyExists("Software\\Orvanta\\CliTree\\Moved\\Sub\\Leaf"));
  EXPECT_FALSE(KeyExists("Software\\Orvanta\\CliTree\\Copy"));

  r = RunOn("regtree", {"delete", "HKLM\\Software\\Orvanta\\CliTree\\Moved"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(KeyExists("Software\\Orvanta\\CliTree\\Moved"));
  EXPECT_TRUE(KeyExists("Software\\Orvanta\\CliTree\\Src"));
}

TEST_F(SysinfoCommandsTest, RegtreeSaysWhatItDidNotDo) {
  machine_.WriteRegistry(kTree);
  const std::string src = "HKLM\\Software\\Orvanta\\CliTree\\Src";
  const struct {
    std::vector<std::string> args;
    int exit;
    const char* message;
  } kCases[] = {
      {{"copy", src, "HKLM\\Software\\Orvanta\\CliTree\\Taken"}, 1, "exists already"},
      {{"move", src, "HKLM\\Software\\Orvanta\\CliTree\\Taken"}, 1, "exists already"},
      {{"copy", src, "HKLM\\software\\orvanta\\clitree\\SRC\\Sub\\Copy"}, 2, "lies inside"},
      // HKCR is a view of HKLM\Software\Classes, whose names do not tell it.
      {{"copy", "HKLM\\Software\\Classes\\VelnaroCliTree", "HKCR\\VelnaroCliTree\\B"},
       2,
       "lies inside"},
      {{"copy", "HKLM\\Software\\Orvanta\\CliTree\\None", "HKLM\\Software\\X"},
       1,
       "None does not exist"},
      // A source the registry cannot open (a name longer than it takes) is
      // said to be that, whatever the destination.
      {{"copy", "HKLM\\Software\\" + std::string(300, 'a'), "HKLM\\Software\\X"},
       1,
       "cannot be opened (error "},
      {{"delete", "HKLM\\Software\\Orvanta\\CliTree\\None"}, 1, "does not exist"},
      {{"delete", "HKLM"}, 2, "whole root key"},
      {{"copy", "HKXX\\Software", "HKLM\\Software\\X"}, 2, "is no key"},
      {{"copy", src}, 2, "a source and a destination"},
      {{"rename", src, src}, 2, "'rename' takes"},
      {{}, 2, "copy, move or delete?"},
  };
  for (const auto& c : kCases) {
    const ProgramResult r = RunOn("regtree", c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back();
    EXPECT_EQ(r.exitCode, c.exit) << shown << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << shown;
  }
  // Nothing of it changed the tree.
  EXPECT_TRUE(KeyExists("Software\\Orvanta\\CliTree\\Src\\Sub\\Leaf"));
  EXPECT_FALSE(KeyExists("Software\\Orvanta\\CliTree\\Taken\\Sub"));
  EXPECT_FALSE(KeyExists("Software\\X"));
  EXPECT_FALSE(KeyExists("Software\\Classes\\VelnaroCliTree\\B"));
}

// Two moves of one tree at once: each is one change under the writers' lock
// (on Windows the program's mutex), so one moves the tree and the other
// finds its source gone; the registry holds one whole copy.
TEST_F(SysinfoCommandsTest, OfTwoRegtreeMovesOfOneTreeOneMovesIt) {
  std::string tree = kTree;
  for (int i = 0; i < 60; ++i) {
    tree += "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\CliTree\\Src\\Many\\K" + std::to_string(i) +
            "]\r\n\"v\"=dword:00000001\r\n\r\n";
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    machine_.WriteRegistry(tree);
    const std::string src = "HKLM\\Software\\Orvanta\\CliTree\\Src";
    ProgramResult first, second;
    const std::vector<std::string> machine = test::MachineArgs(machine_);
    const auto move = [&](const std::string& to, const std::string& run) {
      std::vector<std::string> args = machine;
      for (const std::string& a : {std::string("regtree"), std::string("move"), src, to}) {
        args.push_back(a);
      }
      // The one that comes second waits for the other's lock however long
      // the other's write takes.
      return test::RunProgram(test::VelnaroProgram(), args, scratch_.root() + "/" + run,
                              {test::kWaitForTheOther});
    };
    std::thread a([&] { first = move("HKLM\\Software\\Orvanta\\CliTree\\One", "a"); });
    std::thread b([&] { second = move("HKLM\\Software\\Orvanta\\CliTree\\Two", "b"); });
    a.join();
    b.join();
    const bool firstWon = first.exitCode == 0;
    const ProgramResult& loser = firstWon ? second : first;
    EXPECT_EQ((firstWon ? first : second).exitCode, 0) << first.err << second.err;
    EXPECT_EQ(loser.exitCode, 1) << loser.out;
    EXPECT_THAT(loser.err, HasSubstr("Src does not exist"));
    EXPECT_FALSE(KeyExists("Software\\Orvanta\\CliTree\\Src"));
    const std::string won = firstWon ? "One" : "Two";
    const std::string lost = firstWon ? "Two" : "One";
    EXPECT_TRUE(KeyExists(("Software\\Orvanta\\CliTree\\" + won + "\\Sub\\Leaf").c_str()));
    EXPECT_TRUE(KeyExists(("Software\\Orvanta\\CliTree\\" + won + "\\Many\\K59").c_str()));
    EXPECT_FALSE(KeyExists(("Software\\Orvanta\\CliTree\\" + lost).c_str()));
    // The next round starts from the tree alone (on Windows the registry
    // keeps what a round made).
    EXPECT_EQ(RunOn("regtree", {"delete", "HKLM\\Software\\Orvanta\\CliTree\\" + won}).exitCode, 0);
  }
}

TEST_F(SysinfoCommandsTest, RegtreeTakesItsKeysInTheMachinesCodePage) {
  // On Linux the terminal's UTF-8 is converted for the machine; on Windows
  // the system hands the program its command line in the code page itself.
  if (!kPrefixes) GTEST_SKIP() << "the command line's code page is the system's own here";
  ASSERT_TRUE(machine_.UseCodePage(1252));
  machine_.WriteRegistry(kTree);
  ProgramResult r = RunOn("regtree", {"copy", "HKLM\\Software\\Orvanta\\CliTree\\Src",
                                      "HKLM\\Software\\Orvanta\\CliTree\\Caf\xC3\xA9\\"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("to HKLM\\Software\\Orvanta\\CliTree\\Caf\xC3\xA9"));
  EXPECT_TRUE(KeyExists("Software\\Orvanta\\CliTree\\Caf\xE9\\Sub\\Leaf"));
  r = RunOn("regtree", {"delete", "HKLM\\Software\\Orvanta\\CliTree\\CAF\xC3\x89"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(KeyExists("Software\\Orvanta\\CliTree\\Caf\xE9"));
}

TEST_F(SysinfoCommandsTest, RegtreeNeverWritesTheEmbeddedDefault) {
  if (!kPrefixes) GTEST_SKIP() << "the machine is the system itself: there is no default one";
  const ProgramResult r =
      Run({"regtree", "copy", "HKLM\\Software\\Orvanta", "HKLM\\Software\\OrvantaCopy"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("embedded default machine, which is never written"));
}

// ---------------------------------------------------------------------------
// volume

// The number after "KEY": in a JSON object.
double JsonNumber(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

TEST_F(SysinfoCommandsTest, VolumeReportsTheClassicFiguresOnTheNtFamily) {
  if (kPrefixes) machine_.WriteMachineIni("[Version]\r\nPlatformId=2\r\nMajor=5\r\nMinor=1\r\n");
  const ProgramResult r = RunOn("volume", {"C:\\", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  platform::DWORD sectors = 0;
  platform::DWORD bytes = 0;
  platform::DWORD clusters = 0;
  ASSERT_TRUE(platform::GetDiskFreeSpaceA("C:\\", &sectors, &bytes, nullptr, &clusters));
  EXPECT_DOUBLE_EQ(JsonNumber(r.out, "total_mb"),
                   static_cast<double>(sectors) * bytes * clusters / 1048576);
  EXPECT_EQ(JsonNumber(r.out, "cluster_size"), static_cast<double>(sectors) * bytes);
  EXPECT_GE(JsonNumber(r.out, "free_mb"), 0);
  EXPECT_THAT(r.out, HasSubstr("\"path\":\"C:\\\\\""));
  EXPECT_THAT(r.out, HasSubstr("\"extended\":false"));

  const ProgramResult text = RunOn("volume", {"C:\\"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_THAT(text.out, HasSubstr("Cluster size:  " + std::to_string(sectors * bytes) + " bytes"));
  EXPECT_THAT(text.out, HasSubstr("Extended:      no"));
}

TEST_F(SysinfoCommandsTest, VolumeOnWindows98TakesTheExtendedQuery) {
  if (!TempPrefix::HasMachineIni()) {
    GTEST_SKIP() << "the version record is the system's own here";
  }
  machine_.WriteMachineIni(
      "[Version]\r\nPlatformId=1\r\nMajor=4\r\nMinor=10\r\nBuild=67766222\r\n");
  const ProgramResult r = RunOn("volume", {"c:", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  platform::ULONGLONG total = 0;
  ASSERT_TRUE(platform::GetDiskFreeSpaceExA("C:\\", nullptr, &total, nullptr));
  EXPECT_DOUBLE_EQ(JsonNumber(r.out, "total_mb"), static_cast<double>(total) / 1048576);
  EXPECT_THAT(r.out, HasSubstr("\"extended\":true"));
}

// A folder of the machine is named in its code page, as every path the
// program hands the machine: é is one character of 1252 (E9), and its name
// comes back as it was typed.
TEST_F(SysinfoCommandsTest, VolumeTakesAFolderByItsNameInTheCodePage) {
  ASSERT_TRUE(machine_.UseCodePage(1252));
  machine_.Write("drive_c/Caf\xC3\xA9/x.txt", "x");
  // As the system hands the program its command line (Linux: the UTF-8 the
  // terminal typed, which the program converts itself).
  const auto typed = [](const std::string& utf8) {
    return kPrefixes ? utf8 : platform::FromWide(platform::ToWide(utf8, platform::CP_UTF8), 1252);
  };
  const ProgramResult r = RunOn("volume", {typed("C:\\Caf\xC3\xA9\\")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Volume:        C:\\Caf\xC3\xA9\\\n"));
  const ProgramResult json = RunOn("volume", {typed("C:\\Caf\xC3\xA9\\"), "--json"});
  EXPECT_THAT(json.out, HasSubstr("\"path\":\"C:\\\\Caf\xC3\xA9\\\\\""));
  const ProgramResult missing = RunOn("volume", {typed("C:\\Caf\xC3\xA9s\\")});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_THAT(missing.err, HasSubstr("volume: C:\\Caf\xC3\xA9s\\: no such folder on the drive C:"));
}

// A drive the machine lacks is an error naming it, not a volume of zeros,
// however the path names it.
TEST_F(SysinfoCommandsTest, VolumeOfADriveThatIsNotThereIsAnError) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"W:\\", "--json"}, {"w:"}, {"W:\\sub\\"}}) {
    SCOPED_TRACE(args[0]);
    const ProgramResult r = RunOn("volume", args);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("velnaro: volume: " + args[0] + ": the machine has no drive W:"));
  }
  const ProgramResult none = RunOn("volume", {});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_THAT(none.err, HasSubstr("which volume?"));
}

}  // namespace
}  // namespace velnaro
