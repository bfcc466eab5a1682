// Writes through the program's standard streams in pieces cut inside
// characters, for the test of the streams themselves on a console and on
// pipes: "日本語テスト" a byte a write, "Crème brûlée" cut inside each
// accented letter, a line on standard error between them cut inside its
// first character, and at the end a character the program never finishes.
#include <string_view>

#include "host/common/standard_streams.h"
#include "platform/machine.h"

int main() {
  using velnaro::cli::StandardStream;
  using velnaro::cli::WriteStandard;
  platform::UseByteExactStandardStreams();
  const std::string_view japanese = "日本語テスト\n";
  for (std::size_t i = 0; i < japanese.size(); ++i) {
    WriteStandard(StandardStream::kOutput, japanese.substr(i, 1));
  }
  WriteStandard(StandardStream::kError, "velnaro: \xe6\x97");
  WriteStandard(StandardStream::kError, "\xa5本語テスト Crème brûlée\n");
  for (const char* piece : {"Cr\xc3", "\xa8me br\xc3", "\xbbl\xc3",
                            "\xa9"
                            "e\n"}) {
    WriteStandard(StandardStream::kOutput, piece);
  }
  WriteStandard(StandardStream::kOutput, "end \xe6\x97");
  return 0;
}
