// The text paths every value and attachment crosses, each beside its in-process peer on the same
// 100 MB: UTF-8 to UTF-16 and back (ICU), the base64 block encoder with 72-column CR LF lines and
// base64 decoding (OpenSSL), and MD5 (OpenSSL's EVP digest).
#include "bench/mailplugin/MixedText.h"
#include "bench/support/PeerComparison.h"
#include "mailplugin/text/Base64.h"
#include "mailplugin/text/Base64BlockEncoder.h"
#include "mailplugin/text/MD5Digest.h"
#include "mailplugin/text/ucstring.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unicode/ustring.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bench_support::comparePeers;

// The peers take int lengths, so sizes derived from this must stay below 2^31: 100,000,000 bytes
// does, and so does the largest buffer here, three bytes for each UTF-16 unit, at about
// 300,000,000.
constexpr size_t kSampleBytes = 100 * 1000 * 1000;

const std::string &sampleUTF8() {
  static const std::string text = mixedUTF8Text(kSampleBytes);
  return text;
}

const ucstring &sampleUTF16() {
  static const ucstring text = ucstringFromUTF8String(sampleUTF8());
  return text;
}

const std::string &randomBytes() {
  static const std::string bytes = [] {
    std::string data(kSampleBytes, '\0');
    // The fixed seed gives the same bytes in every run, so figures from different runs compare.
    std::mt19937_64 generator(100);
    // Whole words only: 100,000,000 is a multiple of 8, so 12,500,000 words fill the string. With
    // another size, up to 7 bytes at the end would stay zero. The shifts store the low byte first,
    // which makes the data independent of the machine's byte order.
    for (size_t index = 0; index + 8 <= data.size(); index += 8) {
      const uint64_t word = generator();
      for (int byte = 0; byte < 8; ++byte)
        data[index + byte] = static_cast<char>(word >> (8 * byte));
    }
    return data;
  }();
  return bytes;
}

void UTF8ToUTF16AgainstICU(benchmark::State &state) {
  // Fetched before comparePeers starts, so making the text is not part of any timed run.
  const std::string &text = sampleUTF8();
  comparePeers(
      state, "UTF-8 -> UTF-16, allocating", "ICU u_strFromUTF8", text.size(),
      [&] {
        ucstring converted = ucstringFromUTF8String(text);
        benchmark::DoNotOptimize(converted.data());
      },
      [&] {
        // The peer allocates its result too, one unit per byte at most.
        std::unique_ptr<UChar[]> converted(new UChar[text.size()]);
        int32_t length = 0;
        // ICU functions return at once when the status passed in already holds a failure, so it
        // has to be set to U_ZERO_ERROR before each call.
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(converted.get(), static_cast<int32_t>(text.size()), &length,
                             text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                             &status);
        benchmark::DoNotOptimize(converted.get());
      });
}
// One iteration is enough because comparePeers repeats the work itself: one untimed run of each
// side, then seven timed rounds, 16 runs in all. The benchmark's own time covers all of them, so
// read the counters for the speed of either side.
BENCHMARK(UTF8ToUTF16AgainstICU)->Unit(benchmark::kMillisecond)->Iterations(1);

