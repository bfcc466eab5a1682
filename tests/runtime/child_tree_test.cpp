// Initialisation and the commands on the children, with real child modules
// (tests/fixtures) listed in a real registry file.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/error.h"
#include "platform/machine.h"
#include "tests/runtime/module_harness.h"

namespace velnaro::test {
namespace {

constexpr char kKeyLine[] =
    "CTLIST:Find CT from Registry Key : "
    "Software\\Orvanta\\Kelmora\\CMModule\\VELNARO\\CommandTarget";

// The system's text for an error code, as the module logs it.
std::string SystemText(platform::DWORD code) {
  char text[512];
  platform::DWORD n = platform::FormatMessageA(platform::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                                               0, text, sizeof(text), nullptr);
  std::string s(text, n);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// The first `n` lines (initialisation goes on with the identification).
std::vector<std::string> Head(std::vector<std::string> lines, std::size_t n) {
  if (lines.size() > n) lines.resize(n);
  return lines;
}

class ChildTree : public ModuleTest {
 protected:
  // Initialises and forgets the lines it caused.
  void Init() {
    ASSERT_EQ(Send("VELNARO", KCM_CMD_INIT).result, 0);
    // The identification's lines and requests to the core.
    Parent().lines.clear();
    Parent().relays.clear();
    Parent().relayedInner.clear();
  }
  std::vector<std::string> LoadLines(const std::string& name, const std::string& path,
                                     std::initializer_list<std::string> afterEntry) {
    std::vector<std::string> lines = {
        "CT:COMMAND TARGET (" + name + ") will be Loaded...",
        "CT:Try to load COMMAND TARGET (" + name + ") is in " + path,
        "CT:Load success",
        "CT:" + name + " - HANDLE 0x########",
        "CT:Set Parent Entry (" + EntryText() + ")",
        "CT:SendCommand to COMMAND TARGET (" + name + ")",
        "CT:Requeseted KCM_CMD_NONE",
    };
    lines.insert(lines.end(), afterEntry);
    return lines;
  }
};

TEST_F(ChildTree, InitReadsTheChildrenWithoutLoadingThem) {
  WriteChildren("\"FXFIN\"=\"C:\\\\mods\\\\FXFIN.dll\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"");
  Exchange e = Send("VELNARO", KCM_CMD_INIT);
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.reply.Param, 0u);
  EXPECT_STREQ(e.reply.Target, "VELNARO");
  EXPECT_TRUE(LinesMatch(Head(TakeLines(), 10),
                         {"  COMMAND : KCM_CMD_INIT", kKeyLine, " CTLIST:Enum CT in Registry...",
                          "CT:Set COMMAND TARGET (FXFIN): Path = C:\\mods\\FXFIN.dll",
                          "CT:Registerd...", " CTLIST:Find CT(01) : C:\\mods\\FXFIN.dll",
                          "CT:Set COMMAND TARGET (FXGOOD): Path = FXGOOD.dll", "CT:Registerd...",
                          " CTLIST:Find CT(02) : FXGOOD.dll", "CTLIST:Finish..."}));
  Exchange list = Send("VELNARO", KCM_CMD_ENUM_CHILD);
  EXPECT_EQ(list.result, 0);
  EXPECT_EQ(list.reply.Value, 2u);
  EXPECT_EQ(DataBytes(list.reply, 14), std::string("FXFIN\0FXGOOD\0\0", 14));
  // Not loaded: a packet for the child is answered 10 in its name.
  Exchange version = Send("FXGOOD", KCM_CMD_GET_VERSION);
  EXPECT_EQ(version.result, 10);
  EXPECT_EQ(version.reply.Param, 10u);
  EXPECT_STREQ(version.reply.Target, "FXGOOD");
}

struct BrokenRegistryCase {
  const char* what;
  bool writeFile;
  const char* content;
  // Where the registry is the system's own (Windows), the file is imported
  // into it, and the import takes the lines it can read: the key is made
  // even where its value is not.
  bool importMakesTheKey = false;
};

class BrokenRegistry : public ChildTree,
                       public ::testing::WithParamInterface<BrokenRegistryCase> {};

TEST_P(BrokenRegistry, MeansNoChildren) {
  const BrokenRegistryCase& c = GetParam();
  if (c.writeFile) {
    prefix_.Write("registry.reg", c.content);
  } else {
    std::remove((prefix_.root() + "/registry.reg").c_str());
  }
  EXPECT_EQ(Send("VELNARO", KCM_CMD_INIT).result, 0) << c.what;
  std::vector<std::string> expected = {"  COMMAND : KCM_CMD_INIT", kKeyLine,
                                       "CTLIST:Registry Key is not exist"};
  if (c.importMakesTheKey && !platform::MachineIsSelectable()) {
    expected = {"  COMMAND : KCM_CMD_INIT", kKeyLine, " CTLIST:Enum CT in Registry...",
                "CTLIST:Finish..."};
  }
  EXPECT_TRUE(LinesMatch(Head(TakeLines(), expected.size()), expected)) << c.what;
  Exchange load = Send("VELNARO", KCM_CMD_LOAD_ALL);
  EXPECT_EQ(load.result, 17);
  EXPECT_EQ(load.reply.Param, 17u);
  Exchange list = Send("VELNARO", KCM_CMD_ENUM_CHILD);
  EXPECT_EQ(list.result, 0);
  EXPECT_EQ(list.reply.Value, 0u);
  Exchange unload = Send("VELNARO", KCM_CMD_UNLOAD_ALL);
  EXPECT_EQ(unload.result, 18);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenRegistry,
    ::testing::Values(
        BrokenRegistryCase{"no registry file", false, ""},
        BrokenRegistryCase{
            "key absent", true,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\VELNARO]\r\n"},
        BrokenRegistryCase{"not a registry file", true, "this is not\r\n[a registry\r\n\"x\r\n"},
        BrokenRegistryCase{"value line broken", true,
                           "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\VELNARO\\"
                           "CommandTarget]\r\n\"FXGOOD\"=\"FXGOOD.dll\r\n",
                           true}));

TEST_F(ChildTree, ValueTooLongForTheBuffersIsSkipped) {
  // The long one between the two others in name order too.
  WriteChildren("\"FXFIN\"=\"FXFIN.dll\"\r\n\"FXFLONG\"=\"" + std::string(2000, 'p') +
                "\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"");
  Send("VELNARO", KCM_CMD_INIT);
  std::vector<std::string> lines = TakeLines();
  EXPECT_TRUE(LinesMatch(
      Head(lines, 9),
      {"  COMMAND : KCM_CMD_INIT", kKeyLine, " CTLIST:Enum CT in Registry...",
       "CT:Set COMMAND TARGET (FXFIN): Path = FXFIN.dll", "CT:Registerd...",
       " CTLIST:Find CT(01) : FXFIN.dll", "CT:Set COMMAND TARGET (FXGOOD): Path = FXGOOD.dll",
       "CT:Registerd...", " CTLIST:Find CT(02) : FXGOOD.dll"}));
  EXPECT_EQ(Send("VELNARO", KCM_CMD_ENUM_CHILD).reply.Value, 2u);
}

TEST_F(ChildTree, LinesWithTheLongestPathThatFitsTheBuffersAreSentWhole) {
  // 1023 characters and the NUL fill the data buffer exactly; every line
  // that names the path is longer than 1023 bytes.
  const std::string path = "C:\\" + std::string(1020, 'p');
  WriteChildren("\"FXLONG\"=\"C:\\\\" + std::string(1020, 'p') + "\"");
  Send("VELNARO", KCM_CMD_INIT);
  EXPECT_TRUE(LinesMatch(Head(TakeLines(), 6),
                         {"  COMMAND : KCM_CMD_INIT", kKeyLine, " CTLIST:Enum CT in Registry...",
                          "CT:Set COMMAND TARGET (FXLONG): Path = " + path, "CT:Registerd...",
                          " CTLIST:Find CT(01) : " + path}));
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "FXLONG").result, 15);
  std::vector<std::string> lines = TakeLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "CT:Try to load COMMAND TARGET (FXLONG) is in " + path);
}

TEST_F(ChildTree, LoadAllReportsEachChildsFailureAndCountsTheRest) {
  WriteChildren(
      "\"FXEMPTY\"=\"\"\r\n"
      "\"FXGOOD\"=\"FXGOOD.dll\"\r\n"
      "\"FXMISSING\"=\"C:\\\\nowhere\\\\FXMISSING.dll\"\r\n"
      "\"FXNOENTRY\"=\"FXNOENTRY.dll\"\r\n"
      "\"FXREFUSE\"=\"FXREFUSE.dll\"\r\n"
      "\"FXSILENT\"=\"FXSILENT.dll\"");
  Init();
  Exchange e = Send("VELNARO", KCM_CMD_LOAD_ALL);
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.reply.Param, 0u);
  std::vector<std::string> expected = {"  COMMAND : KCM_CMD_LOAD_ALL",
                                       "CTLIST:will Load Registerd CT(s)"};
  auto add = [&](std::vector<std::string> lines) {
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  add({"CT:COMMAND TARGET (FXEMPTY) will be Loaded...",
       "CT:Requested CT information(TargetName/Path) is invalid"});
  add(LoadLines("FXGOOD", "FXGOOD.dll", {"CT:Send Command 0x40000001", "CT:Set Success"}));
  add({"CT:COMMAND TARGET (FXMISSING) will be Loaded...",
       "CT:Try to load COMMAND TARGET (FXMISSING) is in C:\\nowhere\\FXMISSING.dll",
       "CT:Load fail:Code = 0x0000007E - " + SystemText(platform::ERROR_MOD_NOT_FOUND)});
  add(LoadLines(
      "FXNOENTRY", "FXNOENTRY.dll",
      {"CT:Requested CT is no entry point", "CT:Can not set Parent Entry ... CODE = 0x00000009"}));
  add(LoadLines(
      "FXREFUSE", "FXREFUSE.dll",
      {"CT:Send Command 0x40000001", "CT:Can not set Parent Entry ... CODE = 0x00000005"}));
  add(LoadLines(
      "FXSILENT", "FXSILENT.dll",
      {"CT:Send Command 0x40000001", "CT:Can not set Parent Entry ... CODE = 0x00000003"}));
  add({"CTLIST:1 CT(s) was loaded"});
  EXPECT_TRUE(LinesMatch(TakeLines(), expected));

  // The refused ones stay loaded; the missing one is tried again.
  Exchange again = Send("VELNARO", KCM_CMD_LOAD_ALL);
  EXPECT_EQ(again.result, 17);
  EXPECT_TRUE(LinesMatch(
      TakeLines(), {"  COMMAND : KCM_CMD_LOAD_ALL", "CTLIST:will Load Registerd CT(s)",
                    "CT:COMMAND TARGET (FXEMPTY) will be Loaded...",
                    "CT:Requested CT information(TargetName/Path) is invalid",
                    "CT:COMMAND TARGET (FXGOOD) will be Loaded...",
                    "CT:COMMAND TARGET (FXGOOD) is already loaded(HANDEL:0x########).",
                    "CT:COMMAND TARGET (FXMISSING) will be Loaded...",
                    "CT:Try to load COMMAND TARGET (FXMISSING) is in C:\\nowhere\\FXMISSING.dll",
                    "CT:Load fail:Code = 0x0000007E - " + SystemText(platform::ERROR_MOD_NOT_FOUND),
                    "CT:COMMAND TARGET (FXNOENTRY) will be Loaded...",
                    "CT:COMMAND TARGET (FXNOENTRY) is already loaded(HANDEL:0x########).",
                    "CT:COMMAND TARGET (FXREFUSE) will be Loaded...",
                    "CT:COMMAND TARGET (FXREFUSE) is already loaded(HANDEL:0x########).",
                    "CT:COMMAND TARGET (FXSILENT) will be Loaded...",
                    "CT:COMMAND TARGET (FXSILENT) is already loaded(HANDEL:0x########).",
                    "CTLIST:0 CT(s) was loaded"}));

  // FIN releases the four loaded ones.
  Exchange fin = Send("VELNARO", KCM_CMD_FIN);
  EXPECT_EQ(fin.result, 0);
  std::vector<std::string> finLines = {"  COMMAND : KCM_CMD_FIN",
                                       "CTLIST:will Unload Registerd CT(s)"};
  for (const char* name : {"FXEMPTY", "FXGOOD", "FXMISSING", "FXNOENTRY", "FXREFUSE", "FXSILENT"}) {
    const bool loaded = std::strcmp(name, "FXEMPTY") != 0 && std::strcmp(name, "FXMISSING") != 0;
    finLines.push_back(std::string("CT:COMMAND TARGET (") + name + ") will unload...");
    finLines.push_back(loaded ? "CT:Requested CT is unloaded" : "CT:Requested CT is not loaded...");
  }
  finLines.push_back("CTLIST:4 CT(s) was unloaded");
  EXPECT_TRUE(LinesMatch(TakeLines(), finLines));
}

TEST_F(ChildTree, DeliveryOffersThePacketToTheChildrenInOrder) {
  WriteChildren("\"FXFIN\"=\"FXFIN.dll\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"");
  Init();
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "FXGOOD").result, 0);
  TakeLines();
  Exchange e = Send("FXGOOD", KCM_CMD_GET_VERSION);
  EXPECT_EQ(e.result, 0);
  EXPECT_STREQ(e.reply.Target, "FXGOOD");
  EXPECT_EQ(e.reply.Value, 0x00010002u);
  EXPECT_STREQ(reinterpret_cast<const char*>(e.reply.Data), "{FXGOOD}");
  // The child's own line comes up through the module, unchanged.
  EXPECT_TRUE(LinesMatch(
      TakeAllLines(), {"[VELNARO] CTLIST:will send command to Registerd CT(s)",
                       "[VELNARO] CT:SendCommand to COMMAND TARGET (FXFIN)",
                       "[VELNARO] CT:SendCommand to COMMAND TARGET (FXGOOD)",
                       "[VELNARO] CT:Send Command 0x00000002", "[FXGOOD] FXGOOD:command 0x00000002",
                       "[VELNARO] CTLIST:returned 0x00000000"}));
}

