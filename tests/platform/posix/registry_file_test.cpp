// The registry over the Linux backend's registry.reg: the file as it is
// read and written back (its version, encoding and layout), broken files,
// the read-only default machine, when changes reach the file, volatile
// keys, a file that is a symbolic link, several processes writing it under
// its lock, a lock held too long, and a writer killed after its flushes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/registry_text.h"
#include "platform/testing.h"
#include "tests/support/registry_test_util.h"
#include "tests/support/temp_prefix.h"

namespace velnaro::test {
namespace {

using namespace platform;
using velnaro::test::ReadHostFile;

constexpr char kProduct[] = "SOFTWARE\\Orvanta\\Kelmora";

TEST_F(RegistryTest, Regedit4FileIsWrittenBackInItsVersion) {
  prefix_.Write("registry.reg",
                "REGEDIT4\n\n[HKEY_CURRENT_USER\\Env]\n\"Expand\"=hex(2):25,41,25,00\n");
  // Written back in its own version: the header kept, texts in 8 bits.
  HKEY writable = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Env", 0, KEY_ALL_ACCESS, &writable), ERROR_SUCCESS);
  ASSERT_EQ(Set(writable, "Other", REG_EXPAND_SZ, Sz("%B%")), ERROR_SUCCESS);
  RegCloseKey(writable);
  // The file's own lines as they were, the new one ending as they end.
  EXPECT_EQ(prefix_.Read("registry.reg"),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Env]\n\"Expand\"=hex(2):25,41,25,00\n"
            "\"Other\"=hex(2):25,42,25,00\n");
}

TEST_F(RegistryTest, EnumeratesValuesInFileOrder) {
  // The child list of a module, as its settings hold it: in the order of the
  // file, and a name the file holds twice is enumerated twice.
  prefix_.WriteRegistry(
      "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Kelmora\\CMModule\\VELNARO\\CommandTarget]\r\n"
      "\"CHILDB\"=\"B.dll\"\r\n"
      "\"CHILDA\"=\"A.dll\"\r\n"
      "\"CHILDB\"=\"B2.dll\"\r\n");
  ScopedKey key;
  ASSERT_EQ(
      key.Open(HKEY_LOCAL_MACHINE, "Software\\Orvanta\\Kelmora\\CMModule\\VELNARO\\CommandTarget"),
      ERROR_SUCCESS);
  std::vector<std::string> seen;
  for (DWORD index = 0;; ++index) {
    char name[64];
    BYTE data[64];
    DWORD nameSize = sizeof name;
    DWORD dataSize = sizeof data;
    const LONG r =
        RegEnumValueA(key.get(), index, name, &nameSize, nullptr, nullptr, data, &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    seen.push_back(std::string(name) + "=" + reinterpret_cast<char*>(data));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"CHILDB=B.dll", "CHILDA=A.dll", "CHILDB=B2.dll"}));
  // The longest data as the registry holds it: texts in UTF-16.
  DWORD values = 9, maxName = 9, maxData = 9;
  EXPECT_EQ(RegQueryInfoKeyA(key.get(), nullptr, nullptr, &values, &maxName, &maxData),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxName, 6u);
  EXPECT_EQ(maxData, 14u);
  // By name, the first of the two.
  EXPECT_EQ(Query(key.get(), "childb"), Sz("B.dll"));
}

TEST_F(RegistryTest, EnumeratesSubkeysInFileOrder) {
  prefix_.WriteRegistry(
      "[HKEY_LOCAL_MACHINE\\Top\\Zeta]\r\n\r\n[HKEY_LOCAL_MACHINE\\Top\\Alpha\\Deep]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\TOP\\zeta\\Below]\r\n\r\n[HKEY_LOCAL_MACHINE\\Top\\LongerName]\r\n");
  ScopedKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Top"), ERROR_SUCCESS);
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[64];
    DWORD size = sizeof name;
    // Keys of the file have no last write time: it is written with zero.
    BYTE stamp[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    LONG r = RegEnumKeyExA(key.get(), i, name, &size, nullptr, nullptr, nullptr, stamp);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(stamp[0], 0);
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "Alpha", "LongerName"}));
}

