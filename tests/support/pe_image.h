// Executable files built in test code: PE images with or without a version
// resource, and the DOS, NE, LE and LX headers the executable readers tell
// apart. Each is the smallest file the readers (ours and the system's) take
// for what it stands for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velnaro::test {

/// One StringFileInfo table: its key ("040904b0") and name/text pairs in
/// UTF-16, written in the order given.
struct VersionTableSpec {
  std::u16string key;
  std::vector<std::pair<std::u16string, std::u16string>> values;
};

/// What a version resource holds.
struct VersionSpec {
  /// The fixed block's file and product versions (most significant first);
  /// no fixed block when absent.
  std::optional<std::array<std::uint16_t, 4>> fileVersion;
  std::array<std::uint16_t, 4> productVersion{};
  /// "\VarFileInfo\Translation" pairs (language, code page); no VarFileInfo
  /// block when `withTranslation` is false.
  bool withTranslation = true;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
  std::vector<VersionTableSpec> tables;
};

/// The VS_VERSIONINFO block of `spec`, as a resource holds it.
std::string BuildVersionBlock(const VersionSpec& spec);

/// What a PE image holds.
struct PeSpec {
  std::uint32_t linkTime = 0;
  std::uint32_t checksum = 0;
  /// The RT_VERSION resource's bytes; a .rsrc section only when given.
  std::optional<std::string> versionBlock;
  /// Bytes of nothing in particular after the sections, to make a large file.
  std::size_t padding = 0;
};

/// A 32-bit PE image (a DLL without code) that the system's loader maps as
/// data and its version API reads.
std::string BuildPeImage(const PeSpec& spec);

/// An "MZ" file whose offset field at 0x3C holds `newHeaderOffset`, with
/// `newHeader` written at that offset when it lies inside the file (else the
/// file ends after the 64-byte old header).
std::string BuildMzFile(std::uint32_t newHeaderOffset, const std::string& newHeader = "");

/// The first bytes of a new header with a two-letter signature ("NE", "LE",
/// "LX"), the rest zero.
std::string NewHeaderWithSignature(const char* signature);

/// UTF-16 text of ASCII `text`.
std::u16string Utf16(const char* text);

}  // namespace velnaro::test
