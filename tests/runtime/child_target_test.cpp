// A child target and the child list on their own, owned by a module state of
// the test's making, with the fixture children as real module files.
#include "runtime/child_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/library.h"
#include "runtime/child_target_list.h"
#include "runtime/module_state.h"
#include "tests/support/temp_prefix.h"

namespace velnaro {
namespace {

// The recorder is a plain function with no object to write to, so its lines collect in this
// global, which SetUp empties for each test.
std::vector<std::string> g_lines;

extern "C" std::int32_t Recorder(CommandPacket* cmd, CommandPacket* reply) {
  if (TargetIs(*cmd, kTargetWriteLog)) {
    // A log command carries the module's name in Data and the address of the text in Value; joined
    // they give lines such as "TESTHOST|CT:Registerd...".
    g_lines.push_back(std::string(reinterpret_cast<const char*>(cmd->Data)) + "|" +
                      ValueAddress<const char>(cmd->Value));
  }
  return 0;
}

extern "C" std::int32_t Unused(CommandPacket* cmd, CommandPacket* reply) {
  return 0;
}

class ChildTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    // What the owner and its children log goes to this entry, so without it the tests would see no
    // lines.
    owner_.ParentEntry = &Recorder;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    // Swapping also empties the global, so each call returns only the lines logged since the one
    // before.
    lines.swap(g_lines);
    return lines;
  }

  test::TempPrefix prefix_;
  ModuleState owner_{"TESTHOST", "{00000000-0000-0000-0000-000000000000}", 1, 0, nullptr};
};

using Lines = std::vector<std::string>;

TEST_F(ChildTargetTest, AssignTakesValuesOnceEvenTheSameOnes) {
  ChildTarget child(owner_);
  EXPECT_EQ(child.Assign("FXGOOD.dll", "FXGOOD"), 1);
  EXPECT_EQ(child.Assign("FXGOOD.dll", "FXGOOD"), 0);
  // The target and path are logged before the check, so the refused second call writes that line
  // too. The texts are compared byte for byte, spelling included.
  EXPECT_EQ(Take(), (Lines{"TESTHOST|CT:Set COMMAND TARGET (FXGOOD): Path = FXGOOD.dll",
                           "TESTHOST|CT:Registerd...",
                           "TESTHOST|CT:Set COMMAND TARGET (FXGOOD): Path = FXGOOD.dll",
                           "TESTHOST|CT:Pass invalid data"}));
  EXPECT_EQ(child.TargetName(), "FXGOOD");
  EXPECT_EQ(child.Path(), "FXGOOD.dll");
}

TEST_F(ChildTargetTest, EmptyValuesAreStoredAndTheLoadIsRefused) {
  ChildTarget child(owner_);
  // Assign does not look at the values; the empty name and path are refused only when Load needs
  // them.
  EXPECT_EQ(child.Assign("", ""), 1);
  EXPECT_EQ(child.Load(&Unused), 0);
  Lines lines = Take();
  EXPECT_EQ(lines.back(), "TESTHOST|CT:Requested CT information(TargetName/Path) is invalid");
}

TEST_F(ChildTargetTest, ClearEmptiesOnlyAnUnloadedChild) {
  ChildTarget child(owner_);
  child.Assign("FXGOOD.dll", "FXGOOD");
  ASSERT_EQ(child.Load(&Unused), 1);
  EXPECT_NE(child.Module(), nullptr);
  // While the module is loaded, Clear returns 0 and changes nothing. The order is Unload, then
  // Clear, and only then does Assign take new values.
  EXPECT_EQ(child.Clear(), 0);
  EXPECT_EQ(child.TargetName(), "FXGOOD");
  EXPECT_EQ(child.Unload(), 1);
  EXPECT_EQ(child.Module(), nullptr);
  EXPECT_EQ(child.Clear(), 1);
  EXPECT_EQ(child.TargetName(), "");
  EXPECT_EQ(child.Assign("FXFIN.dll", "FXFIN"), 1);
}

TEST_F(ChildTargetTest, AFailedLoadLeavesTheChildAssignedForAnotherTry) {
  ChildTarget child(owner_);
  child.Assign("C:\\absent\\NOFILE.dll", "NOFILE");
  // Drops the lines of Assign, so that the count compared at the end covers a load attempt alone.
  Take();
  EXPECT_EQ(child.Load(&Unused), 0);
  EXPECT_EQ(child.Module(), nullptr);
  Lines lines = Take();
  ASSERT_FALSE(lines.empty());
  // 0x7E is 126, the system's code for a module not found. Only the start of the line is compared,
  // because the message after the dash comes from the system and can differ.
  EXPECT_EQ(lines.back().rfind("TESTHOST|CT:Load fail:Code = 0x0000007E - ", 0), 0u)
      << lines.back();
  EXPECT_EQ(child.Load(&Unused), 0);
  EXPECT_EQ(Take().size(), lines.size());  // the same attempt again
}

