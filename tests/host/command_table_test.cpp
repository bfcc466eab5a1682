// The command table and what is made from it: the usage text lists exactly
// its commands and global options, the dispatch runs exactly its commands,
// every command's parser takes exactly the options the table gives it and
// its help names them and its exit statuses. The table is read here through
// the library the program is made of; the usage text, the dispatch and the
// helps are those of the program itself, run as a process, and of its
// parser, run here.
#include "host/velnaro/command_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/help_text.h"
#include "platform/machine.h"
#include "sysinfo/version_resource.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

using cli::CommandSpec;
using cli::OptionSpec;
using test::ProgramResult;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class CommandTableTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) {
    return test::RunProgram(test::VelnaroProgram(), args, scratch_.root() + "/run");
  }

  // The command `name` parsed in this process as the program parses it:
  // the exit status, and what it printed.
  struct Parsed {
    int status;
    std::string out;
    std::string err;
  };
  Parsed Parse(const std::string& name, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = cli::RunCommandNamed(name, static_cast<int>(args.size()), argv.data());
    Parsed p{status, testing::internal::GetCapturedStdout(),
             testing::internal::GetCapturedStderr()};
    // Global options given here must not reach the next parse.
    cli::Options() = cli::GlobalOptions();
    return p;
  }

  test::TempPrefix scratch_;
};

