// The core module QKCMCORE.DLL driven through its exports, as the velnaro
// program and the modules below it drive it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/core/core_commands.h"
#include "host/core/core_test_fault.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "runtime/bounded_text.h"
#include "runtime/packet.h"
#include "tests/fixtures/fxask.h"
#include "tests/support/host_environment.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_machine.h"

namespace velnaro {
namespace {

using core::CoreSmbiosTable;
using test::TempPrefix;
namespace fs = std::filesystem;

using LogDebugFn = void (*)(const char*);
using test::HostPath;

// Whether `text` holds a match of the ECMAScript expression `pattern` (the
// test library's own expressions are POSIX ones on Linux and a small subset
// of them on Windows).
bool ContainsMatch(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, std::regex(pattern));
}

class CoreModuleTest : public ::testing::Test {
 protected:
  // The module file driven: the shipped core, unless a test needs its test
  // variant.
  virtual const char* CoreFile() const { return core::kCoreFile; }
  void SetUp() override {
    test::MakeMachine(prefix_);
    core_ = platform::LoadLibraryA(CoreFile());
    ASSERT_NE(core_, nullptr) << CoreFile() << " is built beside the test";
    send_ = platform::ProcAs<SendCommandFn>(platform::GetProcAddress(core_, "SendCommand"));
    ASSERT_NE(send_, nullptr);
    logPath_ = HostPath(prefix_.root(), "host-log/core.log");
    ASSERT_EQ(Configure(core::kOptionLogFile, 0, logPath_), 0u);
    ASSERT_EQ(Configure(core::kOptionSmbiosPrefix, 0, ""), 0u);
  }
  void TearDown() override {
    if (send_ != nullptr) {
      Send(core::kCoreName, KCM_CMD_FIN);
      // A list of children a test gave the core goes with the test, also
      // where the file stays loaded.
      Configure(core::kOptionChildren, 0, "");
    }
    if (core_ != nullptr) platform::FreeLibrary(core_);
  }

  std::int32_t Send(const char* target, std::uint32_t command, std::uint32_t param = 0,
                    std::uint32_t value = 0, const std::string& data = std::string()) {
    CommandPacket cmd;
    FillCommand(&cmd, command, param, value, data.empty() ? nullptr : data.data(), data.size(),
                target);
    reply_ = CommandPacket();
    return send_(&cmd, &reply_);
  }
  std::uint32_t Configure(std::uint32_t option, std::uint32_t value, const std::string& text) {
    Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, option, value, text);
    return reply_.Param;
  }
  // KCM_CMD_SMBIOS through a relay wrapper, as the modules below ask.
  const std::uint8_t* Structure(std::uint32_t subFunction, std::uint32_t value) {
    CommandPacket inner;
    FillCommand(&inner, KCM_CMD_SMBIOS, subFunction, value, nullptr, 0, core::kCoreName);
    CommandPacket wrapper;
    FillCommand(&wrapper, KCM_CMD_NONE, 0, AddressValue(&inner), nullptr, 0, kTargetParent);
    reply_ = CommandPacket();
    send_(&wrapper, &reply_);
    return ValueAddress<const std::uint8_t>(reply_.Value);
  }
  std::string Log() const { return test::ReadWhole(logPath_); }

  TempPrefix prefix_;
  platform::HMODULE core_ = nullptr;
  SendCommandFn send_ = nullptr;
  CommandPacket reply_;
  std::string logPath_;
};

// [source],YYYY/MM/DD HH:MM:SS,TICKS,message and CR LF.
std::string LinePattern(const std::string& source, const std::string& message) {
  return "\\[" + source + "\\],\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2},[0-9A-F]{8}," + message +
         "\r\n";
}

TEST_F(CoreModuleTest, WritesEachCommandLineInTheLogFormatBeforeAnswering) {
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_GET_VERSION), 0);
  EXPECT_EQ(reply_.Command, KCM_CMD_REPLY);
  EXPECT_EQ(reply_.Value, 0x00010000u);
  EXPECT_TRUE(TargetIs(reply_, core::kCoreName));
  // Read while the core still holds the file open: the line is already there.
  EXPECT_TRUE(std::regex_match(
      Log(), std::regex(LinePattern("QKCMCORE", "  COMMAND : KCM_CMD_GET_VERSION"))))
      << Log();
}

TEST_F(CoreModuleTest, WritesLogPacketsUnderTheirSourceAndKeepsWhatTheFileHeld) {
  // A file that already has lines, in the test's machine, which goes only
  // after the core has let go of it (Windows removes no file held open).
  std::string path = prefix_.Write("host-log/old.log", "earlier line\r\n");
  ASSERT_EQ(Configure(core::kOptionLogFile, 0, path), 0u);
  const char* message = "CT:Load success";
  CommandPacket cmd;
  FillCommand(&cmd, KCM_CMD_NONE, 0, AddressValue(message), "VELNARO", 8, kTargetWriteLog);
  CommandPacket reply;
  EXPECT_EQ(send_(&cmd, &reply), 0);
  auto debug = platform::ProcAs<LogDebugFn>(platform::GetProcAddress(core_, "QKCMOutputLogDebug"));
  ASSERT_NE(debug, nullptr);
  debug("  File x is invalid file");
  std::string log = test::ReadWhole(path);
  EXPECT_TRUE(std::regex_match(
      log, std::regex("earlier line\r\n" + LinePattern("VELNARO", "CT:Load success") +
                      LinePattern("DEBUG", "  File x is invalid file"))))
      << log;
}

