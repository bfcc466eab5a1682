// What the program shows on a console: a Japanese and an accented name,
// through real commands and through the streams themselves, read back from
// the console's screen as characters, the same text to pipes as UTF-8 bytes,
// and the console's code pages as they were. Linux has no console: there the
// pipes' part runs alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/machine.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

using test::ConsoleResult;
using test::ProgramResult;
using test::TempPrefix;
using ::testing::HasSubstr;

const bool kPrefixes = platform::MachineIsSelectable();

// Neither the machines' code pages nor UTF-8: a program that changed the
// console's code page, or wrote it bytes, is seen.
constexpr unsigned kConsoleCodePage = 850;

// Each name on the machine whose code page holds it, as a user there would
// type it.
const struct Name {
  unsigned codePage;
  const char* text;
} kNames[] = {{932, "日本語テスト"}, {1252, "Crème brûlée"}};

class ConsoleProgramTest : public ::testing::Test {
 protected:
  // A command line argument of UTF-8 `text`: the program takes Linux's as
  // UTF-8, Windows hands it its arguments in the machine's code page.
  static std::string Argument(const std::string& text) {
    return kPrefixes ? text : InCodePage(text);
  }
  // UTF-8 `text` in the machine's code page, as registry.reg holds it.
  static std::string InCodePage(const std::string& text) {
    return platform::FromWide(platform::ToWide(text, platform::CP_UTF8), platform::CP_ACP);
  }
  std::vector<std::string> On(std::vector<std::string> args) const {
    const std::vector<std::string> machine = test::MachineArgs(machine_);
    args.insert(args.begin(), machine.begin(), machine.end());
    return args;
  }
  ProgramResult Run(const std::vector<std::string>& args) {
    return test::RunProgram(test::VelnaroProgram(), On(args), scratch_.root() + "/run");
  }
  ConsoleResult RunOnConsole(const std::vector<std::string>& args, bool errors) {
    return test::RunOnConsole(test::VelnaroProgram(), On(args), scratch_.root() + "/run", errors,
                              kConsoleCodePage);
  }
  // Whether this machine can take the name: on Linux every one (its code
  // page chosen), on Windows the one of the Wine machine the test runs on.
  bool Takes(const Name& name) { return machine_.UseCodePage(name.codePage); }

  static void ExpectCodePagesKept(const ConsoleResult& r) {
    EXPECT_EQ(r.outputCodePageBefore, kConsoleCodePage);
    EXPECT_EQ(r.outputCodePageAfter, kConsoleCodePage) << "the program changed the console";
    EXPECT_EQ(r.inputCodePageBefore, kConsoleCodePage);
    EXPECT_EQ(r.inputCodePageAfter, kConsoleCodePage) << "the program changed the console";
  }

  TempPrefix scratch_;
  TempPrefix machine_;
};

