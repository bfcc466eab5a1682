// velnaro regtree on the Linux prefix's registry.reg itself, run as a
// process: a copy adds only the copied keys' lines (every other byte of the
// file stays, comments, UTF-16 texts and REGEDIT4 files among them), two
// moves of one tree at once (one moves, the other finds the source gone),
// a write the file-size limit stops partway (the file as it was, the real
// reason said), and another writer holding the lock past the wait.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry_text.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

using test::ProgramResult;
using test::TempPrefix;
using ::testing::HasSubstr;

constexpr char kSrc[] = "HKLM\\Software\\Orvanta\\Fix\\Src";
constexpr char kDst[] = "HKLM\\Software\\Orvanta\\Fix\\Dst";

// A registry in the forms earlier versions and the registry editor write.
// Each ends with a blank line, as the registry editor ends its files.
std::string Utf16(const std::string& ascii) {
  return "\xFF\xFE" + platform::regtext::BytesOf(std::u16string(ascii.begin(), ascii.end()));
}

const std::string kBody =
    "; the machine's own settings, kept as they are\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Fix\\Src]\r\n"
    "\"Wide\"=hex(2):e9,00,2a,00,00,00\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "    03,04\r\n"
    "  ; an indented comment\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Fix\\Src\\Sub]\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Fix\\After]\r\n"
    "\"Count\"=dword:00000007\r\n"
    "\"Beyond1252\"=hex(2):00,4e,00,00\r\n"
    "\r\n";

struct Fixture {
  const char* label;
  std::string bytes;
};

class RegtreeFileTest : public ::testing::Test {
 protected:
  ProgramResult Regtree(const std::vector<std::string>& words, const std::string& run = "run",
                        const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"--prefix", machine_.root(), "regtree"};
    args.insert(args.end(), words.begin(), words.end());
    return test::RunProgram(test::VelnaroProgram(), args, scratch_.root() + "/" + run, env);
  }

  TempPrefix scratch_;
  TempPrefix machine_;
};

TEST_F(RegtreeFileTest, ACopyAddsOnlyTheCopiedKeys) {
  const Fixture kFiles[] = {
      {"8-bit text with comments", "Windows Registry Editor Version 5.00\r\n\r\n" + kBody},
      {"UTF-16, as the registry editor exports",
       Utf16("Windows Registry Editor Version 5.00\r\n\r\n" + kBody)},
      {"REGEDIT4", "REGEDIT4\r\n\r\n" + kBody},
  };
  for (const Fixture& f : kFiles) {
    SCOPED_TRACE(f.label);
    machine_.Write("registry.reg", f.bytes);
    ProgramResult r = Regtree({"copy", kSrc, kDst});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string after = machine_.Read("registry.reg");
    // Every byte that was there is there, in its place; what follows holds
    // the copied keys only.
    ASSERT_GT(after.size(), f.bytes.size());
    EXPECT_EQ(after.substr(0, f.bytes.size()), f.bytes);
    platform::regtext::Registry registry;
    platform::regtext::ParseError error;
    ASSERT_TRUE(platform::regtext::ParseRegistry(after, 1252, registry, error))
        << error.line << ": " << error.what;
    const auto* fix = registry.roots[2].Child(u"Software")->Child(u"Orvanta")->Child(u"Fix");
    ASSERT_NE(fix, nullptr);
    ASSERT_EQ(fix->keys.size(), 3u);
    EXPECT_TRUE(fix->keys[2]->name == u"Dst");
    // What the copy holds, UTF-16 text included; what it did not touch
    // holds what no 8-bit code page has.
    const auto* wide = fix->keys[2]->FindValue(u"Wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->data, fix->Child(u"Src")->FindValue(u"Wide")->data);
    ASSERT_NE(fix->Child(u"Dst")->Child(u"Sub"), nullptr);
    if (f.bytes.rfind("REGEDIT4", 0) != 0) {
      EXPECT_EQ(wide->data, std::string("\xe9\x00\x2a\x00\x00\x00", 6));
      EXPECT_EQ(fix->Child(u"After")->FindValue(u"Beyond1252")->data,
                std::string("\x00\x4e\x00\x00", 4));
    }
    // Deleted again, the file is what it was, byte for byte.
    r = Regtree({"delete", kDst});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(machine_.Read("registry.reg"), f.bytes);
  }
}

TEST_F(RegtreeFileTest, OfTwoMovesOfOneTreeOneMovesIt) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string tree = "Windows Registry Editor Version 5.00\r\n\r\n" + kBody;
    // Big enough that the two runs overlap.
    for (int i = 0; i < 300; ++i) {
      tree += "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Fix\\Src\\Many\\K" + std::to_string(i) +
              "]\r\n\"v\"=dword:00000001\r\n\r\n";
    }
    machine_.Write("registry.reg", tree);
    ProgramResult first, second;
    // The one that comes second waits for the other's lock however long the
    // other's write takes on a loaded machine, within the run's time limit.
    const std::vector<std::string> wait = {test::kWaitForTheOther};
    std::thread a([&] { first = Regtree({"move", kSrc, std::string(kDst) + "1"}, "a", wait); });
    std::thread b([&] { second = Regtree({"move", kSrc, std::string(kDst) + "2"}, "b", wait); });
    a.join();
    b.join();
    const bool firstWon = first.exitCode == 0;
    const ProgramResult& winner = firstWon ? first : second;
    const ProgramResult& loser = firstWon ? second : first;
    EXPECT_EQ(winner.exitCode, 0) << winner.err;
    EXPECT_THAT(winner.out, HasSubstr("moved"));
    EXPECT_EQ(loser.exitCode, 1) << loser.out;
    EXPECT_THAT(loser.err, HasSubstr("Src does not exist"));

    // One whole copy, no source.
    const std::string file = machine_.Read("registry.reg");
    platform::regtext::Registry registry;
    platform::regtext::ParseError error;
    ASSERT_TRUE(platform::regtext::ParseRegistry(file, 1252, registry, error)) << error.what;
    const auto* fix = registry.roots[2].Child(u"Software");
    fix = fix != nullptr ? fix->Child(u"Orvanta") : nullptr;
    fix = fix != nullptr ? fix->Child(u"Fix") : nullptr;
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->Child(u"Src"), nullptr);
    const auto* moved = fix->Child(firstWon ? u"Dst1" : u"Dst2");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(fix->Child(firstWon ? u"Dst2" : u"Dst1"), nullptr);
    ASSERT_NE(moved->Child(u"Many"), nullptr);
    EXPECT_EQ(moved->Child(u"Many")->keys.size(), 300u);
    EXPECT_NE(moved->Child(u"Sub"), nullptr);
  }
}