TEST_F(CoreModuleTest, DebugLinesFromManyThreadsStayWhole) {
  auto debug = platform::ProcAs<LogDebugFn>(platform::GetProcAddress(core_, "QKCMOutputLogDebug"));
  ASSERT_NE(debug, nullptr);
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([debug, t] {
      std::string text = "thread " + std::to_string(t) + " " + std::string(200, 'a' + t);
      for (int i = 0; i < kLines; ++i) debug(text.c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  std::istringstream log(Log());
  std::string line;
  int count = 0;
  // getline drops the LF; the CR stays at the end of each line.
  const std::regex whole(
      "\\[DEBUG\\],\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2},[0-9A-F]{8},thread [0-3] "
      "([a-d])\\1{199}\r");
  while (std::getline(log, line, '\n')) {
    ++count;
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// ---------------------------------------------------------------------------
// The rotation of the log.

// The texts of the log `path` and of its earlier files, oldest first
// (path.N, ..., path.1, path); `highest` is N.
std::vector<std::string> RotatedTexts(const std::string& path, std::uint32_t* highest) {
  std::uint32_t n = 0;
  while (fs::exists(path + "." + std::to_string(n + 1))) ++n;
  std::vector<std::string> texts;
  for (std::uint32_t i = n; i >= 1; --i)
    texts.push_back(test::ReadWhole(path + "." + std::to_string(i)));
  texts.push_back(test::ReadWhole(path));
  if (highest != nullptr) *highest = n;
  return texts;
}

// The lines of `text`, each without its CR LF; false when the text does not
// end with one (a line cut off).
bool WholeLines(const std::string& text, std::vector<std::string>& lines) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return true;
}

TEST_F(CoreModuleTest, ALogPastItsLimitIsRotatedKeepingTheFilesAsked) {
  const std::string log = HostPath(prefix_.root(), "rotated/core.log");
  ASSERT_EQ(Configure(core::kOptionLogFile, 0, log), 0u);
  ASSERT_EQ(Configure(core::kOptionLogMaxSize, 2000, ""), 0u);
  ASSERT_EQ(Configure(core::kOptionLogKeep, 2, ""), 0u);
  EXPECT_EQ(Configure(core::kOptionLogKeep, core::kMaxLogKeep + 1, ""),
            static_cast<std::uint32_t>(KCM_ERR_SELECTOR));
  auto debug = platform::ProcAs<LogDebugFn>(platform::GetProcAddress(core_, "QKCMOutputLogDebug"));
  ASSERT_NE(debug, nullptr);
  // Lines of about 80 bytes, each written at once: two dozen fill a file.
  constexpr int kLines = 200;
  for (int i = 0; i < kLines; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "line %03d of the rotation test", i);
    debug(line);
  }
  std::uint32_t highest = 0;
  const std::vector<std::string> texts = RotatedTexts(log, &highest);
  EXPECT_EQ(highest, 2u) << "the log and the two earlier files asked for";
  const std::regex form(
      "\\[DEBUG\\],\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2},[0-9A-F]{8},"
      "line (\\d{3}) of the rotation test");
  // Whole lines in every file, none past the limit, and together the newest
  // lines in order, one after the other up to the last.
  std::vector<int> numbers;
  for (const std::string& text : texts) {
    EXPECT_LE(text.size(), 2000u);
    std::vector<std::string> lines;
    EXPECT_TRUE(WholeLines(text, lines)) << text;
    for (const std::string& line : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, form)) << line;
      numbers.push_back(std::stoi(m[1].str()));
    }
  }
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.back(), kLines - 1);
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
  EXPECT_GT(numbers.size(), 2u * 20) << "three files' worth of lines";
}

TEST_F(CoreModuleTest, SeveralProcessesFillingOneLogLoseNoLineToItsRotation) {
  // Four processes write one log at once, far past its limit; every earlier
  // file is kept, so every line must be found: whole, once, and each
  // process's lines in the order it wrote them, from the oldest file on.
  const std::string log = HostPath(prefix_.root(), "shared/velnaro.log");
  fs::create_directories(fs::path(log).parent_path());
  constexpr int kWriters = 4;
  constexpr int kLines = 1000;
  std::vector<test::ProgramResult> results(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      results[w] = test::RunProgram(test::BuiltProgram("core_log_writer"),
                                    {log, "4096", std::to_string(core::kMaxLogKeep),
                                     "w" + std::to_string(w), std::to_string(kLines)},
                                    HostPath(prefix_.root(), "writer" + std::to_string(w)));
    });
  }
  for (std::thread& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w) ASSERT_EQ(results[w].exitCode, 0) << results[w].err;

  std::uint32_t highest = 0;
  const std::vector<std::string> texts = RotatedTexts(log, &highest);
  // A writer sees another's rotation a moment later, so the files pass the
  // limit by what was written meanwhile; still, 400 KB of lines rotate a
  // 4 KB log many times.
  EXPECT_GE(highest, 8u);
  const std::regex form(
      "\\[DEBUG\\],\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2},[0-9A-F]{8},"
      "writer w(\\d) line (\\d{6}) \\.+");
  std::vector<int> next(kWriters, 0);
  for (const std::string& text : texts) {
    std::vector<std::string> lines;
    EXPECT_TRUE(WholeLines(text, lines)) << "a file ends inside a line";
    for (const std::string& line : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, form)) << line;
      const int w = std::stoi(m[1].str());
      ASSERT_LT(w, kWriters);
      EXPECT_EQ(std::stoi(m[2].str()), next[w]) << "writer " << w << ": out of order or twice";
      next[w] = std::stoi(m[2].str()) + 1;
    }
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], kLines) << "writer " << w;
}

TEST_F(CoreModuleTest, CommandsThatEndWithinTheirDelayStartNoThread) {
  // Linux shows the process's threads; the lines of a command are held and
  // written when it ends, with no thread of the core's waiting to write them.
  if (!fs::exists("/proc/self/task")) GTEST_SKIP() << "the system does not list the threads";
  auto threads = [] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) n += entry.exists();
    return n;
  };
  const std::size_t before = threads();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Send(core::kCoreName, KCM_CMD_GET_VERSION), 0);
  EXPECT_EQ(threads(), before);
  const std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 20);
}

