// velnaro expand: configured texts with their macros ("$(WINDIR)",
// "$(REG_...)", "$(ENV_...)", ...) expanded on this machine, one result a
// line. It needs no module tree, only the macro expander and the machine.
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/output.h"
#include "platform/machine.h"
#include "props/macros.h"

namespace velnaro::cli {

namespace {

struct Expanded {
  std::string text;    // the system's own text, as given
  std::string result;  // the machine's code page
  // The bound stopped the expansion with macros left to expand.
  bool stoppedAtBound = false;
};

std::vector<Expanded> Gather(const std::vector<std::string>& texts) {
  std::vector<Expanded> expanded;
  for (const std::string& text : texts) {
    // The command line's text in the machine's code page, where the macros'
    // values live.
    Expanded e{text, {}, false};
    e.result = ExpandMacros(MachineArgument(text), e.stoppedAtBound);
    expanded.push_back(std::move(e));
  }
  return expanded;
}

void PrintText(const std::vector<Expanded>& expanded) {
  std::string out;
  for (const Expanded& e : expanded) out += ForTerminal(e.result) + "\n";
  WriteOut(out);
  // After the results, in a stream that holds both as well.
  FlushOut();
  // Each such text is shown as it stands then, as the library leaves it;
  // the user learns why macros are left in it (a value that holds its own
  // macro again).
  for (const Expanded& e : expanded) {
    if (!e.stoppedAtBound) continue;
    PrintUtf8Error("expand: warning: " + ShownArgument(e.text) + ": stopped after " +
                   std::to_string(kMaxMacroPasses) +
                   " passes with macros still to expand; shown as it stands then");
  }
}

void PrintJson(const std::vector<Expanded>& expanded) {
  JsonArray results;
  for (const Expanded& e : expanded) {
    results.Add(JsonObject()
                    .MachineText("text", MachineArgument(e.text))
                    .MachineText("result", e.result)
                    .Bool("stopped_at_bound", e.stoppedAtBound));
  }
  WriteOut(JsonObject().Array("results", results));
}

}  // namespace

int RunExpand(const CommandLine& line) {
  if (line.Arguments().empty()) {
    PrintError("expand: no TEXT given (see velnaro expand --help)");
    return kExitUsage;
  }
  int status = ApplyMachineChoice();
  if (status != kExitOk) return status;
  // A registry that is there must load, or every registry macro would
  // silently read as missing.
  status = CheckMachine(platform::RegistryNeed::kIfPresent);
  if (status != kExitOk) return status;
  const std::vector<Expanded> expanded = Gather(line.Arguments());
  if (line.Has("--json")) {
    PrintJson(expanded);
  } else {
    PrintText(expanded);
  }
  return kExitOk;
}

}  // namespace velnaro::cli
