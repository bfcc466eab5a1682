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

#include "platform/error.h"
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
/// path; on Linux inside the prefix, matched as CreateFileA matches it), or 0
/// with the last error set when the file cannot be read
/// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_SHARING_VIOLATION, ...)
/// or holds no version resource (ERROR_RESOURCE_DATA_NOT_FOUND; also for a
/// text file, a DOS program and, on Linux, every NE and LE file). `*handle`
/// (when given) is set to 0. The file is opened sharing only reading, as
/// Windows opens an image for its resources: while another handle writes
/// it, ERROR_SHARING_VIOLATION (Wine reads it when the writer shares
/// reading).
///
/// The block (Linux): the resource's VS_VERSIONINFO as the file holds it
/// (UTF-16 texts), padded to four bytes (R bytes), then the code page the
/// texts were converted to (a DWORD), then R + 4 bytes of ANSI texts: the
/// text of a value that starts at offset X of the resource lies at R + 4 + X,
/// with its NUL. An ANSI text never takes more bytes than its UTF-16 form, so
/// every text has its place. The size is 2 R + 8, about what Windows reports.
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle);

/// Loads the version information of `fileName` into `data` (`size` bytes,
/// as GetFileVersionInfoSizeA reported), the texts converted to the
/// machine's ANSI code page (GetACP()) as the Windows "A" calls give them.
/// FALSE with the last error set when the file cannot be read or holds no
/// version resource (as GetFileVersionInfoSizeA), ERROR_INVALID_PARAMETER for
/// a null `data`. Linux refuses a `size` smaller than the block with
/// ERROR_INSUFFICIENT_BUFFER and writes nothing (Windows fills a cut block,
/// which a later query may read past).
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data);

/// Finds `subBlock` in a block that GetFileVersionInfoA filled: "\" (also ""
/// or "\\") for the fixed block, "\VarFileInfo\Translation" for the
/// (language, code page) pairs, "\StringFileInfo\040904b0\FileVersion" for a
/// text. Names are matched without regard to case, empty components are
/// skipped, names below a table's values are not looked for. On success
/// `*buffer` points into the block and `*length` is the value's length: bytes
/// for "\" and binary values; for texts the stored length, in ANSI bytes with
/// the NUL (an empty text stored with its NUL is 1, one stored without it 0),
/// `*buffer` then being an ANSI text with its NUL. A name that holds no value
/// of its own ("\StringFileInfo") is TRUE with length 0. FALSE, leaving both
/// untouched, with ERROR_RESOURCE_TYPE_NOT_FOUND when the block has no such
/// name, and for "\" when the resource holds no whole fixed block (Linux; a
/// caller would read 52 bytes from it); ERROR_INVALID_PARAMETER for a null
/// argument.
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

/// Decodes the version resource of a PE image (PE32 or PE32+) from its
/// bytes: the RT_VERSION resource of the resource directory named 1 (as
/// Windows looks it up), else the first one, in the language Windows would
/// choose for a user of `language` (it, the neutral language, it without its
/// country, U.S. English, else the resource's first language). Pure: reads
/// nothing but `image`, never outside it. std::nullopt ("no version
/// information") for anything that is not a PE image with a well-formed
/// version resource: truncated headers, offsets or sizes out of range, a
/// resource directory that points into itself or back up its own path, a
/// VS_VERSIONINFO whose parts run past their block. A text whose stated
/// length runs past its own entry ends with the entry, and at its first NUL.
/// The Linux backend reads files with it, for a user of the language of the
/// machine's code page (Japanese for 932, U.S. English for 1252).
std::optional<VersionResource> DecodeVersionResource(std::span<const std::uint8_t> image,
                                                     WORD language = 0x0409);

}  // namespace platform
