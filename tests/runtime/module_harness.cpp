/*
 * Plays the parent of a module under test: it loads the module file, sends packets through its
 * SendCommand export and records what the module passes up. SetUp installs RecordingParent as the
 * module's parent entry; it keeps log lines and relayed packets in g_parent, where a test also
 * sets the answers it wants. Reading the lines empties them, so each read covers what came since
 * the last. The record and the call counter are global, so SetUp resets both for every test.
 */
#include "tests/runtime/module_harness.h"

#include <cstdio>
#include <cstring>

namespace velnaro::test {

namespace {

ParentRecord g_parent;
int g_countingCalls = 0;

}  // namespace

ParentRecord& Parent() {
  return g_parent;
}

extern "C" std::int32_t RecordingParent(CommandPacket* cmd, CommandPacket* reply) {
  if (TargetIs(*cmd, kTargetWriteLog)) {
    // The text lives only during the call.
    const char* message = ValueAddress<const char>(cmd->Value);
    // The source name is read with a bound, since nothing here guarantees that a packet under test
    // ends it with a NUL.
    g_parent.lines.push_back(
        LoggedLine{std::string(reinterpret_cast<const char*>(cmd->Data),
                               strnlen(reinterpret_cast<const char*>(cmd->Data), kDataSize)),
                   message != nullptr ? message : "(null)"});
    return g_parent.logAnswer;
  }
  if (TargetIs(*cmd, kTargetParent)) {
    // The wrapper is kept by address, so a test can tell that the very packet it sent came up and
    // not a copy. The inner packet is copied, because it may be gone after the call.
    g_parent.relays.push_back(cmd);
    const CommandPacket* inner = ValueAddress<const CommandPacket>(cmd->Value);
    if (inner != nullptr) g_parent.relayedInner.push_back(*inner);
    // Value holds the structure type in its upper half and the instance in its lower half, so
    // 0x00010000 is type 1, instance 0. The reply carries the vector's own address: a test must
    // not resize it while the module may still read there.
    if (inner != nullptr && !g_parent.systemInformation.empty() && TargetIs(*inner, kTargetCore) &&
        inner->Command == KCM_CMD_SMBIOS && inner->Param == 2 && inner->Value == 0x00010000u) {
      FillReply(reply, KCM_OK, AddressValue(g_parent.systemInformation.data()), nullptr, 0,
                kTargetCore);
      return KCM_OK;
    }
    FillReply(reply, g_parent.relayStatus, 0, nullptr, 0, kTargetCore);
    return static_cast<std::int32_t>(g_parent.relayStatus);
  }
  return 2;
}

extern "C" std::int32_t CountingParent(CommandPacket* cmd, CommandPacket* reply) {
  ++g_countingCalls;
  return 0;
}

int CountingParentCalls() {
  return g_countingCalls;
}

::testing::AssertionResult LinesMatch(const std::vector<std::string>& actual,
                                      const std::vector<std::string>& expected) {
  bool same = actual.size() == expected.size();
  for (std::size_t i = 0; same && i < actual.size(); ++i) {
    const std::string& a = actual[i];
    const std::string& e = expected[i];
    same = a.size() == e.size();
    for (std::size_t j = 0; same && j < a.size(); ++j) {
      // strchr also finds the NUL that ends its digit string, so a NUL in the actual line has to
      // be ruled out separately. "0x########" matches "0x0040A1F0" but not "0x0040a1f0".
      same = e[j] == '#' ? std::strchr("0123456789ABCDEF", a[j]) != nullptr && a[j] != '\0'
                         : a[j] == e[j];
    }
  }
  if (same) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "\nexpected " << expected.size() << " lines:\n";
  for (const std::string& line : expected) failure << "  \"" << line << "\"\n";
  failure << "got " << actual.size() << " lines:\n";
  for (const std::string& line : actual) failure << "  \"" << line << "\"\n";
  return failure;
}

std::string ChildKey(const std::string& module, const std::string& values) {
  return "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\" + module +
         "\\CommandTarget]\r\n" + values + "\r\n";
}

std::string Child(const std::string& name, const std::string& file) {
  // Both texts go in unescaped, so a path must come with its backslashes already doubled, as
  // regedit lines require.
  return "\"" + name + "\"=\"" + file + "\"\r\n";
}

std::string DataBytes(const CommandPacket& packet, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(packet.Data), length);
}

void ModuleTest::SetUp() {
  g_parent = ParentRecord();
  g_countingCalls = 0;
  module_ = platform::LoadLibraryA(moduleFile_.c_str());
  ASSERT_NE(module_, nullptr) << moduleFile_ << " not found beside the test program (error "
                              << platform::GetLastError() << ")";
  send_ = platform::ProcAs<SendCommandFn>(platform::GetProcAddress(module_, "SendCommand"));
  ASSERT_NE(send_, nullptr);
  // Whatever an earlier test left in a module file that stayed mapped.
  const char* name = moduleName_.c_str();
  // The order matters: with the parent entry cleared first, the finish cannot log to an entry an
  // earlier test left. The finish answers 1 on a module that is not initialised, which is ignored.
  // Clearing the entry may itself log through the old one, hence the second reset of the record
  // below.
  Send(name, KCM_CMD_SET_PENTRY, 0, 0);
  Send(name, KCM_CMD_FIN);
  Send(name, KCM_CMD_SET_PENTRY, 0, AddressValue(reinterpret_cast<void*>(&RecordingParent)));
  g_parent = ParentRecord();
}

void ModuleTest::TearDown() {
  // TearDown runs even when an assertion stopped SetUp, so either pointer may be null. The finish
  // needs the module's code, so it comes before the file is released.
  if (send_ != nullptr) Send(moduleName_.c_str(), KCM_CMD_FIN);
  if (module_ != nullptr) platform::FreeLibrary(module_);
}

void ModuleTest::WriteChildren(const std::string& values) {
  prefix_.WriteRegistry(
      "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\VELNARO\\CommandTarget]\r\n" +
      values + "\r\n");
}

Exchange ModuleTest::Send(const char* target, std::uint32_t command, std::uint32_t param,
                          std::uint32_t value, const char* data) {
  Exchange e;
  FillCommand(&e.cmd, command, param, value, data, data != nullptr ? std::strlen(data) + 1 : 0,
              target);
  e.result = send_(&e.cmd, &e.reply);
  return e;
}

std::int32_t ModuleTest::SendPackets(CommandPacket* cmd, CommandPacket* reply) {
  return send_(cmd, reply);
}

std::vector<std::string> ModuleTest::TakeLines() {
  std::vector<std::string> lines;
  for (const LoggedLine& line : g_parent.lines) {
    // Lines from other modules are skipped here and then lost, as the whole record is cleared; use
    // TakeAllLines when they matter.
    if (line.source == moduleName_) lines.push_back(line.message);
  }
  g_parent.lines.clear();
  return lines;
}

std::vector<std::string> ModuleTest::TakeAllLines() {
  std::vector<std::string> lines;
  for (const LoggedLine& line : g_parent.lines) {
    lines.push_back("[" + line.source + "] " + line.message);
  }
  g_parent.lines.clear();
  return lines;
}

std::string ModuleTest::EntryText() const {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", AddressValue(reinterpret_cast<void*>(send_)));
  return text;
}

}  // namespace velnaro::test