TEST_F(ChildTree, DeliveryThatNoChildTakesReflectsTheLastChildTried) {
  WriteChildren("\"FXFIN\"=\"FXFIN.dll\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"");
  Init();
  Exchange e = Send("NOBODY", KCM_CMD_GET_VERSION);
  EXPECT_EQ(e.result, 2);
  EXPECT_EQ(e.reply.Param, 2u);
  EXPECT_STREQ(e.reply.Target, "FXGOOD");
  EXPECT_EQ(e.reply.Command, KCM_CMD_REPLY);
}

TEST_F(ChildTree, DeliveryOnAnEmptyListAnswersNoAnswer) {
  WriteChildren("");
  Init();
  Exchange e = Send("NOBODY", KCM_CMD_GET_VERSION);
  EXPECT_EQ(e.result, 2);
  EXPECT_EQ(e.reply.Param, 3u);
  EXPECT_EQ(e.reply.Command, KCM_CMD_REPLY);
  EXPECT_STREQ(e.reply.Target, "");
}

TEST_F(ChildTree, AChildThatAnswersNothingLeavesStatus3) {
  WriteChildren("\"FXSILENT\"=\"FXSILENT.dll\"");
  Init();
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "FXSILENT").result, 15);  // refused the entry
  Exchange e = Send("FXSILENT", KCM_CMD_GET_VERSION);
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.reply.Param, 3u);
  EXPECT_EQ(e.reply.Command, KCM_CMD_REPLY);
  EXPECT_STREQ(e.reply.Target, "");
}