TEST_F(RegistryTest, ChangesAreWrittenToTheFile) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProduct, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(Set(key, "InstallPath", REG_SZ, Sz("C:\\Kel \"mora\"")), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key, "Count", 7), ERROR_SUCCESS);
  EXPECT_EQ(Set(key, "", REG_SZ, Sz("def")), ERROR_SUCCESS);
  EXPECT_EQ(Set(key, "Bytes", REG_BINARY, ""), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key, "Count", 8), ERROR_SUCCESS);  // replaced in place
  RegCloseKey(key);

  const std::string file = prefix_.Read("registry.reg");
  EXPECT_EQ(file.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u) << file;
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Kelmora]\r\n"), std::string::npos);
  EXPECT_NE(file.find("\"InstallPath\"=\"C:\\\\Kel \\\"mora\\\"\"\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Count\"=dword:00000008\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("@=\"def\"\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Bytes\"=hex:\r\n"), std::string::npos) << file;
}

TEST_F(RegistryTest, BigValuesAreWrappedAsTheEditorWrapsThem) {
  std::string blob(1 << 20, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7 + (i >> 8));
  std::string text(100000, 'q');
  text += '\0';
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Big", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "Blob", REG_BINARY, blob), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "Text", REG_SZ, text), ERROR_SUCCESS);
  RegCloseKey(key);
  // Hex lines stay short, as regedit writes them.
  std::istringstream lines(prefix_.Read("registry.reg"));
  std::string line;
  std::size_t longest = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("\"Text\"", 0) != 0) longest = std::max(longest, line.size());
  }
  EXPECT_LE(longest, 82u);
}

TEST_F(RegistryTest, NamesTheFileCannotHoldAreRefused) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Names", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // Quotes, backslashes and brackets are escaped or harmless; a line break
  // would leave a file that no longer parses.
  EXPECT_EQ(SetDword(key, "with \"quotes\" and \\ and ]", 1), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key, "two\r\nlines", 1), ERROR_INVALID_PARAMETER);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "odd]name", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(RegCreateKeyExA(key, "bad\nkey", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
  Reopen();
  ASSERT_EQ(RegistryLoadError(), "");
  ScopedKey again;
  ASSERT_EQ(again.Open(HKEY_LOCAL_MACHINE, "Names\\ODD]NAME"), ERROR_SUCCESS);
  ASSERT_EQ(again.Open(HKEY_LOCAL_MACHINE, "Names"), ERROR_SUCCESS);
  EXPECT_EQ(Query(again.get(), "with \"quotes\" and \\ and ]"), Dword(1));
}

TEST_F(RegistryTest, FailedWriteChangesNothing) {
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "First", 1), ERROR_SUCCESS);
  const std::string before = prefix_.Read("registry.reg");
  // A disk that takes no more (the tests run as root, who may write into
  // any folder, so the layer is told the write fails).
  const std::string file = prefix_.Path("registry.reg");
  LONG failed = ERROR_SUCCESS;
  {
    ScopedSeam fault(SetHostWriteFault, [&](const std::string& p) { return p == file; });
    failed = SetDword(HKEY_LOCAL_MACHINE, "Second", 2);
  }
  EXPECT_EQ(failed, ERROR_REGISTRY_IO_FAILED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "Second", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND)
      << "the change that did not reach the file is not seen either";
  EXPECT_EQ(prefix_.Read("registry.reg"), before);
  // Nothing of the attempt is left beside the file.
  for (const auto& entry : std::filesystem::directory_iterator(prefix_.root())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "drive_c" || name == "registry.reg" || name == "registry.reg.lock") << name;
  }
  // The fault gone, the write goes through.
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Second", 2), ERROR_SUCCESS);
}

