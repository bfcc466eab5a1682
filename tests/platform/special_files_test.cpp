// Files of outside input that are not what they should be: a folder, a FIFO,
// a device, a file too large or unreadable where a file belongs. Each reader
// of the layer refuses them at once, saying what the file is, and none of
// them hangs (a FIFO opened for reading waits for a writer for ever, a device
// reads without end).
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/firmware.h"
#include "platform/host_file.h"
#include "platform/prefix.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text_file.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using velnaro::test::TempPrefix;
namespace fs = std::filesystem;

using velnaro::test::SpecialFile;

struct Standing {
  SpecialFile what;
  const char* label;
  const char* problem;  // what the message says the file is
};

const Standing kStandings[] = {
    {SpecialFile::kFolder, "a folder", "is a directory"},
    {SpecialFile::kFifo, "a FIFO", "is not a regular file"},
    {SpecialFile::kEndlessDevice, "a link to an endless device", "is not a regular file"},
    {SpecialFile::kUnreadable, "a file whose reading fails", "cannot be read: "},
};

class SpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (velnaro::test::EndlessDevice().empty() || velnaro::test::UnreadableFile().empty()) {
      GTEST_SKIP() << "this system has no FIFOs and devices to put in a file's place";
    }
  }

  // Puts `what` at `relative` in the prefix; the host path.
  std::string Put(SpecialFile what, const std::string& relative) {
    const std::string path = prefix_.root() + "/" + relative;
    EXPECT_TRUE(velnaro::test::PutSpecialFile(what, path)) << path;
    // The layer reads machine.ini once per prefix, as the system reads its
    // settings once at start.
    SetPrefixRoot(prefix_.root());
    return path;
  }

  TempPrefix prefix_;
};

TEST_F(SpecialFilesTest, TheReaderSaysWhatStandsInTheFilesPlace) {
  struct Case {
    std::string label;
    std::string path;
    std::size_t bound;
    HostFileStatus status;
    std::string problem;
  };
  const std::string root = prefix_.root();
  std::vector<Case> cases = {
      {"a regular file", prefix_.Write("ok.txt", "abc"), 10, HostFileStatus::kRead, ""},
      {"an empty file", prefix_.Write("empty.txt", ""), 10, HostFileStatus::kRead, ""},
      {"a file of exactly the bound", prefix_.Write("ten.txt", "0123456789"), 10,
       HostFileStatus::kRead, ""},
      {"a file one byte over the bound", prefix_.Write("eleven.txt", "0123456789A"), 10,
       HostFileStatus::kTooLarge, "is larger than 10 bytes"},
      {"nothing there", root + "/none.txt", 10, HostFileStatus::kMissing,
       "cannot be read: No such file or directory"},
      {"a file on the way", root + "/ok.txt/x", 10, HostFileStatus::kMissing,
       "cannot be read: Not a directory"},
      {"a folder", Put(SpecialFile::kFolder, "dir"), 10, HostFileStatus::kDirectory,
       "is a directory"},
      {"a FIFO", Put(SpecialFile::kFifo, "fifo"), 10, HostFileStatus::kNotRegularFile,
       "is not a regular file"},
      {"a link to an endless device", Put(SpecialFile::kEndlessDevice, "zero"), 10,
       HostFileStatus::kNotRegularFile, "is not a regular file"},
      {"a file whose reading fails", Put(SpecialFile::kUnreadable, "mem"), 10,
       HostFileStatus::kUnreadable, "cannot be read: " + velnaro::test::UnreadableFileReason()},
      // The system's own files that give no size: read up to the bound.
      {"a file that says it is empty but is not", "/proc/self/status", 10,
       HostFileStatus::kTooLarge, "is larger than 10 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const HostFile file = ReadWholeHostFile(c.path, c.bound);
    EXPECT_EQ(file.status, c.status);
    EXPECT_EQ(file.problem, c.problem);
    EXPECT_EQ(file.ok(), c.status == HostFileStatus::kRead);
    if (!file.ok()) {
      EXPECT_TRUE(file.bytes.empty());
      EXPECT_EQ(file.Message(c.path), c.path + ": " + c.problem);
    }
  }
  EXPECT_EQ(ReadWholeHostFile(root + "/ok.txt", 10).bytes, "abc");
  EXPECT_EQ(ReadWholeHostFile(root + "/ten.txt", 10).bytes, "0123456789");
  const HostFile status = ReadWholeHostFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status.ok()) << status.problem;
  EXPECT_NE(status.bytes.find("Name:"), std::string::npos);
}

