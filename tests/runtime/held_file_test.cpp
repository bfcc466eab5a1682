// A host whose parent lets its file go before it is finished, while it
// still has children loaded: they hold its entry, so it keeps its own file
// loaded until its last child is released, and nothing calls into a file
// that is gone.
#include <gtest/gtest.h>

#include <string>

#include "platform/library.h"
#include "tests/runtime/module_harness.h"

namespace velnaro::test {
namespace {

// FXHOSTA below VELNARO, with FXGOOD below it.
class HeldFile : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    prefix_.WriteRegistry(ChildKey("VELNARO", Child("FXHOSTA", "FXHOSTA.dll")) +
                          ChildKey("FXHOSTA", Child("FXGOOD", "FXGOOD.dll")));
    ASSERT_EQ(Send("VELNARO", KCM_CMD_INIT).result, 0);
    ASSERT_EQ(Send("VELNARO", KCM_CMD_LOAD_ALL).result, 0);
    ASSERT_EQ(Send("FXHOSTA", KCM_CMD_INIT).result, 0);
  }

  // FXHOSTA as a parent of its own that loads it now finds it, and its
  // entry; the module is released when the test ends.
  SendCommandFn LoadHost() {
    host_ = platform::LoadLibraryA("FXHOSTA.dll");
    EXPECT_NE(host_, nullptr);
    if (host_ == nullptr) return nullptr;
    return platform::ProcAs<SendCommandFn>(platform::GetProcAddress(host_, "SendCommand"));
  }
  void TearDown() override {
    if (host_ != nullptr) platform::FreeLibrary(host_);
    ModuleTest::TearDown();
  }

  static Exchange SendTo(SendCommandFn entry, const char* target, std::uint32_t command) {
    Exchange e;
    FillCommand(&e.cmd, command, 0, 0, nullptr, 0, target);
    e.result = entry(&e.cmd, &e.reply);
    return e;
  }

  platform::HMODULE host_ = nullptr;
};

TEST_F(HeldFile, AHostLetGoWithChildrenLoadedStaysAsItWasUntilItsLastChildGoes) {
  ASSERT_EQ(Send("FXHOSTA", KCM_CMD_LOAD_ALL).result, 0);
  // VELNARO lets FXHOSTA's file go without finishing it.
  ASSERT_EQ(Send("VELNARO", KCM_CMD_UNLOAD, 0, 0, "FXHOSTA").result, 0);

  // Loaded again it is the same module: initialised, its child loaded.
  SendCommandFn host = LoadHost();
  ASSERT_NE(host, nullptr);
  Exchange list = SendTo(host, "FXHOSTA", KCM_CMD_ENUM_CHILD);
  EXPECT_EQ(list.result, 0);
  EXPECT_EQ(list.reply.Value, 1u);
  EXPECT_EQ(DataBytes(list.reply, 8), std::string("FXGOOD\0\0", 8));
  // The child's lines come up through it to its new parent.
  Exchange entry;
  FillCommand(&entry.cmd, KCM_CMD_SET_PENTRY, 0,
              AddressValue(reinterpret_cast<void*>(&RecordingParent)), nullptr, 0, "FXHOSTA");
  ASSERT_EQ(host(&entry.cmd, &entry.reply), 0);
  Parent() = ParentRecord();
  Exchange version = SendTo(host, "FXGOOD", KCM_CMD_GET_VERSION);
  EXPECT_EQ(version.result, 0);
  EXPECT_EQ(version.reply.Value, 0x00010002u);
  EXPECT_TRUE(LinesMatch(
      TakeAllLines(), {"[FXHOSTA] CTLIST:will send command to Registerd CT(s)",
                       "[FXHOSTA] CT:SendCommand to COMMAND TARGET (FXGOOD)",
                       "[FXHOSTA] CT:Send Command 0x00000002", "[FXGOOD] FXGOOD:command 0x00000002",
                       "[FXHOSTA] CTLIST:returned 0x00000000"}));

  // Finished, it lets its child go and its own file with it: loaded once
  // more it is a fresh module.
  EXPECT_EQ(SendTo(host, "FXHOSTA", KCM_CMD_FIN).result, 0);
  platform::FreeLibrary(host_);
  host_ = nullptr;
  host = LoadHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(SendTo(host, "FXHOSTA", KCM_CMD_ENUM_CHILD).result, 1);
}

TEST_F(HeldFile, AHostWithoutLoadedChildrenGoesWithItsFile) {
  // Initialised, its child listed but not loaded: nothing holds its entry.
  ASSERT_EQ(Send("VELNARO", KCM_CMD_UNLOAD, 0, 0, "FXHOSTA").result, 0);
  SendCommandFn host = LoadHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(SendTo(host, "FXHOSTA", KCM_CMD_ENUM_CHILD).result, 1);
}

}  // namespace
}  // namespace velnaro::test