TEST_F(CoreModuleTest, AHostCommandHoldsTheLinesOfItsPacketsUntilItEnds) {
  ASSERT_EQ(Configure(core::kOptionLogFlushDelay, 3600 * 1000, ""), 0u);
  ASSERT_EQ(Configure(core::kOptionHostCommand, 1, ""), 0u);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_GET_VERSION), 0);
  // A command of the host within it: its end writes nothing yet.
  ASSERT_EQ(Configure(core::kOptionHostCommand, 1, ""), 0u);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_GET_STATUS), 0);
  ASSERT_EQ(Configure(core::kOptionHostCommand, 0, ""), 0u);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_GET_VERSION), 0);
  EXPECT_EQ(Log(), "") << "written before the host's command ended";
  ASSERT_EQ(Configure(core::kOptionHostCommand, 0, ""), 0u);
  EXPECT_TRUE(std::regex_match(
      Log(), std::regex(LinePattern("QKCMCORE", "  COMMAND : KCM_CMD_GET_VERSION") +
                        LinePattern("QKCMCORE", "  COMMAND : KCM_CMD_GET_STATUS") +
                        LinePattern("QKCMCORE", "  COMMAND : KCM_CMD_GET_VERSION"))))
      << Log();
  // Outside a command of the host, each packet's lines are written again
  // before its answer; an end with none begun and another value are refused.
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_GET_STATUS), 0);
  const std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
  EXPECT_EQ(Configure(core::kOptionHostCommand, 0, ""), KCM_ERR_SELECTOR);
  EXPECT_EQ(Configure(core::kOptionHostCommand, 2, ""), KCM_ERR_SELECTOR);
}

TEST_F(CoreModuleTest, CutsAnOverlongLineButKeepsItsLineEnd) {
  std::string message(3000, 'x');
  CommandPacket cmd;
  FillCommand(&cmd, KCM_CMD_NONE, 0, AddressValue(message.c_str()), "VELNARO", 8, kTargetWriteLog);
  CommandPacket reply;
  send_(&cmd, &reply);
  Send(core::kCoreName, KCM_CMD_GET_STATUS);
  std::string log = Log();
  std::size_t first = log.find("\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(first + 2, 1023u);
  EXPECT_NE(log.find("  COMMAND : KCM_CMD_GET_STATUS\r\n", first), std::string::npos);
}

TEST_F(CoreModuleTest, RefusesALogFileInsideTheEmbeddedDefaultMachine) {
  if (!platform::MachineIsSelectable()) {
    GTEST_SKIP() << "on Windows the machine is the system's own: there is no embedded default";
  }
  std::string inside = VELNARO_SOURCE_DIR "/machines/sample/velnaro.log";
  EXPECT_EQ(Configure(core::kOptionLogFile, 0, inside), core::kCoreErrLogFile);
  EXPECT_THAT(DataText(reply_), ::testing::HasSubstr("never written"));
  EXPECT_FALSE(fs::exists(inside));
}

TEST_F(CoreModuleTest, EventReportsBecomeOneLine) {
  const char strings[] = "0x00000005\0disk full\0";
  CommandPacket cmd;
  FillCommand(&cmd, KCM_CMD_EVENT_REPORT, 1, 0xC0001003u, strings, sizeof(strings),
              kTargetWriteLog);
  CommandPacket reply;
  EXPECT_EQ(send_(&cmd, &reply), 0);
  EXPECT_TRUE(std::regex_match(
      Log(),
      std::regex(LinePattern("QKCMCORE", "EVENT kind 1 id 0xC0001003: 0x00000005 \\| disk full"))))
      << Log();
}

TEST_F(CoreModuleTest, ServesStructuresByTypeAndInstanceWithTheirStrings) {
  const std::uint8_t* s = Structure(core::kSmbiosStructure, 1u << 16);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(reply_.Param, 0u);
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], 27);
  const char* strings = reinterpret_cast<const char*>(s + s[1]);
  EXPECT_STREQ(strings, "Test Maker");
  strings += std::strlen(strings) + 1;
  EXPECT_STREQ(strings, "QZ-TEST1");

  const std::uint8_t* second = Structure(core::kSmbiosStructure, 0x80u << 16 | 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[4], 0xCC);
  EXPECT_STREQ(reinterpret_cast<const char*>(second + second[1]), "second oem");

  // Only the low 8 bits of the type count, as the request sends them.
  EXPECT_EQ(Structure(core::kSmbiosStructure, 0x180u << 16 | 1), second);
  // No such structure: answered, with no address.
  EXPECT_EQ(Structure(core::kSmbiosStructure, 0x80u << 16 | 2), nullptr);
  EXPECT_EQ(reply_.Command, KCM_CMD_REPLY);
  EXPECT_EQ(reply_.Param, 0u);
  EXPECT_EQ(Structure(core::kSmbiosStructure, 0x81u << 16), nullptr);
}

// The shipped core has no crash on request: the test variant's option is an
// unknown one, and the requests after it are answered as before.
TEST_F(CoreModuleTest, TheShippedCoreCannotBeToldToFail) {
  for (const char* signal : {"SIGSEGV", "SIGABRT"}) {
    EXPECT_EQ(Configure(core::kOptionTestFault, 1, signal), KCM_ERR_SELECTOR) << signal;
  }
  for (int i = 0; i < 3; ++i) EXPECT_NE(Structure(core::kSmbiosByHandle, 0x0003), nullptr);
}

TEST_F(CoreModuleTest, ServesTheVersionAndStructuresByHandle) {
  Structure(core::kSmbiosVersion, 0);
  EXPECT_EQ(reply_.Param, 0u);
  EXPECT_EQ(reply_.Value, 0x00020007u);
  const std::uint8_t* s = Structure(core::kSmbiosByHandle, 0x0003);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[0], 0x80);
  EXPECT_EQ(s[2] | s[3] << 8, 3);
  EXPECT_EQ(Structure(core::kSmbiosByHandle, 0x0042), nullptr);
  Structure(9, 0);
  EXPECT_EQ(reply_.Param, KCM_ERR_SELECTOR);
}

TEST_F(CoreModuleTest, AStructureStaysAtItsAddressAcrossRequests) {
  const std::uint8_t* first = Structure(core::kSmbiosStructure, 1u << 16);
  for (int i = 0; i < 200; ++i) Structure(core::kSmbiosStructure, (0x80u + i % 128) << 16);
  EXPECT_EQ(Structure(core::kSmbiosStructure, 1u << 16), first);
}

