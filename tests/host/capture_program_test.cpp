// velnaro capture run as a process: a capture of known tables and firmware
// bytes identifies as those bytes do, what cannot be read is named and left
// out, folders it must not write are refused. On Windows the capture of the
// test machine is taken to the Linux build, whose identification of it must
// match what the Windows program printed live.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/common/machine_files.h"
#include "host/samplegen/sample_machine.h"
#include "host/velnaro/commands.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/machine.h"
#include "platform/output_file.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "smbios/table.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/program_runner.h"
#include "tests/support/real_dumps.h"
#include "tests/support/special_files.h"
#include "tests/support/system_paths.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_machine.h"

namespace velnaro {
namespace {

namespace fs = std::filesystem;
using test::ProgramResult;
using test::ReadWhole;
using test::TempPrefix;
using ::testing::HasSubstr;
using ::testing::Not;

// Where a machine can be chosen (Linux), the capture reads the tables and
// memory the test names with --tables and --memory; on Windows it reads the
// system's.
const bool kLinux = platform::MachineIsSelectable();

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

fs::path PathOf(const std::string& hostText) {
  return platform::HostPathOf(hostText);
}

// `args` and then `more`.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// velnaro capture ARGS run in the test's own process, where a test seam of
// the layer reaches it.
int CaptureHere(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return cli::RunCommandNamed("capture", static_cast<int>(argv.size()), argv.data());
}

class CaptureTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) {
    return test::RunProgram(test::VelnaroProgram(), args, scratch_.root() + "/run");
  }
  std::string Scratch(const std::string& relative) const {
    return test::HostPath(scratch_.root(), relative);
  }
  // The options that name the Linux sources: the tables of the dump `dump`
  // as the kernel shows them (entry point and table apart), and a copy of
  // memory holding `firmware` at 0xF0000.
  std::vector<std::string> Sources(const std::string& dump, const std::string& firmware) {
    smbios::Table table;
    std::string error;
    const std::vector<std::uint8_t> bytes(dump.begin(), dump.end());
    EXPECT_TRUE(table.ParseDump(bytes, "dump", &error)) << error;
    fs::create_directories(Scratch("tables"));
    const auto entry = table.entry_point();
    const auto body = table.bytes();
    scratch_.Write("tables/smbios_entry_point", std::string(entry.begin(), entry.end()));
    scratch_.Write("tables/DMI", std::string(body.begin(), body.end()));
    std::string memory(0xF0000, '\0');
    scratch_.Write("mem", memory + firmware);
    return {"--tables", Scratch("tables"), "--memory", Scratch("mem")};
  }
  void CheckCapturedAsItsSource(const std::string& name, const std::string& dump);

  TempPrefix scratch_;
};

// A dump captured from the kernel's form with the sample's firmware area:
// the prefix identifies exactly as a prefix made of the dump and the image
// does.
void CaptureTest::CheckCapturedAsItsSource(const std::string& name, const std::string& dump) {
  SCOPED_TRACE(name);
  ASSERT_FALSE(dump.empty());
  const std::string firmware = Bytes(sample::BuildFirmwareImage());
  const std::string out = Scratch("capture-" + name);
  ProgramResult captured = Run(With({"capture", out}, Sources(dump, firmware)));
  ASSERT_EQ(captured.exitCode, 0) << captured.err;
  EXPECT_THAT(captured.err, Not(HasSubstr("left out")));
  EXPECT_THAT(captured.out, HasSubstr("  smbios.bin ("));

  smbios::Table table;
  std::string error;
  ASSERT_TRUE(table.ParseDump(std::vector<std::uint8_t>(dump.begin(), dump.end()), name, &error));
  EXPECT_EQ(ReadWhole(fs::path(out) / "smbios.bin"), Bytes(table.DumpBin()));
  EXPECT_EQ(ReadWhole(fs::path(out) / "firmware.bin"), firmware);
  EXPECT_THAT(ReadWhole(fs::path(out) / "cpuid.txt"), HasSubstr("CPUID 00000000: "));

  TempPrefix expected;
  expected.WriteRegistry(test::kCoreListsVelnaro);
  expected.Write("smbios.bin", dump);
  expected.Write("firmware.bin", firmware);
  ProgramResult live = Run({"--prefix", expected.root(), "identify"});
  ProgramResult replayed = Run({"--prefix", out, "identify"});
  ASSERT_EQ(live.exitCode, 0) << live.err;
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(replayed.out, live.out);
  EXPECT_THAT(replayed.out, HasSubstr("QBE record:     byte 0x03"));
}

