#include "host/velnaro/manual.h"

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/core_commands.h"
#include "host/velnaro/build_info.h"
#include "host/velnaro/command_table.h"
#include "host/velnaro/help_text.h"

namespace velnaro::cli {

namespace {

// --- The manual page ------------------------------------------------------------

// An option as the page writes it: names bold, the value italic.
std::string RoffLabel(const OptionSpec& option) {
  std::string first = option.name;
  std::string second = option.alias != nullptr ? option.alias : "";
  if (!second.empty() && second.size() < first.size()) std::swap(first, second);
  std::string label = "\\fB" + Roff(first) + "\\fR";
  if (!second.empty()) label += ", \\fB" + Roff(second) + "\\fR";
  if (option.value != nullptr) label += " \\fI" + Roff(option.value) + "\\fR";
  return label;
}

std::string TaggedItem(const std::string& tag, const std::string& text) {
  return ".TP\n" + tag + "\n" + Roff(text) + "\n";
}

std::string Paragraph(const std::string& text) {
  return text.empty() ? std::string() : ".PP\n" + Roff(text) + "\n";
}

std::string ExitItems(std::span<const ExitStatusSpec> exits) {
  std::string out;
  for (const ExitStatusSpec& exit : exits) {
    out += TaggedItem("\\fB" + std::to_string(exit.code) + "\\fR", HelpText(exit.meaning));
  }
  return out;
}

std::string CommandSection(const CommandSpec& command) {
  std::string out = ".SS " + Roff(command.name) + "\n";
  out += Paragraph(std::string(command.summary) + ".");
  // Each form on its own line.
  out += ".PP\n";
  for (const char* form : command.usage) {
    out += "\\fBvelnaro\\fR " + Roff(HelpText(form)) + "\n.br\n";
  }
  for (const char* paragraph : command.description) out += Paragraph(HelpText(paragraph));
  for (const WordSpec& word : command.words) {
    out += TaggedItem("\\fB" + Roff(word.name) + "\\fR", HelpText(word.help));
  }
  // The global options it uses have their section of their own.
  for (const OptionSpec& option : command.options) {
    out += TaggedItem(RoffLabel(option), HelpText(option.help));
  }
  if (command.smbios) {
    for (const OptionSpec& option : SmbiosOptionSpecs()) {
      out += TaggedItem(RoffLabel(option), HelpText(option.help));
    }
  }
  out += ".PP\nExit status:\n.RS\n" + ExitItems(command.exits) + ".RE\n";
  if (command.moreHelp != nullptr) {
    out += ".PP\n.nf\n" + Roff(command.moreHelp()) + ".fi\n";
  }
  return out;
}

// --- The completion -----------------------------------------------------------------

std::string Words(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

const char* KindWord(ValueKind kind) {
  switch (kind) {
    case ValueKind::kFile:
      return "file";
    case ValueKind::kFolder:
      return "folder";
    default:
      return "text";
  }
}

std::vector<std::string> Spellings(const OptionSpec& option) {
  std::vector<std::string> names = {option.name};
  if (option.alias != nullptr) names.emplace_back(option.alias);
  return names;
}

}  // namespace

std::string Roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A UTF-8 character, as its code point; a stray byte as U+FFFD.
      std::uint32_t code = 0xFFFD;
      std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > 1 && i + length <= text.size()) {
        code = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (text[i + k] & 0x3F);
      } else {
        length = 1;
      }
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(code));
      out += escape;
      i += length;
      continue;
    }
    ++i;
  }
  return out;
}