TEST_F(SpecialFilesTest, ADeniedFileIsUnreadableNotMissing) {
  const std::string path = prefix_.Write("secret.txt", "x");
  HostFileDenial before = SetHostFileDenial([&](const std::string& p) { return p == path; });
  const HostFile denied = ReadWholeHostFile(path, 10);
  SetHostFileDenial(std::move(before));
  EXPECT_EQ(denied.status, HostFileStatus::kUnreadable);
  EXPECT_EQ(denied.problem, "cannot be read: Permission denied");
  EXPECT_TRUE(ReadWholeHostFile(path, 10).ok()) << "the denial ends with its rule";
}

// machine.ini, registry.reg and firmware.bin: the prefix is malformed, and
// the message names the file and says what it is.
TEST_F(SpecialFilesTest, AMachineFileInTheWrongFormMakesThePrefixMalformed) {
  for (const char* name : {"machine.ini", "firmware.bin", "registry.reg"}) {
    for (const Standing& s : kStandings) {
      SCOPED_TRACE(std::string(name) + " as " + s.label);
      const std::string path = Put(s.what, name);
      const std::string error = PrefixRegistryError();
      EXPECT_EQ(error.rfind(path + ": " + s.problem, 0), 0u) << error;
      EXPECT_EQ(error.find("missing"), std::string::npos) << error;
      fs::remove_all(path);
    }
    prefix_.WriteRegistry("");
  }
}

TEST_F(SpecialFilesTest, AnUnreadableMachineFileIsReportedAsSuch) {
  // The reason a user who may not read the file gets; the tests run as root,
  // who may, so the layer is told to deny it.
  for (const char* name : {"machine.ini", "firmware.bin", "registry.reg"}) {
    SCOPED_TRACE(name);
    const std::string path = prefix_.Write(name, "x");
    SetPrefixRoot(prefix_.root());
    HostFileDenial before = SetHostFileDenial([&](const std::string& p) { return p == path; });
    const std::string error = PrefixRegistryError();
    const std::string registryError = RegistryLoadError();
    SetHostFileDenial(std::move(before));
    EXPECT_EQ(error, path + ": cannot be read: Permission denied");
    if (std::string(name) == "registry.reg") {
      EXPECT_EQ(registryError, error);
    }
    fs::remove(path);
    prefix_.WriteRegistry("");
  }
}

TEST_F(SpecialFilesTest, AnUnreadablePrefixFolderIsNotAMissingRegistry) {
  const std::string root = prefix_.root();
  HostFileDenial before =
      SetHostFileDenial([&](const std::string& p) { return p.compare(0, root.size(), root) == 0; });
  SetPrefixRoot(root);
  const std::string folder = PrefixFolderProblem(root);
  const std::string error = PrefixRegistryError();
  const std::string registryError = RegistryLoadError();
  SetHostFileDenial(std::move(before));
  SetPrefixRoot(root);
  EXPECT_EQ(folder, root + ": cannot be read: Permission denied");
  EXPECT_EQ(error, folder);
  EXPECT_EQ(registryError, root + "/registry.reg: cannot be read: Permission denied");
}