// The sample machine's table, which carries the maker's structures.
TEST_F(CaptureTest, CapturedSampleTablesAndFirmwareIdentifyAsTheirSource) {
  if (!kLinux) GTEST_SKIP() << "on Windows the capture reads the system: see CapturedOnWindows";
  CheckCapturedAsItsSource("sample", Bytes(sample::BuildSmbiosDump()));
}

// Every dump from a real machine.
TEST_F(CaptureTest, CapturedRealTablesAndFirmwareIdentifyAsTheirSource) {
  if (!kLinux) GTEST_SKIP() << "on Windows the capture reads the system: see CapturedOnWindows";
  if (test::FixturesDir().empty()) GTEST_SKIP() << "../shared/fixtures is absent";
  for (const test::RealDump& d : test::kRealDumps) {
    CheckCapturedAsItsSource(d.file, test::ReadHostFile(test::RealDumpPath(d)));
  }
}

// What cannot be read is named on one line, and the rest is still a prefix
// that runs: the registry names VELNARO, machine.ini says to serve files.
TEST_F(CaptureTest, WhatCannotBeReadIsLeftOutAndNamed) {
  if (!kLinux) GTEST_SKIP() << "the sources a test can spoil are Linux's";
  fs::create_directories(Scratch("no-tables"));
  scratch_.Write("short-mem", std::string(0x1000, '\0'));
  const std::string out = Scratch("capture");
  ProgramResult r =
      Run({"capture", out, "--tables", Scratch("no-tables"), "--memory", Scratch("short-mem")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("capture: left out: smbios.bin (" + Scratch("no-tables") +
                               "/smbios_entry_point: cannot be read: "));
  EXPECT_THAT(r.err, HasSubstr(", firmware.bin (" + Scratch("short-mem") +
                               ": ends before the firmware area does"));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(fs::path(out) / "smbios.bin"));
  EXPECT_FALSE(fs::exists(fs::path(out) / "firmware.bin"));
  EXPECT_THAT(ReadWhole(fs::path(out) / "machine.ini"), HasSubstr("[Smbios]\r\nSource=file\r\n"));
  EXPECT_THAT(ReadWhole(fs::path(out) / "registry.reg"),
              HasSubstr("QKCMCORE\\CommandTarget]\r\n\"VELNARO\"=\"VELNARO.dll\"\r\n"));
  // Without tables the prefix cannot identify, and says which file it lacks.
  ProgramResult identify = Run({"--prefix", out, "identify"});
  EXPECT_EQ(identify.exitCode, 3);
  EXPECT_THAT(identify.err, HasSubstr("smbios.bin"));
  // Captured again over it, with tables: the firmware.bin a capture could
  // not replace is named as an earlier one's.
  scratch_.Write("capture/firmware.bin", std::string(0x10000, '\0'));
  ProgramResult again = Run({"capture", out, "--force", "--memory", Scratch("short-mem")});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_THAT(again.err, HasSubstr("capture: " + out +
                                   "/firmware.bin: is from before and was "
                                   "not replaced"));
  EXPECT_THAT(again.err, Not(HasSubstr("smbios.bin: is from before")));
}

