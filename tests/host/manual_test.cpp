// The manual page and the bash completion the build made from the command
// table (velnaro-manual), as they are installed: the page has a section for
// every command of the table with each of its options, words and exit
// statuses, the global options in theirs, and man reads it without a
// warning; the completion, sourced into bash, offers exactly the table's
// commands, each command's options and words, and files or folders where an
// option or argument takes them.
#include "host/velnaro/manual.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/core_commands.h"
#include "host/velnaro/command_table.h"
#include "host/velnaro/help_text.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

using cli::CommandSpec;
using cli::OptionSpec;
using test::ProgramResult;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;
namespace fs = std::filesystem;

const fs::path kManPage = VELNARO_MAN_PAGE;
const fs::path kCompletion = VELNARO_COMPLETION;

std::vector<std::string> Spellings(const OptionSpec& option) {
  std::vector<std::string> names = {option.name};
  if (option.alias != nullptr) names.emplace_back(option.alias);
  return names;
}

// The tag of an option's .TP item, as the page writes it.
std::string Tag(const OptionSpec& option) {
  std::string first = option.name;
  std::string second = option.alias != nullptr ? option.alias : "";
  if (!second.empty() && second.size() < first.size()) std::swap(first, second);
  std::string tag = "\\fB" + cli::Roff(first) + "\\fR";
  if (!second.empty()) tag += ", \\fB" + cli::Roff(second) + "\\fR";
  if (option.value != nullptr) tag += " \\fI" + cli::Roff(option.value) + "\\fR";
  return ".TP\n" + tag + "\n";
}

class ManualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kManPage)) << kManPage;
    ASSERT_TRUE(fs::exists(kCompletion)) << kCompletion;
    page_ = test::ReadWhole(kManPage);
  }

  // The part of the page from `start` to the next heading of the same kind
  // (".SS" for a command, ".SH" for a section).
  std::string Section(const std::string& start) const {
    const std::size_t at = page_.find("\n" + start + "\n");
    if (at == std::string::npos) return std::string();
    const std::string heading = start.substr(0, 3);
    std::size_t end = page_.find("\n" + heading + " ", at + 1);
    const std::size_t chapter = page_.find("\n.SH ", at + 1);
    end = std::min(end, chapter);
    return page_.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }

  // What the completion offers for the word at `cword` of `words`
  // ("velnaro" first), each once, in the order bash got them.
  std::vector<std::string> Complete(const std::vector<std::string>& words) {
    std::string script = "source " + kCompletion.string() + " || exit 9\nCOMP_WORDS=(";
    for (const std::string& w : words) script += " '" + w + "'";
    script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\n_velnaro\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const ProgramResult r = test::RunProgram("bash", {"-c", script}, scratch_.root() + "/bash");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> replies;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) replies.push_back(line);
    }
    return replies;
  }

  std::string page_;
  test::TempPrefix scratch_;
};

