// The registry's text file format on its own, in memory: every value form
// read, each value written in its form, files that read back as they were
// written, and files that are not in the format refused at their line. The
// same on both systems.
#include "platform/registry_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

using namespace platform;
using regtext::Key;
using regtext::ParseError;
using regtext::Registry;

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";
constexpr int kLocalMachine = 2;  // the roots' order: their handles'
constexpr int kCurrentUser = 1;

std::string Sz(const char* text) {
  return std::string(text) + '\0';
}

Registry Parse(const std::string& bytes, UINT codePage = 1252) {
  Registry registry;
  ParseError error;
  EXPECT_TRUE(regtext::ParseRegistry(bytes, codePage, registry, error))
      << "line " << error.line << ": " << error.what;
  return registry;
}

// The key at `path` below the root `root`; fails the test when missing.
const Key& At(const Registry& registry, int root, const std::vector<std::string>& path) {
  const Key* key = &registry.roots[root];
  for (const std::string& part : path) {
    const Key* child = key->Child(part);
    EXPECT_NE(child, nullptr) << part;
    if (child == nullptr) return registry.roots[root];
    key = child;
  }
  return *key;
}

// One line per key and value, for comparing whole registries.
void Dump(const Key& key, const std::string& path, std::vector<std::string>& out) {
  for (const regtext::Value& v : key.values) {
    out.push_back(path + " | " + v.name + " | " + std::to_string(v.type) + " | " + v.data);
  }
  for (const auto& child : key.keys) {
    out.push_back(path + "\\" + child->name);
    Dump(*child, path + "\\" + child->name, out);
  }
}

std::vector<std::string> Dump(const Registry& registry) {
  std::vector<std::string> out;
  for (int i = 0; i < regtext::kRootKeyCount; ++i) Dump(registry.roots[i], std::to_string(i), out);
  return out;
}

TEST(RegistryTextTest, ReadsEveryValueFormInFileOrder) {
  const Registry registry = Parse(std::string(kHeader) +
                                  "; a comment\r\n"
                                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta]\r\n"
                                  "@=\"the default\"\r\n"
                                  "\"Quoted\"=\"say \\\"hi\\\" C:\\\\x\"\r\n"
                                  "\"Count\"=dword:0000002a\r\n"
                                  "\"Short\"=DWORD:1F\r\n"
                                  "\"Blob\"=hex:01,02,ff,\\\r\n"
                                  "  80,7f\r\n"
                                  "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                                  "\"Odd\"=hex(2):25,41,25\r\n"
                                  "\"Big\"=hex(b):01,00,00,00,00,00,00,80\r\n"
                                  "\"Other\"=hex(100):aa\r\n"
                                  "   \"Spaced\" = \"x\"   \r\n"
                                  "\"Quoted\"=\"twice\"\n"
                                  "[hklm\\software\\ORVANTA\\Deeper]\n");
  const Key& key = At(registry, kLocalMachine, {"software", "orvanta"});
  const struct {
    const char* name;
    DWORD type;
    std::string data;
  } kValues[] = {
      {"", REG_SZ, Sz("the default")},
      {"Quoted", REG_SZ, Sz("say \"hi\" C:\\x")},
      {"Count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"Short", REG_DWORD, std::string("\x1f\0\0\0", 4)},
      {"Blob", REG_BINARY, std::string("\x01\x02\xff\x80\x7f", 5)},
      // Version 5 holds these texts in UTF-16; an odd number of bytes is
      // taken as 8-bit text.
      {"Expand", REG_EXPAND_SZ, Sz("%A%")},
      {"Odd", REG_EXPAND_SZ, "%A%"},
      {"Big", REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8)},
      {"Other", 0x100, "\xaa"},
      {"Spaced", REG_SZ, Sz("x")},
      {"Quoted", REG_SZ, Sz("twice")},  // a name held twice is kept twice
  };
  ASSERT_EQ(key.values.size(), std::size(kValues));
  for (std::size_t i = 0; i < key.values.size(); ++i) {
    EXPECT_EQ(key.values[i].name, kValues[i].name) << i;
    EXPECT_EQ(key.values[i].type, kValues[i].type) << kValues[i].name;
    EXPECT_EQ(key.values[i].data, kValues[i].data) << kValues[i].name;
  }
  EXPECT_EQ(key.FindValue("QUOTED")->data, Sz("say \"hi\" C:\\x")) << "by name, the first";
  ASSERT_EQ(key.keys.size(), 1u);
  EXPECT_EQ(key.keys[0]->name, "Deeper");
  EXPECT_TRUE(registry.version5);
  EXPECT_EQ(registry.encoding, regtext::Encoding::kAnsi);
}

