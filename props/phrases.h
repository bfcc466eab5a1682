// The phrase table: long phrases that property values often hold (makers,
// product lines, copyright prefixes), each with a short token "&NN#" (NN its
// index in two upper-case hexadecimal digits). Values are encoded to tokens
// and decoded back; the listing decodes everything it shows.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace velnaro {

/// The number of entries in the phrase table, and of those that encoding
/// and decoding use (entries 0x00 to 0x12).
constexpr std::size_t kPhraseCount = 49;
constexpr std::size_t kCodedPhraseCount = 0x13;

/// The phrase table, built on first use and kept until the program or the
/// module that holds this library is unloaded. The module builds it when it
/// is loaded; a program builds it the first time it asks. Never fails.
const std::array<std::string, kPhraseCount>& PhraseTable();

/// The token of entry `index`: "&%02X#".
std::string PhraseToken(std::size_t index);

/// `value` with every occurrence of entries 0x00 to 0x12, in that order
/// (longer phrases before the shorter ones they contain), replaced by their
/// tokens.
std::string EncodePhrases(std::string_view value);

/// `value` with every token of entries 0x00 to 0x12 replaced by its entry,
/// in that order. A token-shaped text is decoded whatever its origin; other
/// tokens (entries 0x13 on, lower-case digits) stay as they are.
std::string DecodePhrases(std::string_view value);

/// `text` with every occurrence of `find` replaced by `replacement`, left to
/// right, case-sensitive, matching only where a character of the machine's
/// code page begins; a replacement is never searched again. An empty `find`
/// replaces nothing. Linear in the text for a short `find`.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);

}  // namespace velnaro
