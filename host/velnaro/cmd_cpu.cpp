// velnaro cpu: the processor as the system-information library names it, and
// its clock; or the names of a recorded processor from its CPUID leaves.
//
// The command needs no module tree, only the processor library and the
// machine prefix (for the registry's name overrides), so it stands on the
// platform and cpu libraries alone.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cpu/cpu_names.h"
#include "cpu/cpu_speed.h"
#include "cpu/cpuid.h"
#include "cpu/cpuid_record.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/terminal_text.h"
#include "platform/codepage.h"
#include "platform/prefix.h"
#include "platform/registry.h"

namespace velnaro::cli {

namespace {

constexpr const char kCpuUsage[] =
    "usage: velnaro cpu [--json] [--prefix DIR]\n"
    "       velnaro cpu --cpuid FILE [--json] [--prefix DIR]\n"
    "       velnaro cpu --leaves\n"
    "\n"
    "Names the processor in use (vendor name, processor name, extra text, CPUID\n"
    "signature) and measures its clock in MHz, rounded to the nominal frequency\n"
    "and as measured. The machine prefix's registry may override the names.\n"
    "Family and model are the four-bit fields of the signature, by which the\n"
    "names are chosen (the extended fields are not used). A signature of 0 (a\n"
    "record without leaf 1) is none: shown as such, its fields null in JSON.\n"
    "\n"
    "  --cpuid FILE  name a recorded processor instead, from its CPUID leaves,\n"
    "                one a line: 'CPUID 80000002: 20202020-20202020-20202020-20202020'\n"
    "                (leaf, then EAX-EBX-ECX-EDX in hexadecimal); other lines are\n"
    "                ignored, a leaf not given reads as zeros. No clock is shown.\n"
    "  --leaves      print the processor's leaves in that form, to record it\n"
    "  --json        one JSON object instead of text\n"
    "  --prefix DIR  the machine prefix (else $VELNARO_PREFIX, else the sample machine)\n";

void Fail(const std::string& message) {
  PrintError(message);
}

// Texts of the library are in the machine's code page (registry overrides
// may hold double-byte text, and any bytes at all); the terminal and JSON
// want UTF-8, and the terminal no control characters.
std::string Text(const std::string& ansi) {
  return ForTerminal(ansi);
}
std::string Json(const std::string& ansi) {
  return JsonString(ForJson(ansi));
}

std::string Hex8(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned{value});
  return text;
}

struct Shown {
  CpuNames names;
  CpuBasicInfo info;
  DWORD signature = 0;
  // Leaf 1 gave a signature. Every processor with CPUID reports a family of
  // 4 or more, so a 0 there is a record that gives no leaf 1; its fields
  // would show a family code 3 that nothing reported.
  bool hasSignature = false;
  bool measured = false;
  DWORD mhz = 0;
  DWORD mhzRaw = 0;
};

void PrintText(const Shown& s) {
  std::printf("Vendor:     %s\n", Text(s.names.vendor).c_str());
  std::printf("Processor:  %s\n", Text(s.names.processor).c_str());
  std::printf("Extra:      %s\n", Text(s.names.extra).c_str());
  if (s.info.hasCpuid) {
    std::printf("Vendor ID:  %s\n", Text(s.info.vendor).c_str());
  }
  if (s.hasSignature) {
    std::printf("Signature:  %s (type %u, family %u, model %u, stepping %u)\n",
                Hex8(s.signature).c_str(), unsigned{s.info.type}, unsigned{s.info.family},
                unsigned{s.info.model}, unsigned{s.info.stepping});
  } else if (s.info.hasCpuid) {
    std::printf("Signature:  none (CPUID leaf 1 reads 0)\n");
  } else {
    std::printf("Signature:  none (no CPUID; family code %u)\n", unsigned{s.info.family});
  }
  if (s.measured) {
    std::printf("Clock:      %u MHz (measured %u MHz)\n", unsigned{s.mhz}, unsigned{s.mhzRaw});
  }
}

void PrintJson(const Shown& s) {
  std::string out = "{";
  out += "\"vendor\":" + Json(s.names.vendor);
  out += ",\"processor\":" + Json(s.names.processor);
  out += ",\"extra\":" + Json(s.names.extra);
  out += std::string(",\"cpuid\":") + (s.info.hasCpuid ? "true" : "false");
  out += ",\"vendor_id\":" + Json(s.info.vendor);
  if (s.hasSignature || !s.info.hasCpuid) {
    out += ",\"signature\":" + (s.hasSignature ? "\"" + Hex8(s.signature) + "\"" : "null");
    out += ",\"type\":" + std::to_string(s.info.type);
    out += ",\"family\":" + std::to_string(s.info.family);
    out += ",\"model\":" + std::to_string(s.info.model);
    out += ",\"stepping\":" + std::to_string(s.info.stepping);
  } else {
    // No field of a signature that is not there.
    out += ",\"signature\":null,\"type\":null,\"family\":null,\"model\":null,\"stepping\":null";
  }
  if (s.measured) {
    out += ",\"clock_mhz\":" + std::to_string(s.mhz);
    out += ",\"clock_mhz_raw\":" + std::to_string(s.mhzRaw);
  }
  out += "}\n";
  std::fputs(out.c_str(), stdout);
}

// Reads a recorded processor; kExitOk, or kExitBadMachine with the file and
// line that is wrong printed.
int ReadRecord(const std::string& file, CpuidLeaves& leaves) {
  std::string message;
  if (!ReadCpuidRecordFile(file, leaves, message)) {
    Fail(message);
    return kExitBadMachine;
  }
  return kExitOk;
}

// The prefix must serve its registry, or the names would silently lose the
// machine's overrides.
int CheckMachine() {
  std::string error = platform::PrefixError();
  if (error.empty()) error = platform::RegistryLoadError();
  if (error.empty()) {
    for (const std::string& note : platform::PrefixNotes(false)) Fail(note);
    return kExitOk;
  }
  Fail(error);
  return kExitBadMachine;
}

}  // namespace