TEST_F(ChildTree, LoadAndUnloadByName) {
  WriteChildren("\"FXGOOD\"=\"FXGOOD.dll\"\r\n\"FXFIN\"=\"FXFIN.dll\"");
  Init();
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "NOBODY").result, 15);
  EXPECT_TRUE(LinesMatch(TakeLines(), {"  COMMAND : KCM_CMD_LOAD", "CTLIST:0 CT(s) was loaded"}));
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "FXFIN").result, 0);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "FXFIN").result, 15);  // already loaded
  TakeLines();
  Exchange first = Send("VELNARO", KCM_CMD_UNLOAD, 0, 0, "FXFIN");
  EXPECT_EQ(first.result, 0);
  EXPECT_TRUE(LinesMatch(TakeLines(),
                         {"  COMMAND : KCM_CMD_UNLOAD", "CT:COMMAND TARGET (FXFIN) will unload...",
                          "CT:Requested CT is unloaded", "CTLIST:1 CT(s) was unloaded"}));
  Exchange second = Send("VELNARO", KCM_CMD_UNLOAD, 0, 0, "FXFIN");
  EXPECT_EQ(second.result, 16);
  EXPECT_EQ(second.reply.Param, 16u);
  EXPECT_TRUE(LinesMatch(TakeLines(),
                         {"  COMMAND : KCM_CMD_UNLOAD", "CT:COMMAND TARGET (FXFIN) will unload...",
                          "CT:Requested CT is not loaded...", "CTLIST:0 CT(s) was unloaded"}));
  EXPECT_EQ(Send("VELNARO", KCM_CMD_UNLOAD_ALL).result, 18);
}

