// Session, environment, resource-text and window routines.
#include "sysinfo/session.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/export.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/resource.h"
#include "platform/window.h"
#include "sysinfo/multibyte.h"
#include "sysinfo/text_fields.h"
#include "sysinfo/windows_version.h"

namespace velnaro {

namespace {

using platform::DWORD;

// A variable's whole value; empty when it is not set.
std::string Variable(const char* name) {
  std::string value(256, '\0');
  DWORD length = platform::GetEnvironmentVariableA(name, value.data(), 256);
  if (length >= 256) {
    // Asked again with the size it said it needs: the value may change in
    // between, so only a value that fits counts.
    value.assign(length, '\0');
    const DWORD again = platform::GetEnvironmentVariableA(name, value.data(), length);
    length = again < length ? again : 0;
  }
  value.resize(length);
  return value;
}

bool IsTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Without trailing white space and upper-cased, the second byte of a
// double-byte character left as it is.
std::string Normalised(std::string text) {
  while (!text.empty() && IsTrailingSpace(text.back())) text.pop_back();
  return mb::Scanner().Upper(text);
}

// The module file that holds this code, with a reference of its own for as
// long as the object lives; null (the program's) when the code lies in none
// the loader knows.
class OwnModule {
 public:
  OwnModule() {
    if (!platform::GetModuleHandleExA(platform::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                      reinterpret_cast<const char*>(&OwnModule::Anchor),
                                      &module_)) {
      module_ = nullptr;
    }
  }
  ~OwnModule() {
    if (module_ != nullptr) platform::FreeLibrary(module_);
  }
  OwnModule(const OwnModule&) = delete;
  OwnModule& operator=(const OwnModule&) = delete;
  platform::HMODULE get() const { return module_; }

 private:
  static void Anchor() {}
  platform::HMODULE module_ = nullptr;
};

// Whole string resources fit in this much (65,535 characters and the NUL).
constexpr int kLongestResourceText = 65536;

// String `id` cut to `capacity` - 1 characters, or none.
bool ReadResourceText(unsigned id, std::string& text, int capacity) {
  const OwnModule module;
  text.assign(static_cast<std::size_t>(capacity), '\0');
  const int length = platform::LoadStringA(module.get(), id, text.data(), capacity);
  if (length <= 0) return false;
  text.resize(static_cast<std::size_t>(length));
  return true;
}

// FormatMessageA's flags of the three readers: the system's table, no
// inserts, a buffer the system allocates.
constexpr DWORD kMessageFlags = platform::FORMAT_MESSAGE_FROM_SYSTEM |
                                platform::FORMAT_MESSAGE_IGNORE_INSERTS |
                                platform::FORMAT_MESSAGE_ALLOCATE_BUFFER;
// The neutral language's default sublanguage: the user's own.
constexpr DWORD kNeutralLanguage = 0x0400;

char* SystemMessage(DWORD code) {
  char* text = nullptr;
  if (platform::FormatMessageA(kMessageFlags, nullptr, code, kNeutralLanguage,
                               reinterpret_cast<char*>(&text), 0, nullptr) == 0) {
    if (text != nullptr) platform::LocalFree(text);
    return nullptr;
  }
  return text;
}

// Looks a function up in a library loaded for this one call.
template <typename Fn, typename... Args>
int CallLateBound(const char* library, const char* function, Args... args) {
  const platform::ScopedLibrary module(library);
  if (!module) return 0;
  const platform::FARPROC address = module.Proc(function);
  if (address == nullptr) return 0;
  return platform::ProcAs<Fn>(address)(args...);
}

using AlphaBlendFn = platform::BOOL(VELNARO_STDCALL*)(DeviceContext, int, int, int, int,
                                                      DeviceContext, int, int, int, int,
                                                      BlendFunction);
using SetLayeredWindowAttributesFn = platform::BOOL(VELNARO_STDCALL*)(WindowHandle, std::uint32_t,
                                                                      std::uint8_t, std::uint32_t);
using UpdateLayeredWindowFn = platform::BOOL(VELNARO_STDCALL*)(WindowHandle, DeviceContext,
                                                               WindowPoint*, WindowSize*,
                                                               DeviceContext, WindowPoint*,
                                                               std::uint32_t, BlendFunction*,
                                                               std::uint32_t);

}  // namespace

int IsRemoteSession() {
  return platform::GetSystemMetrics(platform::SM_REMOTESESSION);
}

int IsRemoteClientSession() {
  const std::string client = Variable("CLIENTNAME");
  if (client.empty()) return 0;
  return Normalised(client) != Normalised(Variable("COMPUTERNAME")) ? 1 : 0;
}

int IsTerminalServerEdition() {
  if (!IsWinNTMajor(4) || !IsNTServer()) return 0;
  platform::ScopedKey key;
  if (key.Open(platform::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\ProductOptions",
               platform::KEY_READ) != platform::ERROR_SUCCESS) {
    return 0;
  }
  // One byte more than the value may fill, so the first entry always ends.
  char suites[513] = {};
  DWORD size = 512;
  if (platform::RegQueryValueExA(key.get(), "ProductSuite", nullptr, nullptr,
                                 reinterpret_cast<platform::BYTE*>(suites),
                                 &size) != platform::ERROR_SUCCESS) {
    return 0;
  }
  return std::strcmp(suites, "Terminal Server") == 0 ? 1 : 0;
}

int GetWindowsFolder(char* buffer, int capacity) {
  const platform::UINT size =
      capacity > 0 && buffer != nullptr ? static_cast<platform::UINT>(capacity) : 0;
  const platform::UINT length = platform::GetWindowsDirectoryA(size > 0 ? buffer : nullptr, size);
  if (!IsTerminalServerEdition()) return static_cast<int>(length);
  // The edition gives each user a Windows folder of their own, which only
  // the environment names.
  const DWORD needed = platform::ExpandEnvironmentStringsA("%windir%", nullptr, 0);
  if (needed == 0) return 0;
  std::string folder(needed, '\0');
  const DWORD written = platform::ExpandEnvironmentStringsA("%windir%", folder.data(), needed);
  if (written == 0 || written > needed) return 0;
  folder.resize(written - 1);
  if (size > 0) CopyBounded(buffer, size, folder);
  return static_cast<int>(folder.size());
}

}  // namespace velnaro

