// Scrolling, scanning, swizzling, filling, copying and rescaling of 32-bit bitmaps.
#include "views/graphics/BitmapOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Compiles the vector row functions in. Each carries its own target attribute, so the rest of the
// file needs no special instruction set, and ChooseSwizzleRow decides at run time whether the
// processor can run them.
#define TBX_HAVE_X86_SIMD 1
#endif

namespace {

using Wide = __int128;

// Whether width x height pixels with these row bytes describe a usable bitmap.
bool IsUsableBitmap(const void *bits, long long width, long long height,
                    unsigned long long rowBytes) {
  // Dividing the row bytes avoids the overflow that width * 4 could have. Ten row bytes hold two
  // whole pixels, so a width of 3 is refused. The sign test comes first because a negative width
  // would turn into a huge unsigned one.
  return bits != nullptr && width > 0 && height > 0 &&
         static_cast<unsigned long long>(width) <= rowBytes / 4;
}

std::uint32_t LoadWord(const unsigned char *address) {
  // Going through memcpy lets the address have any alignment and avoids aliasing pixel bytes as
  // integers. The word takes the machine's byte order.
  std::uint32_t word;
  std::memcpy(&word, address, sizeof word);
  return word;
}

void StoreWord(unsigned char *address, std::uint32_t word) {
  std::memcpy(address, &word, sizeof word);
}

unsigned char *RowAddress(void *bits, long long y, long long height, unsigned long long rowBytes,
                          bool flipped) {
  // Turns a logical row into its place in memory: in a flipped bitmap of 10 rows, row 0 is the
  // last one stored, at 9 * rowBytes. The row isn't range-checked, so callers clip y to 0 through
  // height - 1 first.
  return static_cast<unsigned char *>(bits) +
         rowBytes * static_cast<unsigned long long>(flipped ? height - 1 - y : y);
}

const unsigned char *RowAddress(const void *bits, long long y, long long height,
                                unsigned long long rowBytes, bool flipped) {
  return static_cast<const unsigned char *>(bits) +
         rowBytes * static_cast<unsigned long long>(flipped ? height - 1 - y : y);
}

// Moves the integer rectangle [left, right) x [top, bottom) by (dx, dy), keeping only the columns
// and rows whose source and destination both lie inside the bitmap.
void ScrollIntegerRect(void *bits, long long width, long long height, unsigned long long rowBytes,
                       bool flipped, long long left, long long top, long long right,
                       long long bottom, long long dx, long long dy) {
  // A column survives when both x and x + dx lie in [0, width). With width 10 and dx 3, a
  // full-width rectangle keeps columns 0 to 6, which land on 3 to 9; with dx -3 it keeps 3 to 9,
  // which land on 0 to 6. Rows follow the same rule with dy.
  long long firstColumn = std::max({left, 0LL, -dx});
  long long endColumn = std::min({right, width, width - dx});
  long long firstRow = std::max({top, 0LL, -dy});
  long long endRow = std::min({bottom, height, height - dy});
  if (firstColumn >= endColumn || firstRow >= endRow)
    return;
  std::size_t length = static_cast<std::size_t>(endColumn - firstColumn) * 4;
  // The source and destination spans of a row overlap when dy is 0 and dx is smaller than the
  // span, hence memmove and not memcpy. Pixels uncovered by the move keep their old values.
  auto moveRow = [&](long long y) {
    unsigned char *from = RowAddress(bits, y, height, rowBytes, flipped) + firstColumn * 4;
    unsigned char *to =
        RowAddress(bits, y + dy, height, rowBytes, flipped) + (firstColumn + dx) * 4;
    std::memmove(to, from, length);
  };
  // Rows move in the order that reads each one before it is overwritten: moving down starts at the
  // last row, moving up at the first. With dy 1, going from the top would copy row 0 over row 1
  // before row 1 had been read. The order holds for flipped bitmaps too, since y is the logical
  // row at both ends.
  if (dy > 0) {
    for (long long y = endRow - 1; y >= firstRow; --y)
      moveRow(y);
  } else {
    for (long long y = firstRow; y < endRow; ++y)
      moveRow(y);
  }
}

// Converting a NaN or an out-of-range double to an integer is undefined, so those cases are
// settled before the cast. The limit of 9.2e18 lies just inside the 64-bit range of about
// 9.223e18.
long long ClampToLongLong(double value) {
  if (std::isnan(value))
    return 0;
  if (value <= -9.2e18)
    return -9200000000000000000LL;
  if (value >= 9.2e18)
    return 9200000000000000000LL;
  return static_cast<long long>(value);
}

// Both conversions leave the alpha byte as it is and change the other three.
enum class Conversion { None, Premultiply, Unpremultiply };

// What one row function needs to know. order[k] is the source byte that goes to output byte k, so
// {2, 1, 0, 3} turns B, G, R, A into R, G, B, A. alphaIndex counts in the output, after the
// reordering, not in the source.
struct SwizzlePlan {
  int order[4];
  Conversion conversion;
  int alphaIndex;
};

// The reference for the vector versions, which hand it their leftover pixels and the blocks they
// can't divide. A width of 0 does nothing.
void SwizzleRowScalar(unsigned char *destination, const unsigned char *source, long long width,
                      const SwizzlePlan &plan) {
  for (long long pixel = 0; pixel < width; ++pixel) {
    const unsigned char *in = source + pixel * 4;
    // All four bytes are gathered before any is written, so source and destination may be the same
    // row.
    unsigned char bytes[4] = {in[plan.order[0]], in[plan.order[1]], in[plan.order[2]],
                              in[plan.order[3]]};
    if (plan.conversion != Conversion::None) {
      unsigned alpha = bytes[plan.alphaIndex];
      for (int k = 0; k < 4; ++k) {
        if (k == plan.alphaIndex)
          continue;
        unsigned value = bytes[k];
        if (plan.conversion == Conversion::Premultiply) {
          // Scaling by alpha + 1 and shifting by 8 replaces a division by 255 and stays exact at
          // the ends: alpha 255 keeps the value and alpha 0 gives 0. Alpha 128 with value 200
          // gives 129 * 200 = 25800, which shifts down to 100.
          bytes[k] = static_cast<unsigned char>(((alpha + 1) * value) >> 8);
        } else {
          // The approximate inverse of the step above: alpha 128 with value 100 gives 25600 / 129
          // = 198, where 200 went in. Adding 1 also keeps alpha 0 from dividing by zero. A colour
          // larger than its alpha can exceed 255, so the result is capped before it narrows to a
          // byte.
          unsigned straight = value * 256 / (alpha + 1);
          bytes[k] = static_cast<unsigned char>(straight > 255 ? 255 : straight);
        }
      }
    }
    std::memcpy(destination + pixel * 4, bytes, 4);
  }
}

#ifdef TBX_HAVE_X86_SIMD
// Sixteen bytes (four pixels) at a time: one byte shuffle, and for premultiplication one 16-bit
// multiply per channel.
__attribute__((target("ssse3"))) void SwizzleRowSsse3(unsigned char *destination,
                                                      const unsigned char *source, long long width,
                                                      const SwizzlePlan &plan) {
  alignas(16) unsigned char shuffle[16];
  alignas(16) unsigned char alphaShuffle[16];
  alignas(16) unsigned char alphaBytes[16];
  // Builds the masks for four pixels. shuffle applies the byte order, alphaShuffle copies each
  // pixel's alpha over its four bytes, and alphaBytes marks the alpha positions with 0xFF. The
  // last two work on the reordered pixels, in keeping with the meaning of alphaIndex.
  for (int pixel = 0; pixel < 4; ++pixel) {
    for (int k = 0; k < 4; ++k) {
      shuffle[pixel * 4 + k] = static_cast<unsigned char>(pixel * 4 + plan.order[k]);
      alphaShuffle[pixel * 4 + k] = static_cast<unsigned char>(pixel * 4 + plan.alphaIndex);
      alphaBytes[pixel * 4 + k] = k == plan.alphaIndex ? 0xFF : 0x00;
    }
  }
  const __m128i shuffleMask = _mm_load_si128(reinterpret_cast<const __m128i *>(shuffle));
  const __m128i alphaMask = _mm_load_si128(reinterpret_cast<const __m128i *>(alphaShuffle));
  const __m128i alphaSelect = _mm_load_si128(reinterpret_cast<const __m128i *>(alphaBytes));
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const bool premultiply = plan.conversion == Conversion::Premultiply;
  const bool unpremultiply = plan.conversion == Conversion::Unpremultiply;
  long long pixel = 0;
  for (; pixel + 4 <= width; pixel += 4) {
    __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + pixel * 4));
    __m128i out = _mm_shuffle_epi8(in, shuffleMask);
    // Outside the alpha positions both sides of the comparison are 0 and match, so the mask is
    // 0xFFFF exactly when all four alphas are 255. A single translucent pixel sends the whole
    // block to the scalar function.
    if (unpremultiply) {
      // Opaque pixels keep their values; others take the exact division.
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(out, alphaSelect), alphaSelect)) !=
          0xFFFF) {
        // Nothing has been stored for this block yet, so the scalar function still reads the
        // original pixels when the conversion runs in place.
        SwizzleRowScalar(destination + pixel * 4, source + pixel * 4, 4, plan);
        continue;
      }
    } else if (premultiply) {
      __m128i alpha = _mm_shuffle_epi8(out, alphaMask);
      // Bytes widen to 16 bits for the same (alpha + 1) * value as in the scalar code. The largest
      // product, 256 * 255 = 65280, still fits an unsigned 16-bit lane, so keeping only the low
      // half loses nothing.
      __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(out, zero),
                                    _mm_add_epi16(_mm_unpacklo_epi8(alpha, zero), one));
      __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(out, zero),
                                     _mm_add_epi16(_mm_unpackhi_epi8(alpha, zero), one));
      __m128i scaled = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
      // Alpha was scaled along with the colours, so its byte is put back from the unscaled pixel.
      out = _mm_or_si128(_mm_andnot_si128(alphaSelect, scaled), _mm_and_si128(alphaSelect, out));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + pixel * 4), out);
  }
  // Finishes the 0 to 3 pixels that don't fill a block, so no load or store reaches past the row.
  SwizzleRowScalar(destination + pixel * 4, source + pixel * 4, width - pixel, plan);
}

