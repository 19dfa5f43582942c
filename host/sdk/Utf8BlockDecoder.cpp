// The sixteen-byte steps of UTF-8 decoding, on AVX-512: each byte of a block is classified at
// once, the block is checked to be whole sequences by comparing where continuation bytes are with
// where its leads call for them, every byte's value as the first of a sequence is computed in a
// sixteen-bit lane, and the lanes of the leads are packed together.
#include "host/sdk/Utf8BlockDecoder.h"

#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tbx_sdk {

#if defined(__x86_64__)

bool utf8BlockDecoderAvailable() {
  static const bool available =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return available;
}

namespace {

__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) inline __m128i bytesOf(uint8_t value) {
  return _mm_set1_epi8(static_cast<char>(value));
}

} // namespace

__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) void
decodeUtf8Blocks(const uint8_t *bytes, std::size_t size, std::size_t &at, char16_t *&out) {
  // Eighteen bytes are read a step: a three-byte lead in the block's last byte is looked at with
  // the two bytes after it.
  while (size - at >= 18) {
    const uint8_t *data = bytes + at;
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
    const uint32_t ascii = _mm_cmplt_epu8_mask(block, bytesOf(0x80));
    if (ascii == 0xFFFF) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_cvtepu8_epi16(block));
      out += 16;
      at += 16;
      continue;
    }
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 1));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 2));
    const uint32_t continuation =
        _mm_cmpeq_epi8_mask(_mm_and_si128(block, bytesOf(0xC0)), bytesOf(0x80));
    const uint32_t twoByteLead =
        _mm_cmpge_epu8_mask(block, bytesOf(0xC2)) & _mm_cmple_epu8_mask(block, bytesOf(0xDF));
    const uint32_t threeByteLead =
        _mm_cmpge_epu8_mask(block, bytesOf(0xE0)) & _mm_cmple_epu8_mask(block, bytesOf(0xEF));
    if ((ascii | continuation | twoByteLead | threeByteLead) != 0xFFFF)
      return; // C0, C1, or a byte of 0xF0 and above
    // The continuation bytes the leads call for (bits 16 and 17 past the block) must be exactly
    // those of the block: then every sequence is whole and no continuation byte is a stray.
    const uint32_t called = ((twoByteLead | threeByteLead) << 1) | (threeByteLead << 2);
    if ((called & 0xFFFF) != continuation)
      return;
    // A sequence that runs past the block is left for the next one.
    const unsigned used = called >> 16 == 0 ? 16 : (threeByteLead & 0x4000) != 0 ? 14 : 15;
    const uint32_t leads = (ascii | twoByteLead | threeByteLead) & ((1u << used) - 1);
    // Three-byte sequences below U+0800 and those of the surrogates are invalid.
    const uint32_t overlong =
        _mm_cmpeq_epi8_mask(block, bytesOf(0xE0)) & _mm_cmplt_epu8_mask(second, bytesOf(0xA0));
    const uint32_t surrogate =
        _mm_cmpeq_epi8_mask(block, bytesOf(0xED)) & _mm_cmpgt_epu8_mask(second, bytesOf(0x9F));
    if (((overlong | surrogate) & leads) != 0)
      return;
    const __m256i lead = _mm256_cvtepu8_epi16(block);
    const __m256i low6 = _mm256_set1_epi16(0x3F);
    const __m256i secondBits = _mm256_and_si256(_mm256_cvtepu8_epi16(second), low6);
    const __m256i thirdBits = _mm256_and_si256(_mm256_cvtepu8_epi16(third), low6);
    const __m256i twoByteValue = _mm256_or_si256(
        _mm256_slli_epi16(_mm256_and_si256(lead, _mm256_set1_epi16(0x1F)), 6), secondBits);
    // The lead's low four bits are all a sixteen-bit lane keeps of it shifted by twelve.
    const __m256i threeByteValue = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi16(lead, 12), _mm256_slli_epi16(secondBits, 6)), thirdBits);
    __m256i value =
        _mm256_mask_blend_epi16(static_cast<__mmask16>(twoByteLead), lead, twoByteValue);
    value = _mm256_mask_blend_epi16(static_cast<__mmask16>(threeByteLead), value, threeByteValue);
    // Widened to 32 bits, which AVX-512 packs together by a mask, and narrowed again (in the
    // masked forms: GCC 12 warns of the undefined value its unmasked ones start from).
    const auto leadLanes = static_cast<__mmask16>(leads);
    const __m512i packed =
        _mm512_maskz_compress_epi32(leadLanes, _mm512_maskz_cvtepu16_epi32(leadLanes, value));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm512_maskz_cvtepi32_epi16(static_cast<__mmask16>(0xFFFF), packed));
    out += std::popcount(leads);
    at += used;
  }
}

#else

bool utf8BlockDecoderAvailable() {
  return false;
}

void decodeUtf8Blocks(const uint8_t *, std::size_t, std::size_t &, char16_t *&) {}

#endif

} // namespace tbx_sdk
