// The executable builder of the tests. Layouts follow the PE format's
// published structures: the old MZ header, the COFF file header, the PE32
// optional header, one section header, and the resource directory's three
// levels (type, name, language) above one data entry.
#include "tests/support/pe_image.h"

#include <cstring>

namespace velnaro::test {

namespace {

void Put16(std::string& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::size_t at, std::uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

void Append16(std::string& out, std::uint32_t value) {
  out.append(2, '\0');
  Put16(out, out.size() - 2, value);
}

void Append32(std::string& out, std::uint32_t value) {
  out.append(4, '\0');
  Put32(out, out.size() - 4, value);
}

void AppendText(std::string& out, const std::u16string& text) {
  for (char16_t c : text) Append16(out, c);
  Append16(out, 0);
}

void Align4(std::string& out) {
  out.append((4 - out.size() % 4) % 4, '\0');
}

// One node of the version block: length, value length, type, key, padding,
// value, padding, children; the length counts everything but the padding
// after the last child.
std::string Node(const std::u16string& key, std::uint16_t type, const std::string& value,
                 std::uint16_t valueLength, const std::vector<std::string>& children) {
  std::string node;
  Append16(node, 0);
  Append16(node, valueLength);
  Append16(node, type);
  AppendText(node, key);
  Align4(node);
  node += value;
  for (const std::string& child : children) {
    Align4(node);
    node += child;
  }
  Put16(node, 0, static_cast<std::uint32_t>(node.size()));
  return node;
}

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

constexpr std::uint32_t kNewHeaderOffset = 0x80;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kResourceRva = 0x1000;
constexpr std::uint16_t kOptionalHeaderSize = 224;

// The resource section for one RT_VERSION resource, ID 1, language 0x0409.
std::string ResourceSection(const std::string& data) {
  std::string out;
  auto directory = [&out](std::uint32_t id, std::uint32_t target, bool subdirectory) {
    out.append(12, '\0');  // characteristics, time stamp, version
    Append16(out, 0);      // named entries
    Append16(out, 1);      // ID entries
    Append32(out, id);
    Append32(out, target | (subdirectory ? 0x80000000u : 0));
  };
  directory(16, 24, true);           // type RT_VERSION -> name level at 24
  directory(1, 48, true);            // name 1 -> language level at 48
  directory(0x0409, 72, false);      // language -> data entry at 72
  Append32(out, kResourceRva + 88);  // data RVA
  Append32(out, static_cast<std::uint32_t>(data.size()));
  Append32(out, 0);  // code page
  Append32(out, 0);
  out += data;  // at 88
  return out;
}

}  // namespace

std::u16string Utf16(const char* text) {
  std::u16string out;
  for (; *text != '\0'; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

std::string BuildVersionBlock(const VersionSpec& spec) {
  std::string fixed;
  if (spec.fileVersion) {
    const auto& f = *spec.fileVersion;
    const auto& p = spec.productVersion;
    Append32(fixed, 0xFEEF04BD);
    Append32(fixed, 0x00010000);
    Append32(fixed, (static_cast<std::uint32_t>(f[0]) << 16) | f[1]);
    Append32(fixed, (static_cast<std::uint32_t>(f[2]) << 16) | f[3]);
    Append32(fixed, (static_cast<std::uint32_t>(p[0]) << 16) | p[1]);
    Append32(fixed, (static_cast<std::uint32_t>(p[2]) << 16) | p[3]);
    Append32(fixed, 0x3F);        // flags mask
    Append32(fixed, 0);           // flags
    Append32(fixed, 0x00040004);  // VOS_NT_WINDOWS32
    Append32(fixed, 2);           // VFT_DLL
    Append32(fixed, 0);
    Append32(fixed, 0);
    Append32(fixed, 0);
  }
  std::vector<std::string> children;
  if (!spec.tables.empty()) {
    std::vector<std::string> tables;
    for (const VersionTableSpec& table : spec.tables) {
      std::vector<std::string> strings;
      for (const auto& [name, text] : table.values) {
        std::string value;
        AppendText(value, text);
        strings.push_back(Node(name, 1, value, static_cast<std::uint16_t>(text.size() + 1), {}));
      }
      tables.push_back(Node(table.key, 1, "", 0, strings));
    }
    children.push_back(Node(u"StringFileInfo", 1, "", 0, tables));
  }
  if (spec.withTranslation) {
    std::string pairs;
    for (const auto& [language, codePage] : spec.translations) {
      Append16(pairs, language);
      Append16(pairs, codePage);
    }
    const std::string var =
        Node(u"Translation", 0, pairs, static_cast<std::uint16_t>(pairs.size()), {});
    children.push_back(Node(u"VarFileInfo", 1, "", 0, {var}));
  }
  return Node(u"VS_VERSION_INFO", 0, fixed, static_cast<std::uint16_t>(fixed.size()), children);
}

std::string BuildPeImage(const PeSpec& spec) {
  const bool withResource = spec.versionBlock.has_value();
  const std::uint16_t sections = withResource ? 1 : 0;
  const std::uint32_t headersSize =
      AlignUp(kNewHeaderOffset + 4 + 20 + kOptionalHeaderSize + 40u * sections, kFileAlignment);
  const std::string resource = withResource ? ResourceSection(*spec.versionBlock) : "";
  const auto resourceRaw = AlignUp(static_cast<std::uint32_t>(resource.size()), kFileAlignment);
  const std::uint32_t imageSize =
      withResource
          ? kResourceRva + AlignUp(static_cast<std::uint32_t>(resource.size()), kSectionAlignment)
          : kSectionAlignment;

  std::string out(headersSize, '\0');
  out[0] = 'M';
  out[1] = 'Z';
  Put32(out, 0x3C, kNewHeaderOffset);
  std::size_t at = kNewHeaderOffset;
  std::memcpy(&out[at], "PE\0\0", 4);
  at += 4;
  Put16(out, at, 0x014C);  // i386
  Put16(out, at + 2, sections);
  Put32(out, at + 4, spec.linkTime);
  Put16(out, at + 16, kOptionalHeaderSize);
  Put16(out, at + 18, 0x2102);  // executable, 32-bit, DLL
  at += 20;
  const std::size_t optional = at;
  Put16(out, optional, 0x010B);           // PE32
  out[optional + 2] = 2;                  // linker version
  Put32(out, optional + 28, 0x10000000);  // image base
  Put32(out, optional + 32, kSectionAlignment);
  Put32(out, optional + 36, kFileAlignment);
  Put16(out, optional + 40, 4);  // operating system version 4.0
  Put16(out, optional + 48, 4);  // subsystem version 4.0
  Put32(out, optional + 56, imageSize);
  Put32(out, optional + 60, headersSize);
  Put32(out, optional + 64, spec.checksum);
  Put16(out, optional + 68, 2);         // Windows GUI subsystem
  Put32(out, optional + 72, 0x100000);  // stack reserve
  Put32(out, optional + 76, 0x1000);
  Put32(out, optional + 80, 0x100000);  // heap reserve
  Put32(out, optional + 84, 0x1000);
  Put32(out, optional + 92, 16);  // data directories
  if (withResource) {
    Put32(out, optional + 96 + 2 * 8, kResourceRva);
    Put32(out, optional + 96 + 2 * 8 + 4, static_cast<std::uint32_t>(resource.size()));
    const std::size_t section = optional + kOptionalHeaderSize;
    std::memcpy(&out[section], ".rsrc", 5);
    Put32(out, section + 8, static_cast<std::uint32_t>(resource.size()));
    Put32(out, section + 12, kResourceRva);
    Put32(out, section + 16, resourceRaw);
    Put32(out, section + 20, headersSize);
    Put32(out, section + 36, 0x40000040);  // initialised data, readable
    out += resource;
    out.append(resourceRaw - resource.size(), '\0');
  }
  out.append(spec.padding, '\0');
  return out;
}

std::string BuildMzFile(std::uint32_t newHeaderOffset, const std::string& newHeader) {
  std::string out(64, '\0');
  out[0] = 'M';
  out[1] = 'Z';
  Put32(out, 0x3C, newHeaderOffset);
  if (!newHeader.empty() && newHeaderOffset >= out.size() && newHeaderOffset < 0x10000) {
    out.resize(newHeaderOffset, '\0');
    out += newHeader;
  }
  return out;
}

std::string NewHeaderWithSignature(const char* signature) {
  std::string header(64, '\0');
  header[0] = signature[0];
  header[1] = signature[1];
  return header;
}

}  // namespace velnaro::test