// Thirty-two bytes (eight pixels) at a time; the shuffles work within each 16-byte lane.
__attribute__((target("avx2"))) void SwizzleRowAvx2(unsigned char *destination,
                                                    const unsigned char *source, long long width,
                                                    const SwizzlePlan &plan) {
  alignas(32) unsigned char shuffle[32];
  alignas(32) unsigned char alphaShuffle[32];
  alignas(32) unsigned char alphaBytes[32];
  for (int pixel = 0; pixel < 8; ++pixel) {
    // Shuffle indices count from the start of their own 16-byte lane, so pixels 4 to 7 use the
    // same offsets as pixels 0 to 3.
    int laneBase = (pixel % 4) * 4;
    for (int k = 0; k < 4; ++k) {
      shuffle[pixel * 4 + k] = static_cast<unsigned char>(laneBase + plan.order[k]);
      alphaShuffle[pixel * 4 + k] = static_cast<unsigned char>(laneBase + plan.alphaIndex);
      alphaBytes[pixel * 4 + k] = k == plan.alphaIndex ? 0xFF : 0x00;
    }
  }
  const __m256i shuffleMask = _mm256_load_si256(reinterpret_cast<const __m256i *>(shuffle));
  const __m256i alphaMask = _mm256_load_si256(reinterpret_cast<const __m256i *>(alphaShuffle));
  const __m256i alphaSelect = _mm256_load_si256(reinterpret_cast<const __m256i *>(alphaBytes));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi16(1);
  const bool premultiply = plan.conversion == Conversion::Premultiply;
  const bool unpremultiply = plan.conversion == Conversion::Unpremultiply;
  long long pixel = 0;
  for (; pixel + 8 <= width; pixel += 8) {
    __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + pixel * 4));
    __m256i out = _mm256_shuffle_epi8(in, shuffleMask);
    // The same opacity test as in the four-pixel version, over eight pixels. The mask now fills
    // all 32 bits, so it is compared as unsigned.
    if (unpremultiply) {
      // Opaque pixels keep their values; others take the exact division.
      if (static_cast<unsigned>(_mm256_movemask_epi8(
              _mm256_cmpeq_epi8(_mm256_and_si256(out, alphaSelect), alphaSelect))) != 0xFFFFFFFFu) {
        SwizzleRowScalar(destination + pixel * 4, source + pixel * 4, 8, plan);
        continue;
      }
    } else if (premultiply) {
      __m256i alpha = _mm256_shuffle_epi8(out, alphaMask);
      // Unpacking interleaves within each lane and the later pack works within lanes too, so the
      // pixels come back in their original order without a permute across lanes.
      __m256i low = _mm256_mullo_epi16(_mm256_unpacklo_epi8(out, zero),
                                       _mm256_add_epi16(_mm256_unpacklo_epi8(alpha, zero), one));
      __m256i high = _mm256_mullo_epi16(_mm256_unpackhi_epi8(out, zero),
                                        _mm256_add_epi16(_mm256_unpackhi_epi8(alpha, zero), one));
      __m256i scaled = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
      out = _mm256_or_si256(_mm256_andnot_si256(alphaSelect, scaled),
                            _mm256_and_si256(alphaSelect, out));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + pixel * 4), out);
  }
  // Up to 7 pixels remain for the scalar function.
  SwizzleRowScalar(destination + pixel * 4, source + pixel * 4, width - pixel, plan);
}
#endif