std::string ManPage() {
  std::string out = ".\\\" velnaro.1: made from the program's command table by velnaro-manual.\n";
  out += std::string(".TH VELNARO 1 \"\" \"velnaro ") + kVersionText + "\" \"User Commands\"\n";
  // Option names and command words are not to be broken at a hyphen.
  out += ".nh\n";
  out += ".SH NAME\nvelnaro \\- " + Roff(kProgramSummary) + "\n";
  out += ".SH SYNOPSIS\n\\fBvelnaro\\fR " + Roff(HelpText("{machine}[--log FILE] COMMAND [ARGS]")) +
         "\n.br\n\\fBvelnaro \\-\\-version\\fR\n";
  out += ".SH DESCRIPTION\n";
  for (std::size_t i = 0; i < kProgramDescriptionParagraphs; ++i) {
    out += Paragraph(HelpText(kProgramDescription[i]));
  }
  out += Paragraph(
      "Every command takes --help. Messages and warnings go to standard error. Every "
      "text that comes from outside the program (firmware, the machine's files and "
      "registry, CPUID records, paths) is shown with its control characters as '.', "
      "so none of them can drive the terminal; --json escapes them instead.");
  out += ".SH GLOBAL OPTIONS\n";
  out += Paragraph(
      "Taken before or after the command's name; --version only instead of a "
      "command.");
  for (const OptionSpec& option : GlobalOptionSpecs()) {
    if (OptionExistsHere(option)) out += TaggedItem(RoffLabel(option), HelpText(option.help));
  }
  for (const OptionSpec& option : ProgramOptionSpecs()) {
    out += TaggedItem(RoffLabel(option), HelpText(option.help));
  }
  out += ".SH COMMANDS\n";
  for (const CommandSpec* command : Commands()) out += CommandSection(*command);
  out += ".SH EXIT STATUS\n";
  out += Paragraph("Each command gives its own statuses above; for all of them:");
  out += ExitItems(ProgramExitStatuses());
  out += ".SH ENVIRONMENT\n";
  out += TaggedItem("\\fBVELNARO_PREFIX\\fR",
                    "the machine prefix when --prefix names none; without either, the embedded "
                    "default machine (the sample machine installed with the program)");
  out += TaggedItem("\\fBXDG_STATE_HOME\\fR",
                    "the log goes to $XDG_STATE_HOME/velnaro/velnaro.log when --log names no "
                    "file (else ~/.local/state/velnaro/velnaro.log)");
  out += TaggedItem("\\fB" + Roff(core::kLogSizeVariable) + "\\fR",
                    "the size in bytes past which the log is rotated (with K or M: KiB or MiB; 0: "
                    "never) when --log-size gives none; else 1M");
  out += TaggedItem("\\fB" + Roff(core::kLogKeepVariable) + "\\fR",
                    "how many earlier log files are kept (0 to 999) when --log-keep gives none; "
                    "else 5");
  out += TaggedItem("\\fBVELNARO_REGISTRY_WAIT\\fR",
                    "how many seconds (0 to 3600) a command that writes the prefix's registry "
                    "waits for another writer's lock before it gives up; else 10");
  out += ".SH SEE ALSO\n";
  out += Paragraph(
      "The manual of the module, the program and the library: README.md in the "
      "documentation folder of the installation (share/doc/velnaro).");
  return out;
}