// With --json the same capture is one object, what was left out and what is
// from before in it, and nothing of it on standard error.
TEST_F(CaptureTest, AsJsonWhatWasLeftOutIsInTheObject) {
  if (!kLinux) GTEST_SKIP() << "the sources a test can spoil are Linux's";
  fs::create_directories(Scratch("no-tables"));
  scratch_.Write("short-mem", std::string(0x1000, '\0'));
  const std::string out = Scratch("capture");
  scratch_.Write("capture/firmware.bin", std::string(0x10000, '\0'));
  const ProgramResult r = Run({"capture", out, "--force", "--json", "--tables",
                               Scratch("no-tables"), "--memory", Scratch("short-mem")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, ::testing::StartsWith("{\"folder\":" + test::JsonQuoted(out) +
                                           ",\"files\":[{\"path\":\"machine.ini\",\"bytes\":"));
  EXPECT_THAT(r.out, HasSubstr("{\"path\":\"registry.reg\",\"bytes\":"));
  // A reason as JSON quotes it, up to where the system's words begin.
  auto reason = [](const std::string& text) {
    const std::string quoted = test::JsonQuoted(text);
    return quoted.substr(0, quoted.size() - 1);
  };
  EXPECT_THAT(r.out,
              HasSubstr(",\"left_out\":[{\"what\":\"smbios.bin\",\"why\":" +
                        reason(Scratch("no-tables") + "/smbios_entry_point: cannot be read")));
  EXPECT_THAT(r.out,
              HasSubstr("{\"what\":\"firmware.bin\",\"why\":" +
                        reason(Scratch("short-mem") + ": ends before the firmware area does")));
  EXPECT_THAT(r.out, HasSubstr("\"whole_file\":true}],\"from_before\""));
  EXPECT_THAT(r.out, ::testing::EndsWith(",\"from_before\":[\"firmware.bin\"]}\n"));
  // The files the object names are the ones written.
  EXPECT_TRUE(fs::exists(fs::path(out) / "machine.ini"));
  EXPECT_FALSE(fs::exists(fs::path(out) / "smbios.bin"));
}

// --tables and --memory name copies of another machine's sources on Linux.
// Where they cannot apply (Windows, which reads the system) or name nothing
// to read, the capture is refused before anything is written.
TEST_F(CaptureTest, RefusesSourcesItCannotRead) {
  struct Case {
    std::vector<std::string> sources;
    std::string message;
  };
  std::vector<Case> cases = {
      {{"--tables"}, "--tables needs a value"},
      {{"--memory"}, "--memory needs a value"},
      {{"--memory", "NUL"}, "--memory: NUL: names the device NUL"},
  };
  if (kLinux) {
    cases.push_back({{"--tables", ""}, "capture: --tables needs a folder, not an empty text"});
    cases.push_back({{"--memory=", "--tables", Scratch("tables")},
                     "capture: --memory needs a file, not an empty text"});
  } else {
    for (const char* option : {"--tables", "--memory"}) {
      cases.push_back({{option, Scratch("copy")},
                       std::string("capture: ") + option +
                           " is for Linux; on Windows the capture reads the system's own"});
    }
  }
  const std::string out = Scratch("capture");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sources[0]);
    const ProgramResult r = Run(With({"capture", out}, c.sources));
    EXPECT_EQ(r.exitCode, cli::kExitUsage);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(PathOf(out)));
  }
}

