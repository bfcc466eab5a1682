// Drives the built VELNARO.dll through its exports, as a parent module does:
// loaded with the platform's loader into a temporary machine prefix, given a
// parent entry that records every log line that reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/library.h"
#include "runtime/packet.h"
#include "tests/support/temp_prefix.h"

namespace velnaro::test {

/// One log line as it reached the parent.
struct LoggedLine {
  std::string source;
  std::string message;
};

/// What the recording parent saw and how it answers.
struct ParentRecord {
  std::vector<LoggedLine> lines;
  /// The "&PARENT" wrappers that reached the parent (their addresses).
  std::vector<const CommandPacket*> relays;
  /// The inner packets of those wrappers, as they were.
  std::vector<CommandPacket> relayedInner;
  /// What the parent returns for a "&WRITELOG" packet.
  std::int32_t logAnswer = 0;
  /// Status and result for a relayed request (a core that knows nothing).
  std::uint32_t relayStatus = 2;
  /// A System Information structure (type 1) with its strings, which the
  /// parent serves as the core does for KCM_CMD_SMBIOS sub-function 2,
  /// type 1, instance 0; empty serves none.
  std::vector<std::uint8_t> systemInformation;
};

/// The parent's record; cleared by the fixture for every test.
ParentRecord& Parent();

/// The recording parent entry.
extern "C" std::int32_t RecordingParent(CommandPacket* cmd, CommandPacket* reply);

/// A second entry that only counts what reaches it.
extern "C" std::int32_t CountingParent(CommandPacket* cmd, CommandPacket* reply);
int CountingParentCalls();

/// A command and its reply, sent together.
struct Exchange {
  CommandPacket cmd;
  CommandPacket reply;
  std::int32_t result = 0;
};

/// Whether `actual` equals `expected` line by line; a '#' in an expected line
/// stands for one upper-case hexadecimal digit (handles, addresses).
::testing::AssertionResult LinesMatch(const std::vector<std::string>& actual,
                                      const std::vector<std::string>& expected);

/// The registry key of `module`'s children (regedit lines), with `values` in
/// it.
std::string ChildKey(const std::string& module, const std::string& values);
/// One registry value: a child's target name and its module file.
std::string Child(const std::string& name, const std::string& file);

/// The Data area's bytes up to `length`, as a string (NULs kept).
std::string DataBytes(const CommandPacket& packet, std::size_t length);

/// A test of a loaded module (VELNARO unless the test class names another in
/// its constructor) in a fresh prefix. The registry starts without the
/// module's key; the parent entry is the recorder.
class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() = default;
  /// A test of the module file `file`, which answers to `name`.
  ModuleTest(std::string file, std::string name)
      : moduleFile_(std::move(file)), moduleName_(std::move(name)) {}

  void SetUp() override;
  void TearDown() override;

  /// Writes the module's CommandTarget key with `values` (regedit lines).
  /// Windows and the Linux backend give a key's values back in the order they
  /// were written, Wine in the order of their names: a test whose meaning
  /// depends on the children's order writes them in name order.
  void WriteChildren(const std::string& values);

  /// Sends a packet through the module's SendCommand.
  Exchange Send(const char* target, std::uint32_t command, std::uint32_t param = 0,
                std::uint32_t value = 0, const char* data = nullptr);
  /// Sends a prepared packet pair.
  std::int32_t SendPackets(CommandPacket* cmd, CommandPacket* reply);

  /// The messages the module itself logged, in order, and forgets them.
  std::vector<std::string> TakeLines();
  /// Every line that reached the parent as "[source] message", and forgets them.
  std::vector<std::string> TakeAllLines();

  /// The module's SendCommand address as the module logs it, "0x%08X".
  std::string EntryText() const;

  const std::string moduleFile_ = "VELNARO.dll";
  const std::string moduleName_ = "VELNARO";
  TempPrefix prefix_;
  platform::HMODULE module_ = nullptr;
  SendCommandFn send_ = nullptr;
};

}  // namespace velnaro::test