using SwizzleRowFunction = void (*)(unsigned char *, const unsigned char *, long long,
                                    const SwizzlePlan &);

// Picks the widest version the processor supports. The processor is queried once, on the first
// call, and the answers are kept in the statics. The plan doesn't influence the choice: each
// version handles every conversion.
SwizzleRowFunction ChooseSwizzleRow(const SwizzlePlan &plan) {
#ifdef TBX_HAVE_X86_SIMD
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  static const bool hasSsse3 = __builtin_cpu_supports("ssse3");
  if (hasAvx2)
    return SwizzleRowAvx2;
  if (hasSsse3)
    return SwizzleRowSsse3;
#endif
  (void)plan;
  return SwizzleRowScalar;
}

} // namespace

void ScrollARGBBitmap(void *bits, long long width, long long height, unsigned long long rowBytes,
                      bool flipped, const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta) {
  if (!IsUsableBitmap(bits, width, height, rowBytes))
    return;
  long long left = rect.x.AsInt();
  long long top = rect.y.AsInt();
  long long right = rect.Right().AsInt();
  long long bottom = rect.Bottom().AsInt();
  // The shift is the difference between two converted positions, not the converted delta, so the
  // pixels land where the moved rectangle's own origin converts to, even when the coordinates have
  // fractions.
  long long dx = static_cast<long long>((rect.x + delta.x).AsInt()) - left;
  long long dy = static_cast<long long>((rect.y + delta.y).AsInt()) - top;
  ScrollIntegerRect(bits, width, height, rowBytes, flipped, left, top, right, bottom, dx, dy);
}