TEST_F(ChildTree, LoadOfANameTwoChildrenCarryLoadsTheSecondWhenTheFirstIsLoaded) {
  // The same module under one target name twice, from two paths.
  WriteChildren("\"FXGOOD\"=\"FXGOOD.dll\"\r\n\"FXGOOD\"=\"FXGOOD\"");
  Init();
  Exchange list = Send("VELNARO", KCM_CMD_ENUM_CHILD);
  if (list.reply.Value != 2u) {
    GTEST_SKIP() << "the registry keeps one value per name";
  }
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "FXGOOD").result, 0);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "FXGOOD").result, 0);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD, 0, 0, "FXGOOD").result, 15);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_UNLOAD_ALL).result, 0);
}

TEST_F(ChildTree, FinUnloadsLoadedChildrenAndEndsInitialisation) {
  WriteChildren("\"FXFIN\"=\"FXFIN.dll\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"");
  Init();
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD_ALL).result, 0);
  TakeLines();
  EXPECT_EQ(Send("VELNARO", KCM_CMD_FIN).result, 0);
  EXPECT_TRUE(LinesMatch(
      TakeLines(), {"  COMMAND : KCM_CMD_FIN", "CTLIST:will Unload Registerd CT(s)",
                    "CT:COMMAND TARGET (FXFIN) will unload...", "CT:Requested CT is unloaded",
                    "CT:COMMAND TARGET (FXGOOD) will unload...", "CT:Requested CT is unloaded",
                    "CTLIST:2 CT(s) was unloaded"}));
  EXPECT_EQ(Send("VELNARO", KCM_CMD_ENUM_CHILD).result, 1);
  // A new initialisation builds the list afresh.
  EXPECT_EQ(Send("VELNARO", KCM_CMD_INIT).result, 0);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_ENUM_CHILD).reply.Value, 2u);
}