void UTF16ToUTF8AgainstICU(benchmark::State &state) {
  const ucstring &text = sampleUTF16();
  // The rate is based on the UTF-8 size, as in the opposite direction, so the two rows can be set
  // side by side.
  comparePeers(
      state, "UTF-16 -> UTF-8, allocating", "ICU u_strToUTF8", sampleUTF8().size(),
      [&] {
        std::string converted = ucstringToUTF8String(text);
        benchmark::DoNotOptimize(converted.data());
      },
      [&] {
        // Three bytes a unit is the upper bound: a single unit gives at most 3 bytes, and a
        // surrogate pair gives 4 for its two units.
        const size_t capacity = text.size() * 3;
        std::unique_ptr<char[]> converted(new char[capacity]);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8WithSub(converted.get(), static_cast<int32_t>(capacity), &length,
                           reinterpret_cast<const UChar *>(text.data()),
                           static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        benchmark::DoNotOptimize(converted.get());
      });
}
BENCHMARK(UTF16ToUTF8AgainstICU)->Unit(benchmark::kMillisecond)->Iterations(1);

// As the attachment writer feeds it: blocks of 1000 bytes into a reused buffer, lines of 72
// characters ended by CR LF. The peer encodes the same blocks line by line (54 bytes make 72
// characters) and ends each line with CR LF.
void Base64BlockEncoderAgainstOpenSSL(benchmark::State &state) {
  const std::string &data = randomBytes();
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  comparePeers(
      state, "base64 block encoder, 72-column CRLF", "OpenSSL EVP_EncodeBlock + CRLF", data.size(),
      [&] {
        char output[1400];
        // One state serves all blocks of a run. 1000 is not a multiple of 3 (333 groups and one
        // byte over), so base64 groups and 72-character lines run across block borders, and
        // base64_encode_blockend has to follow the last block.
        Base64EncodeState encodeState;
        base64_init_encodestate(&encodeState, base64LineEndingCRLF, 72);
        size_t written = 0;
        for (size_t position = 0; position < data.size(); position += 1000) {
          const auto count = static_cast<uint32_t>(std::min<size_t>(1000, data.size() - position));
          written += base64_encode_block(bytes + position, count, output, &encodeState);
          benchmark::DoNotOptimize(output);
        }
        written += base64_encode_blockend(output, &encodeState);
        benchmark::DoNotOptimize(written);
      },
      [&] {
        // Large enough for one block: 1000 bytes make 18 lines of 72 characters and a last one of
        // 40 (28 bytes), 1336 in all, and 19 line ends add 38, which gives 1374.
        char output[1400];
        size_t written = 0;
        for (size_t position = 0; position < data.size(); position += 1000) {
          const size_t end = std::min<size_t>(position + 1000, data.size());
          char *out = output;
          // The peer starts afresh with each block, so every block ends in a short, padded line.
          // Its output is therefore not byte for byte that of the encoder above, though the input
          // is the same.
          for (size_t line = position; line < end; line += 54) {
            const int count = static_cast<int>(std::min<size_t>(54, end - line));
            // The returned count leaves out the NUL that EVP_EncodeBlock also writes, so out stops
            // on that NUL and the carriage return overwrites it.
            out += EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out), bytes + line, count);
            *out++ = '\r';
            *out++ = '\n';
          }
          written += static_cast<size_t>(out - output);
          benchmark::DoNotOptimize(output);
        }
        benchmark::DoNotOptimize(written);
      });
}
BENCHMARK(Base64BlockEncoderAgainstOpenSSL)->Unit(benchmark::kMillisecond)->Iterations(1);

void Base64DecodeAgainstOpenSSL(benchmark::State &state) {
  static const std::string encoded = base64EncodeString(randomBytes());
  // Both decoders write into this one buffer, allocated outside the timing. Four characters decode
  // to at most three bytes, so the encoded length is more than enough.
  std::vector<unsigned char> output(encoded.size());
  // The rate counts encoded characters read, not bytes produced.
  comparePeers(
      state, "base64 decode", "OpenSSL EVP_DecodeBlock", encoded.size(),
      [&] {
        benchmark::DoNotOptimize(
            base64Decode(encoded, output.data(), static_cast<uint32_t>(output.size())));
      },
      [&] {
        benchmark::DoNotOptimize(
            EVP_DecodeBlock(output.data(), reinterpret_cast<const unsigned char *>(encoded.data()),
                            static_cast<int>(encoded.size())));
      });
}
BENCHMARK(Base64DecodeAgainstOpenSSL)->Unit(benchmark::kMillisecond)->Iterations(1);

void MD5AgainstOpenSSL(benchmark::State &state) {
  const std::string &data = randomBytes();
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  comparePeers(
      state, "MD5", "OpenSSL EVP_Digest(md5)", data.size(),
      [&] {
        MD5Context context;
        MD5Init(&context);
        // The whole sample goes in as one update; the length is cast to 32 bits, so a sample of 4
        // GiB or more would have to be fed in parts.
        MD5Update(&context, bytes, static_cast<uint32_t>(data.size()));
        unsigned char digest[16];
        MD5Final(digest, &context);
        benchmark::DoNotOptimize(digest);
      },
      [&] {
        unsigned char digest[16];
        unsigned int length = 0;
        EVP_Digest(bytes, data.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
      });
}
BENCHMARK(MD5AgainstOpenSSL)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