// A copy that is no file to read (a FIFO nobody writes, a folder) is left
// out with its reason, as an unreadable one is; the capture does not wait
// on a pipe.
TEST_F(CaptureTest, SourcesThatAreNoFilesAreLeftOut) {
  if (!kLinux) GTEST_SKIP() << "the sources a test can name are Linux's";
  Sources(Bytes(sample::BuildSmbiosDump()), Bytes(sample::BuildFirmwareImage()));
  struct Case {
    test::SpecialFile what;
    std::string place;  // the file the special one stands in for
    const char* leftOut;
  };
  const Case cases[] = {
      {test::SpecialFile::kFifo, "mem", "firmware.bin"},
      {test::SpecialFile::kFolder, "mem", "firmware.bin"},
      {test::SpecialFile::kFifo, "tables/DMI", "smbios.bin"},
      {test::SpecialFile::kFifo, "tables/smbios_entry_point", "smbios.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    const std::string place = Scratch(c.place);
    const std::string kept = place + ".kept";
    fs::rename(place, kept);
    ASSERT_TRUE(test::PutSpecialFile(c.what, place));
    const std::string out = Scratch("capture-" + std::to_string(&c - cases));
    const ProgramResult r =
        Run({"capture", out, "--tables", Scratch("tables"), "--memory", Scratch("mem")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("capture: left out: " + std::string(c.leftOut) + " (" + place));
    EXPECT_FALSE(fs::exists(fs::path(out) / c.leftOut));
    EXPECT_TRUE(fs::exists(fs::path(out) / "registry.reg"));
    fs::remove_all(place);
    fs::rename(kept, place);
  }
}

TEST_F(CaptureTest, RefusesFoldersItMustNotWrite) {
  scratch_.Write("used/notes.txt", "mine");
  scratch_.Write("a-file", "mine");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  std::vector<Case> cases = {
      {{"capture"}, "capture: which folder?"},
      {{"capture", Scratch("x"), Scratch("y")}, "capture: one folder only"},
      {{"capture", Scratch("x"), "--bogus"}, "unknown argument '--bogus'"},
      {{"capture", Scratch("used")}, "is not empty (--force replaces"},
      {{"capture", Scratch("a-file"), "--force"}, ": is not a folder"},
      // A device's name is no folder on either system.
      {{"capture", "NUL"}, "capture: NUL: names the device NUL, which the system reserves"},
      {{"capture", Scratch("x/com1.out")}, "com1.out: names the device COM1"},
  };
  const fs::path sample = VELNARO_SOURCE_DIR "/machines/sample";
  if (kLinux) {
    cases.push_back({{"capture", sample.string(), "--force"}, "embedded default machine"});
    cases.push_back({{"capture", (sample / "new").string()}, "embedded default machine"});
  }
  const auto before = kLinux ? fs::last_write_time(sample) : fs::file_time_type();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(scratch_.Read("used/notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(Scratch("used/registry.reg")));
  EXPECT_EQ(scratch_.Read("a-file"), "mine");
  EXPECT_FALSE(fs::exists(Scratch("x")));
  if (kLinux) {
    EXPECT_EQ(fs::last_write_time(sample), before);
    EXPECT_FALSE(fs::exists(sample / "new"));
  }
}

// --force replaces the files a capture writes, and nothing else.
TEST_F(CaptureTest, ForceReplacesOnlyTheCapturedFiles) {
  scratch_.Write("used/notes.txt", "mine");
  scratch_.Write("used/registry.reg", "old");
  ProgramResult r = Run({"capture", Scratch("used"), "--force"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(scratch_.Read("used/notes.txt"), "mine");
  EXPECT_THAT(scratch_.Read("used/registry.reg"),
              HasSubstr("Windows Registry Editor Version 5.00\r\n"));
  for (const auto& entry : fs::directory_iterator(Scratch("used"))) {
    EXPECT_NE(entry.path().extension(), ".new") << entry.path();
  }
}

// A capture --force whose writing fails at any one of its writes and moves
// leaves the folder as the earlier capture left it, byte for byte, and says
// which file failed.
TEST_F(CaptureTest, AFailedForcedCaptureLeavesTheEarlierOneWhole) {
  std::vector<std::string> sources;
  if (kLinux)
    sources = Sources(Bytes(sample::BuildSmbiosDump()), Bytes(sample::BuildFirmwareImage()));
  const std::string out = Scratch("capture");
  ASSERT_EQ(CaptureHere(With({out}, sources)), cli::kExitOk);
  scratch_.Write("capture/notes.txt", "the engineer's own");
  int steps = 0;
  platform::SetOutputWriteFault([&steps](const fs::path&) {
    ++steps;
    return false;
  });
  ASSERT_EQ(CaptureHere(With({out, "--force"}, sources)), cli::kExitOk);
  platform::SetOutputWriteFault(nullptr);
  // Each file written aside, each earlier one put aside, each new one moved.
  ASSERT_GE(steps, 3 * 4);
  const auto before = test::SnapshotOf(PathOf(out));
  for (int failing = 1; failing <= steps; ++failing) {
    SCOPED_TRACE("failing step " + std::to_string(failing));
    int step = 0;
    platform::SetOutputWriteFault([&](const fs::path&) { return ++step == failing; });
    const int status = CaptureHere(With({out, "--force"}, sources));
    platform::SetOutputWriteFault(nullptr);
    EXPECT_EQ(status, cli::kExitBadMachine);
    EXPECT_EQ(test::SnapshotOf(PathOf(out)), before);
  }
}

// A capture --force that the process's file-size limit stops (the firmware
// area passes it) fails as a full disk fails it: the folder as the earlier
// capture left it, nothing of the new one beside it, the reason said.
TEST_F(CaptureTest, AFileSizeLimitFailsTheCaptureAndLeavesTheFolderAsItWas) {
  if (!kLinux) GTEST_SKIP() << "Windows has no file-size limit of a process";
  const std::vector<std::string> sources =
      Sources(Bytes(sample::BuildSmbiosDump()), Bytes(sample::BuildFirmwareImage()));
  const std::string out = Scratch("capture");
  ASSERT_EQ(Run(With({"capture", out}, sources)).exitCode, 0);
  const auto before = test::SnapshotOf(PathOf(out));
  // 512-byte blocks: room for the program's messages, not for firmware.bin.
  const ProgramResult r = test::RunProgram("/bin/sh",
                                           With({"-c", "ulimit -f 1; exec \"$0\" \"$@\"",
                                                 test::VelnaroProgram(), "capture", out, "--force"},
                                                sources),
                                           scratch_.root() + "/run");
  EXPECT_EQ(r.exitCode, cli::kExitBadMachine) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr("firmware.bin: cannot be written: File too large"));
  EXPECT_EQ(test::SnapshotOf(PathOf(out)), before);
}

// A link inside the folder, where a file of the capture or a folder on its
// way belongs, is neither followed nor replaced: the file is left out and
// named, and what the link names stays as it was. On Windows the link is a
// folder's (Wine shows a Linux one as a reparse point, as Windows shows a
// junction; Wine has no link to a file that Windows could tell from the
// file), and the maker's files go below it.
TEST_F(CaptureTest, NothingIsWrittenThroughALinkInTheFolder) {
  scratch_.Write("elsewhere/tables.bin", "not the capture's");
  fs::create_directories(PathOf(Scratch("capture")));
  const bool fileLink =
      test::MakeLink(Scratch("elsewhere/tables.bin"), Scratch("capture/smbios.bin"));
  const test::FolderLink folderLink(Scratch("elsewhere"), Scratch("capture/drive_c"));
  if (!fileLink && !folderLink.made()) GTEST_SKIP() << "no symbolic link can be made here";
  std::vector<std::string> sources;
  if (kLinux)
    sources = Sources(Bytes(sample::BuildSmbiosDump()), Bytes(sample::BuildFirmwareImage()));
  TempPrefix machine;
  if (!kLinux) machine.Write("drive_c/qzuty/hdid.dat", "0123456789\r\n");
  const auto elsewhere = test::SnapshotOf(PathOf(Scratch("elsewhere")));
  ProgramResult r = Run(With({"capture", Scratch("capture"), "--force"}, sources));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  if (fileLink) {
    EXPECT_THAT(r.err, HasSubstr("smbios.bin (is a symbolic link, which the writer of a prefix "
                                 "never follows or replaces)"));
    EXPECT_THAT(r.out, Not(HasSubstr("smbios.bin (")));
    EXPECT_TRUE(platform::IsHostLink(PathOf(Scratch("capture/smbios.bin"))));
  }
  if (folderLink.made() && !kLinux) {
    EXPECT_THAT(r.err, HasSubstr("drive_c/qzuty/hdid.dat (drive_c: is a symbolic link"));
    EXPECT_THAT(r.out, Not(HasSubstr("drive_c/")));
  }
  if (folderLink.made()) {
    EXPECT_TRUE(platform::IsHostLink(PathOf(Scratch("capture/drive_c"))));
  }
  EXPECT_THAT(r.out, HasSubstr("  registry.reg ("));
  EXPECT_EQ(test::SnapshotOf(PathOf(Scratch("elsewhere"))), elsewhere);
}

// On Windows: the installation folder named with ".." past the drive's root
// is placed where the system reads it (C:\esc), inside the capture; the
// maker's files are captured whatever their names, in UTF-8, and one named as
// a device is left out unopened; a registry value whose ANSI name takes more
// bytes than characters is captured.
TEST_F(CaptureTest, OnWindowsEveryFileLandsInsideTheCaptureUnderItsOwnName) {
  if (kLinux) GTEST_SKIP() << "Linux captures neither the maker's files nor the installation";
  TempPrefix machine;
  const unsigned codePage = platform::GetACP();
  // A double-byte value name on a double-byte machine, a Latin one else.
  const std::string valueName = codePage == 932 ? "\x97\x4C\x8C\xF8" : "Aktiv\xE9";
  machine.WriteRegistry(std::string(test::kCoreListsVelnaro) +
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora]\r\n"
                        "\"InstallPath\"=\"C:\\\\..\\\\..\\\\..\\\\CaptureEsc\"\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora\\CMModule\\VELNARO]\r\n"
                        "\"" +
                        valueName + "\"=dword:00000001\r\n\r\n");
  machine.Write("drive_c/CaptureEsc/modname.dat", "names\r\n");
  machine.Write("drive_c/qzuty/hdid.dat", "0123456789\r\n");
  const fs::path maker = PathOf("C:\\qzuty");
  const std::vector<std::string> names = {"café.dat", "テスト.dat"};
  struct Removed {
    std::vector<fs::path> paths;
    ~Removed() {
      std::error_code ec;
      for (const fs::path& path : paths) fs::remove(path, ec);
    }
  } removed;
  for (const std::string& name : names) {
    const fs::path file = maker / platform::HostPathOfUtf8(name);
    removed.paths.push_back(file);
    std::ofstream(file, std::ios::binary) << name;
  }
  // Only the long form makes a file of a device's name.
  const fs::path device = PathOf("\\\\?\\C:\\qzuty\\COM1.dat");
  removed.paths.push_back(device);
  { std::ofstream(device, std::ios::binary) << "a file"; }

  const std::string top = Scratch("a/b/c");
  const auto around = test::SnapshotOf(PathOf(scratch_.root()));
  const std::string out = top + "\\capture";
  ProgramResult r = Run({"capture", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("  drive_c/CaptureEsc/modname.dat (7 bytes)"));
  EXPECT_EQ(ReadWhole(PathOf(out + "\\drive_c\\CaptureEsc\\modname.dat")), "names\r\n");
  for (const std::string& name : names) {
    EXPECT_THAT(r.out, HasSubstr("  drive_c/qzuty/" + name + " (")) << name;
    std::ifstream in(PathOf(out) / platform::HostPathOfUtf8("drive_c/qzuty/" + name),
                     std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), name);
  }
  if (fs::exists(device)) {
    EXPECT_THAT(r.err, HasSubstr("drive_c/qzuty/COM1.dat (holds the device name COM1"));
  }
  EXPECT_THAT(r.err, Not(HasSubstr("registry.reg (")));
  EXPECT_THAT(r.err, Not(HasSubstr("is from before")));
  // Nothing but the capture appeared in the scratch folder.
  auto now = test::SnapshotOf(PathOf(scratch_.root()));
  std::erase_if(now, [](const auto& entry) { return entry.first.rfind("a/b/c/", 0) == 0; });
  for (const auto& entry : around) now.erase(entry.first);
  now.erase("a");
  now.erase("a/b");
  now.erase("a/b/c");
  now.erase("run");
  std::erase_if(now, [](const auto& entry) { return entry.first.rfind("run/", 0) == 0; });
  EXPECT_TRUE(now.empty()) << now.begin()->first;
  // The value whose name takes two bytes a character is in the registry.
  const std::string registry = ReadWhole(PathOf(out + "\\registry.reg"));
  EXPECT_THAT(registry, HasSubstr("=dword:00000001"));
}

// Random installation folders and maker's file names thrown at the capture
// on Windows, each name file put where the system resolves its path:
// whatever they are, the file lands in the capture at the system's place or
// is named as left out, and nothing appears outside the capture's folder,
// which lies deeper than any ".." reaches.
TEST_F(CaptureTest, RandomInstallationFoldersNeverLeadOutOfTheCapture) {
  if (kLinux) GTEST_SKIP() << "Linux captures no installation folder: see machine_files_test";
  TempPrefix machine;
  machine.WriteRegistry(std::string(test::kCoreListsVelnaro) +
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora]\r\n"
                        "\"InstallPath\"=\"C:\\\\\"\r\n\r\n");
  machine.Write("drive_c/qzuty/hdid.dat", "0123456789\r\n");
  // Names that climb, repeat or vanish, names no Windows name is, and
  // plain ones, more often.
  const char* const kParts[] = {"..", ".", "",  "...", "a.",  " ",   "CON",       "x:y",
                                "a",  "a", "B", "B",   "x y", "x y", "\xE9t\xE9", "\xE9t\xE9"};
  const char* const kNames[] = {"a.dat",   "b..dat", "d\xC3\xA9j\xC3\xA0.dat", "\xE6\x97\xA5.dat",
                                "nul.txt", "x y.dat"};
  std::mt19937 random(20240604);
  const std::string deep = Scratch("d1/d2/d3/d4/d5/d6/d7/d8");
  fs::create_directories(PathOf(deep));
  const fs::path root = PathOf(scratch_.root());
  const auto outside = [&] {
    auto all = test::SnapshotOf(root);
    std::erase_if(all, [](const auto& entry) {
      return entry.first.rfind("d1/d2/d3/d4/d5/d6/d7/d8/capture-", 0) == 0 ||
             entry.first.rfind("run", 0) == 0;
    });
    return all;
  };
  const auto before = outside();
  // What the root of C: holds, by name (its folders are the system's).
  const auto driveRoot = [] {
    std::vector<fs::path> names;
    std::error_code error;
    for (fs::directory_iterator it(PathOf("C:\\"), error), end; !error && it != end;
         it.increment(error)) {
      names.push_back(it->path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto driveBefore = driveRoot();
  std::error_code ec;
  int placed = 0;
  for (int round = 0; round < 32; ++round) {
    std::string install = "C:\\RandomCap";
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      install += (random() % 2) ? "\\" : "/";
      install += kParts[random() % std::size(kParts)];
    }
    SCOPED_TRACE(install);
    platform::ScopedKey key;
    ASSERT_EQ(key.Open(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Kelmora",
                       platform::KEY_SET_VALUE),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::RegSetValueExA(key.get(), "InstallPath", 0, platform::REG_SZ,
                                       reinterpret_cast<const platform::BYTE*>(install.c_str()),
                                       static_cast<platform::DWORD>(install.size() + 1)),
              platform::ERROR_SUCCESS);
    // The name file where the system finds it, in a folder of C:'s own.
    std::vector<fs::path> made;
    const std::string full = test::SystemFullPath(install + "\\modname.dat").full;
    const std::string place =
        prefix::PrefixPlaceOf(install + "\\modname.dat", platform::GetACP(), nullptr);
    if (full.rfind("C:\\RandomCap\\", 0) == 0 || full == "C:\\modname.dat") {
      const fs::path file = PathOf(full);
      for (fs::path at = file.parent_path(); !fs::exists(at, ec); at = at.parent_path()) {
        made.insert(made.begin(), at);
      }
      fs::create_directories(file.parent_path(), ec);
      std::ofstream(file, std::ios::binary) << install;
      if (fs::exists(file, ec)) made.push_back(file);
    }
    const fs::path name = PathOf("C:\\qzuty") / platform::HostPathOfUtf8(kNames[random() % 6]);
    std::ofstream(name, std::ios::binary) << "maker";
    const std::string out = deep + "\\capture-" + std::to_string(round);
    EXPECT_EQ(CaptureHere({out}), cli::kExitOk);
    if (!made.empty() && !place.empty()) {
      // Where the system read it, and nowhere else.
      EXPECT_EQ(ReadWhole(PathOf(out) / platform::HostPathOfUtf8(place)), install) << place;
      ++placed;
    }
    fs::remove(name, ec);
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
    EXPECT_EQ(outside(), before);
  }
  EXPECT_EQ(driveRoot(), driveBefore);
  EXPECT_GT(placed, 8) << "too few installation folders were there to be captured";
}

// Where no dump is set, Windows gives the table without an entry point: the
// capture writes it as the core serves it live, byte for byte; or, where the
// system has no table (some Wine versions), names the call it asked.
TEST_F(CaptureTest, LiveTablesOnWindowsAreCapturedAsTheCoreServesThem) {
  if (kLinux) GTEST_SKIP() << "the system's own table is Windows'";
  TempPrefix machine;
  machine.WriteRegistry(test::kCoreListsVelnaro);
  const std::string served = Scratch("served.bin");
  ProgramResult live = Run({"smbios", "--live", "--dump-bin", served});
  const std::string out = Scratch("capture");
  ProgramResult captured = Run({"capture", out});
  ASSERT_EQ(captured.exitCode, 0) << captured.err;
  if (live.exitCode != 0) {
    EXPECT_THAT(captured.err, HasSubstr("left out: smbios.bin (GetSystemFirmwareTable('RSMB')"));
    GTEST_SKIP() << "the system gives no SMBIOS table: " << live.err;
  }
  EXPECT_EQ(ReadWhole(fs::path(out) / "smbios.bin"), ReadWhole(served));
}

// The test machine's files and keys in place on Windows: the name mapping in
// the installation folder, the maker's other files in c:\qzuty, the sample's
// tables and firmware image named by the settings. The Windows program
// identifies it live and captures it; the Linux build identifies the capture.
TEST_F(CaptureTest, CapturedOnWindowsIdentifiesOnLinuxAsLive) {
  if (kLinux) GTEST_SKIP() << "the Linux side of this test is the Linux build itself";
  // tools/test builds linux-i386 before this build and requires it here.
  const test::LinuxVelnaro linuxBuild = test::FindLinuxVelnaro(VELNARO_LINUX_VELNARO);
  if (linuxBuild.path.empty()) {
    if (linuxBuild.required) FAIL() << linuxBuild.missing;
    GTEST_SKIP() << linuxBuild.missing;
  }
  TempPrefix machine;
  machine.WriteRegistry(std::string(test::kCoreListsVelnaro) +
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora]\r\n"
                        "\"InstallPath\"=\"C:\\\\CaptureTest\\\\Kelmora\"\r\n\r\n");
  machine.Write("drive_c/CaptureTest/Kelmora/modname.dat", Bytes(sample::BuildNameMapping()));
  machine.Write("drive_c/qzuty/model.hvx", "QZ41\r\n");
  machine.Write("drive_c/qzuty/hdid.dat", "0123456789\r\n");
  machine.Write("smbios.bin", Bytes(sample::BuildSmbiosDump()));
  machine.Write("firmware.bin", Bytes(sample::BuildFirmwareImage()));

  ProgramResult live = Run({"identify"});
  ASSERT_EQ(live.exitCode, 0) << live.err;
  EXPECT_THAT(live.out, HasSubstr("Name found:     yes"));

  // Captured into a folder of the host that both systems name: Z: is the
  // host's root under Wine.
  const std::string hostOut =
      std::string(VELNARO_CAPTURE_WORK_DIR) + "/capture-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::string windowsOut = test::SystemPathOfHost(hostOut);
  ProgramResult captured = Run({"capture", windowsOut});
  ASSERT_EQ(captured.exitCode, 0) << captured.err;
  for (const char* file : {"smbios.bin", "firmware.bin", "machine.ini", "registry.reg", "cpuid.txt",
                           "drive_c/qzuty/model.hvx", "drive_c/qzuty/hdid.dat",
                           "drive_c/CaptureTest/Kelmora/modname.dat"}) {
    EXPECT_THAT(captured.out, HasSubstr(std::string("  ") + file + " (")) << file;
  }
  const std::string registry = ReadWhole(windowsOut + "\\registry.reg");
  EXPECT_THAT(registry, HasSubstr("\"VELNARO\"=\"VELNARO.dll\""));
  EXPECT_THAT(registry, HasSubstr("\"InstallPath\"=\"C:\\\\CaptureTest\\\\Kelmora\""));
  EXPECT_THAT(registry, Not(HasSubstr("SmbiosDump")));
  EXPECT_THAT(registry, Not(HasSubstr("FirmwareImage")));
  // The Windows keys come without the system's licence data.
  EXPECT_THAT(registry,
              HasSubstr("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]"));
  EXPECT_THAT(registry, Not(HasSubstr("ProductId\"=")));
  EXPECT_EQ(ReadWhole(windowsOut + "\\drive_c\\qzuty\\hdid.dat"), "0123456789\r\n");

  // The Linux program, run by the host's shell, writes its output to files.
  const std::string run = hostOut + ".linux";
  const std::string windowsRun = test::SystemPathOfHost(run);
  fs::create_directories(windowsRun);
  {
    std::ofstream script(windowsRun + "\\identify.sh", std::ios::binary);
    script << "unset VELNARO_PREFIX\nXDG_STATE_HOME='" << run << "/state' '" << linuxBuild.path
           << "' --prefix '" << hostOut << "' identify >'" << run << "/out' 2>'" << run
           << "/err'\n";
  }
  const int status = test::RunHostScript(run + "/identify.sh", scratch_.root() + "/shell", 60);
  EXPECT_EQ(status, 0) << ReadWhole(windowsRun + "\\err");
  EXPECT_EQ(ReadWhole(windowsRun + "\\out"), live.out);
  std::error_code ec;
  fs::remove_all(windowsOut, ec);
  fs::remove_all(windowsRun, ec);
}

}  // namespace
}  // namespace velnaro