TEST(RegistryTextTest, WritesEachValueInItsForm) {
  Registry registry;
  Key& key = registry.roots[kLocalMachine].AddChild("Software").AddChild("K");
  key.values = {
      {"", REG_SZ, Sz("def")},
      {"Path", REG_SZ, Sz("C:\\Kel \"mora\"")},
      {"Count", REG_DWORD, std::string("\x08\0\0\0", 4)},
      {"Bytes", REG_BINARY, ""},
      {"Lines", REG_SZ, Sz("one\r\ntwo")},  // no line break inside quotes
      {"Expand", REG_EXPAND_SZ, Sz("%A%")},
      {"Odd", REG_DWORD, "\x01"},  // no dword: for other than 4 bytes
  };
  registry.roots[kCurrentUser].values = {{"Top", REG_DWORD, std::string("\x01\0\0\0", 4)}};
  const std::string text = regtext::WriteRegistry(registry, 1252);
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER]\r\n"
            "\"Top\"=dword:00000001\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\K]\r\n"
            "@=\"def\"\r\n"
            "\"Path\"=\"C:\\\\Kel \\\"mora\\\"\"\r\n"
            "\"Count\"=dword:00000008\r\n"
            "\"Bytes\"=hex:\r\n"
            "\"Lines\"=hex(1):6f,00,6e,00,65,00,0d,00,0a,00,74,00,77,00,6f,00,00,00\r\n"
            "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
            "\"Odd\"=hex(4):01\r\n"
            "\r\n");
  // REGEDIT4 holds the texts of the hex forms in 8 bits.
  registry.version5 = false;
  const std::string text4 = regtext::WriteRegistry(registry, 1252);
  EXPECT_EQ(text4.rfind("REGEDIT4\r\n\r\n", 0), 0u);
  EXPECT_NE(text4.find("\"Expand\"=hex(2):25,41,25,00\r\n"), std::string::npos) << text4;
}

TEST(RegistryTextTest, LongHexListsAreWrapped) {
  Registry registry;
  Key& key = registry.roots[kLocalMachine].AddChild("Big");
  std::string blob(5000, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
  key.values = {{"Blob", REG_BINARY, blob}};
  const std::string text = regtext::WriteRegistry(registry, 1252);
  std::size_t longest = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    longest = std::max(longest, end - at);
    at = end + 2;
  }
  EXPECT_LE(longest, 80u);
  EXPECT_EQ(At(Parse(text), kLocalMachine, {"Big"}).values.at(0).data, blob);
}

TEST(RegistryTextTest, FilesReadBackAsTheyWereWritten) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string(kHeader) + "[HKEY_USERS\\A]\r\n\"v\"=\"caf\xe9\"\r\n") {
    utf16 += c;
    utf16 += '\0';
  }
  const struct {
    const char* label;
    std::string bytes;
    regtext::Encoding encoding;
    bool version5;
  } kFiles[] = {
      {"an empty file", "", regtext::Encoding::kAnsi, true},
      {"only blank lines", "\r\n  \r\n", regtext::Encoding::kAnsi, true},
      {"8-bit text", std::string(kHeader) + "[HKEY_USERS\\A]\r\n\"v\"=hex(7):61,00,00,00,00,00\r\n",
       regtext::Encoding::kAnsi, true},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + std::string(kHeader) + "[HKCU\\A\\B]\r\n@=\"x\"\r\n",
       regtext::Encoding::kUtf8Bom, true},
      {"UTF-16 with its mark", utf16, regtext::Encoding::kUtf16, true},
      {"REGEDIT4", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.x]\n@=\"y\"\n\"e\"=hex(2):41,00\n",
       regtext::Encoding::kAnsi, false},
  };
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.label);
    const Registry first = Parse(f.bytes);
    EXPECT_EQ(first.encoding, f.encoding);
    EXPECT_EQ(first.version5, f.version5);
    const std::string written = regtext::WriteRegistry(first, 1252);
    const Registry again = Parse(written);
    EXPECT_EQ(Dump(again), Dump(first));
    EXPECT_EQ(again.encoding, f.encoding);
    EXPECT_EQ(regtext::WriteRegistry(again, 1252), written);
  }
  EXPECT_EQ(At(Parse(utf16), 3, {"A"}).values.at(0).data, Sz("caf\xe9"));
}