TEST_F(RegistryTest, SeesChangesOfTheFile) {
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=\"old\"\r\n");
  ScopedKey a;
  ASSERT_EQ(a.Open(HKEY_LOCAL_MACHINE, "A"), ERROR_SUCCESS);
  EXPECT_EQ(Query(a.get(), "v"), Sz("old"));
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=\"newer\"\r\n");
  EXPECT_EQ(Query(a.get(), "v"), Sz("newer"));
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\Other]\r\n");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(a.get(), "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, SyntaxErrorsNameFileAndLineAndBlockWrites) {
  const struct {
    const char* body;  // after the header line and one blank line
    int line;
  } kCases[] = {
      {"[HKEY_LOCAL_MACHINE\\A\r\n", 3},
      {"[HKEY_NOWHERE\\A]\r\n", 3},
      {"[HKEY_LOCAL_MACHINE\\A\\\\B]\r\n", 3},
      {"\"v\"=\"1\"\r\n", 3},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=\"unterminated\r\n", 4},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=dword:123456789\r\n", 4},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=dword:xyz\r\n", 4},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=hex:1,02\r\n", 4},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=hex:01,02,\\\r\n  0g\r\n", 5},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=hex(z):01\r\n", 4},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=string\r\n", 4},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\" \"1\"\r\n", 4},
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=\"1\" trailing\r\n", 4},
      {"[HKEY_LOCAL_MACHINE\\A]\r\nloose words\r\n", 4},
  };
  for (const auto& c : kCases) {
    prefix_.WriteRegistry(c.body);
    const std::string before = prefix_.Read("registry.reg");
    const std::string where = prefix_.root() + "/registry.reg:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(RegistryLoadError().rfind(where, 0), 0u)
        << c.body << " gave \"" << RegistryLoadError() << "\"";
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT)
        << c.body;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(
        RegSetValueExA(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2),
        ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(prefix_.Read("registry.reg"), before) << "a broken file is never rewritten";
  }
  prefix_.Write("registry.reg", "Windows Registry Editor Version 4.00\r\n");
  EXPECT_NE(RegistryLoadError().find("registry.reg:1: "), std::string::npos);
  // Fixed, the file serves again.
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\A]\r\n");
  EXPECT_EQ(RegistryLoadError(), "");
}

// The system holds keys at most 512 levels below a root key. A file nested
// deeper cannot come from it, and a tree a million levels deep (a file of
// two megabytes) overflowed the stack when it was freed: such a file is
// refused as malformed, at the line of the key.
TEST_F(RegistryTest, KeysDeeperThanTheSystemHoldsAreRefused) {
  const auto path = [](int depth) {
    std::string p;
    for (int i = 0; i < depth; ++i) p += i == 0 ? "K" : "\\K";
    return p;
  };
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\" + path(512) + "]\r\n\"v\"=dword:00000001\r\n");
  ASSERT_EQ(RegistryLoadError(), "");
  {
    ScopedKey deepest;
    ASSERT_EQ(deepest.Open(HKEY_LOCAL_MACHINE, path(512).c_str()), ERROR_SUCCESS);
    EXPECT_EQ(Query(deepest.get(), "v"), std::string("\1\0\0\0", 4));
  }
  {
    // Creating one deeper is refused, and the file stays as it was.
    const std::string before = prefix_.Read("registry.reg");
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path(513).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &created, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(prefix_.Read("registry.reg") == before) << "the file was written";
    ScopedKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, path(511).c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(RegCreateKeyExA(key.get(), "K\\K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                              nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        RegCreateKeyExA(key.get(), "L", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(created);
    Reopen();
    EXPECT_EQ(RegistryLoadError(), "");
  }
  for (const int depth : {513, 1000000}) {
    prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\A]\r\n[HKEY_CURRENT_USER\\" + path(depth) +
                          "]\r\n");
    const std::string where = prefix_.root() + "/registry.reg:4: ";
    EXPECT_EQ(RegistryLoadError().rfind(where, 0), 0u)
        << depth << " levels gave \"" << RegistryLoadError().substr(0, 200) << "\"";
    ScopedKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "A"), ERROR_REGISTRY_CORRUPT) << depth;
  }
}

TEST_F(RegistryTest, MissingOrEmptyFileIsAnEmptyRegistry) {
  for (const char* content : {"", "\r\n  \r\n"}) {
    prefix_.Write("registry.reg", content);
    EXPECT_EQ(RegistryLoadError(), "");
    ScopedKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "A"), ERROR_FILE_NOT_FOUND);
  }
  std::remove((prefix_.root() + "/registry.reg").c_str());
  EXPECT_EQ(RegistryLoadError(), "");
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Top", 1), ERROR_SUCCESS);
  EXPECT_EQ(prefix_.Read("registry.reg").rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  EXPECT_NE(prefix_.Read("registry.reg").find("[HKEY_LOCAL_MACHINE]\r\n\"Top\"=dword:00000001"),
            std::string::npos);
}

