// The builder's forms that take a description of what a file holds: they
// make their entries and images with the builder's encoder and layout, so
// every test's files come from the same code.
#include "tests/support/pe_image.h"

namespace velnaro::test {

namespace {

// A container entry as resource compilers write it: no value, type 1.
VersionEntry Container(std::u16string key, std::vector<VersionEntry> children) {
  VersionEntry e;
  e.key = std::move(key);
  e.textType = true;
  e.children = std::move(children);
  return e;
}

// Packs two neighbouring words with the first on top, so `i` may be at most 2: {1, 2, 3, 4} gives
// 0x00010002 at 0 and 0x00030004 at 2.
std::uint32_t High(const std::array<std::uint16_t, 4>& v, int i) {
  return (static_cast<std::uint32_t>(v[i]) << 16) | v[i + 1];
}

}  // namespace

std::u16string Utf16(const char* text) {
  std::u16string out;
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended where char is
  // signed.
  for (; *text != '\0'; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

std::string BuildVersionBlock(const VersionSpec& spec) {
  VersionEntry root;
  root.key = u"VS_VERSION_INFO";
  if (spec.fileVersion) {
    const auto& f = *spec.fileVersion;
    const auto& p = spec.productVersion;
    root.binary = FixedBlock(High(f, 0), High(f, 2), High(p, 0), High(p, 2));
  }
  if (!spec.tables.empty()) {
    std::vector<VersionEntry> tables;
    for (const VersionTableSpec& table : spec.tables) {
      std::vector<VersionEntry> strings;
      for (const auto& [name, text] : table.values) strings.push_back(Text(name, text));
      tables.push_back(Container(table.key, std::move(strings)));
    }
    root.children.push_back(Container(u"StringFileInfo", std::move(tables)));
  }
  // With an empty `translations` the Translation entry is still written, with a value of length
  // zero.
  if (spec.withTranslation) {
    VersionEntry var;
    var.key = u"Translation";
    for (const auto& [language, codePage] : spec.translations) {
      // Writing at the current size appends, so each pair takes four bytes, language first:
      // (0x0409, 0x04B0) becomes 09 04 B0 04.
      PutWord(var.binary, var.binary.size(), language);
      PutWord(var.binary, var.binary.size(), codePage);
    }
    root.children.push_back(Container(u"VarFileInfo", {std::move(var)}));
  }
  return AsString(EncodeEntry(root));
}

std::string BuildPeImage(const PeSpec& spec) {
  PeOptions options;
  options.linkTime = spec.linkTime;
  options.checksum = spec.checksum;
  // A block that is present but empty still gets a resource directory, whose data entry then has
  // size zero.
  options.withResources = spec.versionBlock.has_value();
  std::vector<std::uint8_t> resource;
  if (spec.versionBlock) resource.assign(spec.versionBlock->begin(), spec.versionBlock->end());
  std::string out = AsString(BuildPeImage(resource, options).bytes);
  // The zeros follow the section's raw data, so no size in the headers counts them.
  out.append(spec.padding, '\0');
  return out;
}

std::string BuildMzFile(std::uint32_t newHeaderOffset, const std::string& newHeader) {
  std::vector<std::uint8_t> out(64, 0);
  out[0] = 'M';
  out[1] = 'Z';
  PutDword(out, 0x3C, newHeaderOffset);
  // The field at 0x3C keeps the offset even when nothing is written there. An offset below 64
  // would overlap the old header, and the upper bound keeps the file small: 0x80 with a 64-byte
  // header gives 192 bytes, 0x10000 leaves 64.
  if (!newHeader.empty() && newHeaderOffset >= out.size() && newHeaderOffset < 0x10000) {
    out.resize(newHeaderOffset, 0);
    out.insert(out.end(), newHeader.begin(), newHeader.end());
  }
  return AsString(out);
}

std::string NewHeaderWithSignature(const char* signature) {
  std::string header(64, '\0');
  // Reads two characters unchecked, so `signature` needs at least two.
  header[0] = signature[0];
  header[1] = signature[1];
  return header;
}

std::vector<std::uint8_t> DosImage(const char* newHeader) {
  const std::string file =
      newHeader != nullptr ? BuildMzFile(0x80, NewHeaderWithSignature(newHeader)) : BuildMzFile(0);
  std::vector<std::uint8_t> out(file.begin(), file.end());
  // Grows the 192 bytes with a new header, or the 64 without, to 512.
  out.resize(0x200, 0);
  return out;
}

}  // namespace velnaro::test
