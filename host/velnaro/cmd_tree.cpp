// velnaro tree: the modules of the tree, as KCM_CMD_ENUM_CHILD shows them,
// and the KCM_CMD_ROOT walk.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/terminal_text.h"
#include "host/core/core_commands.h"
#include "host/velnaro/arguments.h"
#include "host/velnaro/code_names.h"
#include "host/velnaro/commands.h"
#include "host/velnaro/formatted.h"
#include "host/velnaro/output.h"
#include "host/velnaro/session.h"
#include "runtime/bounded_text.h"

namespace velnaro::cli {

namespace {

// Why the tree is not whole, counted over its modules.
struct Faults {
  unsigned notLoaded = 0;
  unsigned refused = 0;
  unsigned tooDeep = 0;
  unsigned notOwn = 0;
  // Counts children, not the modules whose reply was full: one module with three left out adds 3.
  std::uint32_t leftOut = 0;
};

// One module of the tree as it is shown: where BuildTree found it, and the
// modules below it that were set up.
struct Module {
  const Session::Node* node;
  std::vector<Module> children;
};

// The tree below `name` at `depth`, as BuildTree set it up, with its faults
// counted: a module's children are followed only when it is up.
std::vector<Module> Below(const Session& session, const std::string& name, int depth,
                          Faults& faults) {
  std::vector<Module> modules;
  for (const Session::Node& n : session.Nodes()) {
    if (n.parent != name || n.depth != depth) continue;
    Module m{&n, {}};
    if (!n.refusedFile.empty()) {
      ++faults.notOwn;
    } else if (!n.loaded) {
      ++faults.notLoaded;
    } else if (n.tooDeep) {
      ++faults.tooDeep;
    } else if (n.initSent && n.initStatus != KCM_OK) {
      ++faults.refused;
    } else {
      m.children = Below(session, n.name, depth + 1, faults);
      faults.leftOut += n.childrenLeftOut;
    }
    modules.push_back(std::move(m));
  }
  return modules;
}

// The whole tree, the walk, and why it is not whole.
struct Shown {
  std::uint32_t coreVersion = 0;
  std::string coreClassId;
  std::vector<Module> modules;
  std::uint32_t coreLeftOut = 0;
  std::uint32_t walkStatus = 0;
  std::uint32_t walkCount = 0;
  std::vector<std::string> walk;
  Faults faults;
  Session::TreeSource source = Session::TreeSource::kRegistry;
};

Shown Gather(Session& session) {
  Shown s;
  CommandPacket reply;
  session.Send(core::kCoreName, KCM_CMD_GET_VERSION, 0, 0, nullptr, 0, reply);
  s.coreVersion = reply.Value;
  s.coreClassId = DataText(reply);
  s.modules = Below(session, core::kCoreName, 1, s.faults);
  s.coreLeftOut = session.CoreChildrenLeftOut();
  s.faults.leftOut += s.coreLeftOut;
  // A reply already marked as one, so each module's delivery to its children
  // keeps the walk going instead of stopping at the first status-3 mark.
  reply = CommandPacket();
  reply.Command = KCM_CMD_REPLY;
  session.Send(core::kCoreName, KCM_CMD_ROOT, 0, 0, nullptr, 0, reply, true);
  s.walkStatus = reply.Param;
  s.walkCount = reply.Value;
  s.walk = NameListNames(reply);
  s.source = session.Source();
  return s;
}

std::string Version(std::uint32_t version) {
  return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

void AddLeftOut(std::uint32_t leftOut, int depth, std::string& text) {
  if (leftOut == 0) return;
  text += Formatted(
      "%*s(%u more children, left out: the 1024-byte KCM_CMD_ENUM_CHILD reply has no "
      "room for their names)\n",
      depth * 2, "", static_cast<unsigned>(leftOut));
}

void AddModules(const std::vector<Module>& modules, int depth, std::string& text) {
  for (const Module& m : modules) {
    const Session::Node& n = *m.node;
    text += Formatted("%*s%s", depth * 2, "", ForTerminal(n.name).c_str());
    if (!n.refusedFile.empty()) {
      text += Formatted("  (refused: %s is not one of the program's modules)\n",
                        ForTerminal(n.refusedFile).c_str());
      continue;
    }
    if (!n.loaded) {
      text += Formatted("  (not loaded)\n");
      continue;
    }
    text += Formatted("  %s %s", Version(n.version).c_str(), ForTerminal(n.classId).c_str());
    if (n.tooDeep) {
      text += Formatted("  (not initialised: deeper than the tree may go)\n");
      continue;
    }
    if (n.initSent && n.initStatus != KCM_OK) {
      text += Formatted("  (KCM_CMD_INIT answered %s)\n", StatusText(n.initStatus).c_str());
      continue;
    }
    text += Formatted("\n");
    AddModules(m.children, depth + 1, text);
    AddLeftOut(n.childrenLeftOut, depth + 1, text);
  }
}

void PrintText(const Shown& s) {
  std::string text;
  text += Formatted("%s  %s %s\n", core::kCoreName, Version(s.coreVersion).c_str(),
                    ForTerminal(s.coreClassId).c_str());
  AddModules(s.modules, 1, text);
  AddLeftOut(s.coreLeftOut, 1, text);
  std::string walk;
  for (const std::string& name : s.walk) {
    walk += (walk.empty() ? "\"" : " > \"") + ForTerminal(name) + "\"";
  }
  text +=
      Formatted("KCM_CMD_ROOT walk (status %s, %u names): %s\n", StatusText(s.walkStatus).c_str(),
                static_cast<unsigned>(s.walkCount), walk.c_str());
  text += Formatted("Tree from: %s\n", TreeSourceText(s.source).c_str());
  WriteOut(text);
}

JsonArray ModulesJson(const std::vector<Module>& modules) {
  JsonArray out;
  for (const Module& m : modules) {
    const Session::Node& n = *m.node;
    JsonObject module;
    module.MachineText("name", n.name).Bool("loaded", n.loaded);
    if (n.loaded) {
      module.Number("version", n.version).MachineText("class_id", n.classId);
    } else {
      module.Null("version").Null("class_id");
    }
    // Which of the faults keeps the module from being up, if any.
    const char* state = !n.refusedFile.empty()                 ? "refused"
                        : !n.loaded                            ? "not loaded"
                        : n.tooDeep                            ? "too deep"
                        : n.initSent && n.initStatus != KCM_OK ? "refused KCM_CMD_INIT"
                                                               : "up";
    module.Text("state", state);
    if (n.refusedFile.empty()) {
      module.Null("refused_file");
    } else {
      module.MachineText("refused_file", n.refusedFile);
    }
    if (n.initSent) {
      module.Number("init_status", n.initStatus);
    } else {
      module.Null("init_status");
    }
    const bool up = std::string_view(state) == "up";
    module.Array("children", ModulesJson(m.children))
        .Number("children_left_out", up ? n.childrenLeftOut : 0);
    out.Add(module);
  }
  return out;
}

void PrintJson(const Shown& s, const std::string& why) {
  JsonObject core;
  core.Text("name", core::kCoreName)
      .Number("version", s.coreVersion)
      .MachineText("class_id", s.coreClassId)
      .Array("children", ModulesJson(s.modules))
      .Number("children_left_out", s.coreLeftOut);
  std::vector<std::string> walk;
  for (const std::string& name : s.walk) walk.push_back(ForJson(name));
  JsonObject root;
  root.Number("status", s.walkStatus).Number("count", s.walkCount).TextList("names", walk);
  JsonObject faults;
  faults.Number("not_loaded", s.faults.notLoaded)
      .Number("refused_init", s.faults.refused)
      .Number("too_deep", s.faults.tooDeep)
      .Number("refused_not_own", s.faults.notOwn)
      .Number("children_left_out", s.faults.leftOut);
  JsonObject out;
  out.Json("core", core.str()).Json("walk", root.str()).Bool("whole", why.empty());
  out.Text("tree_from", TreeSourceText(s.source));
  out.Json("faults", faults.str());
  WriteOut(out);
}

// "2 modules not loaded, 1 ..." for the parts of `faults` that are not 0.
std::string FaultText(const Faults& faults) {
  std::string text;
  auto add = [&](std::uint32_t count, const char* one, const char* many) {
    if (count == 0) return;
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + (count == 1 ? one : many);
  };
  add(faults.notLoaded, "module not loaded", "modules not loaded");
  add(faults.notOwn, "module refused as not the program's own",
      "modules refused as not the program's own");
  add(faults.refused, "module refused KCM_CMD_INIT", "modules refused KCM_CMD_INIT");
  add(faults.tooDeep, "module deeper than the tree may go", "modules deeper than the tree may go");
  add(faults.leftOut, "child left out of a full reply", "children left out of full replies");
  return text;
}

}  // namespace

int RunTree(const CommandLine& line) {
  Session session;
  int status = session.Start(line.Smbios(), true);
  if (status == kExitOk) status = session.BuildTree(false);
  if (status != kExitOk) return status;
  const Shown shown = Gather(session);
  std::string why = FaultText(shown.faults);
  if (shown.walkStatus != KCM_NAME_LIST) {
    why += (why.empty() ? "" : ", ") + std::string("the walk answered status ") +
           StatusText(shown.walkStatus);
  }
  if (line.Has("--json")) {
    PrintJson(shown, why);
  } else {
    PrintText(shown);
  }
  if (why.empty()) return kExitOk;
  PrintError("tree: the tree is not whole: " + why);
  return kExitFailureStatus;
}

}  // namespace velnaro::cli
