#include "host/velnaro/arguments.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "host/common/terminal_text.h"
#include "host/core/core_commands.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/help_text.h"
#include "host/velnaro/output.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/output_file.h"

namespace velnaro::cli {

namespace {

constexpr const char kMachineOption[] = "--prefix";

}  // namespace

bool CheckPathArgument(const std::string& what, const std::string& path) {
  // Looked at as UTF-8, where no byte of a character is taken for a
  // separator, whatever the code page of the system's own text.
  const std::string device =
      platform::ReservedDeviceName(platform::HostTextToUtf8(path), platform::CP_UTF8);
  if (device.empty()) return true;
  PrintError(what + ": " + path + ": names the device " + device +
             ", which the system reserves in every folder");
  return false;
}

bool CheckOutputArgument(const std::string& what, const std::string& path) {
  const std::filesystem::path file = platform::HostPathOf(path);
  std::string problem = platform::WriteProtectionProblem(file);
  if (problem.empty()) problem = platform::OutputFileProblem(file);
  if (problem.empty()) return true;
  PrintError(what + " " + path + ": " + path + ": " + problem);
  return false;
}

std::string AbsolutePath(const std::string& path) {
  // Through the system's own conversion both ways: std::filesystem takes
  // the bytes of a narrow text for another encoding than the ANSI code page
  // on Windows.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(platform::HostPathOf(path), ec);
  return ec ? path : platform::HostTextOf(p.lexically_normal());
}

GlobalOptions& Options() {
  static GlobalOptions options;
  return options;
}

std::string MachineArgument(const std::string& arg) {
  return platform::HostTextToMachine(arg);
}

std::string ShownArgument(const std::string& arg) {
  return ForTerminal(MachineArgument(arg));
}

std::vector<std::string> ArgsOf(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool CommandLine::Has(std::string_view name) const {
  const OptionSpec& option = OptionNamed(name);
  for (const auto& [given, value] : given_) {
    if (given == &option) return true;
  }
  return false;
}

std::string CommandLine::Value(std::string_view name) const {
  const OptionSpec& option = OptionNamed(name);
  std::string value;
  for (const auto& [given, text] : given_) {
    if (given == &option) value = text;
  }
  return value;
}

void CommandLine::Take(std::string_view name, std::string value) {
  given_.emplace_back(&OptionNamed(name), std::move(value));
}

const OptionSpec& CommandLine::OptionNamed(std::string_view name) const {
  for (const OptionSpec* option : OptionsOf(*command_)) {
    if (name == option->name) return *option;
  }
  throw std::logic_error(std::string(command_->name) + " has no option " + std::string(name));
}

int TakeOption(std::span<const OptionSpec* const> options, const std::vector<std::string>& args,
               std::size_t& i, const OptionSpec*& option, std::string& value) {
  const std::string& arg = args[i];
  for (const OptionSpec* o : options) {
    for (const char* spelling : {o->name, o->alias}) {
      if (spelling == nullptr) continue;
      const std::size_t n = std::strlen(spelling);
      const bool exact = arg == spelling;
      const bool inline_value = o->value != nullptr && arg.size() > n &&
                                arg.compare(0, n, spelling) == 0 && arg[n] == '=';
      if (!exact && !inline_value) continue;
      option = o;
      value.clear();
      if (o->value != nullptr) {
        if (inline_value) {
          value = arg.substr(n + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          PrintError(std::string(o->name) + " needs a value");
          return -1;
        }
      }
      // A folder or a file must be one: an empty text would mean "here".
      if (value.empty() && (IsEntry(GlobalOptionSpecs(), o, kMachineOption) ||
                            IsEntry(SmbiosOptionSpecs(), o, "--smbios"))) {
        PrintError(std::string(o->name) + " needs a " +
                   (o->kind == ValueKind::kFolder ? "folder" : "file") + ", not an empty text");
        return -1;
      }
      const bool path = o->kind == ValueKind::kFile || o->kind == ValueKind::kFolder;
      if (path && !CheckPathArgument(o->name, value)) return -1;
      return 1;
    }
  }
  return 0;
}

bool IsEntry(std::span<const OptionSpec> list, const OptionSpec* option, std::string_view name) {
  for (const OptionSpec& entry : list) {
    if (&entry == option) return name == entry.name;
  }
  return false;
}

int ApplyGlobalOption(const OptionSpec& option, const std::string& value) {
  // By the entry, not the name: a command's own option may have a global
  // one's name (hexdump's --prefix).
  const std::span<const OptionSpec> globals = GlobalOptionSpecs();
  if (&option < globals.data() || &option >= globals.data() + globals.size()) return 0;
  const std::string_view name = option.name;
  GlobalOptions& options = Options();
  if (name == kMachineOption) {
    options.machine = value;
  } else if (name == "--log") {
    options.log = value;
  } else if (name == "--log-size") {
    if (!core::ParseLogSize(value, &options.logSize)) {
      PrintError("--log-size needs a size in bytes (with K or M for KiB or MiB), not '" + value +
                 "'");
      return -1;
    }
    options.logSizeGiven = true;
  } else if (name == "--log-keep") {
    if (!core::ParseLogKeep(value, &options.logKeep)) {
      PrintError("--log-keep needs a count of files from 0 to " +
                 std::to_string(core::kMaxLogKeep) + ", not '" + value + "'");
      return -1;
    }
    options.logKeepGiven = true;
  } else if (name == "--trust-prefix-modules") {
    options.trustPrefixModules = true;
    platform::TrustPrefixModules(platform::TRUE);
  } else if (name == "-v") {
    options.verbose = true;
  } else {
    return 0;
  }
  return 1;
}

namespace {

// Whether `arg` is one of the command's arguments rather than an option.
bool IsArgument(const ArgumentSpec& spec, const std::string& arg) {
  if (spec.name == nullptr) return false;
  if (spec.strict) return !arg.empty() && arg[0] != '-';
  return arg.size() <= 1 || arg[0] != '-';
}

int UsageError(const CommandSpec& command, const std::string& message) {
  PrintError(message);
  WriteErr(CommandHelp(command));
  return kExitUsage;
}

}  // namespace

int ParseCommandLine(const CommandSpec& command, const std::vector<std::string>& args,
                     CommandLine& line) {
  const std::vector<const OptionSpec*> options = OptionsOf(command);
  const ArgumentSpec& arguments = command.arguments;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arguments.afterDoubleDash && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded) {
      const OptionSpec* option = nullptr;
      std::string value;
      const int taken = TakeOption(options, args, i, option, value);
      if (taken < 0) return kExitUsage;
      if (taken > 0) {
        if (IsEntry(GlobalOptionSpecs(), option, "--help")) {
          WriteOut(CommandHelp(command));
          return kExitOk;
        }
        if (IsEntry(SmbiosOptionSpecs(), option, "--smbios")) {
          line.Smbios().file = value;
        } else if (IsEntry(SmbiosOptionSpecs(), option, "--live")) {
          line.Smbios().live = true;
        } else {
          const int global = ApplyGlobalOption(*option, value);
          if (global < 0) return kExitUsage;
          if (global == 0) line.Take(option->name, std::move(value));
        }
        continue;
      }
    }
    const bool room = arguments.most == 0 || line.Arguments().size() < arguments.most;
    if ((optionsEnded || IsArgument(arguments, arg)) && room) {
      if (arguments.checkDevice && !CheckPathArgument(command.name, arg)) return kExitUsage;
      line.AddArgument(arg);
      continue;
    }
    return UsageError(command, std::string(command.name) + ": unknown argument '" + arg + "'");
  }
  if (line.Smbios().live && !line.Smbios().file.empty()) {
    PrintError(std::string(command.name) + ": --smbios and --live exclude each other");
    return kExitUsage;
  }
  return -1;
}

bool ParseNumber(const std::string& text, std::uint32_t& value) {
  std::string s = text;
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.erase(0, 1);
  }
  if (s.empty()) return false;
  int base = 10;
  // A bare "0x" stays decimal and fails at the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.erase(0, 2);
  }
  unsigned long long v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    } else {
      return false;
    }
    v = v * base + digit;
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit sum cannot wrap however long the text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  // Negation is modulo 2^32: "-1" gives 0xFFFFFFFF and "-0x10" gives 0xFFFFFFF0.
  value = static_cast<std::uint32_t>(negative ? (0u - static_cast<std::uint32_t>(v)) : v);
  return true;
}

int ApplyMachineChoice() {
  const GlobalOptions& options = Options();
  if (options.machine.empty()) return kExitOk;
  std::string problem;
  if (!platform::SelectMachine(AbsolutePath(options.machine), &problem)) {
    PrintError(problem);
    return kExitBadMachine;
  }
  return kExitOk;
}

int CheckMachine(platform::RegistryNeed need, bool notes, bool withFirmware) {
  const std::string error = platform::MachineError(need);
  if (!error.empty()) {
    PrintError(error);
    return kExitBadMachine;
  }
  if (notes) {
    // Notes leave the exit status at kExitOk.
    for (const std::string& note : platform::MachineNotes(withFirmware)) PrintError(note);
  }
  return kExitOk;
}

std::string SystemText(std::uint32_t code) {
  char text[512];
  const platform::DWORD length = platform::FormatMessageA(
      platform::FORMAT_MESSAGE_FROM_SYSTEM | platform::FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, text, sizeof(text), nullptr);
  std::string s(text, length);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "unknown error" : s;
}

}  // namespace velnaro::cli
