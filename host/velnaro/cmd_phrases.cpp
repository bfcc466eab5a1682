// velnaro phrases: the property library's phrase tokens, put into texts or
// taken out of them. Needs no module tree: the phrase table is the library's
// own, and the machine only gives the code page the texts are in.
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/help_text.h"
#include "host/velnaro/output.h"
#include "props/phrases.h"

namespace velnaro::cli {

namespace {

struct Phrase {
  std::string text;    // UTF-8, as given
  std::string result;  // the machine's code page
};

// Each text in the machine's code page, where the phrases are looked for,
// and its result.
std::vector<Phrase> Gather(bool encode, const std::vector<std::string>& texts) {
  std::vector<Phrase> phrases;
  for (const std::string& given : texts) {
    const std::string text = MachineArgument(given);
    phrases.push_back({HostTextForJson(given), encode ? EncodePhrases(text) : DecodePhrases(text)});
  }
  return phrases;
}

void PrintText(const std::vector<Phrase>& phrases) {
  for (const Phrase& p : phrases) WriteOut(ForTerminal(p.result) + "\n");
}

void PrintJson(const char* action, const std::vector<Phrase>& phrases) {
  JsonArray results;
  for (const Phrase& p : phrases) {
    results.Add(JsonObject().Text("text", p.text).MachineText("result", p.result));
  }
  WriteOut(JsonObject().Text("action", action).Array("results", results));
}

}  // namespace

int RunPhrases(const CommandLine& line) {
  const std::vector<std::string>& words = line.Arguments();
  const bool known = !words.empty() && (words[0] == "encode" || words[0] == "decode");
  if (!known || words.size() < 2) {
    PrintError(words.empty() || known ? "phrases: no TEXT given"
                                      : "phrases: '" + words[0] + "' is neither encode nor decode");
    WriteErr(CommandHelp(line.Command()));
    return kExitUsage;
  }
  if (int r = ApplyMachineChoice(); r != kExitOk) return r;
  // The phrases are looked for in the machine's code page: a machine.ini it
  // cannot take must be said, not guessed past.
  if (int r = CheckMachine(platform::RegistryNeed::kNone, false); r != kExitOk) return r;
  const bool encode = words[0] == "encode";
  const std::vector<Phrase> phrases =
      Gather(encode, std::vector<std::string>(words.begin() + 1, words.end()));
  if (line.Has("--json")) {
    PrintJson(encode ? "encode" : "decode", phrases);
  } else {
    PrintText(phrases);
  }
  return kExitOk;
}

}  // namespace velnaro::cli
