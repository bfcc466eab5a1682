// The library's message pump against the system's own queue: the messages
// waiting are dispatched to their window in order, the pump stops at
// WM_QUIT and leaves what follows it queued, and an empty queue never waits.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "sysinfo/session.h"

namespace {

std::vector<WPARAM> dispatched;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_USER) {
    dispatched.push_back(w);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

// A window of its own that only takes messages.
class MessageWindow {
 public:
  MessageWindow() {
    WNDCLASSA type{};
    type.lpfnWndProc = &Record;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "VelnaroPumpTest";
    RegisterClassA(&type);
    window_ = CreateWindowExA(0, "VelnaroPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              type.hInstance, nullptr);
  }
  ~MessageWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    MSG rest;
    while (PeekMessageA(&rest, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TEST(MessagePumpTest, DispatchesInOrderAndStopsAtQuit) {
  MessageWindow window;
  ASSERT_NE(window.get(), nullptr);
  dispatched.clear();
  for (WPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(PostMessageA(window.get(), WM_USER, i, 0));
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0));
  ASSERT_TRUE(PostMessageA(window.get(), WM_USER, 9, 0));
  EXPECT_EQ(velnaro::PumpPendingMessages(), 0);
  EXPECT_EQ(dispatched, (std::vector<WPARAM>{1, 2, 3}));
  // The quit message was taken; what came after it waits.
  MSG next;
  ASSERT_TRUE(PeekMessageA(&next, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(next.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(next.wParam, 9u);
}

TEST(MessagePumpTest, AnEmptyQueueReturnsAtOnce) {
  MessageWindow window;
  dispatched.clear();
  EXPECT_EQ(velnaro::PumpPendingMessages(), 0);
  ASSERT_TRUE(PostMessageA(window.get(), WM_USER, 5, 0));
  EXPECT_EQ(velnaro::PumpPendingMessages(), 0);
  EXPECT_EQ(dispatched, (std::vector<WPARAM>{5}));
  MSG none;
  EXPECT_FALSE(PeekMessageA(&none, nullptr, 0, 0, PM_NOREMOVE));
}

}  // namespace