namespace velnaro {

int LoadResourceText(char* buffer, int capacity, unsigned id) {
  if (buffer == nullptr || capacity < 1) return 0;
  std::string text;
  if (!ReadResourceText(id, text, capacity)) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

const char* LoadResourceTextShared(unsigned id) {
  static char shared[1024];
  std::memset(shared, 0, sizeof shared);
  std::string text;
  if (ReadResourceText(id, text, sizeof shared)) std::memcpy(shared, text.c_str(), text.size() + 1);
  return shared;
}

std::string LoadResourceString(unsigned id) {
  std::string text;
  if (!ReadResourceText(id, text, kLongestResourceText)) text.clear();
  return text;
}

int GetLastErrorText(char* buffer, int capacity) {
  const DWORD code = platform::GetLastError();
  if (buffer == nullptr || capacity < 1) return 0;
  char* text = SystemMessage(code);
  CopyBounded(buffer, static_cast<std::size_t>(capacity), text != nullptr ? text : "");
  if (text != nullptr) platform::LocalFree(text);
  return static_cast<int>(std::strlen(buffer));
}

char* GetLastErrorMessage() {
  return SystemMessage(platform::GetLastError());
}

char* GetSystemMessage(std::uint32_t code) {
  return SystemMessage(code);
}

int CallAlphaBlend(DeviceContext destination, int x, int y, int width, int height,
                   DeviceContext source, int sourceX, int sourceY, int sourceWidth,
                   int sourceHeight, BlendFunction blend) {
  const int result =
      CallLateBound<AlphaBlendFn>("msimg32.dll", "AlphaBlend", destination, x, y, width, height,
                                  source, sourceX, sourceY, sourceWidth, sourceHeight, blend);
  return result & 0xFF;
}

int CallSetLayeredWindowAttributes(WindowHandle window, std::uint32_t colorKey, std::uint8_t alpha,
                                   std::uint32_t flags) {
  return CallLateBound<SetLayeredWindowAttributesFn>("user32.dll", "SetLayeredWindowAttributes",
                                                     window, colorKey, alpha, flags);
}

int CallUpdateLayeredWindow(WindowHandle window, DeviceContext destination,
                            WindowPoint* destinationPoint, WindowSize* size, DeviceContext source,
                            WindowPoint* sourcePoint, std::uint32_t colorKey, BlendFunction* blend,
                            std::uint32_t flags) {
  return CallLateBound<UpdateLayeredWindowFn>("user32.dll", "UpdateLayeredWindow", window,
                                              destination, destinationPoint, size, source,
                                              sourcePoint, colorKey, blend, flags);
}

int PumpPendingMessages() {
  platform::MSG message{};
  while (platform::PeekMessageA(&message, nullptr, 0, 0, platform::PM_NOREMOVE)) {
    if (!platform::PumpMessage()) break;
  }
  return 0;
}

}  // namespace velnaro
