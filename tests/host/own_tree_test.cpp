// The program on a machine whose registry lists no tree, as on a Windows
// machine without the framework: it builds the tree from the modules beside
// it, says so once, answers as it does where the framework's keys are
// installed, and writes nothing to the registry. On Windows the identity of
// every real dump is compared with what the Linux build's program says of
// the same machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "tests/support/program_runner.h"
#include "tests/support/real_dumps.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/test_machine.h"

namespace velnaro {
namespace {

using test::ProgramResult;
using test::TempPrefix;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const bool kLinux = platform::MachineIsSelectable();

constexpr char kNote[] =
    "velnaro: the framework is not installed here: using the modules beside the program\n";
constexpr char kFromRegistry[] =
    "Tree from: the registry, "
    "HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\QKCMCORE\\CommandTarget\n";
constexpr char kFromBeside[] =
    "Tree from: the modules beside the program (the framework is not installed here)\n";

// The keys that install the framework's part on Windows, as the package
// ships them.
std::string InstalledKeys() {
  return test::ReadHostFile(VELNARO_SOURCE_DIR "/machines/windows/velnaro.reg");
}

// `text` in single quotes for the host's shell.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// How often `part` stands in `text`.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Whether the machine's registry has `key` below HKEY_LOCAL_MACHINE.
bool HasKey(const char* key) {
  platform::ScopedKey k;
  return k.Open(platform::HKEY_LOCAL_MACHINE, key) == platform::ERROR_SUCCESS;
}

// An identify --json object without its first member, the machine's
// folder, which names no part of the identity.
std::string Identity(const std::string& json) {
  const std::size_t comma = json.find(",\"name\":");
  return comma == std::string::npos ? json : json.substr(comma + 1);
}

// A folder of the host that goes when the test does, also when it fails.
struct HostFolder {
  explicit HostFolder(std::string path) : windows(std::move(path)) {
    fs::create_directories(windows);
  }
  ~HostFolder() {
    std::error_code ec;
    fs::remove_all(windows, ec);
  }
  void Write(const std::string& relative, const std::string& content) const {
    const fs::path file = fs::path(windows) / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  std::string windows;
};

class OwnTreeTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::string& program, const TempPrefix& machine,
                    std::vector<std::string> args) {
    const std::vector<std::string> machineArgs = test::MachineArgs(machine);
    args.insert(args.begin(), machineArgs.begin(), machineArgs.end());
    return test::RunProgram(program, args, scratch_.root() + "/run");
  }
  ProgramResult Run(const TempPrefix& machine, std::vector<std::string> args) {
    return Run(test::VelnaroProgram(), machine, std::move(args));
  }

  TempPrefix scratch_;  // state folder, tables, copies of the program
};

TEST_F(OwnTreeTest, WhereTheRegistryListsNoTreeTheModulesBesideTheProgramAnswerAlike) {
  const std::string table =
      test::WriteTable(scratch_, test::SmallTable("QZ-OWN1", "SER-0707"), "tables/own.bin");
  struct Case {
    const char* what;
    std::string registry;  // after the header line
    bool own;              // the program's own tree is used
  };
  const Case cases[] = {
      {"no key of the framework", "", true},
      {"the core's list there but empty",
       "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\QKCMCORE\\CommandTarget]\r\n",
       true},
      {"the product folder only",
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora]\r\n"
       "\"InstallPath\"=\"C:\\\\Program Files\\\\Orvanta\\\\Kelmora\"\r\n",
       true},
      {"the framework's keys installed", "", false},
  };
  std::string identity;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempPrefix machine;
    if (c.own) {
      machine.WriteRegistry(c.registry);
    } else {
      machine.Write("registry.reg", InstalledKeys());
    }
    const std::string before = kLinux ? machine.Read("registry.reg") : std::string();
    const bool coreKeyBefore =
        HasKey("Software\\Orvanta\\Kelmora\\CMModule\\QKCMCORE\\CommandTarget");