TEST_F(CoreModuleTest, ServesANamedDumpFileInsteadOfThePrefixOne) {
  std::string other = test::WriteTable(prefix_, test::SmallTable("OTHER-1", "S2"), "other.bin");
  ASSERT_EQ(Configure(core::kOptionSmbiosFile, 0, other), 0u);
  const std::uint8_t* s = Structure(core::kSmbiosStructure, 1u << 16);
  ASSERT_NE(s, nullptr);
  const char* strings = reinterpret_cast<const char*>(s + s[1]);
  EXPECT_STREQ(strings + std::strlen(strings) + 1, "OTHER-1");

  Send(core::kCoreName, core::KCM_CMD_CORE_QUERY, core::kQuerySmbios);
  ASSERT_EQ(reply_.Param, 0u);
  const auto* table = ValueAddress<const CoreSmbiosTable>(reply_.Value);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::string(table->source), other);
  EXPECT_EQ(table->major, 2);
  EXPECT_EQ(table->minor, 7);
  EXPECT_EQ(std::memcmp(table->entryPoint, "_SM_", 4), 0);
  EXPECT_LE(s, table->table + table->tableSize);
  EXPECT_GE(s, table->table);
}

TEST_F(CoreModuleTest, ServesLiveTablesFromTheirFolder) {
  // The live form: the entry point and the table as two files, as Linux
  // shows them under /sys/firmware/dmi/tables.
  std::vector<std::uint8_t> dump = test::SmallTable("LIVE-1", "S3").BuildDump();
  std::string entry(dump.begin(), dump.begin() + 31);
  std::string table(dump.begin() + 0x20, dump.end());
  prefix_.Write("live/smbios_entry_point", entry);
  prefix_.Write("live/DMI", table);
  const std::string folder = HostPath(prefix_.root(), "live");
  if (!platform::MachineIsSelectable()) {
    // Windows gives its tables through a call, never as files: a folder
    // named for them is refused, naming it.
    ASSERT_EQ(Configure(core::kOptionSmbiosLive, 0, folder), 0u);
    EXPECT_EQ(Structure(core::kSmbiosStructure, 1u << 16), nullptr);
    EXPECT_EQ(reply_.Param, core::kCoreErrSmbios);
    EXPECT_THAT(DataText(reply_), ::testing::HasSubstr(folder + ": the live tables on Windows"));
    return;
  }
  ASSERT_EQ(Configure(core::kOptionSmbiosLive, 0, folder), 0u);
  const std::uint8_t* s = Structure(core::kSmbiosStructure, 1u << 16);
  ASSERT_NE(s, nullptr);
  const char* strings = reinterpret_cast<const char*>(s + s[1]);
  EXPECT_STREQ(strings + std::strlen(strings) + 1, "LIVE-1");

  fs::remove(prefix_.root() + "/live/DMI");
  ASSERT_EQ(Configure(core::kOptionSmbiosLive, 0, prefix_.root() + "/live"), 0u);
  EXPECT_EQ(Structure(core::kSmbiosStructure, 1u << 16), nullptr);
  EXPECT_THAT(DataText(reply_), ::testing::HasSubstr(prefix_.root() + "/live/DMI"));
}

TEST_F(CoreModuleTest, ThePrefixCanNameTheLiveTablesAsItsSource) {
  if (!test::TempPrefix::HasMachineIni()) {
    GTEST_SKIP() << "only a prefix's machine.ini chooses the source; Windows has none";
  }
  prefix_.WriteMachineIni("[Smbios]\r\nSource=live\r\n");
  ASSERT_EQ(Configure(core::kOptionSmbiosPrefix, 0, ""), 0u);
  Send(core::kCoreName, core::KCM_CMD_CORE_QUERY, core::kQuerySmbios);
  if (reply_.Param == 0) {
    EXPECT_STREQ(ValueAddress<const CoreSmbiosTable>(reply_.Value)->source,
                 "/sys/firmware/dmi/tables");
  } else {
    // Reading the live tables needs root: refused, naming them.
    EXPECT_EQ(reply_.Param, core::kCoreErrSmbios);
    EXPECT_THAT(DataText(reply_), ::testing::HasSubstr("/sys/firmware/dmi/tables/"));
  }
}

// With no folder named, the live tables are the system's own: served from
// where the system keeps them, or refused naming that place (Linux wants
// root for them).
TEST_F(CoreModuleTest, TheLiveTablesAreTheSystemsOwn) {
  const std::string source = platform::MachineIsSelectable() ? "/sys/firmware/dmi/tables"
                                                             : "GetSystemFirmwareTable('RSMB')";
  ASSERT_EQ(Configure(core::kOptionSmbiosLive, 0, ""), 0u);
  Send(core::kCoreName, core::KCM_CMD_CORE_QUERY, core::kQuerySmbios);
  if (reply_.Param == 0) {
    const auto* table = ValueAddress<const CoreSmbiosTable>(reply_.Value);
    EXPECT_THAT(table->source, ::testing::HasSubstr(source));
    EXPECT_GT(table->tableSize, 0u);
  } else {
    EXPECT_EQ(reply_.Param, core::kCoreErrSmbios);
    EXPECT_THAT(DataText(reply_), ::testing::HasSubstr(source));
  }
}

// Dumps the core must refuse, each with what the message says.
struct BadDump {
  const char* what;
  std::vector<std::uint8_t> (*make)();
  const char* message;
};

std::vector<std::uint8_t> Truncated() {
  std::vector<std::uint8_t> bytes = test::SmallTable("P", "S").BuildDump();
  bytes.resize(bytes.size() - 20);
  return bytes;
}
std::vector<std::uint8_t> BadChecksum() {
  std::vector<std::uint8_t> bytes = test::SmallTable("P", "S").BuildDump();
  bytes[4] ^= 0x5A;
  return bytes;
}
std::vector<std::uint8_t> NoEntryPoint() {
  return std::vector<std::uint8_t>(64, 0);
}
std::vector<std::uint8_t> StringSetPastTheEnd() {
  smbios::TableBuilder b;
  b.SetEndOfTable(false);
  b.Add(0, 0, std::vector<std::uint8_t>(14, 0), {"vendor"});
  // A type 1 header whose string set never ends inside the table.
  std::vector<std::uint8_t> raw = {1, 8, 1, 0, 1, 2, 3, 4, 'A', 'B', 'C'};
  b.AddRaw(raw);
  b.SetStructureCount(2);
  return b.BuildDump();
}
std::vector<std::uint8_t> ShortLength() {
  smbios::TableBuilder b;
  // A structure whose length byte is below the 4-byte header.
  std::vector<std::uint8_t> raw = {1, 2, 1, 0, 0, 0};
  b.AddRaw(raw);
  return b.BuildDump();
}

