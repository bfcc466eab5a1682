// Who administers a Linux-backed machine: machine.ini says, else the host's
// own administrator does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/file.h"
#include "platform/security.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;
using velnaro::test::TempPrefix;

bool ListsAdministrators() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token));
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  std::vector<BYTE> buffer(needed);
  EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed));
  EXPECT_TRUE(CloseHandle(token));
  PSID admins = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                       DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins));
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  bool found = false;
  for (DWORD i = 0; i < groups->GroupCount; ++i)
    found = found || EqualSid(groups->Groups[i].Sid, admins);
  FreeSid(admins);
  return found;
}

TEST(SecurityPosixTest, TheAdministratorIsWhoTheMachineSays) {
  TempPrefix prefix;
  EXPECT_EQ(ListsAdministrators(), geteuid() == 0);
  prefix.WriteMachineIni("[System]\nAdministrator=1\n");
  EXPECT_TRUE(ListsAdministrators());
  prefix.WriteMachineIni("[System]\nAdministrator=0\n");
  EXPECT_FALSE(ListsAdministrators());
}

TEST(SecurityPosixTest, OnlyTheProcessesOwnTokenOpensAndOnlyGroupsAreGiven) {
  TempPrefix prefix;
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(8), TOKEN_READ, &token));
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token));
  BYTE buffer[256];
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed));
  EXPECT_TRUE(CloseHandle(token));
  // Closed, it is no token any more.
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer, sizeof buffer, &needed));
  EXPECT_FALSE(CloseHandle(token));
}

}  // namespace
