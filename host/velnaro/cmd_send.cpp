// velnaro send: one command packet through the tree, and its reply.
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/code_names.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/formatted.h"
#include "host/velnaro/help_text.h"
#include "host/velnaro/output.h"
#include "host/velnaro/session.h"
#include "runtime/bounded_text.h"

namespace velnaro::cli {

namespace {

// Whether the tree takes the Value of this packet for an address inside the
// process (an inner packet, a message, an entry function), which a number
// typed in would make it follow blindly. A log line's Value is its message;
// an event report's is only the event's identifier.
bool ValueIsAddress(const std::string& target, std::uint32_t command, std::uint32_t param) {
  // These two commands count whatever the target is, so they are settled before the target is
  // looked at.
  if (command == KCM_CMD_UNWRAP || command == KCM_CMD_SET_PENTRY) return true;
  // The core's list of module names, whatever the packet is addressed to
  // (the core answers "&BROADCAST" too).
  if (command == KCM_CMD_CORE_NUMBERS && param == 2) return true;
  if (target == kTargetParent) return true;
  // With --value 5, KCM_CMD_NONE to &WRITELOG is refused, while KCM_CMD_EVENT_REPORT to it goes
  // through with 5 as the identifier.
  return target == kTargetWriteLog && command == KCM_CMD_NONE;
}

// What the packet is, as the command line gives it.
struct Packet {
  std::string target;
  std::uint32_t command = 0;
  std::uint32_t param = 0;
  std::uint32_t value = 0;
  bool haveData = false;
  std::string data;
  bool init = true;
};

// Reads the packet from the command line; -1 when it can be sent, else the
// usage error's status with its message printed.
int PacketOf(const CommandLine& line, Packet& p) {
  const std::vector<std::string>& words = line.Arguments();
  if (words.size() != 2) {
    PrintError("send: needs TARGET and COMMAND");
    WriteErr(CommandHelp(line.Command()));
    return kExitUsage;
  }
  p.target = words[0];
  if (p.target.empty() || p.target.size() > kTargetChars) {
    PrintError("send: a target name has 1 to 15 characters: '" + p.target + "'");
    return kExitUsage;
  }
  if (!CommandCode(words[1], p.command)) {
    PrintError("send: unknown command '" + words[1] + "'");
    return kExitUsage;
  }
  const std::string param = line.Value("--param");
  const std::string value = line.Value("--value");
  if (!param.empty() && !ParseNumber(param, p.param)) {
    PrintError("send: --param needs a number, not '" + param + "'");
    return kExitUsage;
  }
  if (!value.empty() && !ParseNumber(value, p.value)) {
    PrintError("send: --value needs a number, not '" + value + "'");
    return kExitUsage;
  }
  if (ValueIsAddress(p.target, p.command, p.param) && p.value != 0) {
    PrintError("send: the Value of " + words[0] + " " + words[1] +
               " is an address inside the program; only --value 0 can be given");
    return kExitUsage;
  }
  p.haveData = line.Has("--data");
  p.data = line.Value("--data");
  if (p.data.size() > kDataSize) {
    PrintError("send: --data holds at most 1024 bytes");
    return kExitUsage;
  }
  p.init = !line.Has("--no-init");
  return -1;
}

// The reply, as the command shows it.
struct Answer {
  CommandPacket reply;
  std::int32_t result = 0;
  // A child list (KCM_CMD_ENUM_CHILD answered 0) or a name list (status 14):
  // the names it holds, and how many more a child list counts.
  bool names = false;
  std::vector<std::string> listed;
  std::uint32_t leftOut = 0;
};

Answer Gather(Session& session, const Packet& p) {
  Answer a;
  a.result = session.Send(p.target.c_str(), p.command, p.param, p.value,
                          p.haveData ? p.data.data() : nullptr, p.data.size(), a.reply);
  const bool childList = p.command == KCM_CMD_ENUM_CHILD && a.reply.Param == KCM_OK;
  a.names = childList || a.reply.Param == KCM_NAME_LIST;
  if (a.names) a.listed = childList ? ChildListNames(a.reply, &a.leftOut) : NameListNames(a.reply);
  return a;
}

std::string ReplyTarget(const CommandPacket& reply) {
  return std::string(reply.Target, BoundedLength(reply.Target, kTargetSize));
}

// The bytes of Data up to the last that is not zero.
std::size_t DataEnd(const CommandPacket& reply) {
  std::size_t end = kDataSize;
  while (end > 0 && reply.Data[end - 1] == 0) --end;
  return end;
}

void AddHex(const CommandPacket& reply, std::string& text) {
  const std::uint8_t* data = reply.Data;
  const std::size_t size = kDataSize;
  const std::size_t end = DataEnd(reply);
  if (end == 0) {
    text += Formatted("Hex:     (all %zu bytes zero)\n", size);
    return;
  }
  std::size_t shown = (end + 15) / 16 * 16;
  if (shown > size) shown = size;
  text += Formatted("Hex:\n");
  for (std::size_t row = 0; row < shown; row += 16) {
    text += Formatted("  %04zX ", row);
    std::string ascii;
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < shown) {
        text += Formatted(" %02X", data[i]);
        ascii += (data[i] >= 0x20 && data[i] < 0x7F) ? static_cast<char>(data[i]) : '.';
      } else {
        text += Formatted("   ");
      }
    }
    text += Formatted("  |%s|\n", ascii.c_str());
  }
  if (shown < size) text += Formatted("  (the rest, %zu bytes, zero)\n", size - shown);
}