void ScrollBits32BitARGB(void *bits, int width, int height, int rowBytes,
                         const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta) {
  if (rowBytes < 0 || !IsUsableBitmap(bits, width, height, static_cast<unsigned>(rowBytes)))
    return;
  // The rectangle grows outwards to whole pixels: one from 0.5 to 2.5 covers columns 0 to 2. The
  // delta rounds down, so -0.5 moves by -1. Capping it at 2^40 either way keeps the negations and
  // sums in ScrollIntegerRect from overflowing, while still moving everything out of a bitmap with
  // int dimensions.
  ScrollIntegerRect(
      bits, width, height, static_cast<unsigned>(rowBytes), false,
      ClampToLongLong(std::floor(rect.x.Value())), ClampToLongLong(std::floor(rect.y.Value())),
      ClampToLongLong(std::ceil(rect.Right().Value())),
      ClampToLongLong(std::ceil(rect.Bottom().Value())),
      std::clamp(ClampToLongLong(std::floor(delta.x.Value())), -(1LL << 40), 1LL << 40),
      std::clamp(ClampToLongLong(std::floor(delta.y.Value())), -(1LL << 40), 1LL << 40));
}

void ScanBGRABitmapExtents(long long &left, long long &top, long long &right, long long &bottom,
                           long long &reservedLeft, long long &reservedTop,
                           long long &reservedRight, long long &reservedBottom, const void *bits,
                           long long width, long long height, unsigned long long rowBytes) {
  // The outputs are cleared before the check, so an unusable or wholly transparent bitmap reports
  // zeros. The reserved values stay zero in every case.
  left = top = right = bottom = 0;
  reservedLeft = reservedTop = reservedRight = reservedBottom = 0;
  if (!IsUsableBitmap(bits, width, height, rowBytes))
    return;
  // The left and top start at their largest values so that the first hit replaces them through
  // min. The right and bottom results are exclusive: a single visible pixel at (2, 5) gives 2, 5,
  // 3, 6.
  long long foundLeft = width, foundRight = 0, foundTop = height, foundBottom = 0;
  for (long long y = 0; y < height; ++y) {
    const unsigned char *row = RowAddress(bits, y, height, rowBytes, false);
    long long first = 0;
    // Byte 3 of a pixel is its alpha; colour under zero alpha doesn't count as content.
    while (first < width && row[first * 4 + 3] == 0)
      ++first;
    if (first == width)
      continue;
    long long last = width - 1;
    // This needs no bounds test: the forward scan found a visible pixel in the row, and the
    // backward scan stops there at the latest.
    while (row[last * 4 + 3] == 0)
      --last;
    foundLeft = std::min(foundLeft, first);
    foundRight = std::max(foundRight, last + 1);
    foundTop = std::min(foundTop, y);
    foundBottom = y + 1;
  }
  // A row with content sets foundBottom to at least 1, so 0 means that none was found.
  if (foundBottom == 0)
    return;
  left = foundLeft;
  top = foundTop;
  right = foundRight;
  bottom = foundBottom;
}