TEST_F(RegtreeFileTest, AWriteTheSizeLimitStopsChangesNothing) {
  std::string tree = "Windows Registry Editor Version 5.00\r\n\r\n" + kBody;
  for (int i = 0; i < 200; ++i) {
    tree += "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Fix\\Src\\Many\\K" + std::to_string(i) +
            "]\r\n\"v\"=dword:00000001\r\n\r\n";
  }
  machine_.Write("registry.reg", tree);
  // The limit lets the file be written as it is, not with a copy of the tree
  // beside it: the write fails partway, as on a disk that fills. The shell
  // leaves the limit's signal as the system sets it, which ends a process
  // that does not see to it.
  const std::string blocks = std::to_string(tree.size() / 512 + 2);
  std::vector<std::string> args = {"-c",
                                   "ulimit -f " + blocks + "; exec \"$0\" \"$@\"",
                                   test::VelnaroProgram(),
                                   "--prefix",
                                   machine_.root(),
                                   "regtree"};
  // A move takes the source away: a longer name makes it need more room.
  const std::vector<std::vector<std::string>> kChanges = {
      {"copy", kSrc, kDst}, {"move", kSrc, "HKLM\\Software\\Orvanta\\Fix\\DestinationOfTheMove"}};
  for (const auto& words : kChanges) {
    std::vector<std::string> run = args;
    run.insert(run.end(), words.begin(), words.end());
    const ProgramResult r = test::RunProgram("/bin/sh", run, scratch_.root() + "/limited");
    EXPECT_EQ(r.exitCode, 1) << words[0] << ": " << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("File too large")) << words[0];
    EXPECT_THAT(r.err, HasSubstr("the registry is as it was")) << words[0];
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("buffers")));
    EXPECT_TRUE(machine_.Read("registry.reg") == tree) << words[0];
    // Nothing of the write is left beside the file.
    for (const auto& entry : std::filesystem::directory_iterator(machine_.root())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("registry.reg", 0) != 0) continue;
      EXPECT_TRUE(name == "registry.reg" || name == "registry.reg.lock") << name;
    }
  }
}

TEST_F(RegtreeFileTest, ALockHeldPastTheWaitIsNamed) {
  machine_.Write("registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n" + kBody);
  const std::string before = machine_.Read("registry.reg");
  const std::string lock = machine_.Path("registry.reg.lock");
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const std::string pid = std::to_string(::getpid()) + "\n";
  ASSERT_EQ(::write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
  const ProgramResult r = Regtree({"copy", kSrc, kDst}, "run", {"VELNARO_REGISTRY_WAIT=1"});
  ::close(fd);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr(lock));
  EXPECT_THAT(r.err, HasSubstr("process " + std::to_string(::getpid())));
  EXPECT_THAT(r.err, HasSubstr("nothing copied"));
  EXPECT_THAT(r.err, HasSubstr("the registry is as it was"));
  EXPECT_EQ(machine_.Read("registry.reg"), before);
}

}  // namespace
}  // namespace velnaro