TEST_F(ConsoleProgramTest, NamesShowAsTheyAreOnAConsoleAndAreUtf8BytesToAPipe) {
  int names = 0;
  for (const Name& name : kNames) {
    if (!Takes(name)) continue;
    ++names;
    SCOPED_TRACE(name.text);
    const std::string key = std::string("HKLM\\Software\\Orvanta\\ConsoleTest\\") + name.text;
    const std::string file = std::string("ConsoleTest\\") + name.text + ".txt";
    machine_.WriteRegistry(
        InCodePage(std::string("[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\ConsoleTest\\") +
                   name.text + "]\r\n\"Text\"=\"one\"\r\n\r\n"));
    // The host path of the file, as the system takes it.
    const std::string hostFile =
        machine_.Write(std::string("drive_c/ConsoleTest/") + name.text + ".txt", "text");
    // 130 lines of dump, more than the console takes in one write.
    std::string bytes(2048, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const std::string largeFile = machine_.Write("drive_c/ConsoleTest/large.bin", bytes);
    const struct {
      const char* what;
      std::vector<std::string> args;
      bool errors;      // standard error on the console too
      std::string out;  // what the pipe receives, as UTF-8: all of it, or a part
      bool whole;
    } kCases[] = {
        {"a key named in a result",
         {"regtree", "copy", Argument(key), Argument(key + " 2")},
         false,
         "copied " + key + " to " + key + " 2\n",
         true},
        {"a key named in an error on standard error",
         {"regtree", "delete", Argument(key + "\\Missing")},
         true,
         "",
         true},
        {"a file named in JSON",
         {"file-info", "--json", Argument("C:\\" + file)},
         false,
         "\"file\":" + test::JsonQuoted("C:\\" + file),
         false},
        // Control characters in a text from outside show as '.' on a
        // console too.
        {"a name in a prefix with control characters",
         {"hexdump", "--no-header", "--prefix",
          Argument(std::string("\x1b]0;") + name.text + "\x07> "), hostFile},
         false,
         std::string(".]0;") + name.text + ".> 0000 : 74 65 78 74",
         false},
        {"a dump larger than one write to the console",
         {"hexdump", "--prefix", Argument(std::string(name.text) + "> "), largeFile},
         false,
         std::string(name.text) + "> 07F0 : 90 97 9E A5",
         false},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.what);
      const ProgramResult piped = Run(c.args);
      if (c.whole) {
        EXPECT_EQ(piped.out, c.out) << piped.err;
      } else {
        EXPECT_THAT(piped.out, HasSubstr(c.out)) << piped.err;
      }
      if (c.errors) {
        EXPECT_THAT(piped.err, HasSubstr(key + "\\Missing does not exist"));
      }
      if (kPrefixes) continue;
      // The same on a console, as characters. The copy made above is taken
      // back by the same command on the console.
      std::vector<std::string> args = c.args;
      if (args[1] == "copy") args = {"regtree", "delete", Argument(key + " 2")};
      const ConsoleResult shown = RunOnConsole(args, c.errors);
      ASSERT_EQ(shown.missing, "");
      EXPECT_EQ(shown.exitCode, piped.exitCode) << shown.err;
      if (args[1] == "delete" && !c.errors) {
        EXPECT_EQ(shown.screen, "deleted " + key + " 2\n");
      } else {
        EXPECT_EQ(shown.screen, piped.out + (c.errors ? piped.err : std::string()));
        if (!c.errors) {
          EXPECT_EQ(shown.err, piped.err);
        }
      }
      ExpectCodePagesKept(shown);
    }
  }
  EXPECT_GT(names, 0) << "no machine of the names' code pages";
}

TEST_F(ConsoleProgramTest, TheStreamsHoldACharacterCutBetweenTwoWrites) {
  const std::string writer = test::BuiltProgram("console_writer");
  const ProgramResult piped = test::RunProgram(writer, {}, scratch_.root() + "/run");
  EXPECT_EQ(piped.exitCode, 0);
  // Bytes go as they come: a pipe holds them all, the unfinished one too.
  EXPECT_EQ(piped.out, "日本語テスト\nCrème brûlée\nend \xe6\x97");
  EXPECT_EQ(piped.err, "velnaro: 日本語テスト Crème brûlée\n");
  const ConsoleResult shown =
      test::RunOnConsole(writer, {}, scratch_.root() + "/run", true, kConsoleCodePage);
  if (kPrefixes) {
    EXPECT_THAT(shown.missing, HasSubstr("no console"));
    return;
  }
  ASSERT_EQ(shown.missing, "");
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  // In the order written, each character whole; the unfinished one shows
  // as one U+FFFD a byte when the program ends.
  EXPECT_EQ(shown.screen,
            "日本語テスト\nvelnaro: 日本語テスト Crème brûlée\nCrème brûlée\nend \uFFFD\uFFFD\n");
  ExpectCodePagesKept(shown);
}

}  // namespace
}  // namespace velnaro
