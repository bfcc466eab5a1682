// Why the machine prefix cannot serve, naming the file at fault, and what it
// lacks but can do without.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/posix/internal.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/version.h"

namespace platform {

using namespace posix;

namespace {

// PrefixFolderProblem of a folder whose kind is known.
std::string FolderProblem(const std::string& hostFolder, HostPathKind kind,
                          const std::string& problem) {
  switch (kind) {
    case HostPathKind::kMissing:
      return hostFolder + ": no such machine prefix folder";
    case HostPathKind::kUnreachable:
      return hostFolder + ": " + problem;
    case HostPathKind::kRegularFile:
    case HostPathKind::kOther:
      return hostFolder + ": is not a folder (a machine prefix is a folder)";
    case HostPathKind::kFolder:
      break;
  }
  // A folder that may not be listed or entered hides every file in it: say
  // so here, or each of them would be reported missing.
  if (::access(hostFolder.c_str(), R_OK | X_OK) != 0) {
    return hostFolder + ": cannot be read: " + SystemReason(errno);
  }
  return std::string();
}

}  // namespace

std::string PrefixFolderProblem(const std::string& hostFolder) {
  std::string problem;
  const HostPathKind kind = KindOfHostPath(hostFolder, &problem);
  return FolderProblem(hostFolder, kind, problem);
}

namespace {

bool FirmwareFromFile() {
  return !EqualsNoCase(MachineValue("Firmware", "Source", "file"), "live");
}

}  // namespace

std::string PrefixError() {
  const std::string root = PrefixRoot();
  std::string problem;
  const HostPathKind kind = KindOfHostPath(root, &problem);
  if (kind == HostPathKind::kMissing && root == DefaultPrefixRoot()) {
    return MissingDefaultMachineProblem();
  }
  std::string error = FolderProblem(root, kind, problem);
  if (!error.empty()) return error;
  if (!MachineIniUsable(&error)) return error;
  if (FirmwareFromFile()) {
    bool missing = false;
    const std::string problem = FirmwareFileProblem(&missing);
    if (!problem.empty() && !missing) return PrefixFile("firmware.bin") + ": " + problem;
  }
  return std::string();
}

std::string PrefixRegistryError() {
  std::string error = PrefixError();
  if (!error.empty()) return error;
  const std::string path = PrefixFile("registry.reg");
  std::string problem;
  switch (KindOfHostPath(path, &problem)) {
    case HostPathKind::kMissing:
      return path + ": missing (the machine's registry)";
    case HostPathKind::kUnreachable:
      return path + ": " + problem;
    default:
      // A folder or a special file in its place: the registry's own reading
      // says what it is.
      break;
  }
  return RegistryLoadError();
}

std::vector<std::string> PrefixNotes(bool withFirmware) {
  std::vector<std::string> notes;
  if (!PrefixError().empty()) return notes;
  if (MachineIniMissing()) {
    // Told from what the layer now answers, so the note cannot drift from
    // the defaults themselves.
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof version;
    std::string system = "an unknown Windows version";
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
      const char* family = version.dwPlatformId == VER_PLATFORM_WIN32_NT        ? "NT family"
                           : version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? "9x family"
                                                                                : "Win32s";
      system = "Windows " + std::to_string(version.dwMajorVersion) + "." +
               std::to_string(version.dwMinorVersion) + " (" + family + ") build " +
               std::to_string(version.dwBuildNumber & 0xFFFF);
      if (version.szCSDVersion[0] != '\0') system += " " + std::string(version.szCSDVersion);
    }
    notes.push_back(PrefixFile("machine.ini") + ": missing; the defaults apply: " + system +
                    ", code page " + std::to_string(GetACP()) +
                    " (texts of a machine with another code page show wrongly)");
  }
  if (withFirmware && FirmwareFromFile()) {
    bool missing = false;
    FirmwareFileProblem(&missing);
    if (missing) {
      notes.push_back(PrefixFile("firmware.bin") +
                      ": missing; the machine has no firmware area, so no firmware record is "
                      "found");
    }
  }
  return notes;
}

}  // namespace platform