int RunCpu(int argc, char** argv) {
  bool json = false;
  bool leavesOnly = false;
  std::string recordFile;
  bool haveRecord = false;
  std::string prefix;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name, std::string& out) -> int {
      std::size_t n = std::strlen(name);
      if (arg == name) {
        if (i + 1 >= argc) {
          Fail(std::string(name) + " needs a value");
          return -1;
        }
        out = argv[++i];
        return 1;
      }
      if (arg.size() > n && arg.compare(0, n, name) == 0 && arg[n] == '=') {
        out = arg.substr(n + 1);
        return 1;
      }
      return 0;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kCpuUsage, stdout);
      return kExitOk;
    }
    if (arg == "--json") {
      json = true;
      continue;
    }
    if (arg == "--leaves") {
      leavesOnly = true;
      continue;
    }
    int r = value("--cpuid", recordFile);
    if (r == 1) haveRecord = true;
    if (r == 0) r = value("--prefix", prefix);
    if (r < 0) return kExitUsage;
    if (r == 0) {
      Fail("cpu: unknown argument '" + arg + "'");
      std::fputs(kCpuUsage, stderr);
      return kExitUsage;
    }
  }
  if (leavesOnly && (haveRecord || json)) {
    Fail("cpu: --leaves takes neither --cpuid nor --json");
    return kExitUsage;
  }
  if (haveRecord && recordFile.empty()) {
    Fail("--cpuid needs a file");
    return kExitUsage;
  }
  if (!prefix.empty()) {
    const std::string problem = platform::PrefixFolderProblem(prefix);
    if (!problem.empty()) {
      Fail(problem);
      return kExitBadMachine;
    }
    std::error_code ec;
    platform::SetPrefixRoot(std::filesystem::absolute(prefix, ec).string());
  }

  if (leavesOnly) {
    std::fputs(FormatCpuidRecord(ReadCpuidLeaves()).c_str(), stdout);
    return kExitOk;
  }

  Shown shown;
  CpuidLeaves leaves;
  if (haveRecord) {
    int status = ReadRecord(recordFile, leaves);
    if (status != kExitOk) return status;
    // The recorded processor stands in for the real one, so it is named
    // exactly as the processor in use would be, overrides included.
    platform::ScopedCpuProvider recorded(ProviderFor(leaves));
    shown.names = GetCpuNames();
  } else {
    leaves = ReadCpuidLeaves();
    shown.names = GetCpuNames();
  }
  int status = CheckMachine();
  if (status != kExitOk) return status;
  shown.info = DecodeCpuBasicInfo(leaves);
  shown.signature = leaves.Leaf(1).eax;
  shown.hasSignature = shown.info.hasCpuid && shown.signature != 0;
  if (!haveRecord) {
    shown.measured = true;
    shown.mhzRaw = GetCpuSpeedRaw();
    shown.mhz = RoundToNominalMhz(shown.mhzRaw);
  }
  if (json) {
    PrintJson(shown);
  } else {
    PrintText(shown);
  }
  return kExitOk;
}

}  // namespace velnaro::cli
