// velnaro: shows what the VELNARO module sees on a machine, by loading the
// core module at the top of a command-target tree and asking the modules in
// it. Which commands there are, and what each takes, is the command table's.
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/help_text.h"
#include "host/velnaro/last_resort.h"
#include "host/velnaro/module_refusals.h"
#include "host/velnaro/output.h"
#include "platform/machine.h"

namespace {

int Main(int argc, char** argv) {
  using namespace velnaro::cli;
  const std::vector<std::string> args = ArgsOf(argc - 1, argv + 1);
  std::vector<const OptionSpec*> options;
  for (const OptionSpec& option : GlobalOptionSpecs()) {
    if (OptionExistsHere(option)) options.push_back(&option);
  }
  for (const OptionSpec& option : ProgramOptionSpecs()) options.push_back(&option);
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const OptionSpec* option = nullptr;
    std::string value;
    const int taken = TakeOption(options, args, i, option, value);
    if (taken < 0) return kExitUsage;
    if (taken == 0) break;
    if (IsEntry(GlobalOptionSpecs(), option, "--help")) {
      WriteOut(ProgramHelp());
      return kExitOk;
    }
    if (IsEntry(ProgramOptionSpecs(), option, "--version")) {
      WriteOut(VersionText());
      return kExitOk;
    }
    if (ApplyGlobalOption(*option, value) < 0) return kExitUsage;
  }
  if (i >= args.size()) {
    WriteErr(ProgramHelp());
    return kExitUsage;
  }
  const std::string& command = args[i];
  if (command.size() > 1 && command[0] == '-') {
    PrintError("unknown option '" + command + "' (see velnaro --help)");
    return kExitUsage;
  }
  const int first = static_cast<int>(i) + 2;  // argv index of the command's first argument
  return RunCommandNamed(command, argc - first, argv + first);
}

}  // namespace

int main(int argc, char** argv) {
  // The same bytes on every system: no line ends rewritten on the way out.
  platform::UseByteExactStandardStreams();
  // A file-size limit fails the write that reaches it, which the writer
  // reports and takes back, as it does for a full disk.
  platform::FailWritesPastTheFileSizeLimit();
  const int status = velnaro::cli::RunCatching([&] { return Main(argc, argv); });
  // Whatever a command loaded besides the tree (the library's late-bound
  // libraries, its log sinks) is named too.
  velnaro::cli::ReportRefusedModules();
  return status;
}
