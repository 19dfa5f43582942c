// Throughput of base64 encoding and MD5 hashing over 100 MB, the work of sending large
// attachments and of hashing them.
#include "mailplugin/text/Base64.h"
#include "mailplugin/text/Base64BlockEncoder.h"
#include "mailplugin/text/MD5Digest.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Times a stateful block-wise base64 encoder, a one-call base64 encoder and MD5 over the same
// 100,000,000 pseudo-random bytes. They share one buffer, filled on first use and only read
// afterwards, and each function fetches it before its timed loop so that filling it is not
// measured. Rates count input bytes, not encoded output, so the three can be compared directly.
constexpr size_t dataSize = 100 * 1000 * 1000;

const std::vector<unsigned char> &sampleData() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> bytes(dataSize);
    std::mt19937_64 generator(100);
    // Only whole 8-byte words are filled, and a remainder would stay zero; 100,000,000 bytes are
    // exactly 12,500,000 words, so none is left.
    for (size_t index = 0; index + 8 <= bytes.size(); index += 8) {
      const uint64_t word = generator();
      for (int byte = 0; byte < 8; ++byte)
        bytes[index + byte] = static_cast<unsigned char>(word >> (8 * byte));
    }
    return bytes;
  }();
  return data;
}

// As the attachment writer does it: blocks of 1000 bytes into a 1400-byte buffer, lines of 72
// characters ended by CR LF.
void BM_Base64BlockEncoder100MB(benchmark::State &state) {
  const std::vector<unsigned char> &data = sampleData();
  char output[1400];
  for (auto _ : state) {
    Base64EncodeState encodeState;
    // The state has to last across the blocks: 1000 bytes are 333 groups of three and one byte
    // over, which the next block completes.
    base64_init_encodestate(&encodeState, base64LineEndingCRLF, 72);
    size_t written = 0;
    for (size_t position = 0; position < data.size(); position += 1000) {
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(1000, data.size() - position));
      written += base64_encode_block(data.data() + position, count, output, &encodeState);
      benchmark::DoNotOptimize(output);
    }
    // 100,000,000 leaves one byte over when divided by three, so the last group is only finished
    // here.
    written += base64_encode_blockend(output, &encodeState);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dataSize);
}
BENCHMARK(BM_Base64BlockEncoder100MB)->Unit(benchmark::kMillisecond);

void BM_Base64OneShot100MB(benchmark::State &state) {
  const std::vector<unsigned char> &data = sampleData();
  // Four characters for each group of three, rounded up: 33,333,334 groups give 133,333,336
  // characters, plus one.
  std::vector<char> output(4 * ((dataSize + 2) / 3) + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        base64Encode(data.data(), static_cast<uint32_t>(data.size()), output.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dataSize);
}
BENCHMARK(BM_Base64OneShot100MB)->Unit(benchmark::kMillisecond);

void BM_MD5100MB(benchmark::State &state) {
  const std::vector<unsigned char> &data = sampleData();
  for (auto _ : state) {
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data.data(), static_cast<uint32_t>(data.size()));
    unsigned char digest[16];
    MD5Final(digest, &context);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dataSize);
}
BENCHMARK(BM_MD5100MB)->Unit(benchmark::kMillisecond);

} // namespace
