// Hexadecimal text and the hex dump: hexadecimal text to numbers and byte
// strings, a number reader for decimal or "0X"-prefixed hexadecimal text,
// and a formatter that renders memory as a classic dump with an offset
// column, sixteen bytes in two groups of eight, and a character column.
//
// The converters never fail: a character that is not a hexadecimal digit
// counts as 0 (lower-case letters count as digits), and a text of the wrong
// length gives 0 or writes nothing, as each routine says. A null text is an
// empty one. All routines are stateless.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velnaro {

/// The value of a two-digit text; 0 for a text of any other length.
std::uint8_t HexToByte(const char* text);

/// The value of a text of up to four digits (padded with leading '0');
/// 0 for a longer text.
std::uint16_t HexToWord(const char* text);

/// The value of a text of up to eight digits (padded with leading '0'); 0 for
/// a longer text.
std::uint32_t HexToDword(const char* text);

/// Converts each pair of digits, first pair first, into the next byte of
/// `buffer` (an odd-length text gets a leading '0'); no terminator is added.
/// Returns the number of bytes written, or -1, writing nothing, when they
/// would not fit `capacity` (or `buffer` is null and there is a byte to write).
int HexToBytes(const char* text, std::uint8_t* buffer, std::size_t capacity);

/// For a text of exactly eight digits, stores the little-endian layout of
/// the 32-bit value it spells into `buffer` (four bytes: the last pair
/// first). Any other length, or a null `buffer`, writes nothing.
void HexToBytesReversed(const char* text, std::uint8_t* buffer);

/// A text longer than two characters that begins with "0x" or "0X" is
/// HexToDword of the rest (so "0x" and nine digits is 0). Anything else is
/// read as a decimal number: leading white space and a sign allowed, the
/// reading stops at the first character that is not a digit, no digits give
/// 0, and a value beyond the 32-bit range is held at its nearest end.
std::int32_t ParseNumber(const char* text);

/// The capacity with which HexDumpEx dumps all of `count` bytes: its text
/// and a NUL (offsets past 0xFFFF make their rows longer, a short last row
/// has a short character column), and with the header on at least room for
/// the header lines and the rows (one at least) counted as full lines, as
/// the fit counts them.
std::size_t HexDumpSize(std::size_t count, bool crlf, const char* prefix, bool header);

/// HexDumpEx with start offset 0 and the header on.
int HexDump(char* buffer, std::size_t capacity, const void* data, std::size_t count, bool crlf,
            const char* prefix);

/// Renders `count` bytes from `data` + `startOffset` as a hex dump into
/// `buffer`; row offsets count from 0 at the first dumped byte. Every line is
/// `prefix`, its content and "\r\n" (`crlf`) or "\n". With `header` on, the
/// dump starts with the column header and a rule of 75 dashes, and only as
/// many whole rows of sixteen bytes as fit `capacity` with the NUL are
/// dumped. L being the length of a full line and estimate (count / 16 + 1) x
/// L + 4, the result is 0 when every byte was dumped; estimate, with the
/// buffer untouched, when not even one row fits after the two header lines;
/// otherwise estimate + 2 x L minus the number of bytes dumped. With `header`
/// off the whole count is dumped, without header and rule, and the text is cut
/// to `capacity` - 1 characters and a NUL: the result is 0 when it was not
/// cut, else HexDumpSize (the capacity it needs). A null `buffer` or a
/// capacity of 0 is never written; null `data` is no bytes. A figure beyond
/// the range of int is given as INT_MAX.
int HexDumpEx(char* buffer, std::size_t capacity, const void* data, std::size_t startOffset,
              std::size_t count, bool crlf, const char* prefix, bool header);

}  // namespace velnaro
