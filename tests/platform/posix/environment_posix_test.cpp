// What the Linux backend lays over the host's environment: the names every
// Windows machine has, in Windows form, from the machine prefix in use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/environment.h"
#include "platform/error.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace platform;
using velnaro::test::TempPrefix;

std::string Value(const char* name) {
  char buffer[512];
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return length < sizeof buffer ? std::string(buffer, length) : std::string();
}

TEST(EnvironmentPosixTest, TheMachinesNamesComeFromTheMachineIni) {
  TempPrefix prefix;
  prefix.WriteMachineIni(
      "[System]\nComputerName=pc01-with-a-long-name\nWindowsDirectory=D:\\WINNT\n"
      "[Version]\nPlatformId=1\nMajor=4\nMinor=10\n");
  EXPECT_EQ(Value("ComputerName"), "PC01-WITH-A-LON");
  EXPECT_EQ(Value("windir"), "D:\\WINNT");
  EXPECT_EQ(Value("SystemRoot"), "D:\\WINNT");
  EXPECT_EQ(Value("SystemDrive"), "D:");
  EXPECT_EQ(Value("TEMP"), "D:\\WINNT\\TEMP");
  EXPECT_EQ(Value("TMP"), "D:\\WINNT\\TEMP");
  // A 9x machine has no OS variable.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableA("OS", nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST(EnvironmentPosixTest, DefaultsAndTheHostsOwnVariables) {
  TempPrefix prefix;
  EXPECT_EQ(Value("windir"), "C:\\WINDOWS");
  EXPECT_EQ(Value("TMP"), "C:\\WINDOWS\\TEMP");
  EXPECT_EQ(Value("OS"), "Windows_NT");
  // The host's TMP is a host path: the machine's stands in its place.
  ASSERT_EQ(setenv("TMP", "/tmp", 1), 0);
  EXPECT_EQ(Value("Tmp"), "C:\\WINDOWS\\TEMP");
  unsetenv("TMP");
  // Any other host variable is seen under any spelling of its name.
  ASSERT_EQ(setenv("VLN_HOST_ONLY", "from the host", 1), 0);
  EXPECT_EQ(Value("vln_host_only"), "from the host");
  unsetenv("VLN_HOST_ONLY");
}

TEST(EnvironmentPosixTest, WhatTheProcessSetBelongsToItsMachine) {
  {
    TempPrefix first;
    ASSERT_TRUE(SetEnvironmentVariableA("VlnPerMachine", "one"));
    ASSERT_TRUE(SetEnvironmentVariableA("windir", "E:\\ELSEWHERE"));
    EXPECT_EQ(Value("VLNPERMACHINE"), "one");
    EXPECT_EQ(Value("WINDIR"), "E:\\ELSEWHERE");
  }
  TempPrefix second;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableA("VlnPerMachine", nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(Value("windir"), "C:\\WINDOWS");
}

}  // namespace
