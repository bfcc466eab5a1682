// velnaro volume: a volume's size, free space and cluster size as the
// system-information library reports them.
//
// PATH is a path of the machine ("C:\"): on Linux a drive of the prefix, on
// Windows the system's own.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/output.h"
#include "host/velnaro/terminal_text.h"
#include "platform/machine.h"
#include "sysinfo/volume.h"

namespace velnaro::cli {

namespace {

constexpr const char kVolumeUsage[] =
    "usage: velnaro {machine}volume PATH [--json]\n"
    "\n"
    "The total size and free space in megabytes (of 1048576 bytes; free: what\n"
    "the caller may use) and the cluster size in bytes of the volume at PATH, a\n"
    "path of the machine such as 'C:\\'. On Windows 95 OSR2, 98 and Me (by the\n"
    "machine's version record) the figures come from the extended query and a\n"
    "FAT32 volume's cluster size from the size table; elsewhere from the classic\n"
    "query. A drive that is not there, or has no medium, shows zeros.\n"
    "\n"
    "  --json        one JSON object instead of text: path, total_mb, free_mb,\n"
    "                cluster_size, extended (the result flag)\n"
    "{machine-option}"
    "\n"
    "Exit status: 0 done (whatever the figures), 2 usage, 3 {machine-registry}\n"
    "is missing or malformed.\n";

// The shortest text that reads back as the same number.
std::string Figure(double value) {
  char text[64];
  const auto done = std::to_chars(text, text + sizeof text, value);
  return std::string(text, done.ptr);
}

}  // namespace

int RunVolume(int argc, char** argv) {
  bool json = false;
  std::string path;
  bool havePath = false;
  const std::string usage = HelpText(kVolumeUsage);
  const int parsed = ParseCommandLine("volume", usage, ArgsOf(argc, argv), nullptr,
                                      [&](const std::vector<std::string>& a, std::size_t& i) {
                                        if (a[i] == "--json") {
                                          json = true;
                                          return 1;
                                        }
                                        if (havePath || (a[i].size() > 1 && a[i][0] == '-')) {
                                          return 0;
                                        }
                                        path = a[i];
                                        havePath = true;
                                        return 1;
                                      });
  if (parsed >= 0) return parsed;
  if (!havePath || path.empty()) {
    PrintError("volume: which volume? (a path such as 'C:\\'; see velnaro volume --help)");
    return kExitUsage;
  }
  int status = ApplyMachineChoice();
  if (status != kExitOk) return status;
  // The version record decides which query counts: a machine.ini that is
  // there must be read.
  status = CheckMachine(platform::RegistryNeed::kNone, false);
  if (status != kExitOk) return status;

  double totalMb = 0;
  double freeMb = 0;
  std::uint32_t cluster = 0;
  const int extended = GetVolumeSpace(path.c_str(), totalMb, freeMb, cluster);
  if (json) {
    JsonObject out;
    out.HostText("path", path)
        .Json("total_mb", Figure(totalMb))
        .Json("free_mb", Figure(freeMb))
        .Number("cluster_size", cluster)
        .Bool("extended", extended == 1);
    WriteOut(out);
    return kExitOk;
  }
  WriteOut("Volume:        " + HostTextForTerminal(path) + "\n");
  WriteOut("Total:         " + Figure(totalMb) + " MB\n");
  WriteOut("Free:          " + Figure(freeMb) + " MB\n");
  WriteOut("Cluster size:  " + std::to_string(cluster) + " bytes\n");
  WriteOut(std::string("Extended:      ") + (extended == 1 ? "yes (the extended query's figures)\n"
                                                           : "no (the classic query's figures)\n"));
  return kExitOk;
}

}  // namespace velnaro::cli
