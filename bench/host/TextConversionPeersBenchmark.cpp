// The host's text conversions on 100 MB, each beside glibc's iconv converting the same buffer in
// one call: UTF-8 and Windows-1252 bytes into a text (Tb_Text_AssignWithLength) and a text into
// UTF-8 and Windows-1252 bytes (Tb_Text_GetBytesEx), the work under every text a plug-in reads or
// writes. Each side makes its own output as the callers do: a decoded text is allocated by the
// converter, encoded bytes go into a buffer the caller sized once.
#include "bench/support/PeerComparison.h"
#include "host/sdk/TbWrapper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <memory>
#include <string>

namespace {

using bench_support::comparePeers;

constexpr size_t kTextBytes = 100 * 1000 * 1000;

// Text that Windows-1252 can also hold: accented letters and a dash among ASCII, lines ended
// by CR as the host ends them.
const std::string &utf8Bytes() {
  static const std::string bytes = [] {
    const std::string line = "Grüße aus Köln, café — naïve résumé 0123456789 ABCDEFGHIJ\r";
    std::string made;
    made.reserve(kTextBytes + line.size());
    while (made.size() + line.size() <= kTextBytes)
      made += line;
    return made;
  }();
  return bytes;
}

// Converts all of `input` with one iconv call into `output` (which must be large enough);
// answers the bytes written.
size_t iconvWhole(const char *to, const char *from, const char *input, size_t inputBytes,
                  char *output, size_t outputBytes) {
  iconv_t converter = iconv_open(to, from);
  char *in = const_cast<char *>(input);
  char *out = output;
  size_t outLeft = outputBytes;
  if (iconv(converter, &in, &inputBytes, &out, &outLeft) == static_cast<size_t>(-1))
    std::fprintf(stderr, "iconv from %s to %s failed\n", from, to);
  iconv_close(converter);
  return outputBytes - outLeft;
}

const std::string &windows1252Bytes() {
  static const std::string bytes = [] {
    std::string made(utf8Bytes().size(), '\0');
    made.resize(iconvWhole("WINDOWS-1252", "UTF-8", utf8Bytes().data(), utf8Bytes().size(),
                           made.data(), made.size()));
    return made;
  }();
  return bytes;
}

const tbx::Text &sampleText() {
  static const tbx::TextUniquePtr text = [] {
    tbx::TextUniquePtr made;
    made->AssignWithLength(utf8Bytes().data(), static_cast<uint32_t>(utf8Bytes().size()),
                           tbx::kEncodingUTF8);
    return made;
  }();
  return *text;
}

const std::u16string &sampleUnits() {
  static const std::u16string units = [] {
    std::u16string made(sampleText().GetSize(), u'\0');
    sampleText().GetUnicode(made.data(), 0, static_cast<uint32_t>(made.size()));
    return made;
  }();
  return units;
}

void decodeAgainstIconv(benchmark::State &state, const char *row, const std::string &bytes,
                        int32_t encoding, const char *iconvName) {
  comparePeers(
      state, row, "iconv, one call", bytes.size(),
      [&] {
        tbx::TextUniquePtr text;
        text->AssignWithLength(bytes.data(), static_cast<uint32_t>(bytes.size()), encoding);
        benchmark::DoNotOptimize(text->GetSize());
      },
      [&] {
        // At most one UTF-16 unit a byte, as the converter may allocate.
        std::unique_ptr<char[]> units(new char[2 * bytes.size()]);
        benchmark::DoNotOptimize(iconvWhole("UTF-16LE", iconvName, bytes.data(), bytes.size(),
                                            units.get(), 2 * bytes.size()));
      },
      5);
}

void encodeAgainstIconv(benchmark::State &state, const char *row, int32_t encoding,
                        const char *iconvName) {
  const tbx::Text &text = sampleText();
  const std::u16string &units = sampleUnits();
  const size_t capacity = 3 * units.size();
  std::unique_ptr<char[]> output(new char[capacity]);
  std::fill_n(output.get(), capacity, '\0');
  comparePeers(
      state, row, "iconv, one call", utf8Bytes().size(),
      [&] {
        benchmark::DoNotOptimize(text.GetBytesEx(output.get(), static_cast<uint32_t>(capacity), 0,
                                                 tbx::Text::npos, encoding));
      },
      [&] {
        benchmark::DoNotOptimize(iconvWhole(iconvName, "UTF-16LE",
                                            reinterpret_cast<const char *>(units.data()),
                                            2 * units.size(), output.get(), capacity));
      },
      5);
}

void utf8IntoText(benchmark::State &state) {
  decodeAgainstIconv(state, "text from UTF-8", utf8Bytes(), tbx::kEncodingUTF8, "UTF-8");
}
void windows1252IntoText(benchmark::State &state) {
  decodeAgainstIconv(state, "text from Windows-1252", windows1252Bytes(),
                     tbx::kEncodingWindowsLatin1, "WINDOWS-1252");
}
void textIntoUtf8(benchmark::State &state) {
  encodeAgainstIconv(state, "text to UTF-8", tbx::kEncodingUTF8, "UTF-8");
}
void textIntoWindows1252(benchmark::State &state) {
  encodeAgainstIconv(state, "text to Windows-1252", tbx::kEncodingWindowsLatin1, "WINDOWS-1252");
}

BENCHMARK(utf8IntoText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(windows1252IntoText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(textIntoUtf8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(textIntoWindows1252)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