void SwizzleBitmapIntoDestination(void *destination, const void *source, long long width,
                                  long long height, unsigned long long rowBytes, const int *order,
                                  bool unpremultiply, bool premultiply,
                                  unsigned long long alphaIndex, bool flip) {
  if (destination == nullptr || order == nullptr ||
      !IsUsableBitmap(source, width, height, rowBytes))
    return;
  SwizzlePlan plan{};
  for (int k = 0; k < 4; ++k) {
    // Indices are limited to the pixel's own four bytes; a larger one would read a neighbouring
    // pixel or run past the row. The whole call is dropped before anything is written.
    if (order[k] < 0 || order[k] > 3)
      return;
    plan.order[k] = order[k];
  }
  // Unpremultiplying wins when both flags are set.
  plan.conversion = unpremultiply ? Conversion::Unpremultiply
                                  : (premultiply ? Conversion::Premultiply : Conversion::None);
  if (plan.conversion != Conversion::None && alphaIndex > 3)
    return;
  // Without a conversion the index may be anything, but the vector functions still build masks
  // from it, so it is brought into 0 to 3. The masks go unused in that case.
  plan.alphaIndex = static_cast<int>(alphaIndex & 3);
  SwizzleRowFunction swizzleRow = ChooseSwizzleRow(plan);

  // Only the exact same buffer takes this path; otherwise the rows go straight across, and both
  // bitmaps share one row stride.
  if (flip && destination == source) {
    // Each row pair swaps through a scratch row, so that no row is overwritten before it is read.
    std::vector<unsigned char> scratch(static_cast<std::size_t>(width) * 4);
    // With 5 rows, the pairs are 0 with 4 and 1 with 3. Row 2 has no partner and is converted onto
    // itself below; without that step it would keep its old byte order.
    for (long long y = 0; y < height / 2; ++y) {
      unsigned char *upper = RowAddress(destination, y, height, rowBytes, false);
      unsigned char *lower = RowAddress(destination, height - 1 - y, height, rowBytes, false);
      std::memcpy(scratch.data(), upper, scratch.size());
      swizzleRow(upper, lower, width, plan);
      swizzleRow(lower, scratch.data(), width, plan);
    }
    if (height % 2 == 1) {
      unsigned char *middle = RowAddress(destination, height / 2, height, rowBytes, false);
      swizzleRow(middle, middle, width, plan);
    }
    return;
  }
  for (long long y = 0; y < height; ++y) {
    swizzleRow(RowAddress(destination, y, height, rowBytes, flip),
               RowAddress(source, y, height, rowBytes, false), width, plan);
  }
}

