/*
 * Ties one child library to its owning module: it holds the path and name, maps the library,
 * passes command packets to its SendCommand entry and unmaps it. Assign must come before Load, and
 * Clear works only while nothing is loaded. Load itself uses Send to tell the child its parent's
 * entry. Send counts the calls in progress, and Unload reads that count to decide whether to free
 * the library at once or leave it to the outermost Send.
 */
#include "runtime/child_target.h"

#include <string>

#include "platform/error.h"
#include "platform/library.h"

namespace velnaro {

namespace {

// The system's text for an error code, as FormatMessageA gives it.
std::string SystemMessage(platform::DWORD code) {
  char text[512];
  // Inserts are ignored because no arguments are passed to fill them. The returned length leaves
  // out the terminator, so "Access is denied." with its CR LF gives 19, and the loop below cuts it
  // to 17.
  platform::DWORD length = platform::FormatMessageA(
      platform::FORMAT_MESSAGE_FROM_SYSTEM | platform::FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, text, sizeof(text), nullptr);
  if (length == 0) return "Unknown error";
  // The system ends its texts with a line break; the log adds its own.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
  return std::string(text, length);
}

std::uint32_t HandleValue(platform::HMODULE module) {
  return AddressValue(module);
}

}  // namespace

ChildTarget::ChildTarget(ModuleState& owner) : owner_(owner) {}

ChildTarget::~ChildTarget() = default;

// Takes a target only while path, name and module are all unset, so replacing one needs Clear
// first. Null texts become empty, since neither the log's %s nor a string assignment may be given
// null. Empty texts are accepted here; Load is what refuses them.
int ChildTarget::Assign(const char* path, const char* name) {
  if (path == nullptr) path = "";
  if (name == nullptr) name = "";
  ModuleLogf(owner_, "CT:Set COMMAND TARGET (%s): Path = %s", name, path);
  if (path_.empty() && name_.empty() && module_ == nullptr) {
    path_ = path;
    name_ = name;
    ModuleLog(owner_, "CT:Registerd...");
    return 1;
  }
  ModuleLog(owner_, "CT:Pass invalid data");
  return 0;
}

int ChildTarget::Clear() {
  if (module_ != nullptr) return 0;
  name_.clear();
  path_.clear();
  return 1;
}

// Returns 1 only when the child answers the parent-entry command with KCM_OK. If it answers
// otherwise the result is 0 but the library stays loaded and counted, so Clear refuses until
// Unload has run.
int ChildTarget::Load(SendCommandFn entry) {
  ModuleLogf(owner_, "CT:COMMAND TARGET (%s) will be Loaded...", name_.c_str());
  if (module_ != nullptr) {
    ModuleLogf(owner_, "CT:COMMAND TARGET (%s) is already loaded(HANDEL:0x%08X).", name_.c_str(),
               HandleValue(module_));
    return 0;
  }
  if (path_.empty() || name_.empty()) {
    ModuleLog(owner_, "CT:Requested CT information(TargetName/Path) is invalid");
    return 0;
  }
  ModuleLogf(owner_, "CT:Try to load COMMAND TARGET (%s) is in %s", name_.c_str(), path_.c_str());
  platform::HMODULE module = platform::LoadLibraryA(path_.c_str());
  if (module == nullptr) {
    // Read before any logging, since a later system call may replace the thread's error code.
    platform::DWORD error = platform::GetLastError();
    ModuleLogf(owner_, "CT:Load fail:Code = 0x%08X - %s", static_cast<unsigned>(error),
               SystemMessage(error).c_str());
    return 0;
  }
  // Set before the checks below because PlaceInChain and Send both work on module_.
  module_ = module;
  ModuleLog(owner_, "CT:Load success");
  ModuleLogf(owner_, "CT:%s - HANDLE 0x%08X", name_.c_str(), HandleValue(module_));
  if (const char* which = PlaceInChain(entry)) {
    // The loader only counted one more user of a file that was loaded long
    // before; giving that count back leaves it as it was.
    platform::FreeLibrary(module_);
    module_ = nullptr;
    ModuleLogf(owner_, "CT:COMMAND TARGET (%s) is %s: refused, the tree would be a cycle",
               name_.c_str(), which);
    return 0;
  }
  // Counted only after the chain check, so a refused library needs no matching NoteChildReleased.
  NoteChildLoaded(owner_);

  ModuleLogf(owner_, "CT:Set Parent Entry (0x%08X)", AddressValue(reinterpret_cast<void*>(entry)));
  CommandPacket cmd;
  CommandPacket reply;
  FillCommand(&cmd, KCM_CMD_SET_PENTRY, 0, AddressValue(reinterpret_cast<void*>(entry)), nullptr, 0,
              name_.c_str());
  Send(&cmd, &reply);
  if (reply.Param == KCM_OK) {
    ModuleLog(owner_, "CT:Set Success");
    return 1;
  }
  ModuleLogf(owner_, "CT:Can not set Parent Entry ... CODE = 0x%08X",
             static_cast<unsigned>(reply.Param));
  return 0;
}

// Returns the words for the refusal log, or null when the child may stay. A library without
// SendCommand also gives null; Send then reports the missing entry.
const char* ChildTarget::PlaceInChain(SendCommandFn entry) const {
  platform::FARPROC proc = platform::GetProcAddress(module_, "SendCommand");
  if (proc == nullptr) return nullptr;
  SendCommandFn child = platform::ProcAs<SendCommandFn>(proc);
  // The loader hands back the file already loaded when the path names it
  // again, so a module listed below itself, or below its own child, shows
  // here as the entry it already knows.
  if (child == entry || child == owner_.SelfEntry) return "this module itself";
  if (owner_.ParentEntry != nullptr && child == owner_.ParentEntry) return "the module above it";
  return nullptr;
}

int ChildTarget::Unload() {
  ModuleLogf(owner_, "CT:COMMAND TARGET (%s) will unload...", name_.c_str());
  if (module_ == nullptr) {
    ModuleLog(owner_, "CT:Requested CT is not loaded...");
    return 0;
  }
  // The target counts as unloaded at once, so Clear or a new Load may follow even while the old
  // code is still mapped. NoteChildReleased waits for the real release.
  if (sending_ > 0) {
    // The child asked for this from inside its own SendCommand: unmapping its
    // code now would return into nothing.
    deferred_.push_back(module_);
    module_ = nullptr;
    ModuleLog(owner_, "CT:Requested CT is unloaded");
    return 1;
  }
  // On failure module_ is kept, so Unload can be tried again.
  if (platform::FreeLibrary(module_)) {
    module_ = nullptr;
    NoteChildReleased(owner_);
    ModuleLog(owner_, "CT:Requested CT is unloaded");
    return 1;
  }
  platform::DWORD error = platform::GetLastError();
  ModuleLogf(owner_, "ERROR:0x%08X(%d) %s", static_cast<unsigned>(error), static_cast<int>(error),
             SystemMessage(error).c_str());
  ModuleLog(owner_, "CT:Requested CT is not loaded...");
  return 0;
}

void ChildTarget::ReleaseDeferred() {
  std::vector<platform::HMODULE> pending;
  // Emptying the member first keeps this loop valid if a handle is deferred while libraries are
  // being freed.
  pending.swap(deferred_);
  for (platform::HMODULE module : pending) {
    if (platform::FreeLibrary(module)) {
      NoteChildReleased(owner_);
    } else {
      platform::DWORD error = platform::GetLastError();
      ModuleLogf(owner_, "ERROR:0x%08X(%d) %s", static_cast<unsigned>(error),
                 static_cast<int>(error), SystemMessage(error).c_str());
    }
  }
}

std::int32_t ChildTarget::Send(CommandPacket* cmd, CommandPacket* reply) {
  ModuleLogf(owner_, "CT:SendCommand to COMMAND TARGET (%s)", name_.c_str());
  if (reply->Command == KCM_CMD_NONE) {
    FillReply(reply, KCM_ERR_NO_ANSWER, 0, nullptr, 0, "");
    ModuleLog(owner_, "CT:Requeseted KCM_CMD_NONE");
  }
  if (module_ != nullptr) {
    platform::FARPROC proc = platform::GetProcAddress(module_, "SendCommand");
    if (proc != nullptr) {
      ModuleLogf(owner_, "CT:Send Command 0x%08X", static_cast<unsigned>(cmd->Command));
      ++sending_;
      std::int32_t result =
          PassNested(owner_, PassWay::kDown, platform::ProcAs<SendCommandFn>(proc), cmd, reply);
      // Only the outermost call releases. With a Send nested in another the count is 2; an Unload
      // there defers, the inner return leaves 1 and frees nothing, and the outer return reaches 0
      // and frees the library.
      if (--sending_ == 0 && !deferred_.empty()) ReleaseDeferred();
      return result;
    }
    FillReply(reply, KCM_ERR_NO_ENTRY_POINT, 0, nullptr, 0, name_.c_str());
    ModuleLog(owner_, "CT:Requested CT is no entry point");
    return static_cast<std::int32_t>(KCM_ERR_NO_ENTRY_POINT);
  }
  // With nothing loaded, a command addressed to this target's name gets KCM_ERR_NOT_LOADED, any
  // other KCM_ERR_NO_SUCH_MODULE.
  std::uint32_t status = KCM_ERR_NO_SUCH_MODULE;
  if (TargetIs(*cmd, name_.c_str())) {
    ModuleLog(owner_, "CT:Requested CT is not Loaded");
    status = KCM_ERR_NOT_LOADED;
  }
  FillReply(reply, status, 0, nullptr, 0, name_.c_str());
  return static_cast<std::int32_t>(status);
}

}  // namespace velnaro
