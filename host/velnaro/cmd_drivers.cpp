// velnaro drivers: the library's driver information for a list of drivers,
// as its listing, as JSON or as an archive file; or a tree read back from
// such a file. It needs no module tree, only the property library, the
// machine and the core module, whose log takes the library's trace.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/output.h"
#include "host/velnaro/progress.h"
#include "host/velnaro/session.h"
#include "platform/codepage.h"
#include "platform/host_file.h"
#include "platform/machine.h"
#include "platform/output_file.h"
#include "props/driver_info.h"
#include "props/listing.h"
#include "props/property_tree.h"

namespace velnaro::cli {

namespace {

constexpr int kDefaultWidth = 80;
// Small enough that RunDrivers can cast the width to int without changing its value. The error
// message for --width spells the same limit out.
constexpr std::uint32_t kMaxWidth = 65535;
// The largest archive read back.
constexpr std::size_t kMaxArchiveSize = 64u << 20;

// The listing's labels and markers are code page 932 text, the names and
// values the machine's: on a machine of another code page each part is
// converted from its own.
class ListingText {
 public:
  // Gathers the fixed texts once: the four markers, then the label of each code from 0 to 255,
  // asked for in hexadecimal and in decimal spelling. Code 10 is looked up as &#0A& and &#10&,
  // code 16 as &#10& and &#16&, so one label can turn up twice; AddLabel drops the repeat. The
  // longest name, &#255&, takes seven bytes with its terminator.
  ListingText() : machine932_(platform::GetACP() == 932) {
    for (std::string_view marker : {kMarkerTop, kMarkerInner, kMarkerValue, kMarkerEmpty}) {
      fixed_.emplace_back(marker);
    }
    for (int code = 0; code <= 0xFF; ++code) {
      char name[8];
      std::snprintf(name, sizeof name, "&#%02X&", code);
      AddLabel(name);
      std::snprintf(name, sizeof name, "&#%02d&", code);
      AddLabel(name);
    }
  }

  // Converts one listing line piece by piece. On a code page 932 machine the whole line has one
  // encoding and goes through in a single call. Otherwise the bytes between fixed texts are
  // converted as machine text and each fixed text from 932. With a fixed text of 4 bytes at offset
  // 6, bytes 0 to 5 are converted first, then the 4 bytes, and run and i both become 10.
  std::string ForTerminal(std::string_view line) const {
    if (machine932_) return cli::ForTerminal(line);
    std::string out;
    std::size_t run = 0;  // where the machine's own text began
    for (std::size_t i = 0; i < line.size();) {
      const std::string* fixed = FixedAt(line, i);
      if (fixed == nullptr) {
        ++i;
        continue;
      }
      out += cli::ForTerminal(line.substr(run, i - run));
      out += TerminalSafe(platform::AnsiToUtf8(*fixed, 932));
      i += fixed->size();
      run = i;
    }
    // What follows the last fixed text, or the whole line if none was found.
    out += cli::ForTerminal(line.substr(run));
    return out;
  }

 private:
  // Only labels with bytes beyond ASCII read differently in another code
  // page.
  void AddLabel(const char* code) {
    // A null result means the code has no label, which is normal here since the constructor tries
    // every number.
    const char* label = LabelOfCode(code);
    if (label == nullptr) return;
    std::string_view text = label;
    for (char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        for (const std::string& known : fixed_) {
          if (known == text) return;
        }
        fixed_.emplace_back(text);
        return;
      }
    }
  }

  // Returns the longest fixed text that starts at byte i, or null. The longest must win, because a
  // shorter text that is the beginning of another would cut it in two and leave its rest to be
  // converted from the wrong code page. Near the end of the line, compare sees only the bytes
  // left, so a longer text simply does not match.
  const std::string* FixedAt(std::string_view line, std::size_t i) const {
    if (static_cast<unsigned char>(line[i]) < 0x80) return nullptr;
    const std::string* best = nullptr;
    for (const std::string& text : fixed_) {
      if (line.compare(i, text.size(), text) == 0 &&
          (best == nullptr || text.size() > best->size())) {
        best = &text;
      }
    }
    return best;
  }