void SwizzleBitmap(void *bits, long long width, long long height, unsigned long long rowBytes,
                   const int *order, bool unpremultiply, bool premultiply,
                   unsigned long long alphaIndex) {
  // Works in place, with each row converted onto itself. This relies on the row functions reading
  // a pixel or block in full before storing it.
  SwizzleBitmapIntoDestination(bits, bits, width, height, rowBytes, order, unpremultiply,
                               premultiply, alphaIndex, false);
}

void SetBGRABitmapToColour(void *bits, long long width, long long height,
                           unsigned long long rowBytes, long long red, long long green,
                           long long blue, long long alpha) {
  if (!IsUsableBitmap(bits, width, height, rowBytes))
    return;
  // Out-of-range components saturate: 300 becomes 255 and -5 becomes 0. Without the clamp, their
  // extra bits would spill into the neighbouring channels of the word.
  auto component = [](long long value) {
    return static_cast<std::uint32_t>(std::clamp(value, 0LL, 255LL));
  };
  // Red 0x10, green 0x20, blue 0x30 and alpha 0x80 make 0x80102030, which little-endian memory
  // holds as 30 20 10 80. The colours are stored as given, without multiplying by alpha, so a
  // caller that wants premultiplied pixels passes them that way.
  std::uint32_t word =
      component(blue) | component(green) << 8 | component(red) << 16 | component(alpha) << 24;
  // One row is built pixel by pixel and then copied to each line. Only width * 4 bytes of a line
  // are written, so padding at the end of the rows is untouched.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
  for (long long x = 0; x < width; ++x)
    StoreWord(row.data() + x * 4, word);
  for (long long y = 0; y < height; ++y)
    std::memcpy(RowAddress(bits, y, height, rowBytes, false), row.data(), row.size());
}

unsigned char *Get32BitScanlineStart(unsigned char *bits, long long x, long long y,
                                     long long height, unsigned long long rowBytes, bool flipped) {
  // Pure address arithmetic with no checks: x and y must lie inside the bitmap for the result to
  // be usable. Despite the name, the result points at pixel x of the row, not at its first pixel.
  return bits + static_cast<long long>(rowBytes) * (flipped ? height - 1 - y : y) + 4 * x;
}

