// No window system: a local session and an empty message queue.
#include "platform/window.h"

#include "platform/posix/internal.h"

namespace platform {

using namespace posix;

int GetSystemMetrics(int index) {
  if (index == SM_REMOTESESSION) {
    return MachineNumber("System", "RemoteSession", 0) != 0 ? 1 : 0;
  }
  return 0;
}

BOOL PeekMessageA(MSG*, HWND, UINT, UINT, UINT) {
  return FALSE;
}

BOOL PumpMessage() {
  return FALSE;
}

}  // namespace platform