TEST_F(RegistryTest, DeleteSectionsAndValuesOfAnImportFile) {
  prefix_.WriteRegistry(
      "[HKEY_LOCAL_MACHINE\\A\\Gone]\r\n\"x\"=\"1\"\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"y\"=\"2\"\r\n"
      "\"y\"=-\r\n[-HKEY_LOCAL_MACHINE\\A\\Gone]\r\n\"ignored\"=\"3\"\r\n");
  ScopedKey a;
  ASSERT_EQ(a.Open(HKEY_LOCAL_MACHINE, "A"), ERROR_SUCCESS);
  DWORD subKeys = 9, values = 9;
  EXPECT_EQ(RegQueryInfoKeyA(a.get(), &subKeys, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
}

// Sections under HKEY_CLASSES_ROOT, as hand-made and older files hold them,
// are read into HKEY_LOCAL_MACHINE\SOFTWARE\Classes, which the view shows;
// writes keep their lines as they are, and a key made anew through either
// name gets a section under HKEY_LOCAL_MACHINE.
TEST_F(RegistryTest, ClassesRootSectionsAreReadIntoLocalMachineAndKept) {
  const std::string kHead =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; classes as an older machine wrote them\r\n"
      "[HKEY_CLASSES_ROOT\\.kel]\r\n"
      "@=\"Kelmora.File\"\r\n";
  const std::string kRest =
      "\r\n"
      "[HKCR\\Kelmora.File\\Shell\\Open]\r\n"
      "\"Blob\"=hex:01,\\\r\n"
      "  02\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\Kelmora.Old]\r\n"
      "\"Was\"=\"here\"\r\n"
      "[-HKEY_CLASSES_ROOT\\Kelmora.Old]\r\n"
      "[-HKEY_CLASSES_ROOT]\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Orvanta]\r\n";
  const std::string kCount = "\"Count\"=dword:00000001\r\n";
  prefix_.Write("registry.reg", kHead + kRest + kCount + "\r\n");
  {
    ScopedKey kel, open, old;
    ASSERT_EQ(kel.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.kel"), ERROR_SUCCESS);
    EXPECT_EQ(Query(kel.get(), ""), Sz("Kelmora.File"));
    ASSERT_EQ(open.Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\Kelmora.File\\Shell\\Open"),
              ERROR_SUCCESS);
    EXPECT_EQ(Query(open.get(), "Blob"), std::string("\x01\x02", 2));
    // The deletions the file holds act on the view's key; the view's key
    // itself, a predefined one, stays.
    EXPECT_EQ(old.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Kelmora.Old"), ERROR_FILE_NOT_FOUND);
    DWORD subKeys = 0;
    EXPECT_EQ(RegQueryInfoKeyA(HKEY_CLASSES_ROOT, &subKeys, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
  }

  // A write elsewhere changes its own line only.
  {
    ScopedKey user;
    ASSERT_EQ(user.Open(HKEY_CURRENT_USER, "Software\\Orvanta", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(user.get(), "Count", 2), ERROR_SUCCESS);
  }
  const std::string kCount2 = "\"Count\"=dword:00000002\r\n";
  EXPECT_EQ(prefix_.Read("registry.reg"), kHead + kRest + kCount2 + "\r\n");

  // A value added to a key of such a section goes into it; a key made
  // through either name goes under HKEY_LOCAL_MACHINE.
  {
    ScopedKey kel;
    ASSERT_EQ(kel.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.kel", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    ASSERT_EQ(Set(kel.get(), "Added", REG_SZ, Sz("a")), ERROR_SUCCESS);
    HKEY made = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Kelmora.New", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &made, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(made, "N", 3), ERROR_SUCCESS);
    RegCloseKey(made);
  }
  EXPECT_EQ(prefix_.Read("registry.reg"),
            kHead + "\"Added\"=\"a\"\r\n" + kRest + kCount2 +
                "\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Kelmora.New]\r\n"
                "\"N\"=dword:00000003\r\n"
                "\r\n");
}

// A file without HKEY_LOCAL_MACHINE\SOFTWARE\Classes still has the view's
// key, empty, as Windows always has it; it comes into the file only with
// something written below it, and goes with the last of it.
TEST_F(RegistryTest, TheClassesKeyIsWrittenOnlyWhenItHoldsSomething) {
  const std::string kFile =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Orvanta]\r\n"
      "\"Count\"=dword:00000001\r\n"
      "\r\n";
  prefix_.Write("registry.reg", kFile);
  DWORD subKeys = 9, values = 9;
  EXPECT_EQ(RegQueryInfoKeyA(HKEY_CLASSES_ROOT, &subKeys, nullptr, &values, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  {
    ScopedKey classes;
    EXPECT_EQ(classes.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes"), ERROR_SUCCESS);
    std::u16string name;
    ASSERT_TRUE(RegistryKeyName(HKEY_CLASSES_ROOT, name));
    EXPECT_TRUE(name == u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes");
  }
  // A write elsewhere, and an existing key opened for creation, add nothing.
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "Top", 1), ERROR_SUCCESS);
  const std::string kWithTop = kFile + "[HKEY_CURRENT_USER]\r\n\"Top\"=dword:00000001\r\n\r\n";
  EXPECT_EQ(prefix_.Read("registry.reg"), kWithTop);
  HKEY made = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &made, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(made);
  EXPECT_EQ(prefix_.Read("registry.reg"), kWithTop);

  // A value of the view's own key gives it its section; deleted, it goes.
  ASSERT_EQ(Set(HKEY_CLASSES_ROOT, "V", REG_SZ, Sz("v")), ERROR_SUCCESS);
  EXPECT_EQ(prefix_.Read("registry.reg"),
            kWithTop + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes]\r\n\"V\"=\"v\"\r\n\r\n");
  Reopen();
  ASSERT_EQ(RegDeleteValueA(HKEY_CLASSES_ROOT, "V"), ERROR_SUCCESS);
  Reopen();
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryInfoKeyA(HKEY_CLASSES_ROOT, &subKeys, nullptr, &values, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 0u);
}

TEST_F(RegistryTest, Utf16FileStaysUtf16) {
  const std::string text =
      "Windows Registry Editor Version "
      "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=\"caf\xe9\"\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : text) {
    utf16 += c;
    utf16 += '\0';
  }
  prefix_.Write("registry.reg", utf16);
  ScopedKey a;
  ASSERT_EQ(a.Open(HKEY_LOCAL_MACHINE, "A", KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(Query(a.get(), "v"), Sz("caf\xe9"));
  ASSERT_EQ(SetDword(a.get(), "n", 5), ERROR_SUCCESS);
  const std::string written = prefix_.Read("registry.reg");
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(written.substr(0, 4), Sz("\xFF\xFEW"));
  Reopen();
  ScopedKey again;
  ASSERT_EQ(again.Open(HKEY_LOCAL_MACHINE, "A"), ERROR_SUCCESS);
  EXPECT_EQ(Query(again.get(), "v"), Sz("caf\xe9"));
  EXPECT_EQ(Query(again.get(), "n"), Dword(5));
}

TEST_F(RegistryTest, DefaultPrefixIsNeverWritten) {
  const char* saved = std::getenv("VELNARO_PREFIX");
  const std::string savedValue = saved != nullptr ? saved : "";
  ::unsetenv("VELNARO_PREFIX");
  SetPrefixRoot("");
  ASSERT_TRUE(PrefixIsReadOnly());
  const std::string file = DefaultPrefixRoot() + "/registry.reg";
  const std::string before = ReadHostFile(file);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "VelnaroTestKeyThatIsNotThere", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, "VelnaroTestValue", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadHostFile(file), before);
  if (saved != nullptr) ::setenv("VELNARO_PREFIX", savedValue.c_str(), 1);
  Reopen();
}

TEST_F(RegistryTest, ProcessesLoseNoWrite) {
  // Three programs write into the same registry.reg at once; each one's
  // change is made on the file as the others left it.
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\Before]\r\n\"kept\"=\"yes\"\r\n");
  const std::string writer = std::string(VELNARO_BIN_DIR) + "/plt_registry_writer";
  std::string command;
  for (const char* key : {"P\\One", "P\\Two", "P\\Three"}) {
    command += "'" + writer + "' '" + prefix_.root() + "' '" + key + "' 40 & ";
  }
  command += "wait";
  // `wait` gives no result of the jobs: each writer's failure shows as a
  // missing value below.
  ASSERT_EQ(std::system(command.c_str()), 0);
  Reopen();
  ASSERT_EQ(RegistryLoadError(), "");
  for (const char* path : {"P\\One", "P\\Two", "P\\Three"}) {
    ScopedKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS) << path;
    DWORD values = 0;
    RegQueryInfoKeyA(key.get(), nullptr, nullptr, &values, nullptr, nullptr);
    EXPECT_EQ(values, 40u) << path;
  }
  ScopedKey before;
  ASSERT_EQ(before.Open(HKEY_LOCAL_MACHINE, "Before"), ERROR_SUCCESS);
  EXPECT_EQ(Query(before.get(), "kept"), Sz("yes"));
}

TEST_F(RegistryTest, ChangesReachTheFileAtTheirFlush) {
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\A]\r\n");
  const std::string before = prefix_.Read("registry.reg");
  ScopedKey a;
  ASSERT_EQ(a.Open(HKEY_LOCAL_MACHINE, "A", KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(a.get(), "v", 1), ERROR_SUCCESS);
  // Seen at once, written lazily: a key is open.
  EXPECT_EQ(Query(a.get(), "v"), Dword(1));
  EXPECT_EQ(prefix_.Read("registry.reg"), before);
  ASSERT_EQ(RegFlushKey(a.get()), ERROR_SUCCESS);
  EXPECT_NE(prefix_.Read("registry.reg").find("\"v\"=dword:00000001"), std::string::npos);
  // The close of the last key flushes what is left.
  ASSERT_EQ(SetDword(a.get(), "w", 2), ERROR_SUCCESS);
  EXPECT_EQ(prefix_.Read("registry.reg").find("\"w\""), std::string::npos);
  a.reset();
  EXPECT_NE(prefix_.Read("registry.reg").find("\"w\"=dword:00000002"), std::string::npos);
  // A change through a predefined key, with no key open, is written at once.
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Top", 3), ERROR_SUCCESS);
  EXPECT_NE(prefix_.Read("registry.reg").find("\"Top\"=dword:00000003"), std::string::npos);
  EXPECT_EQ(RegFlushKey(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x4444))),
            ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, VolatileKeysAreNeverWritten) {
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\A]\r\n");
  HKEY v = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "A\\Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &v, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(v, "x", 1), ERROR_SUCCESS);
  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExA(v, "Below", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &child, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(child);
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Plain", 1), ERROR_SUCCESS);
  RegCloseKey(v);
  const std::string file = prefix_.Read("registry.reg");
  EXPECT_NE(file.find("\"Plain\""), std::string::npos);
  EXPECT_EQ(file.find("Volatile"), std::string::npos) << file;
  // Still there for this process, also after the file was written again.
  ScopedKey again;
  ASSERT_EQ(again.Open(HKEY_LOCAL_MACHINE, "A\\Volatile\\Below"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ALinkedFileIsWrittenThrough) {
  const std::string real = prefix_.Write("elsewhere/real.reg",
                                         "Windows Registry Editor Version 5.00\r\n\r\n"
                                         "[HKEY_LOCAL_MACHINE\\A]\r\n");
  const std::string link = prefix_.Path("registry.reg");
  std::remove(link.c_str());
  ASSERT_EQ(::symlink("elsewhere/real.reg", link.c_str()), 0);
  Reopen();
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Through", 1), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  EXPECT_NE(ReadHostFile(real).find("\"Through\"=dword:00000001"), std::string::npos);
  // A link to nowhere is refused, and stays a link.
  std::remove(real.c_str());
  Reopen();
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Lost", 1), ERROR_REGISTRY_IO_FAILED);
  EXPECT_NE(RegistryWriteError().find("symbolic link"), std::string::npos) << RegistryWriteError();
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(RegistryTest, WaitingForTheLockIsBounded) {
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\A]\r\n");
  const std::string before = prefix_.Read("registry.reg");
  // Another writer holds the lock (another open of the file locks against
  // this process's own), its process number in the file as writers leave it.
  const std::string lockPath = prefix_.Path("registry.reg.lock");
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_EQ(::write(fd, "4242\n", 5), 5);
  // The wait is the process's own setting, read from its environment.
  ::setenv("VELNARO_REGISTRY_WAIT", "1", 1);
  const LONG waited = SetDword(HKEY_LOCAL_MACHINE, "Waits", 1);
  const std::string why = RegistryWriteError();
  ::unsetenv("VELNARO_REGISTRY_WAIT");
  ::close(fd);
  EXPECT_EQ(waited, ERROR_REGISTRY_IO_FAILED);
  EXPECT_NE(why.find(lockPath), std::string::npos) << why;
  EXPECT_NE(why.find("process 4242"), std::string::npos) << why;
  EXPECT_EQ(prefix_.Read("registry.reg"), before);
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Waits", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegistryWriteError(), "");
}

// The lock lies in the prefix, which is data: a link there in its place (to
// a file of this system, or to where none is yet) is never followed, and
// neither a FIFO nor a folder is taken for it. The write fails naming the
// lock, and nothing outside the prefix is made or changed.
TEST_F(RegistryTest, ALockThatIsALinkOrNoPlainFileIsNeverWritten) {
  prefix_.WriteRegistry("[HKEY_LOCAL_MACHINE\\A]\r\n");
  const std::string before = prefix_.Read("registry.reg");
  const std::string lockPath = prefix_.Path("registry.reg.lock");
  const std::string outside = prefix_.Write("outside/kept.txt", "the engineer's own\n");
  const std::string nowhere = prefix_.Path("outside/made.txt");
  const struct {
    const char* what;
    std::function<bool()> put;
    const char* said;
  } kCases[] = {
      {"a link to a file", [&] { return ::symlink(outside.c_str(), lockPath.c_str()) == 0; },
       ": is a symbolic link, which the lock never follows"},
      {"a link to nowhere", [&] { return ::symlink(nowhere.c_str(), lockPath.c_str()) == 0; },
       ": is a symbolic link, which the lock never follows"},
      {"a FIFO", [&] { return ::mkfifo(lockPath.c_str(), 0600) == 0; }, ": is not a regular file"},
      {"a folder", [&] { return ::mkdir(lockPath.c_str(), 0700) == 0; }, ": cannot be opened: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.put());
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Locked", 1), ERROR_REGISTRY_IO_FAILED);
    EXPECT_NE(RegistryWriteError().find(lockPath + c.said), std::string::npos)
        << RegistryWriteError();
    EXPECT_EQ(prefix_.Read("registry.reg"), before);
    EXPECT_EQ(ReadHostFile(outside), "the engineer's own\n");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    std::filesystem::remove(lockPath);
    Reopen();
  }
  // A plain file in its place is the lock.
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Locked", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, WhatIsHeldIsWrittenAtExit) {
  prefix_.WriteRegistry("; kept\r\n[HKEY_LOCAL_MACHINE\\Before]\r\n");
  const std::string writer = std::string(VELNARO_BIN_DIR) + "/plt_registry_writer";
  const std::string command = "'" + writer + "' '" + prefix_.root() + "' 'Exit\\Key' 25 exit";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Reopen();
  ScopedKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Exit\\Key"), ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyA(key.get(), nullptr, nullptr, &values, nullptr, nullptr);
  EXPECT_EQ(values, 25u);
  EXPECT_NE(prefix_.Read("registry.reg").find("; kept\r\n"), std::string::npos);
}

// A writer that flushes after every value is killed at a random point: every
// value whose flush it reported is in the file, and the file, read at any
// moment during the writes, is always whole.
TEST_F(RegistryTest, AKilledWriterLosesNothingItFlushed) {
  const std::string writer = std::string(VELNARO_BIN_DIR) + "/plt_registry_writer";
  const std::string file = prefix_.Path("registry.reg");
  std::srand(20270103);
  for (int round = 0; round < 6; ++round) {
    prefix_.WriteRegistry("; the file before the writer\r\n[HKEY_LOCAL_MACHINE\\Before]\r\n");
    const int killAfter = 3 + std::rand() % 40;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(writer.c_str(), writer.c_str(), prefix_.root().c_str(), "Crash\\Key", "1000", "flush",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    int flushed = -1;
    int wholeReads = 0;
    char line[32];
    while (flushed + 1 < killAfter && std::fgets(line, sizeof line, lines) != nullptr) {
      flushed = std::atoi(line);
      // A reader between two flushes sees a whole file, the old or the new.
      regtext::Registry registry;
      regtext::ParseError error;
      ASSERT_TRUE(regtext::ParseRegistry(ReadHostFile(file), 1252, registry, error))
          << "round " << round << ": line " << error.line << ": " << error.what;
      ++wholeReads;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(lines);
    ASSERT_EQ(flushed + 1, killAfter) << "the writer stopped early";
    EXPECT_GT(wholeReads, 0);

    Reopen();
    ASSERT_EQ(RegistryLoadError(), "") << "round " << round;
    ScopedKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Crash\\Key"), ERROR_SUCCESS);
    for (int i = 0; i <= flushed; ++i) {
      EXPECT_EQ(Query(key.get(), ("v" + std::to_string(i)).c_str()), Dword(static_cast<DWORD>(i)))
          << "round " << round << ": value " << i << " was flushed before the kill";
    }
    // The writer's changes touched only their own lines.
    EXPECT_NE(prefix_.Read("registry.reg").find("; the file before the writer\r\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace velnaro::test