void CopyRectFromBGRABitmapToBGRABitmap(
    void *destination, long long destinationWidth, long long destinationHeight,
    unsigned long long destinationRowBytes, bool destinationFlipped, const void *source,
    long long sourceWidth, long long sourceHeight, unsigned long long sourceRowBytes,
    bool sourceFlipped, long long sourceX, long long sourceY, long long width, long long height,
    long long destinationX, long long destinationY) {
  if (!IsUsableBitmap(destination, destinationWidth, destinationHeight, destinationRowBytes) ||
      !IsUsableBitmap(source, sourceWidth, sourceHeight, sourceRowBytes) || width <= 0 ||
      height <= 0)
    return;
  // Clipping in 128 bits: any 64-bit origin and extent is accepted.
  auto clipAxis = [](Wide &from, Wide &to, Wide &extent, Wide fromSize, Wide toSize) {
    // A negative origin on one side shortens the copy and advances the other side by the same
    // amount, so pixels stay paired. From -3, to 2, extent 10 becomes from 0, to 5, extent 7.
    if (from < 0) {
      extent += from;
      to -= from;
      from = 0;
    }
    // This comes second because the step above may already have raised a negative destination. It
    // can only increase the source origin, so that one stays at 0 or more.
    if (to < 0) {
      extent += to;
      from -= to;
      to = 0;
    }
    // The extent is cut to what remains on both sides and may end up zero or negative when nothing
    // overlaps; the caller tests for that. In the example above, a destination of size 6 leaves
    // one pixel.
    extent = std::min({extent, fromSize - from, toSize - to});
  };
  Wide fromX = sourceX, fromY = sourceY, toX = destinationX, toY = destinationY;
  Wide copyWidth = width, copyHeight = height;
  clipAxis(fromX, toX, copyWidth, sourceWidth, destinationWidth);
  clipAxis(fromY, toY, copyHeight, sourceHeight, destinationHeight);
  if (copyWidth <= 0 || copyHeight <= 0)
    return;
  std::size_t length = static_cast<std::size_t>(copyWidth) * 4;
  // After clipping, the values lie within the two bitmaps, so casting them back to 64 bits loses
  // nothing. Each side applies its own flip, so copying between bitmaps of opposite orientation
  // keeps the logical row order.
  for (long long row = 0; row < static_cast<long long>(copyHeight); ++row) {
    const unsigned char *from = RowAddress(source, static_cast<long long>(fromY) + row,
                                           sourceHeight, sourceRowBytes, sourceFlipped) +
                                static_cast<long long>(fromX) * 4;
    unsigned char *to = RowAddress(destination, static_cast<long long>(toY) + row,
                                   destinationHeight, destinationRowBytes, destinationFlipped) +
                        static_cast<long long>(toX) * 4;
    std::memmove(to, from, length);
  }
}

void Downscale32BitSingle8BitValueBitmapBy2_Accurate(
    void *destination, unsigned long long destinationRowBytes, const void *source, long long width,
    long long height, unsigned long long sourceRowBytes, int channel) {
  if (destination == nullptr || channel < 0 || channel > 3 ||
      !IsUsableBitmap(source, width, height, sourceRowBytes))
    return;
  // Halves round up so that an odd last column or row still gets an output pixel: 5 x 3 becomes 3
  // x 2. The destination must have room for halfHeight rows, as its height isn't passed in.
  long long halfWidth = (width + 1) / 2;
  long long halfHeight = (height + 1) / 2;
  if (static_cast<unsigned long long>(halfWidth) > destinationRowBytes / 4)
    return;
  for (long long y = 0; y < halfHeight; ++y) {
    const unsigned char *upper = RowAddress(source, 2 * y, height, sourceRowBytes, false);
    // Null marks the last row of an odd height, which has no partner below.
    const unsigned char *lower =
        2 * y + 1 < height ? RowAddress(source, 2 * y + 1, height, sourceRowBytes, false) : nullptr;
    unsigned char *out = RowAddress(destination, y, halfHeight, destinationRowBytes, false);
    for (long long x = 0; x < halfWidth; ++x) {
      long long left = 2 * x;
      bool hasRight = left + 1 < width;
      unsigned sum = upper[left * 4 + channel];
      unsigned count = 1;
      if (hasRight) {
        sum += upper[(left + 1) * 4 + channel];
        ++count;
      }
      if (lower != nullptr) {
        sum += lower[left * 4 + channel];
        ++count;
        if (hasRight) {
          sum += lower[(left + 1) * 4 + channel];
          ++count;
        }
      }
      // A complete block divides by four with a shift; a block cut by an odd edge averages the
      // pixels it has.
      unsigned average = count == 4 ? sum >> 2 : sum / count;
      // Storing a whole word puts the average in the chosen channel and clears the other three.
      StoreWord(out + x * 4, average << (8 * channel));
    }
  }
}