TEST_F(ChildTree, FinSentByAChildDuringADeliveryWaitsForTheWalk) {
  WriteChildren("\"FXFIN\"=\"FXFIN.dll\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"");
  Init();
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD_ALL).result, 0);
  TakeLines();
  Exchange e = Send("NOBODY", 0x90000002u);
  EXPECT_EQ(e.result, 2);
  EXPECT_TRUE(LinesMatch(
      TakeAllLines(),
      {"[VELNARO] CTLIST:will send command to Registerd CT(s)",
       "[VELNARO] CT:SendCommand to COMMAND TARGET (FXFIN)", "[VELNARO] CT:Send Command 0x90000002",
       "[VELNARO]   COMMAND : KCM_CMD_FIN", "[VELNARO] CTLIST:will Unload Registerd CT(s)",
       "[VELNARO] CT:COMMAND TARGET (FXFIN) will unload...",
       "[VELNARO] CT:Requested CT is unloaded",
       "[VELNARO] CT:COMMAND TARGET (FXGOOD) will unload...",
       "[VELNARO] CT:Requested CT is unloaded", "[VELNARO] CTLIST:2 CT(s) was unloaded",
       "[FXFIN] FXFIN:finish answered 0", "[VELNARO] CT:SendCommand to COMMAND TARGET (FXGOOD)",
       "[VELNARO] CTLIST:returned 0x00000002"}));
  EXPECT_EQ(Send("VELNARO", KCM_CMD_ENUM_CHILD).result, 1);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_INIT).result, 0);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_ENUM_CHILD).reply.Value, 2u);
}