    ProgramResult identify = Run(machine, {"identify", "--smbios", table, "--json"});
    ASSERT_EQ(identify.exitCode, 0) << identify.err;
    EXPECT_EQ(Count(identify.err, kNote), c.own ? 1 : 0) << identify.err;
    EXPECT_THAT(identify.out, HasSubstr("\"serial\":\"SER-0707\""));
    EXPECT_THAT(identify.out, HasSubstr("\"smbios_product\":\"QZ-OWN1\""));
    if (identity.empty()) identity = Identity(identify.out);
    EXPECT_EQ(Identity(identify.out), identity);

    ProgramResult tree = Run(machine, {"tree", "--smbios", table});
    ASSERT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_EQ(Count(tree.err, kNote), c.own ? 1 : 0) << tree.err;
    EXPECT_THAT(tree.out, HasSubstr("\n  VELNARO  3.0 {"));
    EXPECT_THAT(tree.out, HasSubstr("\"\" > \"QKCMCORE\" > \"VELNARO\" > \"QKCMCORE\"\n"));
    EXPECT_THAT(tree.out, HasSubstr(c.own ? kFromBeside : kFromRegistry));
    EXPECT_THAT(tree.out, Not(HasSubstr(c.own ? kFromRegistry : kFromBeside)));

    // Nothing of the tree went into the registry.
    if (kLinux) {
      EXPECT_EQ(machine.Read("registry.reg"), before);
    }
    EXPECT_EQ(HasKey("Software\\Orvanta\\Kelmora\\CMModule\\QKCMCORE\\CommandTarget"),
              coreKeyBefore);
    EXPECT_EQ(HasKey("Software\\Orvanta\\Kelmora\\CMModule\\VELNARO\\CommandTarget"), !c.own);
  }
}

// A program copied alone, without VELNARO.dll beside it: the own tree has
// nothing to load, and the program says where it looked.
TEST_F(OwnTreeTest, AProgramCopiedWithoutItsModulesSaysWhatIsMissing) {
  const std::string table =
      test::WriteTable(scratch_, test::SmallTable("QZ-OWN1", "SER-0707"), "tables/own.bin");
  const fs::path bin = fs::path(test::VelnaroProgram()).parent_path();
  const fs::path alone = fs::path(scratch_.root()) / "alone" / "bin";
  fs::create_directories(alone);
  const std::vector<std::string> files = {fs::path(test::VelnaroProgram()).filename().string(),
                                          "QKCMCORE.DLL"};
  for (const std::string& file : files) {
    fs::copy_file(bin / file, alone / file);
  }
  if (kLinux) {
    // The platform library lies in the folder above the program's, as in
    // the build and an installed tree.
    fs::copy_file(bin / ".." / "libvelnaro_platform.so",
                  alone.parent_path() / "libvelnaro_platform.so");
  }
  TempPrefix machine;
  const std::string program = (alone / files[0]).string();

  ProgramResult identify = Run(program, machine, {"identify", "--smbios", table});
  EXPECT_EQ(identify.exitCode, 3) << identify.err;
  EXPECT_EQ(Count(identify.err, kNote), 1) << identify.err;
  EXPECT_THAT(identify.err,
              HasSubstr("velnaro: the core could not load VELNARO from VELNARO.dll beside the "
                        "program; "));
  EXPECT_EQ(identify.out, "");

  ProgramResult tree = Run(program, machine, {"tree", "--smbios", table});
  EXPECT_EQ(tree.exitCode, 1) << tree.err;
  EXPECT_THAT(tree.out, HasSubstr("\n  VELNARO  (not loaded)\n"));
  EXPECT_THAT(tree.out, HasSubstr(kFromBeside));
  EXPECT_THAT(tree.err, HasSubstr("velnaro: tree: the tree is not whole: 1 module not loaded"));
}