void PrintText(const Answer& a) {
  const CommandPacket& reply = a.reply;
  std::string text;
  const std::string commandName = CommandName(reply.Command);
  text += Formatted("Target:  %s\n", ForTerminal(ReplyTarget(reply)).c_str());
  text += Formatted("Command: 0x%08X%s%s%s\n", static_cast<unsigned>(reply.Command),
                    commandName.empty() ? "" : " (", commandName.c_str(),
                    commandName.empty() ? "" : ")");
  text += Formatted("Status:  %s\n", StatusText(reply.Param).c_str());
  text += Formatted("Value:   0x%08X (%u)\n", static_cast<unsigned>(reply.Value),
                    static_cast<unsigned>(reply.Value));
  text += Formatted("Result:  %d\n", static_cast<int>(a.result));
  if (a.names) {
    std::string shown;
    for (const std::string& e : a.listed) {
      shown += (shown.empty() ? "" : ", ") + std::string("\"") + ForTerminal(e) + "\"";
    }
    if (a.leftOut != 0) {
      shown += (shown.empty() ? "(" : " (") + std::to_string(a.leftOut) +
               " more that the 1024-byte reply has no room to name)";
    }
    text += Formatted("Names:   %s\n", shown.c_str());
  } else {
    text += Formatted("Data:    \"%s\"\n", ForTerminal(DataText(reply)).c_str());
  }
  AddHex(reply, text);
  WriteOut(text);
}

void PrintJson(const Answer& a) {
  const CommandPacket& reply = a.reply;
  auto named = [](JsonObject& out, const char* key, const std::string& name) {
    if (name.empty()) {
      out.Null(key);
    } else {
      out.Text(key, name);
    }
  };
  JsonObject out;
  out.MachineText("target", ReplyTarget(reply)).Number("command", reply.Command);
  named(out, "command_name", CommandName(reply.Command));
  out.Number("status", reply.Param);
  named(out, "status_name", StatusName(reply.Param));
  out.Number("value", reply.Value).Json("result", std::to_string(a.result));
  if (a.names) {
    std::vector<std::string> names;
    for (const std::string& name : a.listed) names.push_back(ForJson(name));
    out.TextList("names", names).Number("left_out", a.leftOut);
  } else {
    out.Null("names").Number("left_out", 0);
  }
  out.MachineText("data", DataText(reply));
  std::string hex;
  for (std::size_t i = 0; i < DataEnd(reply); ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", reply.Data[i]);
    hex += two;
  }
  out.Text("hex", hex);
  WriteOut(out);
}

}  // namespace

int RunSend(const CommandLine& line) {
  Packet packet;
  const int usage = PacketOf(line, packet);
  if (usage >= 0) return usage;
  Session session;
  int status = session.Start(line.Smbios(), true);
  if (status != kExitOk) return status;
  if (packet.init) {
    status = session.BuildTree(false);
    if (status != kExitOk) return status;
  } else {
    CommandPacket reply;
    session.Send("QKCMCORE", KCM_CMD_INIT, 0, 0, nullptr, 0, reply);
    session.Send("QKCMCORE", KCM_CMD_LOAD_ALL, 0, 0, nullptr, 0, reply);
  }
  const Answer answer = Gather(session, packet);
  if (line.Has("--json")) {
    PrintJson(answer);
  } else {
    PrintText(answer);
  }
  const bool answered = answer.reply.Command == KCM_CMD_REPLY;
  const std::uint32_t replied = answer.reply.Param;
  return answered && (replied == KCM_OK || replied == KCM_NAME_LIST) ? kExitOk : kExitFailureStatus;
}

}  // namespace velnaro::cli