TEST_F(ChildTargetTest, TheLoggedParentEntryIsTheOneGiven) {
  ChildTarget child(owner_);
  child.Assign("FXGOOD.dll", "FXGOOD");
  ASSERT_EQ(child.Load(&Unused), 1);
  char expected[64];
  // The address expected is that of the entry passed to Load, not of the owner's Recorder, which
  // still receives the log lines.
  std::snprintf(expected, sizeof(expected), "TESTHOST|CT:Set Parent Entry (0x%08X)",
                AddressValue(reinterpret_cast<void*>(&Unused)));
  Lines lines = Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
  child.Unload();
}

TEST_F(ChildTargetTest, DestroyingTheListReportsChildrenStillLoaded) {
  // The values in name order, as every registry gives them back (see
  // ModuleTest::WriteChildren).
  prefix_.WriteRegistry(
      "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\TESTHOST\\CommandTarget]\r\n"
      "\"FXFIN\"=\"FXFIN.dll\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"\r\n");
  platform::HMODULE kept = nullptr;
  {
    ChildTargetList list(owner_);
    // The key path is empty until SetOwner builds it from the owner's name, so the owner has to be
    // set before the registry is read.
    EXPECT_EQ(list.KeyPath(), "");
    list.SetOwner("TESTHOST");
    EXPECT_EQ(list.KeyPath(), "Software\\Orvanta\\Kelmora\\CMModule\\TESTHOST");
    EXPECT_EQ(list.ReadRegistry(), 2);
    EXPECT_EQ(list.NameAt(0), "FXFIN");
    EXPECT_EQ(list.NameAt(1), "FXGOOD");
    // An index past the end or below zero gives an empty name instead of reading outside the list.
    EXPECT_EQ(list.NameAt(2), "");
    EXPECT_EQ(list.NameAt(-1), "");
    EXPECT_EQ(list.LoadOne(&Unused, "FXGOOD"), 1);
    // The handle is copied out now because the child object is gone after this block, while its
    // module is expected to stay.
    kept = list.ChildAt(1)->Module();
    Take();
  }
  // Only the loaded one is reported, and its file stays loaded.
  EXPECT_EQ(Take(), (Lines{"TESTHOST|ERROR:Unloaded Command Target(FXGOOD) in FXGOOD.dll"}));
  // Finding the function through the kept handle shows that the module is still loaded; the test
  // then releases the reference the list left behind.
  EXPECT_NE(platform::GetProcAddress(kept, "SendCommand"), nullptr);
  platform::FreeLibrary(kept);
}

TEST_F(ChildTargetTest, ReadingAgainAppends) {
  prefix_.WriteRegistry(
      "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\TESTHOST\\CommandTarget]\r\n"
      "\"FXGOOD\"=\"FXGOOD.dll\"\r\n");
  ChildTargetList list(owner_);
  list.SetOwner("TESTHOST");
  EXPECT_EQ(list.ReadRegistry(), 1);
  // Each read returns the number it found, 1, and adds it without looking for an equal entry, so
  // the list ends with 2.
  EXPECT_EQ(list.ReadRegistry(), 1);
  EXPECT_EQ(list.Count(), 2);
}

// What a module that hosts children needs of the layer: which loaded module
// an address lies in, with a reference of its own on the file.
TEST(ModuleOfAnAddress, IsTheLoadedModuleAndKeepsItsFileLoaded) {
  test::TempPrefix prefix;
  platform::HMODULE loaded = platform::LoadLibraryA("FXGOOD.dll");
  ASSERT_NE(loaded, nullptr);
  platform::FARPROC entry = platform::GetProcAddress(loaded, "SendCommand");
  ASSERT_NE(entry, nullptr);
  platform::HMODULE held = nullptr;
  // With this flag the second argument is not a name but an address inside the module, and a
  // successful call adds a reference that must be freed.
  ASSERT_TRUE(platform::GetModuleHandleExA(platform::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                           reinterpret_cast<const char*>(entry), &held));
  EXPECT_EQ(held, loaded);
  // The loader's reference goes; the one taken through the address keeps
  // the code there.
  ASSERT_TRUE(platform::FreeLibrary(loaded));
  CommandPacket cmd, reply;
  FillCommand(&cmd, KCM_CMD_GET_VERSION, 0, 0, nullptr, 0, "FXGOOD");
  // Calling through the old entry pointer works only while the code is still mapped, which now
  // rests on `held` alone.
  EXPECT_EQ(platform::ProcAs<SendCommandFn>(entry)(&cmd, &reply), 0);
  EXPECT_EQ(reply.Value, 0x00010002u);
  EXPECT_TRUE(platform::FreeLibrary(held));

  // An address in no module, and a form the layer does not offer.
  int onTheStack = 0;
  // Set to a valid handle first, so that the null found afterwards shows the failed call cleared
  // it.
  held = loaded;
  platform::SetLastError(0);
  EXPECT_FALSE(platform::GetModuleHandleExA(platform::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                            reinterpret_cast<const char*>(&onTheStack), &held));
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_MOD_NOT_FOUND);
  held = loaded;
  EXPECT_FALSE(platform::GetModuleHandleExA(0, "FXGOOD.dll", &held));
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace velnaro
