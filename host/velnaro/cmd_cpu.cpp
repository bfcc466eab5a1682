// velnaro cpu: the processor as the system-information library names it, and
// its clock; or the names of a recorded processor from its CPUID leaves.
//
// The command needs no module tree, only the processor library and the
// machine (for the registry's name overrides), so it stands on the platform
// and cpu libraries alone.
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu_names.h"
#include "cpu/cpu_speed.h"
#include "cpu/cpuid.h"
#include "cpu/cpuid_record.h"
#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/formatted.h"
#include "host/velnaro/output.h"
#include "platform/machine.h"

namespace velnaro::cli {

namespace {

void Fail(const std::string& message) {
  PrintError(message);
}

// Texts of the library are in the machine's code page (registry overrides
// may hold double-byte text, and any bytes at all); the terminal and JSON
// want UTF-8, and the terminal no control characters.
std::string Text(const std::string& ansi) {
  return ForTerminal(ansi);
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
  std::string text;
  text += Formatted("Vendor:     %s\n", Text(s.names.vendor).c_str());
  text += Formatted("Processor:  %s\n", Text(s.names.processor).c_str());
  text += Formatted("Extra:      %s\n", Text(s.names.extra).c_str());
  if (s.info.hasCpuid) {
    text += Formatted("Vendor ID:  %s\n", Text(s.info.vendor).c_str());
  }
  if (s.hasSignature) {
    text += Formatted("Signature:  %s (type %u, family %u, model %u, stepping %u)\n",
                      Hex8(s.signature).c_str(), unsigned{s.info.type}, unsigned{s.info.family},
                      unsigned{s.info.model}, unsigned{s.info.stepping});
  } else if (s.info.hasCpuid) {
    text += Formatted("Signature:  none (CPUID leaf 1 reads 0)\n");
  } else {
    text += Formatted("Signature:  none (no CPUID; family code %u)\n", unsigned{s.info.family});
  }
  if (s.measured) {
    text +=
        Formatted("Clock:      %u MHz (measured %u MHz)\n", unsigned{s.mhz}, unsigned{s.mhzRaw});
  }
  WriteOut(text);
}

void PrintJson(const Shown& s) {
  JsonObject out;
  out.MachineText("vendor", s.names.vendor)
      .MachineText("processor", s.names.processor)
      .MachineText("extra", s.names.extra)
      .Bool("cpuid", s.info.hasCpuid)
      .MachineText("vendor_id", s.info.vendor);
  if (s.hasSignature || !s.info.hasCpuid) {
    if (s.hasSignature) {
      out.Text("signature", Hex8(s.signature));
    } else {
      out.Null("signature");
    }
    out.Number("type", s.info.type)
        .Number("family", s.info.family)
        .Number("model", s.info.model)
        .Number("stepping", s.info.stepping);
  } else {
    // No field of a signature that is not there.
    for (const char* field : {"signature", "type", "family", "model", "stepping"}) out.Null(field);
  }
  if (s.measured) out.Number("clock_mhz", s.mhz).Number("clock_mhz_raw", s.mhzRaw);
  WriteOut(out);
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

// The processor's names, signature and (for the one in use) clock; kExitOk,
// or the failure's status with its message printed.
int Gather(bool haveRecord, const std::string& recordFile, Shown& shown) {
  CpuidLeaves leaves;
  if (haveRecord) {
    const int status = ReadRecord(recordFile, leaves);
    if (status != kExitOk) return status;
    // Named exactly as the processor in use would be, overrides included.
    shown.names = GetCpuNames(leaves);
  } else {
    leaves = ReadCpuidLeaves();
    shown.names = GetCpuNames();
  }
  // A registry that is there must load, or the names would silently lose the
  // machine's overrides.
  const int status = CheckMachine(platform::RegistryNeed::kIfPresent);
  if (status != kExitOk) return status;
  shown.info = DecodeCpuBasicInfo(leaves);
  shown.signature = leaves.Leaf(1).eax;
  shown.hasSignature = shown.info.hasCpuid && shown.signature != 0;
  if (!haveRecord) {
    shown.measured = true;
    shown.mhzRaw = GetCpuSpeedRaw();
    shown.mhz = RoundToNominalMhz(shown.mhzRaw);
  }
  return kExitOk;
}

}  // namespace

int RunCpu(const CommandLine& line) {
  const bool json = line.Has("--json");
  const bool leavesOnly = line.Has("--leaves");
  const bool haveRecord = line.Has("--cpuid");
  const std::string recordFile = line.Value("--cpuid");
  if (leavesOnly && (haveRecord || json)) {
    Fail("cpu: --leaves takes neither --cpuid nor --json");
    return kExitUsage;
  }
  if (haveRecord && recordFile.empty()) {
    Fail("--cpuid needs a file");
    return kExitUsage;
  }
  int status = ApplyMachineChoice();
  if (status != kExitOk) return status;

  if (leavesOnly) {
    WriteOut(FormatCpuidRecord(ReadCpuidLeaves()));
    return kExitOk;
  }

  Shown shown;
  status = Gather(haveRecord, recordFile, shown);
  if (status != kExitOk) return status;
  if (json) {
    PrintJson(shown);
  } else {
    PrintText(shown);
  }
  return kExitOk;
}

}  // namespace velnaro::cli
