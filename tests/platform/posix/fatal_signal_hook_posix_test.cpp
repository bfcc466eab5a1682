// The fatal-signal hook gives each signal back as it found it, and leaves a
// handler installed after it in place.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/append_file.h"

namespace {

using platform::SetFatalSignalHook;

void Hook() {}
void Before(int) {}
void After(int) {}

// The handler in place for `signal`, as a plain function.
void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return (now.sa_flags & SA_SIGINFO) != 0 ? nullptr : now.sa_handler;
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

TEST(FatalSignalHookTest, EachSignalGetsBackWhatItHadUnlessAnotherHandlerCameSince) {
  Install(SIGHUP, &Before);
  Install(SIGQUIT, SIG_DFL);
  SetFatalSignalHook(&Hook);
  EXPECT_EQ(HandlerOf(SIGHUP), nullptr);  // the hook's own handler, with its details
  Install(SIGQUIT, &After);
  SetFatalSignalHook(nullptr);
  EXPECT_EQ(HandlerOf(SIGHUP), &Before);
  EXPECT_EQ(HandlerOf(SIGQUIT), &After);
  // Installed again, the hook finds what is in place now.
  SetFatalSignalHook(&Hook);
  SetFatalSignalHook(nullptr);
  EXPECT_EQ(HandlerOf(SIGQUIT), &After);
  Install(SIGHUP, SIG_DFL);
  Install(SIGQUIT, SIG_DFL);
}

}  // namespace