  bool machine932_;
  // Raw code page 932 bytes. Filled only by the constructor, so the pointers FixedAt returns stay
  // valid.
  std::vector<std::string> fixed_;
};

JsonObject TreeJson(const PropertyNode& node) {
  JsonArray children;
  for (const auto& child : node.Children()) children.Add(TreeJson(*child));
  JsonObject out;
  out.MachineText("name", node.Name())
      .MachineText("value", node.Value())
      .Number("flags", node.Flags())
      .Bool("not_found", (node.Flags() & NotFoundFlag) != 0)
      .Array("children", children);
  return out;
}

void PrintListing(const PropertyNode& root, int width) {
  std::vector<std::string> lines;
  FormatPropertyTree(root, lines, width, 0);
  // Made once for all lines, since its constructor does 512 label lookups.
  const ListingText text;
  std::string out;
  for (const std::string& line : lines) {
    out += text.ForTerminal(line);
    out += '\n';
  }
  WriteOut(out);
}

int WriteArchive(const PropertyNode& root, const std::string& file) {
  std::string problem;
  if (!platform::WriteWholeHostFile(platform::HostPathOf(file), SerializePropertyTree(root),
                                    &problem)) {
    PrintError(file + ": " + problem);
    return kExitBadMachine;
  }
  return kExitOk;
}

// Null means failure, with the message already printed, so the caller only has to return its exit
// status.
std::unique_ptr<PropertyNode> ReadArchive(const std::string& file) {
  platform::HostFile read = platform::ReadWholeHostFile(file, kMaxArchiveSize);
  if (!read.ok()) {
    PrintError(read.Message(file));
    return nullptr;
  }
  std::string error;
  // The span only points into read.bytes, which lives until this function returns.
  auto root = ReadPropertyTree(
      std::span(reinterpret_cast<const std::uint8_t*>(read.bytes.data()), read.bytes.size()),
      &error);
  if (root == nullptr) PrintError(file + ": " + error);
  return root;
}

// What the command line asks for, checked.
struct Request {
  std::vector<std::string> items;
  bool paths = false;
  bool json = false;
  std::uint32_t width = kDefaultWidth;
  bool haveArchive = false;
  std::string archive;
  bool haveRead = false;
  std::string readArchive;
};

// -1 when the request can be carried out, else the usage error's status
// with its message printed.
int RequestOf(const CommandLine& line, Request& r) {
  r.items = line.Arguments();
  r.paths = line.Has("--paths");
  r.json = line.Has("--json");
  r.haveArchive = line.Has("--archive");
  r.archive = line.Value("--archive");
  r.haveRead = line.Has("--read-archive");
  r.readArchive = line.Value("--read-archive");
  auto usageError = [](const std::string& message) {
    PrintError("drivers: " + message + " (see velnaro drivers --help)");
    return kExitUsage;
  };
  if (line.Has("--width") &&
      (!ParseNumber(line.Value("--width"), r.width) || r.width < 1 || r.width > kMaxWidth)) {
    return usageError("--width needs a number from 1 to 65535");
  }
  if (r.haveRead) {
    if (r.readArchive.empty()) return usageError("--read-archive needs a file");
    if (!r.items.empty() || r.paths || r.haveArchive) {
      return usageError("--read-archive takes no LIST, --paths or --archive");
    }
  } else if (r.items.empty()) {
    return usageError("no LIST given");
  }
  if (r.haveArchive && (r.archive.empty() || r.json)) {
    return usageError(r.archive.empty() ? "--archive needs a file"
                                        : "--archive and --json exclude each other");
  }
  // Each name of the list is a file's name or path: none may name a device.
  for (const std::string& item : r.items) {
    for (std::size_t at = 0; at <= item.size();) {
      const std::size_t comma = std::min(item.find(',', at), item.size());
      if (!CheckPathArgument("drivers", item.substr(at, comma - at))) return kExitUsage;
      at = comma + 1;
    }
  }
  return -1;
}

// The tree: read back from an archive, or gathered from the machine's
// files; null (message printed, `status` set) when it cannot be.
std::unique_ptr<PropertyNode> Gather(const Request& r, int& status) {
  if (r.haveRead) {
    auto root = ReadArchive(AbsolutePath(r.readArchive));
    if (root == nullptr) status = kExitBadMachine;
    return root;
  }
  // The machine's files are looked at: a registry that is there must load
  // (the Windows folder of a Terminal Server comes from it).
  status = CheckMachine(platform::RegistryNeed::kIfPresent);
  if (status != kExitOk) return nullptr;
  // The library's trace reaches the log through the core module, loaded
  // for the command as the framework has it loaded while any module runs:
  // each line finds it loaded instead of loading it afresh. Without a core
  // the library looks for its sink at each line, as it always does.
  Session log;
  status = log.StartLog(false, false);
  if (status != kExitOk) return nullptr;
  std::string list;
  for (std::size_t i = 0; i < r.items.size(); ++i) {
    if (i > 0) list += ",";
    list += MachineArgument(r.items[i]);
  }
  auto root = std::make_unique<PropertyNode>("Drivers", "");
  // Thousands of names take a while: a person watching sees how far it is.
  ProgressLine progress("drivers", "entries looked at", !r.json);
  GetDriverInfo(*root, list, r.paths ? kDriverPathList : 0);
  return root;
}

}  // namespace

int RunDrivers(const CommandLine& line) {
  Request request;
  const int usage = RequestOf(line, request);
  if (usage >= 0) return usage;
  // An archive that cannot be written is said before the tree is gathered.
  if (request.haveArchive && !CheckOutputArgument("--archive", request.archive)) {
    return kExitBadMachine;
  }
  int status = ApplyMachineChoice();
  if (status != kExitOk) return status;
  // The tree's clearing trace goes to the debugger's channel (standard error
  // here) only when asked for with --verbose.
  // (The tree below goes before the sink is given back.)
  std::optional<ScopedDebugOutputSink> quiet;
  if (!Options().verbose) quiet.emplace(nullptr);
  const std::unique_ptr<PropertyNode> root = Gather(request, status);
  if (root == nullptr) return status;
  if (request.haveArchive) return WriteArchive(*root, AbsolutePath(request.archive));
  if (request.json) {
    WriteOut(TreeJson(*root));
  } else {
    PrintListing(*root, static_cast<int>(request.width));
  }
  return kExitOk;
}

}  // namespace velnaro::cli
