// The four Windows binaries as a Windows machine sees them: their export and
// import tables read straight from the files, and their version resources
// read back through the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

const std::string kBin = VELNARO_BIN_DIR;

// What the tables of one PE image name.
struct PeNames {
  std::string error;  // empty when the image was read
  std::vector<std::string> exports;
  std::set<std::string> importedDlls;  // upper case
  std::uint16_t machine = 0;
};

std::uint32_t Dword(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A small reader of a 32-bit PE image: the section table maps the
// directories' virtual addresses to file offsets.
PeNames ReadPe(const std::string& path) {
  PeNames out;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') {
    out.error = path + ": not an MZ image";
    return out;
  }
  const std::size_t pe = Dword(b, 0x3C);
  if (Dword(b, pe) != 0x00004550) {
    out.error = path + ": no PE signature";
    return out;
  }
  out.machine = Word(b, pe + 4);
  const std::size_t sections = Word(b, pe + 6);
  const std::size_t optionalSize = Word(b, pe + 20);
  const std::size_t optional = pe + 24;
  if (Word(b, optional) != 0x10B) {
    out.error = path + ": not a 32-bit optional header";
    return out;
  }
  const std::size_t directories = optional + 96;
  const std::size_t table = optional + optionalSize;
  auto offset = [&](std::uint32_t rva) -> std::size_t {
    for (std::size_t i = 0; i < sections; ++i) {
      const std::size_t s = table + i * 40;
      const std::uint32_t va = Dword(b, s + 12);
      const std::uint32_t size = std::max(Dword(b, s + 8), Dword(b, s + 16));
      if (rva >= va && rva < va + size) return rva - va + Dword(b, s + 20);
    }
    return 0;
  };
  auto text = [&](std::uint32_t rva) {
    std::string s;
    for (std::size_t at = offset(rva); at != 0 && at < b.size() && b[at] != 0; ++at) {
      s += static_cast<char>(b[at]);
    }
    return s;
  };
  const std::uint32_t exportRva = Dword(b, directories);
  if (exportRva != 0) {
    const std::size_t e = offset(exportRva);
    const std::uint32_t count = Dword(b, e + 24);
    const std::uint32_t names = Dword(b, e + 32);
    for (std::uint32_t i = 0; i < count; ++i) {
      out.exports.push_back(text(Dword(b, offset(names) + i * 4)));
    }
  }
  const std::uint32_t importRva = Dword(b, directories + 8);
  if (importRva != 0) {
    for (std::size_t d = offset(importRva); Dword(b, d + 12) != 0; d += 20) {
      std::string dll = text(Dword(b, d + 12));
      std::transform(dll.begin(), dll.end(), dll.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      out.importedDlls.insert(dll);
    }
  }
  return out;
}

struct Binary {
  const char* file;
  std::vector<std::string> exports;  // sorted, as the export table keeps them
};

const Binary kBinaries[] = {
    {"VELNARO.dll", {"SendCommand", "SetCTEntryPoint"}},
    {"QKCMCORE.DLL", {"QKCMOutputLogDebug", "SendCommand"}},
    {"riradavi.dll", {"Klm_Ntdrv_Read_Memory"}},
    {"velnaro.exe", {}},
};

// What a 32-bit Windows offers every program: nothing of the compiler's
// runtime may be needed beside the binaries.
const std::set<std::string> kSystemDlls = {"KERNEL32.DLL", "ADVAPI32.DLL", "MSVCRT.DLL",
                                           "USER32.DLL",   "VERSION.DLL",  "SHELL32.DLL",
                                           "OLE32.DLL",    "RIRADAVI.DLL"};

TEST(WindowsBinaries, ExportExactlyTheirNamesUndecoratedAndImportOnlySystemDlls) {
  for (const Binary& binary : kBinaries) {
    SCOPED_TRACE(binary.file);
    const PeNames names = ReadPe(kBin + "/" + binary.file);
    ASSERT_EQ(names.error, "");
    EXPECT_EQ(names.machine, 0x014C);  // i386
    EXPECT_EQ(names.exports, binary.exports);
    for (const std::string& dll : names.importedDlls) {
      EXPECT_TRUE(kSystemDlls.count(dll)) << "imports " << dll;
    }
    for (const char* runtime : {"LIBSTDC++-6.DLL", "LIBGCC_S_DW2-1.DLL", "LIBWINPTHREAD-1.DLL"}) {
      EXPECT_FALSE(names.importedDlls.count(runtime)) << runtime;
    }
  }
  // Only VELNARO imports the maker's library, statically and by name.
  EXPECT_TRUE(ReadPe(kBin + "/VELNARO.dll").importedDlls.count("RIRADAVI.DLL"));
}

std::string VersionString(const std::vector<char>& block, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!::VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return "";
  }
  return std::string(value, ::strnlen(value, length));
}

TEST(WindowsBinaries, CarryVersion3000AndTheirOriginalNames) {
  for (const Binary& binary : kBinaries) {
    SCOPED_TRACE(binary.file);
    const std::string path = kBin + "/" + binary.file;
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00030000u);
    EXPECT_EQ(VersionString(block, "FileVersion"), "3.0.0.0");
    EXPECT_EQ(VersionString(block, "ProductVersion"), "3.0.0.0");
    EXPECT_EQ(VersionString(block, "OriginalFilename"), binary.file);
    EXPECT_NE(VersionString(block, "CompanyName"), "");
    EXPECT_NE(VersionString(block, "FileDescription"), "");
    DWORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(*translation, 0x04B00409u);  // U.S. English, Unicode
  }
}

}  // namespace
