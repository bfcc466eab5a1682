// The debugger's output channel: the system's own.
#include "platform/debug_output.h"

#include "platform/win32/system.h"

namespace platform {

void OutputDebugStringA(const char* text) {
  if (text != nullptr) ::OutputDebugStringA(text);
}

}  // namespace platform