TEST_F(SpecialFilesTest, ThePrefixFolderItself) {
  const std::string file = prefix_.Write("plain.txt", "x");
  struct Case {
    std::string folder;
    std::string problem;
  };
  const Case cases[] = {
      {prefix_.root(), ""},
      {prefix_.root() + "/none", prefix_.root() + "/none: no such machine prefix folder"},
      {file, file + ": is not a folder (a machine prefix is a folder)"},
      {file + "/below", file + "/below: no such machine prefix folder"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrefixFolderProblem(c.folder), c.problem) << c.folder;

  SetPrefixRoot("/");
  EXPECT_EQ(PrefixHostPath("registry.reg"), "/registry.reg") << "one separator at the root";
  SetPrefixRoot(prefix_.root());
  EXPECT_EQ(PrefixHostPath("registry.reg"), prefix_.root() + "/registry.reg");
}

TEST_F(SpecialFilesTest, AFirmwareFileOfAnotherSizeIsNotTheArea) {
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{0xFFFF}}) {
    SCOPED_TRACE(size);
    const std::string path = prefix_.Write("firmware.bin", std::string(size, '\xEE'));
    EXPECT_EQ(PrefixError(),
              path + ": is " + std::to_string(size) + " bytes, not the 65536 of the firmware area");
  }
  const std::string path = prefix_.Write("firmware.bin", std::string(0x10001, '\xEE'));
  EXPECT_EQ(PrefixError(), path + ": is larger than 65536 bytes");
  BYTE buffer[16];
  EXPECT_FALSE(ReadPhysicalMemory(0xF0000, 16, buffer, 16));

  // The live source does not read the file at all.
  prefix_.WriteMachineIni("[Firmware]\r\nSource=live\r\n");
  EXPECT_EQ(PrefixError(), "");
}

TEST_F(SpecialFilesTest, WhatThePrefixLacksIsNotedOnce) {
  // A prefix with neither machine.ini nor firmware.bin: both defaults noted.
  std::vector<std::string> notes = PrefixNotes(true);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].rfind(prefix_.root() + "/machine.ini: missing; the defaults apply: ", 0), 0u)
      << notes[0];
  EXPECT_NE(notes[0].find("code page 1252"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("Windows 5.1"), std::string::npos) << notes[0];
  EXPECT_EQ(notes[1].rfind(prefix_.root() + "/firmware.bin: missing; ", 0), 0u) << notes[1];
  EXPECT_EQ(PrefixNotes(false).size(), 1u) << "firmware noted only where it is read";

  prefix_.WriteMachineIni("[System]\r\nCodePage=932\r\n");
  prefix_.Write("firmware.bin", std::string(0x10000, '\0'));
  EXPECT_TRUE(PrefixNotes(true).empty());

  prefix_.WriteMachineIni("[Firmware]\r\nSource=live\r\n");
  fs::remove(prefix_.root() + "/firmware.bin");
  EXPECT_TRUE(PrefixNotes(true).empty()) << "the live source needs no file";

  Put(SpecialFile::kFifo, "machine.ini");
  EXPECT_TRUE(PrefixNotes(true).empty()) << "a malformed prefix is an error, not a note";
}

TEST_F(SpecialFilesTest, TheRegistryFileMissingIsSaidSo) {
  fs::remove(prefix_.root() + "/registry.reg");
  SetPrefixRoot(prefix_.root());
  EXPECT_EQ(RegistryLoadError(), "") << "a missing file is an empty registry to write";
  EXPECT_EQ(PrefixRegistryError(),
            prefix_.root() + "/registry.reg: missing (the machine's registry)");
}

// The maker's files and profiles are read through the Win32-shaped calls: a
// file that no disk holds cannot be opened, as the system refuses a folder.
TEST_F(SpecialFilesTest, FilesOfTheDriveThatNoDiskHoldsAreNotOpened) {
  for (const Standing& s : kStandings) {
    if (s.what == SpecialFile::kUnreadable) continue;  // a regular file: opened, its reads fail
    SCOPED_TRACE(s.label);
    Put(s.what, "drive_c/qzuty/modname.dat");
    SetLastError(0);
    HANDLE h = CreateFileA("C:\\qzuty\\modname.dat", GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    TextFileReader reader;
    EXPECT_FALSE(reader.Open("C:\\qzuty\\modname.dat"));

    Put(s.what, "drive_c/WINDOWS/kelmora.ini");
    char value[16];
    EXPECT_EQ(
        GetPrivateProfileStringA("Paths", "Root", "default", value, sizeof value, "kelmora.ini"),
        7u);
    EXPECT_STREQ(value, "default");
  }
  Put(SpecialFile::kUnreadable, "drive_c/qzuty/modname.dat");
  TextFileReader reader;
  ASSERT_TRUE(reader.Open("C:\\qzuty\\modname.dat"));
  std::string line;
  EXPECT_EQ(reader.ReadLine(line), TextFileReader::Result::kError);
}

}  // namespace
}  // namespace platform