class CoreRefusesDumpTest : public CoreModuleTest, public ::testing::WithParamInterface<BadDump> {};

TEST_P(CoreRefusesDumpTest, AnswersEveryRequestWithAReasonNamingTheFile) {
  std::vector<std::uint8_t> bytes = GetParam().make();
  std::string path = prefix_.Write("smbios.bin", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(Configure(core::kOptionSmbiosPrefix, 0, ""), 0u);
  EXPECT_EQ(Structure(core::kSmbiosStructure, 1u << 16), nullptr);
  EXPECT_EQ(reply_.Param, core::kCoreErrSmbios);
  std::string reason = DataText(reply_);
  EXPECT_THAT(reason, ::testing::HasSubstr(path));
  EXPECT_TRUE(ContainsMatch(reason, GetParam().message)) << reason;
  Send(core::kCoreName, core::KCM_CMD_CORE_QUERY, core::kQuerySmbios);
  EXPECT_EQ(reply_.Param, core::kCoreErrSmbios);
  EXPECT_EQ(reply_.Value, 0u);
  EXPECT_THAT(Log(), ::testing::HasSubstr("KCM_CMD_SMBIOS refused: " + path));
}

INSTANTIATE_TEST_SUITE_P(Dumps, CoreRefusesDumpTest,
                         ::testing::Values(BadDump{"Truncated", Truncated, "."},
                                           BadDump{"BadChecksum", BadChecksum, "[Cc]hecksum"},
                                           BadDump{"NoEntryPoint", NoEntryPoint, "."},
                                           BadDump{"StringSetPastTheEnd", StringSetPastTheEnd, "."},
                                           BadDump{"ShortLength", ShortLength, "."}),
                         [](const ::testing::TestParamInfo<BadDump>& info) {
                           return std::string(info.param.what);
                         });

TEST_F(CoreModuleTest, AMissingDumpIsRefusedNamingTheFile) {
  fs::remove(HostPath(prefix_.root(), "smbios.bin"));
  ASSERT_EQ(Configure(core::kOptionSmbiosPrefix, 0, ""), 0u);
  EXPECT_EQ(Structure(core::kSmbiosStructure, 1u << 16), nullptr);
  EXPECT_EQ(reply_.Param, core::kCoreErrSmbios);
  EXPECT_THAT(DataText(reply_), ::testing::HasSubstr(HostPath(prefix_.root(), "smbios.bin")));
}

TEST_F(CoreModuleTest, UnwrapsThePacketInsideAndRefusesAMissingOne) {
  CommandPacket inner;
  FillCommand(&inner, KCM_CMD_GET_VERSION, 0, 0, nullptr, 0, core::kCoreName);
  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_UNWRAP, 0, AddressValue(&inner)), 0);
  EXPECT_EQ(reply_.Value, 0x00010000u);

  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_UNWRAP, 0, 0), 7);
  EXPECT_EQ(reply_.Param, 7u);
  CommandPacket wrapper;
  FillCommand(&wrapper, KCM_CMD_NONE, 0, 0, nullptr, 0, kTargetParent);
  CommandPacket reply;
  EXPECT_EQ(send_(&wrapper, &reply), 7);
}

TEST_F(CoreModuleTest, RefusesAWrapperThatContainsItself) {
  CommandPacket wrapper;
  FillCommand(&wrapper, KCM_CMD_NONE, 0, 0, nullptr, 0, kTargetParent);
  wrapper.Value = AddressValue(&wrapper);
  CommandPacket reply;
  EXPECT_EQ(send_(&wrapper, &reply), 7);
  CommandPacket unwrap;
  FillCommand(&unwrap, KCM_CMD_UNWRAP, 0, 0, nullptr, 0, core::kCoreName);
  unwrap.Value = AddressValue(&unwrap);
  EXPECT_EQ(send_(&unwrap, &reply), 7);
}

TEST_F(CoreModuleTest, AnswersUnknownCommandsAndAddresseesWithoutChildren) {
  EXPECT_EQ(Send(core::kCoreName, 0x80001999u), static_cast<std::int32_t>(KCM_ERR_UNKNOWN_COMMAND));
  EXPECT_EQ(Send("NOBODY", KCM_CMD_GET_VERSION), 2);
  EXPECT_EQ(reply_.Command, KCM_CMD_NONE);  // untouched before initialisation
}

TEST_F(CoreModuleTest, HostsTheModulesItsRegistryKeyLists) {
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_INIT), 0);
  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_INIT), 11);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_ENUM_CHILD), 0);
  EXPECT_EQ(reply_.Value, 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(reply_.Data), "VELNARO");
  // Listed, not yet loaded.
  EXPECT_EQ(Send("VELNARO", KCM_CMD_GET_VERSION), 10);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_LOAD_ALL), 0);
  // Found by its bare name beside the program, and given the core as parent.
  EXPECT_EQ(Send("VELNARO", KCM_CMD_GET_VERSION), 0);
  EXPECT_EQ(reply_.Value, 0x00030000u);
  EXPECT_TRUE(TargetIs(reply_, "VELNARO"));
  // VELNARO's lines reach the core's log under its own name.
  EXPECT_TRUE(ContainsMatch(Log(), LinePattern("VELNARO", "  COMMAND : KCM_CMD_GET_VERSION")));

  CommandPacket cmd;
  FillCommand(&cmd, KCM_CMD_ROOT, 0, 0, nullptr, 0, core::kCoreName);
  CommandPacket reply;
  reply.Command = KCM_CMD_REPLY;
  EXPECT_EQ(send_(&cmd, &reply), 0);
  EXPECT_EQ(reply.Param, KCM_NAME_LIST);
  ASSERT_EQ(reply.Value, 4u);
  const char expected[] = "\0QKCMCORE\0VELNARO\0QKCMCORE";
  EXPECT_EQ(std::memcmp(reply.Data, expected, sizeof(expected)), 0);

  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_FIN), 0);
  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_ENUM_CHILD), 1);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_GET_VERSION), 2);
}