TEST(RegistryTextTest, TextsAreInTheCodePageTheyAreParsedFor) {
  // U+3042 (hiragana a) in UTF-16: two bytes of code page 932, a '?' in 1252.
  const std::string file =
      std::string(kHeader) + "[HKEY_CURRENT_USER\\T]\r\n\"a\"=hex(1):42,30,00,00\r\n";
  EXPECT_EQ(At(Parse(file, 932), kCurrentUser, {"T"}).values.at(0).data, Sz("\x82\xa0"));
  EXPECT_EQ(At(Parse(file, 1252), kCurrentUser, {"T"}).values.at(0).data, Sz("?"));
  Registry registry;
  registry.roots[kCurrentUser].AddChild("T").values = {{"a", REG_EXPAND_SZ, Sz("\x82\xa0")}};
  EXPECT_NE(regtext::WriteRegistry(registry, 932).find("\"a\"=hex(2):42,30,00,00\r\n"),
            std::string::npos);
}

TEST(RegistryTextTest, RemovingKeysAndValues) {
  const Registry registry = Parse(
      std::string(kHeader) +
      "[HKEY_LOCAL_MACHINE\\A\\Gone]\r\n\"x\"=\"1\"\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
      "\"y\"=\"2\"\r\n\"z\"=\"3\"\r\n\"Y\"=-\r\n[-HKEY_LOCAL_MACHINE\\A\\Gone]\r\n"
      "\"ignored\"=\"4\"\r\n[-HKEY_LOCAL_MACHINE\\Never\\There]\r\n[-HKEY_LOCAL_MACHINE]\r\n");
  const Key& a = At(registry, kLocalMachine, {"A"});
  EXPECT_TRUE(a.keys.empty());
  ASSERT_EQ(a.values.size(), 1u);
  EXPECT_EQ(a.values[0].name, "z");
  EXPECT_EQ(registry.roots[kLocalMachine].keys.size(), 1u) << "a whole root key stays";
}

TEST(RegistryTextTest, RefusesWhatIsNotTheFormatAtItsLine) {
  const struct {
    std::string bytes;
    int line;
    const char* what;  // the start of what is said
  } kCases[] = {
      {"REGEDIT5\r\n", 1, "the first line must be "},
      {"\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n", 3, "the first line must be "},
      {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A\r\n", 3, "key line without its closing ']'"},
      {std::string(kHeader) + "[HKEY_NOWHERE\\A]\r\n", 3, "unknown root key \"HKEY_NOWHERE\""},
      {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\A\\\\B]\r\n", 3, "empty key name"},
      {std::string(kHeader) + "\"v\"=\"1\"\r\n", 3, "a value before the first key"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\"=\"open\r\n", 4, "text without its closing quote"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\"=dword:123456789\r\n", 4, "dword: needs"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\"=hex:1,02\r\n", 4, "hex bytes must be two"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\"=hex:01,02,\\\r\n  0g\r\n", 5, "hex bytes must"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\"=hex:0102\r\n", 4, "hex bytes must be separated"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\"=hex(z):01\r\n", 4, "hex(N): needs"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\"=string\r\n", 4, "unknown value form"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\" \"1\"\r\n", 4, "expected '=' after"},
      {std::string(kHeader) + "[HKLM\\A]\r\n\"v\"=\"1\" x\r\n", 4, "text after the closing quote"},
      {std::string(kHeader) + "[HKLM\\A]\r\nloose words\r\n", 4, "expected a [key]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    Registry registry;
    registry.roots[0].AddChild("left over");
    ParseError error;
    EXPECT_FALSE(regtext::ParseRegistry(c.bytes, 1252, registry, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.what.rfind(c.what, 0), 0u) << error.what;
    EXPECT_TRUE(Dump(registry).empty()) << "nothing of a refused file is kept";
  }
}

TEST(RegistryTextTest, KeysNestAtMost512LevelsBelowTheirRoot) {
  const auto path = [](int depth) {
    std::string p;
    for (int i = 0; i < depth; ++i) p += "\\K";
    return p;
  };
  Registry registry;
  ParseError error;
  EXPECT_TRUE(regtext::ParseRegistry(
      std::string(kHeader) + "[HKEY_LOCAL_MACHINE" + path(512) + "]\r\n", 1252, registry, error));
  for (const int depth : {513, 100000}) {
    EXPECT_FALSE(regtext::ParseRegistry(
        std::string(kHeader) + "[HKEY_USERS\\A]\r\n[HKEY_USERS" + path(depth) + "]\r\n", 1252,
        registry, error));
    EXPECT_EQ(error.line, 4) << depth;
    EXPECT_EQ(error.what, "key nested more than 512 levels below its root key");
  }
  // Removing a key that deep names it only, and is no nesting.
  EXPECT_TRUE(regtext::ParseRegistry(
      std::string(kHeader) + "[-HKEY_LOCAL_MACHINE" + path(600) + "]\r\n", 1252, registry, error));
}

}  // namespace
