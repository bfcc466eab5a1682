// The program's standard output and error. Everything it prints passes
// here, already UTF-8 (and made safe by terminal_text.h where it comes from
// outside): to a console it goes as characters, with the console's
// wide-character write, so that every name shows as it is whatever the
// console's code page, which is left as the user set it; anywhere else (a
// pipe, a file, a Linux terminal) it goes as the UTF-8 bytes themselves,
// through the C library's stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velnaro::cli {

/// UTF-8 that arrives in pieces, turned into UTF-16 as it comes. A character
/// whose bytes are cut between two pieces is held until the rest comes, so
/// the text converts the same however it was cut. A byte that begins no
/// well-formed character (a stray continuation byte, an overlong form, a
/// surrogate, a code point past U+10FFFF) becomes U+FFFD, each byte of a
/// broken character one, as JsonString counts them.
class Utf8ToUtf16 {
 public:
  /// The room Decode needs at least.
  static constexpr std::size_t kMinRoom = 8;

  /// Converts from the front of `bytes` into `out`, which has room for
  /// `room` (at least kMinRoom) units, until `bytes` is used up or `out` is
  /// nearly full; removes what it used from `bytes` and returns the units
  /// written. Nothing fails.
  std::size_t Decode(std::string_view& bytes, char16_t* out, std::size_t room);

  /// Ends the text: U+FFFD into `out` (room for 3) for each byte of a
  /// character left unfinished; returns the units written.
  std::size_t Finish(char16_t* out);

  /// Whether bytes of an unfinished character are held.
  bool Holding() const { return held_ != 0; }

 private:
  char32_t code_ = 0;
  std::uint8_t held_ = 0;  // bytes of the unfinished character taken so far
  std::uint8_t need_ = 0;  // continuation bytes it still needs
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
};

enum class StandardStream { kOutput, kError };

/// Writes UTF-8 `text` to standard output or error: to a console as its
/// characters, elsewhere as its bytes (see above). A character cut at the
/// end of `text` is held for the next write to the stream, and written as
/// U+FFFD when the program ends without its rest. Allocates nothing, so a
/// message gets out when memory has run short. Errors of the stream are
/// ignored: a program whose output has gone has nowhere to say so.
void WriteStandard(StandardStream stream, std::string_view text);

/// Hands what the stream holds to the system (the C library's buffer), so
/// that what is written after it to the other stream comes after it. A cut
/// character stays held.
void FlushStandard(StandardStream stream);

}  // namespace velnaro::cli