// The whole tree: the core, VELNARO below it and VELNARO's children from
// the registry, initialised and loaded as the velnaro program does it.
class CoreTreeTest : public CoreModuleTest {
 protected:
  void TearDown() override {
    // VELNARO's children go before VELNARO's file does.
    if (send_ != nullptr) Send("VELNARO", KCM_CMD_FIN);
    CoreModuleTest::TearDown();
  }
  // `coreChildren` come after VELNARO in the core's list.
  void BuildTree(const std::string& velnaroChildren, const std::string& coreChildren = "") {
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\";
    prefix_.WriteRegistry(key + "QKCMCORE\\CommandTarget]\r\n\"VELNARO\"=\"VELNARO.dll\"\r\n" +
                          coreChildren + "\r\n" + key + "VELNARO\\CommandTarget]\r\n" +
                          velnaroChildren + "\r\n");
    ASSERT_EQ(Send(core::kCoreName, KCM_CMD_INIT), 0);
    ASSERT_EQ(Send(core::kCoreName, KCM_CMD_LOAD_ALL), 0);
    ASSERT_EQ(Send("VELNARO", KCM_CMD_INIT), 0);
    Send("VELNARO", KCM_CMD_LOAD_ALL);
  }
  // KCM_CMD_ROOT sent to the core; `answered` makes the walk go on below it.
  CommandPacket Root(bool answered) {
    CommandPacket cmd;
    FillCommand(&cmd, KCM_CMD_ROOT, 0, 0, nullptr, 0, core::kCoreName);
    CommandPacket reply;
    if (answered) reply.Command = KCM_CMD_REPLY;
    EXPECT_EQ(send_(&cmd, &reply), 0);
    return reply;
  }
};

// A child whose module file is missing, listed ahead of one that loads (and
// named so that it comes first also where a key's values are listed in
// name order).
constexpr char kMissingThenGood[] =
    "\"ABSENT\"=\"C:\\\\nowhere\\\\ABSENT.dll\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"";

TEST_F(CoreTreeTest, AChildThatFailedToLoadLeavesTheRootWalkWhole) {
  BuildTree(kMissingThenGood);
  CommandPacket walk = Root(true);
  EXPECT_EQ(walk.Param, KCM_NAME_LIST);
  ASSERT_EQ(walk.Value, 6u);
  const char names[] = "\0QKCMCORE\0VELNARO\0FXGOOD\0VELNARO\0QKCMCORE";
  EXPECT_EQ(std::memcmp(walk.Data, names, sizeof(names)), 0);

  // From a fresh reply, as a host sends it: the core's delivery made it a
  // no-answer reply without a Target, and the names start again below it.
  CommandPacket fresh = Root(false);
  EXPECT_EQ(fresh.Command, KCM_CMD_REPLY);
  EXPECT_STREQ(fresh.Target, "");
  EXPECT_EQ(fresh.Param, KCM_NAME_LIST);
  ASSERT_EQ(fresh.Value, 5u);
  const char below[] = "\0VELNARO\0FXGOOD\0VELNARO\0QKCMCORE";
  EXPECT_EQ(std::memcmp(fresh.Data, below, sizeof(below)), 0);

  // A packet nobody takes ends with what the last child tried left: the
  // loaded child wrote nothing, so the no-answer reply of the delivery.
  EXPECT_EQ(Send("NOBODY", KCM_CMD_GET_VERSION), 2);
  EXPECT_EQ(reply_.Command, KCM_CMD_REPLY);
  EXPECT_EQ(reply_.Param, KCM_ERR_NO_ANSWER);
  EXPECT_STREQ(reply_.Target, "");
  // The missing child itself still answers for its name.
  EXPECT_EQ(Send("ABSENT", KCM_CMD_GET_VERSION), 10);
  EXPECT_STREQ(reply_.Target, "ABSENT");
}

TEST_F(CoreTreeTest, ModulesListedBelowThemselvesAreRefusedAtLoad) {
  // The core in its own list, and in VELNARO's, above it.
  BuildTree("\"QKCMCORE\"=\"QKCMCORE.DLL\"\r\n\"FXGOOD\"=\"FXGOOD.dll\"",
            "\"SELF\"=\"QKCMCORE.DLL\"\r\n");
  std::string log = Log();
  auto lines = [&log](const std::string& source, const std::string& message) {
    std::regex line(LinePattern(source, message));
    return std::distance(std::sregex_iterator(log.begin(), log.end(), line),
                         std::sregex_iterator());
  };
  EXPECT_EQ(lines("QKCMCORE",
                  "CT:COMMAND TARGET \\(SELF\\) is this module itself: refused, the tree would "
                  "be a cycle"),
            1);
  EXPECT_EQ(
      lines("VELNARO",
            "CT:COMMAND TARGET \\(QKCMCORE\\) is the module above it: refused, the tree would "
            "be a cycle"),
      1);
  EXPECT_EQ(lines("[A-Z]+", "CT:Set Parent Entry [^\r]*"), 2);  // VELNARO and FXGOOD only
  EXPECT_LT(log.size(), 64u * 1024) << "the log of a tree with a cycle in it";

  CommandPacket walk = Root(true);
  EXPECT_EQ(walk.Param, KCM_NAME_LIST);
  ASSERT_EQ(walk.Value, 6u);
  const char names[] = "\0QKCMCORE\0VELNARO\0FXGOOD\0VELNARO\0QKCMCORE";
  EXPECT_EQ(std::memcmp(walk.Data, names, sizeof(names)), 0);
  EXPECT_EQ(Send("FXGOOD", KCM_CMD_GET_VERSION), 0);
  EXPECT_EQ(Send("NOBODY", KCM_CMD_GET_VERSION), 2);
}

TEST_F(CoreModuleTest, WithoutItsRegistryKeyTheCoreHasNoChildren) {
  prefix_.WriteRegistry("");
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_INIT), 0);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_ENUM_CHILD), 0);
  EXPECT_EQ(reply_.Value, 0u);
  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_LOAD_ALL), 17);
  EXPECT_THAT(Log(), ::testing::HasSubstr("CTLIST:Registry Key is not exist"));
}

// Texts each ended by its NUL, as a packet's Data holds a list.
std::string NulEnded(std::initializer_list<std::string> texts) {
  std::string data;
  for (const std::string& text : texts) data += text + '\0';
  return data;
}