std::string BashCompletion() {
  std::vector<std::string> commands;
  for (const CommandSpec* command : Commands()) commands.emplace_back(command->name);
  std::vector<std::string> programOptions;
  // The options of every command with a value, and what the value is; a
  // command's own spelling first, so that its meaning wins (hexdump's
  // --prefix TEXT over the machine's --prefix DIR).
  std::string valueCases;
  std::string optionCases;
  for (const CommandSpec* command : Commands()) {
    std::vector<std::string> names;
    for (const OptionSpec* option : OptionsOf(*command)) {
      for (const std::string& name : Spellings(*option)) {
        bool seen = false;
        for (const std::string& n : names) seen = seen || n == name;
        if (seen) continue;
        names.push_back(name);
        if (option->value != nullptr) {
          valueCases += "    " + std::string(command->name) + ":" + name + ") echo " +
                        KindWord(option->kind) + " ;;\n";
        }
      }
    }
    optionCases += "    " + std::string(command->name) + ") echo \"" + Words(names) + "\" ;;\n";
  }
  for (const OptionSpec& option : GlobalOptionSpecs()) {
    if (!OptionExistsHere(option)) continue;
    for (const std::string& name : Spellings(option)) {
      programOptions.push_back(name);
      if (option.value != nullptr) {
        valueCases += "    :" + name + ") echo " + std::string(KindWord(option.kind)) + " ;;\n";
      }
    }
  }
  for (const OptionSpec& option : ProgramOptionSpecs()) {
    for (const std::string& name : Spellings(option)) programOptions.push_back(name);
  }
  std::string argumentCases;
  for (const CommandSpec* command : Commands()) {
    std::vector<std::string> words;
    for (const WordSpec& word : command->words) words.emplace_back(word.name);
    std::string action;
    if (!words.empty()) {
      action = "((argument == 0)) && _velnaro_reply words \"" + Words(words) + "\"";
    } else if (command->arguments.name != nullptr &&
               (command->arguments.kind == ValueKind::kFile ||
                command->arguments.kind == ValueKind::kFolder)) {
      action = std::string("_velnaro_reply ") + KindWord(command->arguments.kind);
    }
    if (!action.empty())
      argumentCases += "    " + std::string(command->name) + ") " + action + " ;;\n";
  }

  std::string out =
      "# bash completion for velnaro: made from the program's command table by velnaro-manual.\n"
      "\n"
      "# What the value of OPTION is, after COMMAND (empty before one): file, folder\n"
      "# or text; nothing when the option takes no value.\n"
      "_velnaro_value() {\n"
      "  case \"$1:$2\" in\n" +
      valueCases +
      "  esac\n"
      "}\n"
      "\n"
      "# The options COMMAND takes.\n"
      "_velnaro_options() {\n"
      "  case $1 in\n" +
      optionCases +
      "  esac\n"
      "}\n"
      "\n"
      "# Sets COMPREPLY to the files, folders or words (\"words LIST\") that start\n"
      "# with the word being completed.\n"
      "_velnaro_reply() {\n"
      "  local IFS=$'\\n'\n"
      "  case $1 in\n"
      "    file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
      "    folder) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
      "    words) IFS=' '; COMPREPLY=($(compgen -W \"$2\" -- \"$cur\")) ;;\n"
      "    *) COMPREPLY=() ;;\n"
      "  esac\n"
      "}\n"
      "\n"
      "_velnaro() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]}\n"
      "  local i word command='' argument=0 value=''\n"
      "  COMPREPLY=()\n"
      "  # The command, how many of its arguments stand before the word being\n"
      "  # completed, and whether that word is an option's value.\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    word=${COMP_WORDS[i]}\n"
      "    if [[ -n $value ]]; then value=''; continue; fi\n"
      "    case $word in\n"
      "      -*=*) ;;\n"
      "      -*) value=$(_velnaro_value \"$command\" \"$word\") ;;\n"
      "      *) if [[ -z $command ]]; then command=$word; else ((argument++)); fi ;;\n"
      "    esac\n"
      "  done\n"
      "  if [[ -n $value ]]; then _velnaro_reply \"$value\"; return; fi\n"
      "  if [[ -z $command ]]; then\n"
      "    if [[ $cur == -* ]]; then\n"
      "      _velnaro_reply words \"" +
      Words(programOptions) +
      "\"\n"
      "    else\n"
      "      _velnaro_reply words \"" +
      Words(commands) +
      "\"\n"
      "    fi\n"
      "    return\n"
      "  fi\n"
      "  if [[ $cur == -* ]]; then _velnaro_reply words \"$(_velnaro_options \"$command\")\"; "
      "return; fi\n"
      "  case $command in\n" +
      argumentCases +
      "  esac\n"
      "}\n"
      "\n"
      "complete -F _velnaro velnaro\n";
  return out;
}

}  // namespace velnaro::cli