TEST_F(ChildTree, AChildsRelayForTheModuleIsAnsweredOnTheWayUp) {
  WriteChildren("\"FXGOOD\"=\"FXGOOD.dll\"");
  Init();
  Send("VELNARO", KCM_CMD_LOAD_ALL);
  Exchange e = Send("FXGOOD", 0x90000001u);
  EXPECT_EQ(e.result, 0);
  EXPECT_STREQ(e.reply.Target, "VELNARO");
  EXPECT_EQ(e.reply.Value, 0x00030000u);
  EXPECT_TRUE(Parent().relays.empty());
}

TEST_F(ChildTree, FindChildBroadcastsAndAddsTheModulesNameOnTheWayBack) {
  WriteChildren("\"FXGOOD\"=\"FXGOOD.dll\"");
  Init();
  Send("VELNARO", KCM_CMD_LOAD_ALL);
  Exchange e = Send("VELNARO", KCM_CMD_FIND_CHILD, 0, 0, "FXGOOD");
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.reply.Param, 14u);
  EXPECT_EQ(e.reply.Value, 2u);
  EXPECT_EQ(DataBytes(e.reply, 15), std::string("FXGOOD\0VELNARO\0", 15));
  EXPECT_STREQ(e.cmd.Target, "&BROADCAST");
  // A name nobody carries: the child's empty answer, no name added.
  Exchange none = Send("VELNARO", KCM_CMD_FIND_CHILD, 0, 0, "NOBODY");
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.reply.Param, 3u);
  EXPECT_EQ(none.reply.Value, 0u);
}

TEST_F(ChildTree, FindChildOfTheOwnNameDoesNotAskTheChildren) {
  WriteChildren("\"FXGOOD\"=\"FXGOOD.dll\"");
  Init();
  Send("VELNARO", KCM_CMD_LOAD_ALL);
  TakeLines();
  Exchange e = Send("VELNARO", KCM_CMD_FIND_CHILD, 0, 0, "VELNARO");
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.reply.Param, 14u);
  EXPECT_EQ(e.reply.Value, 1u);
  EXPECT_EQ(DataBytes(e.reply, 8), std::string("VELNARO\0", 8));
  EXPECT_STREQ(e.cmd.Target, "VELNARO");
  EXPECT_TRUE(LinesMatch(TakeAllLines(), {"[VELNARO]   COMMAND : KCM_CMD_FIND_CHILD"}));
}

TEST_F(ChildTree, RootOnAnEmptyListEndsWithTheNoAnswerReply) {
  WriteChildren("");
  Init();
  Exchange e = Send("VELNARO", KCM_CMD_ROOT, 0, 0, "QKCMCORE");
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.reply.Command, KCM_CMD_REPLY);
  EXPECT_STREQ(e.reply.Target, "");
  EXPECT_EQ(e.reply.Param, 3u);
  EXPECT_EQ(e.reply.Value, 0u);
  EXPECT_EQ(DataBytes(e.reply, 10), std::string("\0VELNARO\0\0", 10));
}

TEST_F(ChildTree, RootDescendsIntoTheFirstChildThatTakesIt) {
  WriteChildren("\"FXGOOD\"=\"FXGOOD.dll\"");
  Init();
  Send("VELNARO", KCM_CMD_LOAD_ALL);
  CommandPacket cmd, reply;
  FillCommand(&cmd, KCM_CMD_ROOT, 0, 0, "QKCMCORE", 9, "VELNARO");
  reply.Command = KCM_CMD_REPLY;  // so the walk goes on below the module
  EXPECT_EQ(SendPackets(&cmd, &reply), 0);
  EXPECT_EQ(reply.Param, 14u);
  EXPECT_EQ(reply.Value, 4u);
  EXPECT_EQ(DataBytes(reply, 24), std::string("\0VELNARO\0FXGOOD\0VELNARO\0", 24));
}

// A module file that is missing, as in the field when one child was not
// installed, listed ahead of a child that loads (its name comes first in
// name order too).
constexpr char kMissingThenGood[] =
    "\"FXABSENT\"=\"C:\\\\nowhere\\\\FXABSENT.dll\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"";

