// velnaro: shows what the VELNARO module sees on a machine, by loading the
// core module at the top of a command-target tree and asking the modules in
// it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/velnaro/commands.h"
#include "host/velnaro/last_resort.h"
#include "host/velnaro/session.h"

namespace {

constexpr const char kUsage[] =
    "usage: velnaro [--prefix DIR] [--log FILE] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  identify   who the machine is: names, serial, capability word, QBE record\n"
    "  smbios     the SMBIOS structures the core module serves\n"
    "  send       one command packet through the tree, and its reply\n"
    "  tree       the modules of the tree and the KCM_CMD_ROOT walk\n"
    "  cpu        the processor\n"
    "\n"
    "Global options:\n"
    "  --prefix DIR  the machine prefix (else $VELNARO_PREFIX, else the sample machine)\n"
    "  --log FILE    the log file (else $XDG_STATE_HOME/velnaro/velnaro.log)\n"
    "  --help        this text; 'velnaro COMMAND --help' for a command's\n"
    "\n"
    "Exit status: 0 done, 1 a module answered a failure status, 2 usage,\n"
    "3 the prefix, registry or SMBIOS dump is missing or malformed.\n";

int Main(int argc, char** argv) {
  using namespace velnaro::cli;
  std::vector<std::string> args = ArgsOf(argc - 1, argv + 1);
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    int r = TakeGlobalOption(args, i);
    if (r < 0) return kExitUsage;
    if (r == 0) break;
  }
  if (i >= args.size()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string command = args[i];
  int first = static_cast<int>(i) + 2;  // argv index of the command's first argument
  char** rest = argv + first;
  int count = argc - first;
  if (command == "identify") return RunIdentify(count, rest);
  if (command == "smbios") return RunSmbios(count, rest);
  if (command == "send") return RunSend(count, rest);
  if (command == "tree") return RunTree(count, rest);
  if (command == "cpu") {
    // The processor command parses its own options; the global ones are
    // taken out for it here, wherever they stand.
    std::vector<char*> kept;
    std::vector<std::string> own = ArgsOf(count, rest);
    for (std::size_t j = 0; j < own.size(); ++j) {
      if (own[j] == "--") {
        for (; j < own.size(); ++j) kept.push_back(rest[j]);
        break;
      }
      std::size_t at = j;
      int r = (own[j] == "-v" || own[j] == "--verbose") ? 0 : TakeGlobalOption(own, j);
      if (r < 0) return kExitUsage;
      if (r == 0) kept.push_back(rest[at]);
    }
    int status = ApplyPrefix();
    if (status != kExitOk) return status;
    kept.push_back(nullptr);
    return RunCpu(static_cast<int>(kept.size()) - 1, kept.data());
  }
  PrintError("unknown command '" + command + "' (see velnaro --help)");
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  return velnaro::cli::RunCatching([&] { return Main(argc, argv); });
}
