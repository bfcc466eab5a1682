// The version-resource reader shared by both backends: finding the resource
// in a PE image, decoding VS_VERSIONINFO, and the block the Linux backend's
// GetFileVersionInfoA fills and VerQueryValueA reads. Not part of the layer's
// interface: nothing outside platform/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/version_info.h"

namespace platform::common {

/// Where the bytes of an image come from: a span in memory, or a file read
/// piece by piece (a large image need not be read whole for its small
/// version resource).
class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  /// The image's size in bytes.
  virtual std::uint64_t Size() const = 0;
  /// Copies `count` bytes from `offset`; false, with `out` in any state,
  /// when they are not all there or cannot be read.
  virtual bool Read(std::uint64_t offset, std::size_t count, std::uint8_t* out) const = 0;
};

/// An image held in memory.
class SpanImageBytes : public ImageBytes {
 public:
  explicit SpanImageBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool Read(std::uint64_t offset, std::size_t count, std::uint8_t* out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

/// What looking for the version resource found.
enum class VersionSearch {
  kFound,       ///< `raw` holds the resource's VS_VERSIONINFO
  kNotPe,       ///< no PE image (a text, a DOS program, an NE or LE file)
  kNoResource,  ///< a PE image without a version resource
  kMalformed,   ///< headers or the resource directory out of range or looping
  kUnreadable,  ///< the bytes could not be read
};

/// The languages a version resource is looked for in, best first, for a
/// user of `language`: it, the neutral language, it without its country,
/// U.S. English; a resource in none of them is taken in its first language.
std::vector<std::uint16_t> ResourceLanguages(WORD language);

/// The language of a machine whose ANSI code page is `codePage` (Linux has
/// no user interface language to ask): Japanese for 932, the Chinese and
/// Korean ones for 936, 949 and 950, U.S. English for the rest.
WORD LanguageOfCodePage(UINT codePage);

/// Finds the version resource of a PE image in the language the system
/// would choose for a user of `language` and copies its VS_VERSIONINFO (as
/// long as its root entry says, at most 65,535 bytes) into `raw`, without
/// checking more of it than its root's length.
VersionSearch FindVersionResource(const ImageBytes& image, std::vector<std::uint8_t>& raw,
                                  WORD language);

/// Decodes a VS_VERSIONINFO block as a resource holds it; std::nullopt when
/// it is malformed (the same rules as DecodeVersionResource). `raw` of the
/// result is the block.
std::optional<VersionResource> DecodeVersionBlock(std::span<const std::uint8_t> raw);

/// The size of the block GetFileVersionInfoA fills for a decoded resource
/// (platform/version_info.h describes the layout).
std::size_t VersionInfoBlockSize(const VersionResource& resource);

/// Fills `out` (VersionInfoBlockSize bytes) with the block for `resource`,
/// its texts converted to `codePage`.
void BuildVersionInfoBlock(const VersionResource& resource, UINT codePage, std::uint8_t* out);

/// VerQueryValueA's lookup in a block BuildVersionInfoBlock filled; false
/// when there is no such name or, for the root, no whole fixed block.
bool QueryVersionInfoBlock(const std::uint8_t* block, std::string_view subBlock,
                           const std::uint8_t** value, UINT* length);

}  // namespace platform::common
