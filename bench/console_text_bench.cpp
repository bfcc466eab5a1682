// The conversion of the program's UTF-8 for a console, which every write to
// a console passes: a line of ASCII output (nearly all of it), Japanese and
// accented names, beside the platform's whole-text conversion of the same.
// The items counted are the text's bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "host/common/standard_streams.h"
#include "platform/codepage.h"

namespace {

const std::string kAscii =
    "0010 : 00 20 7E 7F 41 42 43 44 : 45 46 47 48 49 4A 4B 4C : . ~.ABCDEFGHIJKL\n";
const std::string kJapanese =
    "copied HKLM\\Software\\日本語テスト\\ソフト to HKLM\\Software\\日本語\n";
const std::string kAccented = "copied HKLM\\Software\\Crème brûlée\\Café to HKLM\\Software\\Été\n";

void Decode(benchmark::State& state, const std::string& line) {
  std::string text;
  while (text.size() < 4096) text += line;
  char16_t units[512];
  for (auto _ : state) {
    velnaro::cli::Utf8ToUtf16 decoder;
    std::string_view rest = text;
    while (!rest.empty()) benchmark::DoNotOptimize(decoder.Decode(rest, units, std::size(units)));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ToWide(benchmark::State& state, const std::string& line) {
  std::string text;
  while (text.size() < 4096) text += line;
  for (auto _ : state) {
    std::u16string wide = platform::ToWide(text, platform::CP_UTF8);
    benchmark::DoNotOptimize(wide);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeAscii(benchmark::State& state) {
  Decode(state, kAscii);
}
void BM_DecodeJapanese(benchmark::State& state) {
  Decode(state, kJapanese);
}
void BM_DecodeAccented(benchmark::State& state) {
  Decode(state, kAccented);
}
void BM_ToWideAscii(benchmark::State& state) {
  ToWide(state, kAscii);
}
void BM_ToWideJapanese(benchmark::State& state) {
  ToWide(state, kJapanese);
}

BENCHMARK(BM_DecodeAscii);
BENCHMARK(BM_DecodeJapanese);
BENCHMARK(BM_DecodeAccented);
BENCHMARK(BM_ToWideAscii);
BENCHMARK(BM_ToWideJapanese);

}  // namespace

BENCHMARK_MAIN();
