// Stand-ins for the drawing and window libraries the library binds late, for
// a Linux test machine that has none: built as "msimg32.dll" with AlphaBlend
// and as "user32.dll" with SetLayeredWindowAttributes (and no
// UpdateLayeredWindow). Each remembers the arguments of its last call, which
// LastCall gives as text, and answers a result whose high bits the caller
// must drop (AlphaBlend) or keep.
#include <cstdint>
#include <cstdio>

#include "platform/export.h"

namespace {
char last_call[512] = "";
}

VELNARO_EXPORT const char* LastCall() {
  return last_call;
}

#if defined(LATE_MSIMG32)
struct Blend {
  std::uint8_t op, flags, alpha, format;
};

VELNARO_EXPORT int VELNARO_STDCALL AlphaBlend(void* destination, int x, int y, int width,
                                              int height, void* source, int sourceX, int sourceY,
                                              int sourceWidth, int sourceHeight, Blend blend) {
  std::snprintf(last_call, sizeof last_call, "AlphaBlend %p %d %d %d %d %p %d %d %d %d %u/%u/%u/%u",
                destination, x, y, width, height, source, sourceX, sourceY, sourceWidth,
                sourceHeight, blend.op, blend.flags, blend.alpha, blend.format);
  return 0x7701;
}
#endif

#if defined(LATE_USER32)
VELNARO_EXPORT int VELNARO_STDCALL SetLayeredWindowAttributes(void* window, std::uint32_t key,
                                                              std::uint8_t alpha,
                                                              std::uint32_t flags) {
  std::snprintf(last_call, sizeof last_call, "SetLayeredWindowAttributes %p %08x %u %u", window,
                key, alpha, flags);
  return 0x7701;
}
#endif