// A host names the core's children itself (the program on a machine whose
// registry lists none): the core hosts exactly those at its next
// KCM_CMD_INIT, whatever its key lists, and reads nothing of the registry
// for them; an empty list sends it back to the registry.
TEST_F(CoreModuleTest, HostsTheChildrenAHostGivesInPlaceOfItsRegistryKey) {
  // The key lists VELNARO (MakeMachine); the host names two others.
  const std::string given =
      NulEnded({"FXGOOD", "FXGOOD.dll", "ABSENT", "C:\\nowhere\\ABSENT.dll", ""});
  ASSERT_EQ(Configure(core::kOptionChildren, 0, given), 0u);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_INIT), 0);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_ENUM_CHILD), 0);
  EXPECT_EQ(reply_.Value, 2u);
  const char names[] = "FXGOOD\0ABSENT\0";
  EXPECT_EQ(std::memcmp(reply_.Data, names, sizeof names), 0);
  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_LOAD_ALL), 0);
  EXPECT_EQ(Send("FXGOOD", KCM_CMD_GET_VERSION), 0);
  EXPECT_EQ(Send("VELNARO", KCM_CMD_GET_VERSION), 2);
  std::string log = Log();
  EXPECT_THAT(log, ::testing::HasSubstr("CTLIST:Find CT given by the host"));
  EXPECT_THAT(log, ::testing::HasSubstr(" CTLIST:Find CT(02) : C:\\nowhere\\ABSENT.dll"));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Registry Key")));

  // Back to the registry's list at the next initialisation.
  ASSERT_EQ(Configure(core::kOptionChildren, 0, ""), 0u);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_FIN), 0);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_INIT), 0);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_ENUM_CHILD), 0);
  EXPECT_EQ(reply_.Value, 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(reply_.Data), "VELNARO");
}

// A list the core cannot take whole changes nothing: each text must end
// within Data, each name have a file and fit a packet's Target.
TEST_F(CoreModuleTest, RefusesAGivenChildListThatIsNotWhole) {
  const std::string good = NulEnded({"FXGOOD", "FXGOOD.dll", ""});
  ASSERT_EQ(Configure(core::kOptionChildren, 0, good), 0u);
  struct Case {
    const char* what;
    std::string data;
  };
  const Case cases[] = {
      {"a name without its file", NulEnded({"FXGOOD", ""})},
      {"a name of 16 characters", NulEnded({"SIXTEENCHARSLONG", "X.dll", ""})},
      {"a file not ended within Data", NulEnded({"FXGOOD"}) + std::string(kDataSize - 7, 'x')},
      {"no empty name at the end", NulEnded({"A", "A.dll"}) + std::string(kDataSize - 8, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.data.size(), kDataSize);
    EXPECT_EQ(Configure(core::kOptionChildren, 0, c.data), KCM_ERR_SELECTOR);
  }
  // The list given before still stands.
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_INIT), 0);
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_ENUM_CHILD), 0);
  EXPECT_EQ(reply_.Value, 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(reply_.Data), "FXGOOD");
}

// The core's own answers to the requests of 0x80001001 and 0x80001005, asked
// directly.
TEST_F(CoreModuleTest, AnswersWithItsNameVersionAndLoadedModules) {
  ASSERT_EQ(Send(core::kCoreName, KCM_CMD_CORE_TEXTS, 7, 9, std::string("one\0two", 7)), 0);
  EXPECT_EQ(reply_.Command, KCM_CMD_REPLY);
  EXPECT_EQ(reply_.Value, 0x00010000u);
  const char texts[] =
      "QKCMCORE\0"
      "1.0";
  EXPECT_EQ(std::memcmp(reply_.Data, texts, sizeof(texts)), 0);
  EXPECT_TRUE(ContainsMatch(Log(), LinePattern("QKCMCORE",
                                               "  COMMAND : CORE TEXTS parameter 0x00000007 value "
                                               "0x00000009: one \\| two")))
      << Log();
  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_CORE_NUMBERS, 2, 0),
            static_cast<int>(KCM_ERR_NO_COMMAND));
  EXPECT_EQ(Send(core::kCoreName, KCM_CMD_CORE_NUMBERS, 3, 0), static_cast<int>(KCM_ERR_SELECTOR));
}

// Messages of a log without their time and tick fields: "[source],message",
// the addresses of one process (handles, entries) left out.
std::vector<std::string> Messages(const std::string& log) {
  std::vector<std::string> messages;
  const std::regex fields("^(\\[[^\\]]*\\]),[^,]*,[0-9A-F]{8},");
  const std::regex address("(HANDLE |Entry \\()0x[0-9A-F]+");
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    messages.push_back(std::regex_replace(
        std::regex_replace(log.substr(at, end - at), fields, "$1,"), address, "$1ADDRESS"));
    at = end + 2;
  }
  return messages;
}

// The requests of a module two levels below the core, through the real chain:
// FXASK asks, VELNARO passes the relay up, the core answers.
TEST_F(CoreTreeTest, AnswersTheRequestsOfAModuleBelowVelnaro) {
  const std::string dump = test::WriteTable(prefix_, test::SmallTable("QZ-TEST1", "S1"), "t.bin");
  ASSERT_EQ(Configure(core::kOptionSmbiosFile, 0, dump), 0u);
  BuildTree("\"FXASK\"=\"FXASK.dll\"");
  ASSERT_EQ(Send("FXASK", fxask::kAskTexts), 0);
  EXPECT_EQ(reply_.Value, 1u) << "RequestCoreTexts succeeded";
  EXPECT_TRUE(ContainsMatch(Log(), LinePattern("QKCMCORE",
                                               "  COMMAND : CORE TEXTS parameter 0x00000056 value "
                                               "0x00001234: first text \\| second text")))
      << Log();

  ASSERT_EQ(Send("FXASK", fxask::kAskNumbers), 0);
  EXPECT_EQ(reply_.Value, 1u) << "RequestCoreNumbers succeeded";
  std::uint32_t numbers[4] = {};
  std::memcpy(numbers, reply_.Data, sizeof(numbers));
  EXPECT_EQ(numbers[0], 0x00010000u) << "the core's version";
  EXPECT_EQ(numbers[1], 1u) << "the core has loaded VELNARO";
  EXPECT_EQ(numbers[2], 0x00020007u) << "SMBIOS 2.7";
  EXPECT_EQ(numbers[3], 5u) << "four structures and the end of the table";

  // Of FXASK, VELNARO and ABSENT only VELNARO is the core's own module.
  ASSERT_EQ(Send("FXASK", fxask::kAskLoaded), 0);
  EXPECT_EQ(reply_.Value, 0x2u);
}

