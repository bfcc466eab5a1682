// Session, environment, resource-text and window routines: remote sessions,
// the Terminal Server edition, the Windows folder, texts from the module's
// own string table and from the system's message table, late-bound drawing
// and window calls, and a message pump.
#pragma once

#include <cstdint>
#include <string>

namespace velnaro {

/// The system's SM_REMOTESESSION metric: nonzero in a remote (terminal)
/// session. On Linux machine.ini [System] RemoteSession says.
int IsRemoteSession();

/// 1 when the environment's CLIENTNAME is set, not empty, and differs from
/// COMPUTERNAME (an unset one counts as empty) once trailing white space is
/// removed from both and both are upper-cased (double-byte characters kept
/// whole); values are read whole, whatever their length. 0 otherwise.
int IsRemoteClientSession();

/// 1 on the NT 4 Terminal Server edition: NT 4 server whose HKLM
/// "System\CurrentControlSet\Control\ProductOptions" "ProductSuite" list
/// begins with "Terminal Server" (later entries are not looked at). 0 on any
/// other system, and when the value cannot be read.
int IsTerminalServerEdition();

/// The system's Windows folder into `buffer` (at most `capacity` - 1
/// characters and a NUL); on the NT 4 Terminal Server edition the expansion
/// of "%windir%" instead. Returns the folder's length as the system reports
/// it (larger than `capacity` when the buffer is too small), 0 on failure.
int GetWindowsFolder(char* buffer, int capacity);

// Which string table is "the module's own": the one of the module file that
// holds this library's code (VELNARO.dll when the library runs inside it, the
// program when it is linked into the program), found by the address of the
// code; when the code lies in no loaded module, the program's.

/// String `id` of the module's own string table into `buffer`, cut to
/// `capacity` - 1 characters. 1 and the text when the table holds `id`; 0
/// and the buffer untouched otherwise.
int LoadResourceText(char* buffer, int capacity, unsigned id);

/// String `id` in one module-wide 1024-byte buffer (at most 1023
/// characters), empty when the table lacks it. Every call overwrites the
/// buffer; not for concurrent use.
const char* LoadResourceTextShared(unsigned id);

/// String `id` as a string object, whole (string resources hold at most
/// 65,535 characters), empty when the table lacks it.
std::string LoadResourceString(unsigned id);

/// The system's message text for the calling thread's last error code, cut
/// to the buffer; an empty text when the system has none. Returns the length
/// stored (0 also for a null buffer or a capacity below 1, which are left
/// alone).
int GetLastErrorText(char* buffer, int capacity);

/// The system's message text for the last error code in memory the system
/// allocated, to be released with platform::LocalFree; null when the system
/// has no text for the code.
char* GetLastErrorMessage();

/// The system's message text for `code`, as GetLastErrorMessage.
char* GetSystemMessage(std::uint32_t code);

/// The blend of AlphaBlend and UpdateLayeredWindow, four bytes as the system
/// lays them out.
struct BlendFunction {
  std::uint8_t blendOp;
  std::uint8_t blendFlags;
  std::uint8_t sourceConstantAlpha;
  std::uint8_t alphaFormat;
};
static_assert(sizeof(BlendFunction) == 4);

/// Drawing contexts and windows of the system, passed through untouched.
using DeviceContext = void*;
using WindowHandle = void*;

struct WindowPoint {
  std::int32_t x;
  std::int32_t y;
};
struct WindowSize {
  std::int32_t cx;
  std::int32_t cy;
};

// The three late-bound calls load their library by name at every call
// ("msimg32.dll", "user32.dll") through the loader's search, pass every
// argument through unchanged, and let the library go again. 0 when the
// library or the function is missing, which the caller cannot tell from a
// call that failed; Linux has neither library unless a machine puts one in
// its folders.

/// AlphaBlend of "msimg32.dll"; its result's low 8 bits.
int CallAlphaBlend(DeviceContext destination, int x, int y, int width, int height,
                   DeviceContext source, int sourceX, int sourceY, int sourceWidth,
                   int sourceHeight, BlendFunction blend);

/// SetLayeredWindowAttributes of "user32.dll".
int CallSetLayeredWindowAttributes(WindowHandle window, std::uint32_t colorKey, std::uint8_t alpha,
                                   std::uint32_t flags);

/// UpdateLayeredWindow of "user32.dll".
int CallUpdateLayeredWindow(WindowHandle window, DeviceContext destination,
                            WindowPoint* destinationPoint, WindowSize* size, DeviceContext source,
                            WindowPoint* sourcePoint, std::uint32_t colorKey, BlendFunction* blend,
                            std::uint32_t flags);

/// Dispatches the messages waiting in the calling thread's queue, one at a
/// time, until it is empty or the pump meets WM_QUIT (taken, not
/// dispatched; what follows it stays queued). Never waits. Returns 0. On
/// Linux the queue is always empty.
int PumpPendingMessages();

}  // namespace velnaro
