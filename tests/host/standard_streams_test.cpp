// The conversion of the program's UTF-8 for a console: the same characters
// however the text was cut into writes, and one U+FFFD for each byte of what
// is not UTF-8, as the JSON escaping counts them.
#include "host/common/standard_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velnaro::cli {
namespace {

// Feeds `pieces` one after the other into one decoder, with `room` units
// of output at a time, and ends the text.
std::u16string Convert(const std::vector<std::string_view>& pieces, std::size_t room) {
  Utf8ToUtf16 decoder;
  std::u16string out;
  std::vector<char16_t> units(room);
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const std::size_t written = decoder.Decode(piece, units.data(), room);
      out.append(units.data(), written);
    }
  }
  char16_t last[3];
  out.append(last, decoder.Finish(last));
  return out;
}

struct Case {
  const char* what;
  std::string in;
  std::u16string out;
};

const Case kCases[] = {
    {"Japanese", "日本語テスト", u"日本語テスト"},
    {"accented Latin", "Crème brûlée", u"Crème brûlée"},
    {"a four-byte character", "a\xf0\x9f\x98\x80z", u"a\U0001F600z"},
    {"the largest code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
    {"an overlong two-byte form", "\xc0\xaf", u"\uFFFD\uFFFD"},
    {"an overlong three-byte form", "\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},
    {"a surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a character broken off by a letter", "a\xe6\x97z", u"a\uFFFD\uFFFDz"},
    {"a character broken off by another", "\xe6\x97\xc3\xa8", u"\uFFFD\uFFFD\u00e8"},
    {"a stray continuation byte", "\x80x", u"\uFFFDx"},
    {"a byte no character starts with", "\xff", u"\uFFFD"},
    {"a character unfinished at the end", "end \xe6\x97", u"end \uFFFD\uFFFD"},
    {"controls pass as they are", "\x1b[1m\n", u"\x1b[1m\n"},
};

TEST(Utf8ToUtf16, ConvertsTheSameHoweverTheTextIsCut) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Convert({c.in}, 64), c.out);
    // Cut in two at every byte.
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      const std::string_view in(c.in);
      EXPECT_EQ(Convert({in.substr(0, cut), in.substr(cut)}, Utf8ToUtf16::kMinRoom), c.out)
          << "cut at " << cut;
    }
    // One byte a write.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < c.in.size(); ++i)
      bytes.push_back(std::string_view(c.in).substr(i, 1));
    EXPECT_EQ(Convert(bytes, Utf8ToUtf16::kMinRoom), c.out);
  }
}

TEST(Utf8ToUtf16, FillsTheRoomItIsGivenAndGoesOnWhereItStopped) {
  // Long text through the least room: every boundary of the output lands
  // on a character somewhere, surrogate pairs included.
  std::string in;
  std::u16string out;
  for (int i = 0; i < 200; ++i) {
    in += "日\xf0\x9f\x98\x80\xc3\xa8x";
    out += u"日\U0001F600\u00e8x";
  }
  for (std::size_t room : {Utf8ToUtf16::kMinRoom, Utf8ToUtf16::kMinRoom + 1, std::size_t{512}}) {
    EXPECT_EQ(Convert({in}, room), out) << room;
  }
}

}  // namespace
}  // namespace velnaro::cli
