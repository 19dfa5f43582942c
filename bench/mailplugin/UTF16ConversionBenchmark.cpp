// Throughput of the UTF-8 to UTF-16 conversion and back over 100 MB of mixed text, the work of
// reading and writing every body, file and parameter of the plug-in.
#include "bench/mailplugin/MixedText.h"
#include "mailplugin/text/ucstring.h"

#include <benchmark/benchmark.h>

namespace {

const std::string &sampleUTF8() {
  static const std::string text = mixedUTF8Text(100 * 1000 * 1000);
  return text;
}

// Converted from sampleUTF8, so both directions work on the same text. Whichever benchmark asks
// first pays for building it, before its timed loop.
const ucstring &sampleUTF16() {
  static const ucstring text = ucstringFromUTF8String(sampleUTF8());
  return text;
}

void UTF8ToUTF16(benchmark::State &state) {
  const std::string &text = sampleUTF8();
  for (auto _ : state) {
    ucstring converted = ucstringFromUTF8String(text);
    benchmark::DoNotOptimize(converted.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(UTF8ToUTF16)->Unit(benchmark::kMillisecond)->Iterations(5);

void UTF16ToUTF8(benchmark::State &state) {
  const ucstring &text = sampleUTF16();
  for (auto _ : state) {
    std::string converted = ucstringToUTF8String(text);
    benchmark::DoNotOptimize(converted.data());
  }
  // Counts the UTF-8 bytes produced, not the UTF-16 bytes read, to keep the figure comparable with
  // UTF8ToUTF16.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleUTF8().size()));
}
BENCHMARK(UTF16ToUTF8)->Unit(benchmark::kMillisecond)->Iterations(5);

void UTF8RoundTrip(benchmark::State &state) {
  const std::string &text = sampleUTF8();
  for (auto _ : state) {
    // The UTF-16 text is a temporary that dies at the end of this statement, so allocating and
    // freeing it is timed too.
    std::string back = ucstringToUTF8String(ucstringFromUTF8String(text));
    benchmark::DoNotOptimize(back.data());
  }
  // The text counts once although it is converted twice: if each direction ran at 1 GB/s, this
  // would show about 500 MB/s.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(UTF8RoundTrip)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
