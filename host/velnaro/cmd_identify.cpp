// velnaro identify: build the tree, initialise it, and ask VELNARO's private
// commands who the machine is.
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/code_names.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/formatted.h"
#include "host/velnaro/output.h"
#include "host/velnaro/session.h"
#include "module/velnaro_protocol.h"
#include "platform/machine.h"
#include "runtime/bounded_text.h"

namespace velnaro::cli {

namespace {

struct FlagName {
  std::uint32_t bit;
  const char* name;
};

constexpr FlagName kFlags[] = {
    {VELNARO_QBE_SUPPORTTED, "VELNARO_QBE_SUPPORTTED"},
    {VELNARO_SMB_QZOEM_SUPPORTTED, "VELNARO_SMB_QZOEM_SUPPORTTED"},
    {VELNARO_SMB_QZMACHINEID_SUPPORTTED, "VELNARO_SMB_QZMACHINEID_SUPPORTTED"},
    {VELNARO_SMB_MACHINEID_SUPPORTTED, "VELNARO_SMB_MACHINEID_SUPPORTTED"},
    {VELNARO_DISKID_SUPPORTTED, "VELNARO_DISKID_SUPPORTTED"},
};

std::vector<std::string> FlagNames(std::uint32_t capability) {
  std::vector<std::string> names;
  std::uint32_t known = 0;
  for (const FlagName& f : kFlags) {
    known |= f.bit;
    if (capability & f.bit) names.emplace_back(f.name);
  }
  // Bits no flag stands for are shown, not dropped.
  for (int bit = 0; bit < 32; ++bit) {
    std::uint32_t b = 1u << bit;
    if ((capability & b) && !(known & b)) {
      char text[16];
      std::snprintf(text, sizeof(text), "0x%08X", b);
      names.emplace_back(text);
    }
  }
  return names;
}

struct Identity {
  std::uint32_t capability = 0;
  bool nameFound = false;
  std::string texts[4];  // name, id, extra, serial: the machine's code page
  bool qbe = false;
  std::uint32_t qbeByte = 0, qbeWord = 0, qbeDword = 0;
  std::string qbeText;
};

// One private command to VELNARO; false (message printed) when it answered a
// status other than those `allowed`.
bool Ask(Session& session, std::uint32_t command, std::uint32_t selector, CommandPacket& reply,
         std::uint32_t allowed = KCM_OK) {
  session.Send("VELNARO", command, selector, 0, nullptr, 0, reply);
  if (reply.Command == KCM_CMD_REPLY && (reply.Param == KCM_OK || reply.Param == allowed)) {
    return true;
  }
  PrintError("VELNARO answered " + CommandName(command) + " (selector " + std::to_string(selector) +
             ") with status " + StatusText(reply.Param));
  return false;
}

bool AskAll(Session& session, Identity& id) {
  CommandPacket reply;
  if (!Ask(session, KCM_CMD_VELNARO_GETCAPABILITY, 0, reply)) return false;
  id.capability = reply.Value;
  for (std::uint32_t selector = 1; selector <= 4; ++selector) {
    if (!Ask(session, KCM_CMD_VELNARO_GETMACHINENAME, selector, reply)) return false;
    id.nameFound = reply.Value == 0;
    id.texts[selector - 1] = DataText(reply);
  }
  if (!Ask(session, KCM_CMD_VELNARO_GETQBE, 1, reply, KCM_ERR_NO_QBE)) return false;
  id.qbe = reply.Param == KCM_OK;
  if (!id.qbe) return true;
  id.qbeByte = reply.Value;
  if (!Ask(session, KCM_CMD_VELNARO_GETQBE, 2, reply)) return false;
  id.qbeWord = reply.Value;
  if (!Ask(session, KCM_CMD_VELNARO_GETQBE, 3, reply)) return false;
  id.qbeDword = reply.Value;
  if (!Ask(session, KCM_CMD_VELNARO_GETQBE, 4, reply)) return false;
  id.qbeText = DataText(reply);
  return true;
}

void PrintText(const Identity& id, const SystemStrings& system, const std::string& log,
               bool verbose) {
  std::string text;
  text += Formatted("Machine name:   %s\n", ForTerminal(id.texts[0]).c_str());
  text += Formatted("Machine ID:     %s\n", ForTerminal(id.texts[1]).c_str());
  text += Formatted("Extra text:     %s\n", ForTerminal(id.texts[2]).c_str());
  text += Formatted("Serial number:  %s\n", ForTerminal(id.texts[3]).c_str());
  text += Formatted("Name found:     %s\n", id.nameFound ? "yes" : "no");
  if (system.found) {
    text += Formatted("SMBIOS product: %s\n", ForTerminal(system.product).c_str());
  } else {
    text += Formatted("SMBIOS product: (no type 1 structure)\n");
  }
  std::string flags;
  for (const std::string& f : FlagNames(id.capability)) {
    if (!flags.empty()) flags += ", ";
    flags += f;
  }
  text += Formatted("Capability:     0x%08X%s%s%s\n", static_cast<unsigned>(id.capability),
                    flags.empty() ? "" : " (", flags.c_str(), flags.empty() ? "" : ")");
  if (id.qbe) {
    text += Formatted("QBE record:     byte 0x%02X, word 0x%04X, dword 0x%08X, text \"%s\"\n",
                      static_cast<unsigned>(id.qbeByte), static_cast<unsigned>(id.qbeWord),
                      static_cast<unsigned>(id.qbeDword), ForTerminal(id.qbeText).c_str());
  } else {
    text += Formatted("QBE record:     none\n");
  }
  if (verbose)
    text += Formatted("Log file:       %s\n",
                      log.empty() ? "(none)" : HostTextForTerminal(log).c_str());
  WriteOut(text);
}

void PrintJson(const Identity& id, const SystemStrings& system, const std::string& log,
               bool verbose) {
  JsonObject out;
  // Where the machine is the one the program runs on there is no prefix.
  if (platform::MachineIsSelectable()) {
    out.HostText("prefix", platform::MachineName());
  } else {
    out.Null("prefix");
  }
  out.MachineText("name", id.texts[0])
      .MachineText("id", id.texts[1])
      .MachineText("extra", id.texts[2])
      .MachineText("serial", id.texts[3])
      .Bool("name_found", id.nameFound);
  if (system.found) {
    out.MachineText("smbios_product", system.product);
  } else {
    out.Null("smbios_product");
  }
  out.Json("capability", JsonObject()
                             .Number("value", id.capability)
                             .TextList("flags", FlagNames(id.capability))
                             .str());
  if (id.qbe) {
    out.Json("qbe", JsonObject()
                        .Number("byte", id.qbeByte)
                        .Number("word", id.qbeWord)
                        .Number("dword", id.qbeDword)
                        .MachineText("text", id.qbeText)
                        .str());
  } else {
    out.Null("qbe");
  }
  if (verbose) {
    if (log.empty()) {
      out.Null("log");
    } else {
      out.HostText("log", log);
    }
  }
  WriteOut(out);
}

}  // namespace

int RunIdentify(const CommandLine& line) {
  Session session;
  int status = session.Start(line.Smbios(), true);
  if (status == kExitOk) status = session.CheckSmbios();
  if (status == kExitOk) status = session.BuildTree(true);
  if (status != kExitOk) return status;
  Identity id;
  if (!AskAll(session, id)) return kExitFailureStatus;
  SystemStrings system = ReadSystemStrings(session);
  std::string log = session.LogFile();
  if (line.Has("--json")) {
    PrintJson(id, system, log, Options().verbose);
  } else {
    PrintText(id, system, log, Options().verbose);
  }
  return kExitOk;
}

}  // namespace velnaro::cli