// The core holds back the lines of a command, but not for longer than its
// flush delay, even while the command still runs.
TEST_F(CoreTreeTest, LinesOfACommandThatHangsReachTheFileWhileItRuns) {
  BuildTree("\"FXASK\"=\"FXASK.dll\"");
  ASSERT_EQ(Configure(core::kOptionLogFlushDelay, 20, ""), 0u);
  const std::string release = HostPath(prefix_.root(), "release");
  std::thread command([this, release] {
    CommandPacket cmd;
    FillCommand(&cmd, fxask::kStall, 0, 0, release.data(), release.size(), "FXASK");
    CommandPacket reply;
    send_(&cmd, &reply);
  });
  // Eventually, within a generous limit.
  bool seen = false;
  for (int i = 0; i < 3000 && !seen; ++i) {
    seen = Log().find("FXASK:waiting") != std::string::npos;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool endedEarly = Log().find("FXASK:released") != std::string::npos;
  std::ofstream(release, std::ios::binary).put('\n');
  command.join();
  EXPECT_TRUE(seen) << "the line of the waiting command was not written in 30 s";
  EXPECT_FALSE(endedEarly) << "the command did not wait";
  EXPECT_THAT(Log(), ::testing::HasSubstr("FXASK:released"));
}

// Where the dying process writes its log: named by the test, whose body runs
// again in the process that dies.
constexpr char kCrashLogVariable[] = "VELNARO_TEST_CRASH_LOG";

// The signal that ends the process, and whether the host has begun a command
// of its own, whose lines are held across its packets.
class CoreCrashTest : public CoreTreeTest,
                      public ::testing::WithParamInterface<std::tuple<std::string, bool>> {
 protected:
  // Only the test variant can be told to crash.
  const char* CoreFile() const override { return core::kCoreTestVariantFile; }
  // The core set up as the velnaro program sets it up for a dump, its lines
  // held for an hour unless a command ends (or the process does).
  void Prepare(const std::string& log, const std::string& dump) {
    ASSERT_EQ(Configure(core::kOptionLogFile, 0, log), 0u);
    ASSERT_EQ(Configure(core::kOptionLogFlushDelay, 3600 * 1000, ""), 0u);
    ASSERT_EQ(Configure(core::kOptionSmbiosFile, 0, dump), 0u);
    ASSERT_EQ(Send(core::kCoreName, KCM_CMD_INIT), 0);
    ASSERT_EQ(Send(core::kCoreName, KCM_CMD_LOAD_ALL), 0);
  }
};

TEST_P(CoreCrashTest, EveryLineLoggedBeforeTheCrashIsInTheFile) {
  // The sample machine's table: the maker's OEM structures make the scan as
  // long as a real machine's.
  const std::string dump = VELNARO_SOURCE_DIR "/machines/sample/smbios.bin";
  ASSERT_TRUE(fs::exists(dump)) << dump;
  // The core has a thread of its own: the dying process is a fresh one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The host's own environment, which the new process inherits (the
  // layer's keeps the host's untouched). That process runs the test's set-up
  // again, and dies with the machine it made: it makes it in a folder of
  // this test's own machine, which goes with this test.
  const std::optional<std::string> inherited = test::HostVariable(kCrashLogVariable);
  std::string crashLog;
  std::optional<test::ScopedHostVariables> settings;
  if (!inherited || inherited->empty()) {
    crashLog = HostPath(prefix_.root(), "host-log/crash.log");
    const std::string childTemp = HostPath(prefix_.root(), "child-temp");
    fs::create_directories(childTemp);
    settings.emplace(
        std::vector<std::string>{std::string(kCrashLogVariable) + "=" + crashLog,
                                 std::string(test::kTempFolderVariable) + "=" + childTemp});
  } else {
    crashLog = *inherited;
  }
  // The fortieth SMBIOS request comes in the middle of the OEM scan.
  const auto [signal, hostCommand] = GetParam();
  EXPECT_EXIT(
      {
        if (hostCommand) Configure(core::kOptionHostCommand, 1, "");
        Prepare(crashLog, dump);
        Configure(core::kOptionTestFault, 40, signal);
        Send("VELNARO", KCM_CMD_INIT);
        std::exit(0);
      },
      [](int status) { return !::testing::ExitedWithCode(0)(status); }, "");
  settings.reset();

  // The same identification without the crash.
  const std::string wholeLog = HostPath(prefix_.root(), "host-log/whole.log");
  Prepare(wholeLog, dump);
  ASSERT_EQ(Send("VELNARO", KCM_CMD_INIT), 0);
  const std::vector<std::string> whole = Messages(test::ReadWhole(wholeLog));
  const std::vector<std::string> crashed = Messages(test::ReadWhole(crashLog));

  // The crashed log is the whole one cut where the crash came: every line
  // before it, none twice, and past the start of the identification.
  ASSERT_LT(crashed.size(), whole.size());
  EXPECT_TRUE(std::equal(crashed.begin(), crashed.end(), whole.begin()));
  const auto init = std::find(crashed.begin(), crashed.end(), "[VELNARO],  COMMAND : KCM_CMD_INIT");
  ASSERT_NE(init, crashed.end()) << "the identification's first line";
  // Its lines were held: the command had not ended, and the delay is an hour.
  EXPECT_GT(crashed.end() - init, 1) << "lines of the identification";
}

INSTANTIATE_TEST_SUITE_P(Signals, CoreCrashTest,
                         ::testing::Combine(::testing::Values("SIGSEGV", "SIGABRT"),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<CoreCrashTest::ParamType>& info) {
                           return std::get<0>(info.param) +
                                  (std::get<1>(info.param) ? "InAHostCommand" : "InAPacket");
                         });

}  // namespace
}  // namespace velnaro