// The names of a list in a help text: the first word of each line that
// starts with two blanks, from the line after `title` to the first that
// does not.
std::vector<std::string> ListedNames(const std::string& text, const std::string& title) {
  std::vector<std::string> names;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && line != title) {
  }
  while (std::getline(lines, line) && line.starts_with("  ") && line[2] != ' ') {
    names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

// A value the option takes at parse time (the parser checks only what a
// path names and whether a number is one where it says so).
std::string SampleValue(const OptionSpec& option) {
  return option.kind == cli::ValueKind::kNumber ? "1" : "x";
}

// Whether a list of `help` has an entry labelled `label`: the label at the
// start of a line, its text after it or on the line below.
bool Lists(const std::string& help, const std::string& label) {
  const std::string start = "\n  " + label;
  for (std::size_t at = help.find(start); at != std::string::npos; at = help.find(start, at + 1)) {
    const std::size_t after = at + start.size();
    if (after < help.size() && (help[after] == ' ' || help[after] == '\n')) return true;
  }
  return false;
}

// Every spelling of an option.
std::vector<std::string> Spellings(const OptionSpec& option) {
  std::vector<std::string> names = {option.name};
  if (option.alias != nullptr) names.emplace_back(option.alias);
  return names;
}

TEST_F(CommandTableTest, TheUsageTextListsTheTablesCommandsAndGlobalOptions) {
  const ProgramResult help = Run({"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  std::vector<std::string> table;
  for (const CommandSpec* command : cli::Commands()) table.emplace_back(command->name);
  EXPECT_EQ(ListedNames(help.out, "Commands:"), table);
  // Each global option by its label (short spelling first) at the start of a
  // line of the list.
  for (const OptionSpec& option : cli::GlobalOptionSpecs()) {
    if (!cli::OptionExistsHere(option)) {
      EXPECT_THAT(help.out, ::testing::Not(HasSubstr("  " + std::string(option.name) + " ")));
      continue;
    }
    EXPECT_TRUE(Lists(help.out, cli::OptionLabel(option))) << option.name;
  }
  for (const OptionSpec& option : cli::ProgramOptionSpecs()) {
    EXPECT_TRUE(Lists(help.out, cli::OptionLabel(option))) << option.name;
  }
  EXPECT_THAT(help.out, HasSubstr("\nExit status: 0 "));
  // Without a command, the same text is the usage error's.
  const ProgramResult none = Run({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err, help.out);
}

TEST_F(CommandTableTest, TheDispatchRunsExactlyTheTablesCommands) {
  for (const CommandSpec* command : cli::Commands()) {
    SCOPED_TRACE(command->name);
    const ProgramResult r = Run({command->name, "--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, cli::CommandHelp(*command));
  }
  // A name one letter off any of them is none.
  for (const std::string name : {"identif", "tree2", "Cpu", "file_info", ""}) {
    const ProgramResult r = Run({name, "--help"});
    EXPECT_EQ(r.exitCode, 2) << name;
    EXPECT_THAT(r.err, HasSubstr("unknown command '" + name + "'")) << name;
  }
  // The program's own options before a command; none of them after one.
  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  const ProgramResult late = Run({"winver", "--version"});
  EXPECT_EQ(late.exitCode, 2);
  EXPECT_THAT(late.err, HasSubstr("winver: unknown argument '--version'"));
}

// Every option of a command's table entry, in each of its spellings and
// forms, is taken by its parser (which then reaches --help and stops); an
// option the table does not give the command is not.
TEST_F(CommandTableTest, EachCommandsParserTakesExactlyItsTableOptions) {
  std::set<std::string> everyName;
  for (const CommandSpec* command : cli::Commands()) {
    for (const OptionSpec& option : command->options) everyName.insert(option.name);
  }
  for (const OptionSpec& option : cli::SmbiosOptionSpecs()) everyName.insert(option.name);
  for (const CommandSpec* command : cli::Commands()) {
    SCOPED_TRACE(command->name);
    std::set<std::string> own;
    for (const OptionSpec* option : cli::OptionsOf(*command)) {
      for (const std::string& name : Spellings(*option)) {
        own.insert(name);
        std::vector<std::string> forms = {name};
        if (option->value != nullptr) forms = {name, SampleValue(*option)};
        forms.push_back("--help");
        const Parsed separate = Parse(command->name, forms);
        EXPECT_EQ(separate.status, 0) << name << ": " << separate.err;
        EXPECT_EQ(separate.out, cli::CommandHelp(*command)) << name;
        if (option->value == nullptr) continue;
        const Parsed joined = Parse(command->name, {name + "=" + SampleValue(*option), "--help"});
        EXPECT_EQ(joined.status, 0) << name << "=: " << joined.err;
      }
    }
    for (const std::string& name : everyName) {
      if (own.count(name) != 0) continue;
      const Parsed refused = Parse(command->name, {name, "x", "--help"});
      EXPECT_EQ(refused.status, 2) << name;
      EXPECT_THAT(refused.err,
                  HasSubstr(std::string(command->name) + ": unknown argument '" + name + "'"));
    }
  }
}

// The usage forms are written by hand in the table: each option they name is
// one the command's parser takes, and each of the command's own options is
// named in one of them.
TEST_F(CommandTableTest, EachUsageNamesExactlyOptionsTheCommandTakes) {
  for (const CommandSpec* command : cli::Commands()) {
    SCOPED_TRACE(command->name);
    std::set<std::string> takes;
    for (const OptionSpec* option : cli::OptionsOf(*command)) {
      for (const std::string& name : Spellings(*option)) takes.insert(name);
    }
    std::set<std::string> named;
    for (const char* form : command->usage) {
      std::istringstream words(cli::HelpText(form));
      for (std::string word; words >> word;) {
        const std::size_t start = word.find_first_not_of("[|");
        const std::size_t end = word.find_last_not_of("]|");
        if (start == std::string::npos || start > end) continue;
        word = word.substr(start, end - start + 1);
        if (word.size() < 2 || word[0] != '-' || word == "--") continue;
        named.insert(word);
        EXPECT_EQ(takes.count(word), 1u) << word;
      }
    }
    std::vector<OptionSpec> own(command->options.begin(), command->options.end());
    if (command->smbios) {
      own.insert(own.end(), cli::SmbiosOptionSpecs().begin(), cli::SmbiosOptionSpecs().end());
    }
    for (const OptionSpec& option : own) {
      EXPECT_EQ(named.count(option.name), 1u) << option.name;
    }
  }
}

// Each help gives the usage of its command, every option and word it
// describes by its label, and every exit status of its table entry.
TEST_F(CommandTableTest, EachHelpNamesItsUsageOptionsWordsAndExitStatuses) {
  for (const CommandSpec* command : cli::Commands()) {
    SCOPED_TRACE(command->name);
    const std::string help = cli::CommandHelp(*command);
    EXPECT_THAT(help, StartsWith("usage: velnaro "));
    const std::string first = help.substr(0, help.find('\n')) + " ";
    EXPECT_THAT(first, HasSubstr(" " + std::string(command->name) + " "));
    for (const OptionSpec* option : cli::DescribedOptions(*command)) {
      EXPECT_TRUE(Lists(help, cli::OptionLabel(*option))) << option->name;
    }
    for (const cli::WordSpec& word : command->words) {
      EXPECT_TRUE(Lists(help, word.name)) << word.name;
    }
    ASSERT_FALSE(command->exits.empty());
    // The statuses as one line: where the text is broken does not count.
    std::string flat;
    for (const char c : help.substr(help.find("\nExit status: ") + 1)) {
      const char d = c == '\n' ? ' ' : c;
      if (d != ' ' || flat.empty() || flat.back() != ' ') flat += d;
    }
    ASSERT_THAT(flat, StartsWith("Exit status: "));
    const std::size_t exits = 0;
    // Each code once, in the table's order, with the start of its meaning.
    std::size_t at = exits;
    for (const cli::ExitStatusSpec& exit : command->exits) {
      const std::string meaning = cli::HelpText(exit.meaning);
      const std::string start =
          " " + std::to_string(exit.code) + " " + meaning.substr(0, meaning.find(' '));
      const std::size_t found = flat.find(start, at);
      EXPECT_NE(found, std::string::npos) << exit.code;
      if (found != std::string::npos) at = found;
    }
  }
}

// --version: the numbers of the version resource (on Windows read back from
// the program's own resource) and a build that is a git description, a
// packager's text or the word that there is none; never a date.
TEST_F(CommandTableTest, VersionGivesTheResourcesNumbersAndTheBuild) {
  const ProgramResult r = Run({"--version"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string first = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(first, "velnaro " VELNARO_VERSION_TEXT);
  const std::string build = r.out.substr(first.size() + 1);
  // This tree's own build: the git description of its source (a commit's
  // hexadecimal name, a tag, "-dirty"), or none for a source without git.
  ASSERT_TRUE(build.ends_with("\n"));
  const std::string described = build.substr(0, build.size() - 1);
  if (described.starts_with("build: git ")) {
    const std::string name = described.substr(11);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz.-_"), std::string::npos)
        << name;
  } else {
    EXPECT_EQ(described, "build: unknown (not built from a git checkout)");
  }
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
  if (platform::MachineIsSelectable()) return;  // a Linux program has no version resource
  FileInformation info{};
  const std::string program = test::VelnaroProgram();
  ASSERT_GT(GetFileInformation(program.c_str(), &info), 0);
  const std::string numbers =
      std::to_string(info.fileVersion[0]) + "." + std::to_string(info.fileVersion[1]) + "." +
      std::to_string(info.fileVersion[2]) + "." + std::to_string(info.fileVersion[3]);
  EXPECT_EQ(first, "velnaro " + numbers);
}

}  // namespace
}  // namespace velnaro