// Windows against Linux: on a fresh machine and on one with the framework's
// keys, velnaro.exe identifies every real dump as the Linux build's program
// does on a prefix standing for that machine (the same registry, the
// defaults of machine.ini the Wine machine has: code page 1252, no firmware
// area), and tree says which tree each used.
TEST_F(OwnTreeTest, OnWindowsEveryRealDumpIsIdentifiedAsOnLinux) {
  if (kLinux) GTEST_SKIP() << "the Linux side of this test is the Linux build itself";
  // tools/test builds linux-i386 before this build and requires it here.
  const test::LinuxVelnaro linuxBuild = test::FindLinuxVelnaro(VELNARO_LINUX_VELNARO);
  if (linuxBuild.path.empty()) {
    if (linuxBuild.required) FAIL() << linuxBuild.missing;
    GTEST_SKIP() << linuxBuild.missing;
  }
  if (test::FixturesDir().empty()) GTEST_SKIP() << "no fixtures folder";
  ASSERT_FALSE(HasKey("Software\\Orvanta"))
      << "the Wine machine has HKEY_LOCAL_MACHINE\\Software\\Orvanta already: it is not fresh";
  // A prefix of the host's for the Linux program, in a folder both systems
  // name.
  const std::string host =
      std::string(VELNARO_OWN_TREE_WORK_DIR) + "/run-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const HostFolder work(test::SystemPathOfHost(host));
  fs::create_directories(work.windows + "\\prefix\\drive_c");

  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "the framework's keys installed" : "a fresh machine");
    TempPrefix machine;
    const std::string registry =
        installed ? InstalledKeys() : std::string("Windows Registry Editor Version 5.00\r\n\r\n");
    if (installed) machine.Write("registry.reg", registry);
    work.Write("prefix/registry.reg", registry);
    // The Linux program on every dump, by the host's shell, each answer in a
    // file of its own.
    std::string script =
        "unset VELNARO_PREFIX\nexport XDG_STATE_HOME=" + ShellQuoted(host + "/state") + "\n";
    for (std::size_t i = 0; i < std::size(test::kRealDumps); ++i) {
      const std::string out = host + "/linux-" + std::to_string(i);
      script += ShellQuoted(linuxBuild.path) + " --prefix " + ShellQuoted(host + "/prefix") +
                " identify --smbios " + ShellQuoted(test::RealDumpPath(test::kRealDumps[i])) +
                " --json >" + ShellQuoted(out + ".out") + " 2>" + ShellQuoted(out + ".err") +
                " || exit 1\n";
    }
    work.Write("linux.sh", script);
    ASSERT_EQ(test::RunHostScript(host + "/linux.sh", scratch_.root() + "/shell", 120), 0)
        << test::ReadWhole(work.windows + "\\linux.sh.log");

    for (std::size_t i = 0; i < std::size(test::kRealDumps); ++i) {
      const test::RealDump& dump = test::kRealDumps[i];
      SCOPED_TRACE(dump.file);
      ProgramResult windows =
          Run(machine, {"identify", "--smbios", test::RealDumpPath(dump), "--json"});
      ASSERT_EQ(windows.exitCode, 0) << windows.err;
      EXPECT_EQ(Count(windows.err, kNote), installed ? 0 : 1) << windows.err;
      const std::string linux =
          test::ReadWhole(work.windows + "\\linux-" + std::to_string(i) + ".out");
      const std::string linuxErr =
          test::ReadWhole(work.windows + "\\linux-" + std::to_string(i) + ".err");
      EXPECT_EQ(Count(linuxErr, kNote), installed ? 0 : 1) << linuxErr;
      EXPECT_EQ(Identity(windows.out), Identity(linux));
      EXPECT_THAT(windows.out,
                  HasSubstr(std::string("\"serial\":") + test::JsonQuoted(dump.serial)));
    }
    ProgramResult tree =
        Run(machine, {"tree", "--smbios", test::RealDumpPath(test::kRealDumps[0])});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_THAT(tree.out, HasSubstr(installed ? kFromRegistry : kFromBeside));
    // The fresh machine is as fresh as before.
    if (!installed) {
      EXPECT_FALSE(HasKey("Software\\Orvanta"));
    }
  }
}

}  // namespace
}  // namespace velnaro
