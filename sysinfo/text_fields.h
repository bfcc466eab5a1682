// Text fields, tokens and string lists: splitting lines at separators,
// picking out quoted strings, replacing substrings, walking NUL-separated
// string blocks, centring and XML escaping.
//
// Every routine works on 8-bit text in the machine's ANSI code page, which
// may be a double-byte one: scans step over double-byte characters whole,
// and a separator or search text matches only at a character boundary. Text
// results go into a caller's buffer with a bounded copy (at most capacity - 1
// bytes and always a NUL): results are cut, never overrun. All routines are
// stateless. Null text arguments are taken as empty texts.
#pragma once

#include <cstddef>
#include <string_view>

namespace velnaro {

/// GetField, GetQuotedField, GetQuotedString: the input text is empty.
constexpr int kFieldEmptyInput = -1;
/// GetField, GetQuotedField, GetQuotedString: the field exists but could not
/// be copied (no buffer, or a capacity of 0).
constexpr int kFieldCopyFailed = -2;

/// Copies at most `capacity` - 1 bytes of `text` and a NUL into `buffer`.
/// Returns false, writing nothing, when `buffer` is null or `capacity` is 0.
bool CopyBounded(char* buffer, std::size_t capacity, std::string_view text);

/// Replaces every occurrence of `search` in `source` by `replacement`, left
/// to right; matches do not overlap and the replacement is never searched
/// again. Copies the answer into `buffer`. Returns 1 when the copy was made,
/// 0 when `buffer` is null or `capacity` is 0. An empty `search` replaces
/// nothing (the answer is `source`).
int ReplaceAllToBuffer(const char* source, const char* search, const char* replacement,
                       char* buffer, std::size_t capacity);

/// Splits `line` at each `separator` into fields trimmed of white space
/// (blank, TAB, LF, VT, FF, CR); an empty field counts, a line ending with
/// the separator adds no field after it, a rest of only white space adds an
/// empty one. Returns -1 for an empty line, else the number of fields n;
/// when 0 <= `index` < n it copies field `index` into `buffer` (-2 when that
/// copy fails); a negative or too large `index` leaves the buffer untouched.
/// An empty `separator` splits nothing: the trimmed line is the one field.
int GetField(const char* line, const char* separator, int index, char* buffer,
             std::size_t capacity);

/// Like GetField, but `quote` protects the separators between an opening
/// and a closing quote, which are taken out of the field. The line is
/// trimmed first; what is left after the last separator is always a field
/// (possibly empty). An unclosed quote makes the text after it, trimmed, a
/// field, and the empty end follows it. Results as for GetField. An empty
/// `quote` quotes nothing.
int GetQuotedField(const char* line, const char* separator, const char* quote, int index,
                   char* buffer, std::size_t capacity);

/// Counts the texts between pairs of double quotes in `text` (an unclosed
/// quote adds nothing). Returns -1 for an empty text; for `index` < 0 the
/// count n; for `index` < n the count after copying string `index` into
/// `buffer` (-2 when that copy fails); -1 when `index` >= n.
int GetQuotedString(const char* text, int index, char* buffer, std::size_t capacity);

/// The byte index of the last '\' that is a character of its own (never the
/// second byte of a double-byte character), or -1 when there is none.
int FindLastBackslash(const char* text);

/// The start of string number `index` (from 0) in a block of `size` bytes of
/// NUL-terminated strings; null when the block ends first, when `index` is
/// negative or when `block` is null.
const char* NthString(const char* block, int index, std::size_t size);

/// The address just past the first two consecutive zero bytes from `block`
/// on. The block must contain them (a string list ended by an empty string);
/// null for a null block.
const char* EndOfStringList(const char* block);

/// Centres `text` within 79 columns: (79 - length) / 2 blanks in front, none
/// when that is below 1. Copies the result into `buffer` and returns the
/// length stored (0 when `buffer` is null or `capacity` is 0).
int CenterText(const char* text, char* buffer, std::size_t capacity);

/// Zero-fills `buffer`, then copies `text` escaped for XML: "&amp;", "&lt;",
/// "&gt;", "&apos;", "&quot;"; control bytes and bytes from 0x80 that start no
/// double-byte character become blanks. Stops when fewer than six bytes are
/// free or a replacement would take the buffer's last byte, which always
/// stays a NUL. Always returns 1 (a null buffer or a capacity of 0 writes
/// nothing).
int EscapeXmlText(const char* text, char* buffer, std::size_t capacity);

}  // namespace velnaro
