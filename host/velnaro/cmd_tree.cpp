// velnaro tree: the modules of the tree, as KCM_CMD_ENUM_CHILD shows them,
// and the KCM_CMD_ROOT walk.
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/core_commands.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/session.h"
#include "runtime/bounded_text.h"

namespace velnaro::cli {

namespace {

constexpr const char kUsage[] =
    "usage: velnaro tree [--prefix DIR] [--log FILE] [--smbios FILE | --live] [-v]\n"
    "\n"
    "Initialises the core module, loads its children, initialises each module\n"
    "below and loads its children in turn; then shows every module's children\n"
    "(KCM_CMD_ENUM_CHILD) and the name list of a KCM_CMD_ROOT walk from the top.\n";

void PrintNode(Session& session, const std::string& name, int depth) {
  const std::vector<Session::Node>& nodes = session.Nodes();
  for (const Session::Node& n : nodes) {
    if (n.parent != name || n.depth != depth) continue;
    std::printf("%*s%s", depth * 2, "", ForTerminal(n.name).c_str());
    if (n.loaded) {
      std::printf("  %u.%u %s\n", static_cast<unsigned>(n.version >> 16),
                  static_cast<unsigned>(n.version & 0xFFFF), ForTerminal(n.classId).c_str());
      PrintNode(session, n.name, depth + 1);
    } else {
      std::printf("  (not loaded)\n");
    }
  }
}

}  // namespace

int RunTree(int argc, char** argv) {
  std::vector<std::string> args = ArgsOf(argc, argv);
  SmbiosChoice smbios;
  int parsed = ParseCommandLine("tree", kUsage, args, smbios);
  if (parsed >= 0) return parsed;
  Session session;
  int status = session.Start(smbios, true);
  if (status == kExitOk) status = session.BuildTree(false);
  if (status != kExitOk) return status;

  CommandPacket reply;
  session.Send(core::kCoreName, KCM_CMD_GET_VERSION, 0, 0, nullptr, 0, reply);
  std::printf("%s  %u.%u %s\n", core::kCoreName, static_cast<unsigned>(reply.Value >> 16),
              static_cast<unsigned>(reply.Value & 0xFFFF), DataText(reply).c_str());
  PrintNode(session, core::kCoreName, 1);

  // A reply already marked as one, so each module's delivery to its children
  // keeps the walk going instead of stopping at the first status-3 mark.
  reply = CommandPacket();
  reply.Command = KCM_CMD_REPLY;
  session.Send(core::kCoreName, KCM_CMD_ROOT, 0, 0, nullptr, 0, reply, true);
  std::string walk;
  const char* data = reinterpret_cast<const char*>(reply.Data);
  std::size_t at = 0;
  for (std::uint32_t n = 0; n < reply.Value && at < kDataSize; ++n) {
    std::size_t length = BoundedLength(data + at, kDataSize - at);
    walk +=
        (n ? " > " : "") + std::string("\"") + ForTerminal(std::string(data + at, length)) + "\"";
    at += length + 1;
  }
  std::string statusName = StatusName(reply.Param);
  std::printf("KCM_CMD_ROOT walk (status %u %s, %u names): %s\n",
              static_cast<unsigned>(reply.Param), statusName.c_str(),
              static_cast<unsigned>(reply.Value), walk.c_str());
  return reply.Param == KCM_NAME_LIST ? kExitOk : kExitFailureStatus;
}

}  // namespace velnaro::cli