TEST_F(ManualTest, ThePageHasEveryCommandWithItsOptionsWordsAndExitStatuses) {
  // The commands in the table's order, each with its section.
  std::size_t last = 0;
  for (const CommandSpec* command : cli::Commands()) {
    SCOPED_TRACE(command->name);
    const std::size_t at = page_.find("\n.SS " + cli::Roff(command->name) + "\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, last);
    last = at;
    const std::string section = Section(".SS " + cli::Roff(command->name));
    EXPECT_THAT(section,
                HasSubstr("\\fBvelnaro\\fR " + cli::Roff(cli::HelpText(command->usage[0]))));
    for (const OptionSpec& option : command->options) {
      EXPECT_THAT(section, HasSubstr(Tag(option))) << option.name;
    }
    if (command->smbios) {
      for (const OptionSpec& option : cli::SmbiosOptionSpecs()) {
        EXPECT_THAT(section, HasSubstr(Tag(option))) << option.name;
      }
    }
    for (const cli::WordSpec& word : command->words) {
      EXPECT_THAT(section, HasSubstr(".TP\n\\fB" + cli::Roff(word.name) + "\\fR\n"));
    }
    for (const cli::ExitStatusSpec& exit : command->exits) {
      EXPECT_THAT(section, HasSubstr(".TP\n\\fB" + std::to_string(exit.code) + "\\fR\n"));
    }
  }
  // No section for a command the table does not have.
  std::size_t sections = 0;
  for (std::size_t at = page_.find("\n.SS "); at != std::string::npos;
       at = page_.find("\n.SS ", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, cli::Commands().size());
  const std::string globals = Section(".SH GLOBAL OPTIONS");
  ASSERT_FALSE(globals.empty());
  for (const OptionSpec& option : cli::GlobalOptionSpecs()) {
    EXPECT_THAT(globals, HasSubstr(Tag(option))) << option.name;
  }
  for (const OptionSpec& option : cli::ProgramOptionSpecs()) {
    EXPECT_THAT(globals, HasSubstr(Tag(option))) << option.name;
  }
  // The variables the program and the core read, each with its item.
  const std::string environment = Section(".SH ENVIRONMENT");
  for (const char* name : {"VELNARO_PREFIX", "XDG_STATE_HOME", core::kLogSizeVariable,
                           core::kLogKeepVariable, "VELNARO_REGISTRY_WAIT"}) {
    EXPECT_THAT(environment, HasSubstr(".TP\n\\fB" + cli::Roff(name) + "\\fR\n")) << name;
  }
  // What the build installs is this page, compressed.
  const ProgramResult unpacked =
      test::RunProgram("gzip", {"-dc", kManPage.string() + ".gz"}, scratch_.root() + "/gzip");
  EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
  EXPECT_EQ(unpacked.out, page_);
}

// man reads the page without a warning (the check the package's lint
// makes), and shows every command's heading.
TEST_F(ManualTest, ManReadsThePageWithoutAWarning) {
  const ProgramResult checked = test::RunProgram(
      VELNARO_MAN_PROGRAM, {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", kManPage.string()},
      scratch_.root() + "/man", {"LC_ALL=C.UTF-8", "MANWIDTH=80"});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  const ProgramResult shown =
      test::RunProgram(VELNARO_MAN_PROGRAM, {"-l", kManPage.string()}, scratch_.root() + "/man",
                       {"LC_ALL=C.UTF-8", "MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  for (const CommandSpec* command : cli::Commands()) {
    EXPECT_THAT(shown.out, HasSubstr("\n   " + std::string(command->name) + "\n")) << command->name;
  }
  EXPECT_THAT(shown.out, HasSubstr("velnaro - " + std::string(cli::kProgramSummary)));
}

TEST_F(ManualTest, TheCompletionOffersTheTablesCommandsAndOptions) {
  std::vector<std::string> commands;
  for (const CommandSpec* command : cli::Commands()) commands.emplace_back(command->name);
  EXPECT_THAT(Complete({"velnaro", ""}), UnorderedElementsAreArray(commands));
  std::vector<std::string> program;
  for (const OptionSpec& option : cli::GlobalOptionSpecs()) {
    for (const std::string& name : Spellings(option)) program.push_back(name);
  }
  for (const OptionSpec& option : cli::ProgramOptionSpecs()) {
    for (const std::string& name : Spellings(option)) program.push_back(name);
  }
  EXPECT_THAT(Complete({"velnaro", "-"}), UnorderedElementsAreArray(program));
  for (const CommandSpec* command : cli::Commands()) {
    SCOPED_TRACE(command->name);
    std::set<std::string> options;
    for (const OptionSpec* option : cli::OptionsOf(*command)) {
      for (const std::string& name : Spellings(*option)) options.insert(name);
    }
    // After global options and their values, and after an argument.
    EXPECT_THAT(Complete({"velnaro", "--log", "x.log", command->name, "-"}),
                UnorderedElementsAreArray(options));
    EXPECT_THAT(Complete({"velnaro", command->name, "--", "-"}),
                UnorderedElementsAreArray(options));
    std::vector<std::string> words;
    for (const cli::WordSpec& word : command->words) words.emplace_back(word.name);
    if (!words.empty()) {
      EXPECT_THAT(Complete({"velnaro", command->name, ""}), UnorderedElementsAreArray(words));
      // Only the first argument is one of the words.
      EXPECT_THAT(Complete({"velnaro", command->name, words[0], ""}), ::testing::IsEmpty());
    }
  }
}

// Files where an option or argument takes a file, folders where it takes a
// folder, nothing where it takes a text or a number.
TEST_F(ManualTest, TheCompletionOffersFilesAndFoldersWhereTheTableSaysSo) {
  const std::string base = scratch_.root() + "/z";
  fs::create_directories(base + "folder");
  scratch_.Write("zfile.bin", "x");
  const std::string file = base + "file.bin";
  const std::string folder = base + "folder";
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {{"velnaro", "--prefix", base}, {folder}},
      {{"velnaro", "--log", base}, {file, folder}},
      {{"velnaro", "identify", "--smbios", base}, {file, folder}},
      {{"velnaro", "smbios", "--dump-bin=x", "--smbios", base}, {file, folder}},
      {{"velnaro", "file-info", base}, {file, folder}},
      {{"velnaro", "file-info", "--json", file, base}, {file, folder}},
      {{"velnaro", "capture", base}, {folder}},
      {{"velnaro", "capture", "x", "--tables", base}, {folder}},
      {{"velnaro", "capture", "x", "--memory", base}, {file, folder}},
      // A text: the line prefix of hexdump is not the machine's folder.
      {{"velnaro", "hexdump", "--prefix", base}, {}},
      {{"velnaro", "send", "--param", base}, {}},
      {{"velnaro", "send", base}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1] + " " + c.words[c.words.size() - 2]);
    EXPECT_THAT(Complete(c.words), UnorderedElementsAreArray(c.offered));
  }
}

}  // namespace
}  // namespace velnaro
