// velnaro regtree copy|move|delete: the library's registry tree routines on
// the machine's registry. The embedded default machine is never written, so
// a machine must be named for them on Linux.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/help_text.h"
#include "host/velnaro/output.h"
#include "host/velnaro/progress.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/machine.h"
#include "platform/output_file.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sysinfo/registry_tree.h"

namespace velnaro::cli {

namespace {

// What a change did, to be shown: the line of what was done, or why it
// was not done (whole), and the exit status.
struct Report {
  int status = kExitOk;
  std::string done;   // for standard output
  std::string error;  // for standard error, in UTF-8 as the keys are shown
};

Report Done(std::string what) {
  return {kExitOk, std::move(what), {}};
}

Report Failed(int status, std::string why) {
  return {status, {}, std::move(why)};
}

struct KeyName {
  std::string text;  // as given, for messages
  platform::HKEY root = nullptr;
  std::string path;  // below the root, in the machine's code page, without outer backslashes
};

// `text` as given on the command line; the key's path is taken from its
// machine form (MachineArgument), and its last backslashes are taken off by
// character, never the second byte of a double-byte one (ソ is 83 5C).

bool ParseKey(const std::string& text, KeyName& key) {
  static const struct {
    const char* longName;
    const char* shortName;
    platform::HKEY root;
  } kRoots[] = {
      {"HKEY_LOCAL_MACHINE", "HKLM", platform::HKEY_LOCAL_MACHINE},
      {"HKEY_CURRENT_USER", "HKCU", platform::HKEY_CURRENT_USER},
      {"HKEY_CLASSES_ROOT", "HKCR", platform::HKEY_CLASSES_ROOT},
      {"HKEY_USERS", "HKU", platform::HKEY_USERS},
      {"HKEY_CURRENT_CONFIG", "HKCC", platform::HKEY_CURRENT_CONFIG},
  };
  key.text = text;
  const std::string machine = MachineArgument(text);
  // The root's name is ASCII: the first '\' after it is a character of its
  // own.
  const std::size_t slash = machine.find('\\');
  std::string top = machine.substr(0, slash);
  for (char& c : top) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const auto& r : kRoots) {
    if (top == r.longName || top == r.shortName) key.root = r.root;
  }
  if (key.root == nullptr) return false;
  key.path = slash == std::string::npos ? std::string() : machine.substr(slash + 1);
  // Trailing backslashes go, character by character: the second byte of a
  // double-byte character that ends the path is no backslash.
  const platform::UINT codePage = platform::GetACP();
  std::size_t end = 0;
  for (std::size_t i = 0; i < key.path.size(); i += platform::CharWidth(key.path, i, codePage)) {
    if (key.path[i] != '\\' || platform::CharWidth(key.path, i, codePage) != 1) {
      end = i + platform::CharWidth(key.path, i, codePage);
    }
  }
  key.path.resize(end);
  return true;
}

// A key named back to the user: as the machine took it, in UTF-8.
std::string Shown(const KeyName& key) {
  return ShownArgument(key.text);
}

// Why a key could not be opened, in the registry's terms.
std::string Why(platform::LONG status) {
  switch (status) {
    case platform::ERROR_FILE_NOT_FOUND:
      return "does not exist";
    case platform::ERROR_ACCESS_DENIED:
      return "cannot be opened for writing (access denied)";
    case platform::ERROR_REGISTRY_CORRUPT:
      return "cannot be read: the registry is malformed";
    case platform::ERROR_REGISTRY_IO_FAILED:
      return "cannot be written: the registry cannot be saved";
    default:
      return "cannot be opened (error " + std::to_string(status) + ")";
  }
}

bool KeyExists(const KeyName& key) {
  platform::ScopedKey open;
  return open.Open(key.root, key.path.c_str()) == platform::ERROR_SUCCESS;
}

constexpr const char kIncomplete[] =
    "values that do not fit the copy's buffers (data of more than 4096 bytes, names "
    "of 1024 bytes or more) and the values after them in their key, or subtrees that "
    "could not be copied";

// Why a write did not reach the registry, in UTF-8: the store's own words
// when it has them (the file and what kept it from being written).
std::string WriteFailure(platform::LONG failure) {
  const std::string why = platform::RegistryWriteError();
  if (!why.empty()) return HostTextForTerminal(why);
  switch (failure) {
    case platform::ERROR_ACCESS_DENIED:
      return "the registry refused a key or value (access denied)";
    case platform::ERROR_REGISTRY_IO_FAILED:
      return "the registry cannot be saved";
    default:
      return "the registry refused a key or value (error " + std::to_string(failure) + ")";
  }
}

std::string AfterFailure(bool undone) {
  return undone ? "; the registry is as it was" : "; what was made is taken away again";
}

// What keeps a copy from being carried out; nothing when it was carried
// out. `done` is what the command would have done ("copied", "moved").
std::optional<Report> NotCarriedOut(const RegistryCopyOutcome& copy, const KeyName& source,
                                    const KeyName& destination, const char* done) {
  if (copy.failure != platform::ERROR_SUCCESS) {
    return Failed(kExitFailureStatus, "regtree: nothing " + std::string(done) + ": " +
                                          WriteFailure(copy.failure) + AfterFailure(copy.undone));
  }
  if (copy.intoItself) {
    return Failed(kExitUsage,
                  "regtree: " + Shown(destination) + " lies inside " + Shown(source) +
                      ": a tree cannot go into itself, the copy would descend into its own output");
  }
  if (copy.status != platform::ERROR_SUCCESS) {
    return Failed(kExitFailureStatus, "regtree: " + Shown(source) + " " + Why(copy.status));
  }
  if (!copy.copied) {
    return Failed(kExitFailureStatus,
                  "regtree: " + Shown(destination) +
                      (KeyExists(destination) ? " exists already; nothing "
                                              : " cannot be created; nothing ") +
                      done + " (trees are never merged)");
  }
  return std::nullopt;
}

Report Copy(const KeyName& source, const KeyName& destination) {
  const RegistryCopyOutcome copy = CopyRegistryTreeReporting(
      destination.root, destination.path.c_str(), source.root, source.path.c_str());
  if (auto refused = NotCarriedOut(copy, source, destination, "copied")) return *refused;
  if (!copy.complete) {
    return Failed(kExitFailureStatus, "regtree: copied " + Shown(source) + " to " +
                                          Shown(destination) + ", but not whole: left out were " +
                                          kIncomplete);
  }
  return Done("copied " + Shown(source) + " to " + Shown(destination) + "\n");
}

Report Move(const KeyName& source, const KeyName& destination) {
  const RegistryMoveOutcome move = MoveRegistryTreeReporting(
      destination.root, destination.path.c_str(), source.root, source.path.c_str());
  const RegistryCopyOutcome& copy = move.copy;
  if (!move.sourceDeleted && copy.undone && copy.failure == platform::ERROR_SUCCESS) {
    return Failed(kExitFailureStatus, "regtree: not moved: " + Shown(source) +
                                          " could not be deleted whole; the registry is as it was");
  }
  if (auto refused = NotCarriedOut(copy, source, destination, "moved")) return *refused;
  if (!copy.complete) {
    return Failed(kExitFailureStatus, "regtree: not moved: the copy would have left out " +
                                          std::string(kIncomplete) + "; " + Shown(source) +
                                          " stays as it was");
  }
  if (!move.sourceDeleted) {
    return Failed(kExitFailureStatus,
                  "regtree: copied " + Shown(source) + " to " + Shown(destination) +
                      ", but the source could not be deleted whole; the copy stays");
  }
  return Done("moved " + Shown(source) + " to " + Shown(destination) + "\n");
}

Report Delete(const KeyName& key) {
  if (!KeyExists(key)) {
    return Failed(kExitFailureStatus,
                  "regtree: " + Shown(key) + " does not exist; nothing deleted");
  }
  const RegistryDeleteOutcome deleted = DeleteRegistryTreeOutcome(key.root, key.path.c_str());
  if (deleted.failure != platform::ERROR_SUCCESS) {
    return Failed(kExitFailureStatus,
                  "regtree: nothing deleted: " + WriteFailure(deleted.failure) +
                      (deleted.undone ? "; the registry is as it was"
                                      : "; what was deleted before the failure stays deleted"));
  }
  if (!deleted.gone) {
    return Failed(kExitFailureStatus,
                  "regtree: " + Shown(key) +
                      " could not be deleted whole: the registry refused some of its keys");
  }
  return Done("deleted " + Shown(key) + "\n");
}

// The change the command line asks for: the action and its keys, read in
// the chosen machine's code page. -1 when it can be made, else the status of
// the refusal (usage, or a machine that cannot be chosen) with its message
// printed.
int ChangeOf(const CommandLine& line, std::string& action, std::vector<KeyName>& named) {
  const std::vector<std::string>& words = line.Arguments();
  action = words.empty() ? std::string() : words[0];
  const std::size_t keys = action == "delete" ? 1 : 2;
  if ((action != "copy" && action != "move" && action != "delete") || words.size() != keys + 1) {
    PrintError(words.empty() ? "regtree: copy, move or delete?"
                             : "regtree: '" + action + "' takes " +
                                   (keys == 1 ? "one key" : "a source and a destination key"));
    WriteErr(CommandHelp(line.Command()));
    return kExitUsage;
  }
  // The keys in the chosen machine's code page.
  if (const int chosen = ApplyMachineChoice(); chosen != kExitOk) return chosen;
  named.resize(keys);
  for (std::size_t k = 0; k < keys; ++k) {
    if (!ParseKey(words[k + 1], named[k])) {
      PrintError("regtree: '" + words[k + 1] +
                 "' is no key: it must begin with HKLM, HKCU, HKCR, HKU or HKCC");
      return kExitUsage;
    }
    // A whole root key can be copied from, never deleted or made.
    if (named[k].path.empty() && (action != "copy" || k == 1)) {
      PrintUtf8Error("regtree: " + Shown(named[k]) + " is a whole root key, which stays");
      return kExitUsage;
    }
  }
  return -1;
}

}  // namespace

int RunRegtree(const CommandLine& line) {
  std::string action;
  std::vector<KeyName> named;
  const int refused = ChangeOf(line, action, named);
  if (refused >= 0) return refused;
  const std::string registry = platform::MachineRegistryName();
  const std::string protection = platform::WriteProtectionProblem(platform::HostPathOf(registry));
  if (!protection.empty()) {
    PrintError("regtree: " + registry + ": " + protection +
               "; name a machine with --prefix DIR or VELNARO_PREFIX");
    return kExitUsage;
  }
  const int status = CheckMachine(platform::RegistryNeed::kRequired, false);
  if (status != kExitOk) return status;
  Report report;
  {
    // A tree of many keys takes a while: a person watching sees how far it
    // is, and the line is gone before the report.
    ProgressLine progress("regtree",
                          action == "copy"   ? "keys copied"
                          : action == "move" ? "keys copied and deleted"
                                             : "keys deleted",
                          true);
    report = action == "copy"   ? Copy(named[0], named[1])
             : action == "move" ? Move(named[0], named[1])
                                : Delete(named[0]);
  }
  if (!report.error.empty()) PrintUtf8Error(report.error);
  WriteOut(report.done);
  return report.status;
}

}  // namespace velnaro::cli