void Upscale32BitSingleValueBitmapBy2_Accurate(void *destination, long long destinationWidth,
                                               long long destinationHeight,
                                               unsigned long long destinationRowBytes,
                                               const void *source, long long sourceWidth,
                                               long long sourceHeight,
                                               unsigned long long sourceRowBytes) {
  if (!IsUsableBitmap(destination, destinationWidth, destinationHeight, destinationRowBytes) ||
      !IsUsableBitmap(source, sourceWidth, sourceHeight, sourceRowBytes))
    return;
  // The weights below are added to what the destination holds, because neighbouring source pixels
  // overlap there, so it has to start from zero.
  for (long long y = 0; y < destinationHeight; ++y)
    std::memset(RowAddress(destination, y, destinationHeight, destinationRowBytes, false), 0,
                static_cast<std::size_t>(destinationWidth) * 4);
  // Which of the four positions of a block axis gets which weight: 0 is a quarter, 1 three
  // quarters; the combined weights are v/16, v/4 - v/16 and v/16 + v/2.
  static const int kWeightKind[4] = {0, 1, 1, 0};
  for (long long sourceY = 0; sourceY < sourceHeight; ++sourceY) {
    const unsigned char *sourceRow =
        RowAddress(source, sourceY, sourceHeight, sourceRowBytes, false);
    for (long long sourceX = 0; sourceX < sourceWidth; ++sourceX) {
      std::uint32_t value = LoadWord(sourceRow + sourceX * 4);
      std::uint32_t corner = value / 16;
      // The whole 32-bit word is one number here, not four channels. A value of 160 gives 10 for
      // the corners, 30 for the edges and 90 for the centre of its block; over the 16 positions
      // that makes 40 + 240 + 360 = 640, four times the source value.
      std::uint32_t weights[3] = {corner, value / 4 - corner, corner + value / 2};
      for (int blockY = 0; blockY < 4; ++blockY) {
        // Each source pixel spreads over a 4 x 4 block that begins one pixel before its own 2 x 2
        // area, so source row 1 reaches rows 1 to 4. Positions outside the destination are
        // dropped, and their share isn't given to other pixels.
        long long y = 2 * sourceY - 1 + blockY;
        if (y < 0 || y >= destinationHeight)
          continue;
        unsigned char *row =
            RowAddress(destination, y, destinationHeight, destinationRowBytes, false);
        for (int blockX = 0; blockX < 4; ++blockX) {
          long long x = 2 * sourceX - 1 + blockX;
          if (x < 0 || x >= destinationWidth)
            continue;
          // The two kinds add up to the index: 0 for a corner, 1 for an edge, 2 for the centre. An
          // inner pixel collects one corner, two edges and one centre from four source pixels;
          // with 160 everywhere that is 10 + 30 + 30 + 90 = 160. Even with the largest source
          // values, this sum still fits 32 bits.
          std::uint32_t weight = weights[kWeightKind[blockY] + kWeightKind[blockX]];
          StoreWord(row + x * 4, LoadWord(row + x * 4) + weight);
        }
      }
    }
  }
}
