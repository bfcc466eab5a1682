// File version resources, as the system's version API gives them: on Windows
// the system's own calls; on Linux the layer's own reader of the version
// resource inside PE images (the resource directory, VS_VERSIONINFO,
// StringFileInfo and VarFileInfo), giving what the Windows "A" calls give,
// with texts in the machine's ANSI code page. NE and LE files have no version
// information on Linux.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

/// The fixed block ("\") of a version resource, as the system lays it out.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

/// The size of the block GetFileVersionInfoA needs for `fileName` (a Windows
/// path), or 0 with the last error set (ERROR_FILE_NOT_FOUND,
/// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_DATA_NOT_FOUND, ...) when the
/// file cannot be read or holds no version resource. `*handle` is set to 0.
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle);

/// Loads the version information of `fileName` into `data` (`size` bytes,
/// as GetFileVersionInfoSizeA reported). FALSE with the last error set when
/// the file cannot be read or holds no version resource.
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data);

/// Finds `subBlock` ("\", "\VarFileInfo\Translation",
/// "\StringFileInfo\040904b0\FileVersion", ...) in a block that
/// GetFileVersionInfoA filled. On success `*buffer` points into the block and
/// `*length` is the value's length (bytes for "\" and binary values,
/// characters with the NUL for texts). FALSE, leaving both untouched, when the
/// block has no such value.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length);

/// One string value of a StringFileInfo table: its name and text (UTF-16
/// code units as stored, without the terminating NUL).
struct VersionString {
  std::u16string name;
  std::u16string text;
};

/// One StringFileInfo table: its key ("040904b0") and its values in order.
struct VersionStringTable {
  std::u16string key;
  std::vector<VersionString> values;
};

/// A version resource decoded from a PE image's bytes.
struct VersionResource {
  std::optional<VS_FIXEDFILEINFO> fixed;
  /// "\VarFileInfo\Translation": (language, code page) pairs, as stored.
  std::vector<std::pair<WORD, WORD>> translations;
  bool hasTranslationList = false;
  std::vector<VersionStringTable> stringTables;
  /// The raw VS_VERSIONINFO block, as the resource holds it.
  std::vector<std::uint8_t> raw;
};

/// Decodes the version resource of a PE image from its bytes: the first
/// RT_VERSION resource of the resource directory. Pure: reads nothing but
/// `image`, never outside it. std::nullopt for anything that is not a PE
/// image with a well-formed version resource (truncated headers, offsets or
/// sizes out of range, a resource directory that points into itself).
std::optional<VersionResource> DecodeVersionResource(std::span<const std::uint8_t> image);

}  // namespace platform
