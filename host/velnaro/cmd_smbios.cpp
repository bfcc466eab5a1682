// velnaro smbios: the SMBIOS structures the core module serves.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/core/core_commands.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/formatted.h"
#include "host/velnaro/output.h"
#include "host/velnaro/session.h"
#include "runtime/bounded_text.h"
#include "smbios/dump_file.h"
#include "smbios/table.h"

namespace velnaro::cli {

namespace {

// What the command shows of the served table.
struct Served {
  unsigned major = 0;
  unsigned minor = 0;
  std::string source;  // the system's own text (a path)
  struct Structure {
    unsigned type;
    unsigned handle;
    unsigned length;
  };
  std::vector<Structure> structures;
  std::vector<std::string> warnings;
  SystemStrings system;
};

// Reads the served bytes again through the same checks, so that what is
// listed and written is exactly what the modules are given; kExitOk, or
// kExitBadMachine with the reason printed.
int Gather(Session& session, smbios::Table& table, Served& served) {
  CommandPacket reply;
  session.Send(core::kCoreName, core::KCM_CMD_CORE_QUERY, core::kQuerySmbios, 0, nullptr, 0, reply);
  const auto* core = ValueAddress<const core::CoreSmbiosTable>(reply.Value);
  std::string error;
  if (!table.ParseEntryAndTable(std::span(core->entryPoint, core->entryPointSize),
                                std::span(core->table, core->tableSize), core->source, &error)) {
    PrintError(error);
    return kExitBadMachine;
  }
  served.major = table.major();
  served.minor = table.minor();
  served.source = core->source;
  for (const smbios::StructureView& s : table.structures()) {
    served.structures.push_back({s.type, s.handle, s.length});
  }
  served.warnings = table.warnings();
  served.system = ReadSystemStrings(session);
  return kExitOk;
}

void PrintText(const Served& s) {
  WriteOut(Formatted("SMBIOS %u.%u from %s: %zu structures\n", s.major, s.minor,
                     HostTextForTerminal(s.source).c_str(), s.structures.size()));
  // Doubts about the table go where messages go, so that what is listed on
  // standard output stays the table alone; on a terminal they stand below
  // the line that says which table it is.
  FlushOut();
  for (const std::string& warning : s.warnings) PrintError("warning: " + warning);
  std::string text;
  text += Formatted("type  handle  length\n");
  for (const Served::Structure& st : s.structures) {
    text += Formatted("%4u  0x%04X  %6u\n", st.type, st.handle, st.length);
  }
  if (s.system.found) {
    text += Formatted("Product name: %s\n", ForTerminal(s.system.product).c_str());
    text += Formatted("Serial number: %s\n", ForTerminal(s.system.serial).c_str());
  } else {
    text += Formatted("Product name: (no type 1 structure)\n");
    text += Formatted("Serial number: (no type 1 structure)\n");
  }
  WriteOut(text);
}

void PrintJson(const Served& s) {
  JsonArray structures;
  for (const Served::Structure& st : s.structures) {
    structures.Add(JsonObject()
                       .Number("type", st.type)
                       .Number("handle", st.handle)
                       .Number("length", st.length));
  }
  JsonObject out;
  out.Number("major", s.major).Number("minor", s.minor).HostText("source", s.source);
  out.Array("structures", structures);
  if (s.system.found) {
    out.MachineText("product", s.system.product).MachineText("serial", s.system.serial);
  } else {
    out.Null("product").Null("serial");
  }
  // As standard error would show them: the system's own text.
  std::vector<std::string> warnings;
  for (const std::string& warning : s.warnings) warnings.push_back(HostTextForJson(warning));
  out.TextList("warnings", warnings);
  WriteOut(out);
}

}  // namespace

int RunSmbios(const CommandLine& line) {
  const std::string dumpBin = line.Value("--dump-bin");
  // A dump that cannot be written is said before the tree is built.
  if (!dumpBin.empty() && !CheckOutputArgument("--dump-bin", dumpBin)) return kExitBadMachine;
  Session session;
  int status = session.Start(line.Smbios(), false);
  if (status == kExitOk) status = session.CheckSmbios();
  if (status != kExitOk) return status;
  smbios::Table table;
  Served served;
  status = Gather(session, table, served);
  if (status != kExitOk) return status;
  if (line.Has("--json")) {
    PrintJson(served);
  } else {
    PrintText(served);
  }
  std::string error;
  if (!dumpBin.empty() && !smbios::WriteDumpFile(dumpBin, table, &error)) {
    PrintError(error);
    return kExitBadMachine;
  }
  return kExitOk;
}

}  // namespace velnaro::cli