TEST_F(ChildTree, AChildThatFailedToLoadLeavesNoTraceInTheRootWalk) {
  WriteChildren(kMissingThenGood);
  Init();
  EXPECT_EQ(Send("VELNARO", KCM_CMD_LOAD_ALL).result, 0);
  CommandPacket cmd, reply;
  FillCommand(&cmd, KCM_CMD_ROOT, 0, 0, "QKCMCORE", 9, "VELNARO");
  reply.Command = KCM_CMD_REPLY;
  EXPECT_EQ(SendPackets(&cmd, &reply), 0);
  EXPECT_EQ(reply.Param, 14u);
  EXPECT_EQ(reply.Value, 4u);
  EXPECT_EQ(DataBytes(reply, 24), std::string("\0VELNARO\0FXGOOD\0VELNARO\0", 24));
}

TEST_F(ChildTree, AChildThatFailedToLoadLeavesNoTraceInTheSearch) {
  WriteChildren(kMissingThenGood);
  Init();
  Send("VELNARO", KCM_CMD_LOAD_ALL);
  Exchange found = Send("VELNARO", KCM_CMD_FIND_CHILD, 0, 0, "FXGOOD");
  EXPECT_EQ(found.reply.Param, 14u);
  EXPECT_EQ(DataBytes(found.reply, 15), std::string("FXGOOD\0VELNARO\0", 15));
  // Nobody of that name: the loaded child's empty answer, as with FXGOOD
  // alone, not the missing child's name.
  Exchange none = Send("VELNARO", KCM_CMD_FIND_CHILD, 0, 0, "NOBODY");
  EXPECT_EQ(none.reply.Param, 3u);
  EXPECT_STREQ(none.reply.Target, "");
  EXPECT_EQ(none.reply.Value, 0u);
}

struct UntakenCase {
  const char* what;
  const char* children;
  std::uint32_t status;  // what the last child tried left
  const char* target;
};

class UntakenDelivery : public ChildTree, public ::testing::WithParamInterface<UntakenCase> {};

TEST_P(UntakenDelivery, EndsWithTheReplyTheLastChildTriedLeft) {
  WriteChildren(GetParam().children);
  Init();
  Send("VELNARO", KCM_CMD_LOAD_ALL);
  Exchange e = Send("NOBODY", KCM_CMD_GET_VERSION);
  EXPECT_EQ(e.result, 2);
  EXPECT_EQ(e.reply.Command, KCM_CMD_REPLY);
  EXPECT_EQ(e.reply.Param, GetParam().status);
  EXPECT_STREQ(e.reply.Target, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, UntakenDelivery,
    ::testing::Values(
        // The loaded child writes nothing: the reply as the delivery made it.
        UntakenCase{"MissingFirst", kMissingThenGood, 3, ""},
        // The missing child is tried last: its status 2 and its name.
        UntakenCase{"MissingLast",
                    "\"FXGOOD\"=\"FXGOOD.dll\"\r\n\"FXMISSING\"=\"C:\\\\nowhere\\\\FXMISSING.dll\"",
                    2, "FXMISSING"}),
    [](const ::testing::TestParamInfo<UntakenCase>& info) { return std::string(info.param.what); });

TEST_F(ChildTree, EnumChildListsOnlyTheNamesThatFit) {
  // 100 names of 15 characters: 63 fit with their NULs and the final one.
  std::string values;
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "CHILDNUMBER%04d", i);
    values += std::string("\"") + name + "\"=\"x.dll\"\r\n";
  }
  WriteChildren(values);
  Init();
  Exchange e = Send("VELNARO", KCM_CMD_ENUM_CHILD);
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.reply.Value, 100u);
  EXPECT_EQ(DataBytes(e.reply, 16), std::string("CHILDNUMBER0000\0", 16));
  EXPECT_EQ(DataBytes(e.reply, 1024).substr(62 * 16, 16), std::string("CHILDNUMBER0062\0", 16));
  for (std::size_t i = 63 * 16; i < kDataSize; ++i) ASSERT_EQ(e.reply.Data[i], 0) << i;
}

}  // namespace
}  // namespace velnaro::test
