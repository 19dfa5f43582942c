// Tests of the 32-bit bitmap operations against straightforward per-pixel references.
#include "views/graphics/BitmapOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A bitmap with padded rows and guard bytes after it, so that a write out of bounds shows.
struct Bitmap {
  // Signed, like the coordinates, so tests can form positions outside the bitmap without
  // conversions.
  long long width, height;
  // Must be declared before bytes: members are initialised in declaration order, and the size of
  // bytes is computed from it.
  unsigned long long rowBytes;
  std::vector<unsigned char> bytes;

  // Everything starts as 0xEE, the row padding and the 64 guard bytes included. With the default
  // padding a width of 12 gives 12 * 4 + 8 = 56 bytes a row, so code that takes width * 4 as the
  // stride lands on wrong pixels.
  Bitmap(long long w, long long h, unsigned long long padding = 8)
      : width(w), height(h), rowBytes(static_cast<unsigned long long>(w) * 4 + padding),
        bytes(rowBytes * static_cast<unsigned long long>(h) + 64, 0xEE) {}

  // Here y is the stored row, counted from the start of the memory; tests of flipped bitmaps
  // convert picture rows themselves. There is no range check, so x and y must lie inside the
  // bitmap.
  unsigned char *Pixel(long long x, long long y) { return bytes.data() + rowBytes * y + x * 4; }
  // Copying through memcpy avoids reading a byte buffer through a pointer of another type. On a
  // little-endian machine byte 3 of the pixel becomes the top eight bits of the word, which the
  // expected values below rely on.
  std::uint32_t Word(long long x, long long y) {
    std::uint32_t word;
    std::memcpy(&word, Pixel(x, y), 4);
    return word;
  }
  void SetWord(long long x, long long y, std::uint32_t word) { std::memcpy(Pixel(x, y), &word, 4); }
  // Writes the pixels and nothing else, so the guard stays intact. One 32-bit draw fills a whole
  // pixel, alpha included, hence colours larger than their alpha occur too.
  void Randomise(std::mt19937 &random) {
    for (long long y = 0; y < height; ++y)
      for (long long x = 0; x < width; ++x)
        SetWord(x, y, static_cast<std::uint32_t>(random()));
  }
  // Looks at the 64 bytes after the last row. A write into the row padding does not show here and
  // needs a check of its own.
  bool GuardIntact() const {
    return std::all_of(bytes.end() - 64, bytes.end(), [](unsigned char b) { return b == 0xEE; });
  }
};

} // namespace

// Each pixel holds y * 100 + x, so a value found after a scroll tells which pixel it came from:
// 302 is column 2 of row 3. The scroll works in place, so each case starts again from a copy of
// the untouched bitmap.
TEST(BitmapOperations, ScrollMovesOnlyWhatStaysInside) {
  Bitmap bitmap(12, 10);
  for (long long y = 0; y < 10; ++y)
    for (long long x = 0; x < 12; ++x)
      bitmap.SetWord(x, y, static_cast<std::uint32_t>(y * 100 + x));
  Bitmap moved = bitmap;
  // The rect names the pixels to move, not a clip for where they land. Columns 0 to 9 go to 5 to
  // 14 and are cut at the bitmap's edge, so columns 10 and 11, outside the rect, receive 305 and
  // 306. The vacated columns 0 to 4 keep their old values.
  ScrollARGBBitmap(moved.bytes.data(), 12, 10, moved.rowBytes, false, {0, 0, 10, 10}, {5, 0});
  for (long long x = 0; x < 12; ++x)
    EXPECT_EQ(moved.Word(x, 3), x < 5 ? 300 + x : 300 + x - 5) << x;

  moved = bitmap;
  // Moving left, columns 3 to 9 land on 0 to 6, and columns 0 to 2 fall off the edge. Columns 7 to
  // 11 receive nothing and stay as they were.
  ScrollARGBBitmap(moved.bytes.data(), 12, 10, moved.rowBytes, false, {0, 0, 10, 10}, {-3, 0});
  for (long long x = 0; x < 12; ++x)
    EXPECT_EQ(moved.Word(x, 0), x <= 6 ? x + 3 : x) << x;

  moved = bitmap;
  // Source and destination rows overlap. Copying from the top down would overwrite row 1 before it
  // was read and spread row 0 over the whole picture, which the row-by-row values would reveal.
  ScrollARGBBitmap(moved.bytes.data(), 12, 10, moved.rowBytes, false, {0, 0, 12, 10}, {0, 1});
  for (long long y = 0; y < 10; ++y)
    EXPECT_EQ(moved.Word(4, y), y == 0 ? 4u : static_cast<std::uint32_t>((y - 1) * 100 + 4));

  // Flipped rows are mirrored in memory: picture row y lives in stored row 9 - y.
  moved = bitmap;
  // One row down in the picture is one row towards the start of the memory, so stored row s
  // receives s + 1. Stored row 9 is picture row 0, which nothing moves onto, and keeps 904.
  ScrollARGBBitmap(moved.bytes.data(), 12, 10, moved.rowBytes, true, {0, 0, 12, 10}, {0, 1});
  for (long long stored = 0; stored < 10; ++stored)
    EXPECT_EQ(moved.Word(4, stored),
              stored == 9 ? 904u : static_cast<std::uint32_t>((stored + 1) * 100 + 4));

  moved = bitmap;
  // This entry point has no flag for flipped rows. The fractional rect covers 0.5 to 2.5 on both
  // axes and is widened to whole pixels, so a 3 x 3 block moves to columns 2 to 4 and rows 3 to 5.
  ScrollBits32BitARGB(moved.bytes.data(), 12, 10, static_cast<int>(moved.rowBytes),
                      {0.5, 0.5, 2, 2}, {2.7, 3.2});
  EXPECT_EQ(moved.Word(2, 3), 0u) << "rect grown to (0, 0, 3, 3), delta rounded down to (2, 3)";
  // The last pixel of the moved block, taken from (2, 2). Its right-hand neighbour (5, 5) is just
  // outside the block and keeps 505.
  EXPECT_EQ(moved.Word(4, 5), 202u);
  EXPECT_EQ(moved.Word(5, 5), 505u);

  // Distances far beyond the bitmap in either direction. 1e300 does not even fit a 64-bit integer,
  // so the distance has to be limited before it is converted. The rect also reaches far outside on
  // every side.
  for (auto [dx, dy] : {std::pair{1e12, 0.0}, {-50.0, -50.0}, {0.0, 1e300}}) {
    moved = bitmap;
    ScrollARGBBitmap(moved.bytes.data(), 12, 10, moved.rowBytes, false, {-100, -100, 1e9, 1e9},
                     {dx, dy});
    ScrollBits32BitARGB(moved.bytes.data(), 12, 10, static_cast<int>(moved.rowBytes),
                        {-100, -100, 1e9, 1e9}, {dx, dy});
    EXPECT_TRUE(moved.GuardIntact());
  }
  // A row of 12 pixels needs 48 bytes, so 47 is the largest value that has to be refused.
  ScrollARGBBitmap(moved.bytes.data(), 12, 10, 47, false, {0, 0, 12, 10}, {1, 1});
  EXPECT_TRUE(moved.GuardIntact()) << "row bytes shorter than a row are refused";
}

TEST(BitmapOperations, ScanFindsTheExtentOfVisiblePixels) {
  Bitmap bitmap(10, 12);
  // The constructor's 0xEE would count as visible alpha, so the pixels and padding are cleared
  // first; the guard is left alone.
  std::fill(bitmap.bytes.begin(), bitmap.bytes.end() - 64, 0);
  long long l, t, r, b, e1, e2, e3, e4;
  ScanBGRABitmapExtents(l, t, r, b, e1, e2, e3, e4, bitmap.bytes.data(), 10, 12, bitmap.rowBytes);
  // With nothing visible the result has to be an empty rectangle. It is enough that one axis is
  // empty, and the exact numbers are left open.
  EXPECT_TRUE(r <= l || b <= t);
  // An alpha of 1 is already visible. Right and bottom are exclusive, so the single pixel (4, 7)
  // gives the extent 4, 7, 5, 8.
  bitmap.Pixel(4, 7)[3] = 1;
  ScanBGRABitmapExtents(l, t, r, b, e1, e2, e3, e4, bitmap.bytes.data(), 10, 12, bitmap.rowBytes);
  EXPECT_EQ((std::array<long long, 4>{l, t, r, b}), (std::array<long long, 4>{4, 7, 5, 8}));
  bitmap.Pixel(0, 11)[2] = 255; // colour without alpha does not count
  // The extent grows to hold both visible pixels: the top comes from row 2 and the right edge from
  // column 9. Had the pixel at (0, 11) counted, the left would be 0 and the bottom 12.
  bitmap.Pixel(9, 2)[3] = 200;
  ScanBGRABitmapExtents(l, t, r, b, e1, e2, e3, e4, bitmap.bytes.data(), 10, 12, bitmap.rowBytes);
  EXPECT_EQ((std::array<long long, 4>{l, t, r, b}), (std::array<long long, 4>{4, 2, 10, 8}));
}

namespace {

// order[k] is the source byte that becomes output byte k, while alphaIndex is a position in the
// output, after the reordering. When both flags are set, unpremultiplying wins.
std::array<unsigned char, 4> ReferenceSwizzle(const unsigned char *source, const int order[4],
                                              bool unpremultiply, bool premultiply,
                                              int alphaIndex) {
  std::array<unsigned char, 4> out;
  for (int k = 0; k < 4; ++k)
    out[k] = source[order[k]];
  if (!unpremultiply && !premultiply)
    return out;
  // The alpha is looked up through order because it is numbered by output position. It is the same
  // byte as out[alphaIndex], which the loop leaves unscaled.
  unsigned alpha = source[order[alphaIndex]];
  for (int k = 0; k < 4; ++k) {
    if (k == alphaIndex)
      continue;
    unsigned value = out[k];
    // Adding 1 to the alpha makes 255 a factor of exactly 256 / 256 and keeps the divisor above
    // zero. With alpha 127, premultiplying 50 gives 128 * 50 >> 8 = 25, and 25 * 256 / 128 gives
    // 50 again. A colour larger than its alpha can exceed a byte, as 200 with alpha 50 gives 1003,
    // hence the cap at 255.
    out[k] = unpremultiply ? static_cast<unsigned char>(std::min(255u, value * 256 / (alpha + 1)))
                           : static_cast<unsigned char>(((alpha + 1) * value) >> 8);
  }
  return out;
}

} // namespace

TEST(BitmapOperations, SwizzleMatchesTheReferenceOnRandomBitmaps) {
  std::mt19937 random(5);
  // Must start in ascending order: next_permutation returns false once it wraps round to that
  // order, so the loop sees each of the 24 orders once.
  std::array<int, 4> order = {0, 1, 2, 3};
  int permutation = 0;
  do {
    for (int mode = 0; mode < 3; ++mode) {
      for (bool flip : {false, true}) {
        // Widths of 1 to 37 include single pixels and rows that do not divide evenly into groups
        // of 4 or 8. The fixed seed makes a failure repeatable.
        long long width = 1 + static_cast<long long>(random() % 37);
        long long height = 1 + static_cast<long long>(random() % 9);
        int alphaIndex = static_cast<int>(random() % 4);
        // Mode 0 only reorders, mode 1 sets both flags and mode 2 only premultiplies. Mode 1
        // therefore also checks that unpremultiplying takes precedence.
        bool unpremultiply = mode == 1, premultiply = mode >= 1;
        Bitmap source(width, height), destination(width, height), inPlace(width, height);
        source.Randomise(random);
        inPlace = source;
        SwizzleBitmapIntoDestination(destination.bytes.data(), source.bytes.data(), width, height,
                                     source.rowBytes, order.data(), unpremultiply, premultiply,
                                     static_cast<unsigned long long>(alphaIndex), flip);
        // Source and destination are the same memory here. With flip set, a row must not be
        // overwritten before its mirror row has been read. The source bitmap itself stays
        // unchanged, so the expected values can still be computed from it.
        SwizzleBitmapIntoDestination(inPlace.bytes.data(), inPlace.bytes.data(), width, height,
                                     source.rowBytes, order.data(), unpremultiply, premultiply,
                                     static_cast<unsigned long long>(alphaIndex), flip);
        for (long long y = 0; y < height; ++y) {
          for (long long x = 0; x < width; ++x) {
            auto expected = ReferenceSwizzle(source.Pixel(x, y), order.data(), unpremultiply,
                                             premultiply, alphaIndex);
            // Flipping reverses the order of the rows but not the pixels within them: with a
            // height of 9, source row 2 arrives in row 6.
            long long row = flip ? height - 1 - y : y;
            ASSERT_EQ(0, std::memcmp(destination.Pixel(x, row), expected.data(), 4))
                << "permutation " << permutation << " mode " << mode << " at " << x << "," << y;
            ASSERT_EQ(0, std::memcmp(inPlace.Pixel(x, row), expected.data(), 4));
          }
        }
        ASSERT_TRUE(destination.GuardIntact());
      }
    }
    ++permutation;
  } while (std::next_permutation(order.begin(), order.end()));
}

// Opaque pixels in long runs with a translucent one here and there, as drawn pictures have: runs
// of opaque pixels take a shortcut that must agree with the exact division beside them.
TEST(BitmapOperations, UnpremultiplyingMostlyOpaqueRowsMatchesTheReference) {
  std::mt19937 random(11);
  // The unchanged order, two that swap bytes and one that rotates them, so that the alpha comes
  // from varying source positions.
  const int orders[][4] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {3, 2, 1, 0}, {1, 2, 3, 0}};
  for (const int *order : orders) {
    for (int alphaIndex = 0; alphaIndex < 4; ++alphaIndex) {
      // Varying widths make runs of opaque pixels end at different places in a row, the row's last
      // few pixels included.
      const long long width = 1 + static_cast<long long>(random() % 45), height = 3;
      Bitmap source(width, height), destination(width, height);
      source.Randomise(random);
      // The byte that becomes the alpha after reordering.
      for (long long y = 0; y < height; ++y)
        for (long long x = 0; x < width; ++x)
          if (random() % 10 != 0)
            source.Pixel(x, y)[order[alphaIndex]] = 255;
      // For alpha 255 the exact formula is value * 256 / 256, so an opaque pixel is merely
      // reordered. About one pixel in ten keeps its random alpha and really needs the division.
      SwizzleBitmapIntoDestination(destination.bytes.data(), source.bytes.data(), width, height,
                                   source.rowBytes, order, true, false,
                                   static_cast<unsigned long long>(alphaIndex), false);
      for (long long y = 0; y < height; ++y)
        for (long long x = 0; x < width; ++x) {
          auto expected = ReferenceSwizzle(source.Pixel(x, y), order, true, false, alphaIndex);
          ASSERT_EQ(0, std::memcmp(destination.Pixel(x, y), expected.data(), 4))
              << "alpha index " << alphaIndex << " at " << x << "," << y;
        }
      ASSERT_TRUE(destination.GuardIntact());
    }
  }
}

TEST(BitmapOperations, PremultiplicationExamplesAndRefusals) {
  // Alpha 127 gives the factor 128 / 256, exactly a half, and the three colours are even. Nothing
  // is lost to rounding, so the way back restores the original numbers.
  unsigned char pixel[4] = {50, 100, 200, 127};
  const int same[4] = {0, 1, 2, 3};
  SwizzleBitmap(pixel, 1, 1, 4, same, false, true, 3);
  EXPECT_EQ(std::vector<unsigned char>(pixel, pixel + 4),
            (std::vector<unsigned char>{25, 50, 100, 127}));
  SwizzleBitmap(pixel, 1, 1, 4, same, true, false, 3);
  EXPECT_EQ(std::vector<unsigned char>(pixel, pixel + 4),
            (std::vector<unsigned char>{50, 100, 200, 127}));
  // Opaque pixels must come through both directions unchanged.
  unsigned char opaque[4] = {1, 2, 3, 255};
  SwizzleBitmap(opaque, 1, 1, 4, same, false, true, 3);
  SwizzleBitmap(opaque, 1, 1, 4, same, true, false, 3);
  EXPECT_EQ(std::vector<unsigned char>(opaque, opaque + 4),
            (std::vector<unsigned char>{1, 2, 3, 255}));

  unsigned char untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int bad[4] = {0, 1, 2, 4};
  // Each of these four calls breaks one rule: a byte index of 4 in a four-byte pixel, an alpha
  // index of 4, rows of 7 bytes where two pixels need 8, and a width of 0. A refused call must
  // leave the pixels as they are, so one check after the last call covers them together.
  SwizzleBitmap(untouched, 2, 1, 8, bad, false, false, 3);
  SwizzleBitmap(untouched, 2, 1, 8, same, false, true, 4);
  SwizzleBitmap(untouched, 2, 1, 7, same, false, false, 3);
  SwizzleBitmap(untouched, 0, 1, 8, same, false, false, 3);
  EXPECT_EQ(std::vector<unsigned char>(untouched, untouched + 8),
            (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(BitmapOperations, FillAndScanlineAddresses) {
  Bitmap bitmap(5, 3);
  // The colour is passed as red, green, blue, alpha but stored as blue, green, red, alpha, so
  // opaque red becomes 00 00 FF FF.
  SetBGRABitmapToColour(bitmap.bytes.data(), 5, 3, bitmap.rowBytes, 255, 0, 0, 255);
  for (long long y = 0; y < 3; ++y)
    for (long long x = 0; x < 5; ++x)
      EXPECT_EQ(0, std::memcmp(bitmap.Pixel(x, y), "\x00\x00\xFF\xFF", 4));
  EXPECT_EQ(bitmap.Pixel(4, 0)[4], 0xEE) << "row padding untouched";
  // Components outside 0 to 255 are clamped rather than wrapped: 300 becomes FF, -5 becomes 00,
  // and 7 and 128 are kept as 07 and 80.
  SetBGRABitmapToColour(bitmap.bytes.data(), 5, 3, bitmap.rowBytes, 300, -5, 7, 128);
  EXPECT_EQ(bitmap.Word(2, 2), 0x80FF0007u);
  EXPECT_TRUE(bitmap.GuardIntact());

  unsigned char *bits = bitmap.bytes.data();
  // In a flipped bitmap of 10 rows, picture row 0 is stored last, at 9 * 40 = 360. Unflipped,
  // column 2 of row 3 is at 3 * 40 + 2 * 4 = 128.
  EXPECT_EQ(Get32BitScanlineStart(bits, 0, 0, 10, 40, true), bits + 360);
  EXPECT_EQ(Get32BitScanlineStart(bits, 2, 3, 10, 40, false), bits + 128);
}

TEST(BitmapOperations, CopyRectClipsToBothBitmaps) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 300; ++trial) {
    long long sw = 1 + random() % 12, sh = 1 + random() % 12, dw = 1 + random() % 12,
              dh = 1 + random() % 12;
    bool sourceFlipped = random() % 2, destinationFlipped = random() % 2;
    Bitmap source(sw, sh), destination(dw, dh);
    source.Randomise(random);
    destination.Randomise(random);
    Bitmap before = destination;
    // Positions run from -8 to 15 while the bitmaps are at most 12 wide or high, so the rect often
    // hangs over an edge or misses a bitmap entirely. The sizes below run from -2 to 13; zero and
    // negative ones must copy nothing.
    auto coordinate = [&] { return static_cast<long long>(random() % 24) - 8; };
    long long sx = coordinate(), sy = coordinate(), dx = coordinate(), dy = coordinate();
    long long w = static_cast<long long>(random() % 16) - 2,
              h = static_cast<long long>(random() % 16) - 2;
    CopyRectFromBGRABitmapToBGRABitmap(destination.bytes.data(), dw, dh, destination.rowBytes,
                                       destinationFlipped, source.bytes.data(), sw, sh,
                                       source.rowBytes, sourceFlipped, sx, sy, w, h, dx, dy);
    for (long long y = 0; y < dh; ++y) {
      for (long long x = 0; x < dw; ++x) {
        // Works backwards from each destination pixel to the source pixel that would land there:
        // with dx = 3 and sx = 1, column 5 comes from column 3. Looping over the destination does
        // the clipping to it.
        long long fromX = x - dx + sx, fromY = y - dy + sy;
        bool copied = x - dx >= 0 && x - dx < w && y - dy >= 0 && y - dy < h && fromX >= 0 &&
                      fromX < sw && fromY >= 0 && fromY < sh;
        // The conditions above are in picture rows; both flips are applied only when a stored row
        // is looked up, so the four combinations share one rule.
        long long storedRow = destinationFlipped ? dh - 1 - y : y;
        std::uint32_t expected = copied ? source.Word(fromX, sourceFlipped ? sh - 1 - fromY : fromY)
                                        : before.Word(x, storedRow);
        ASSERT_EQ(destination.Word(x, storedRow), expected) << "trial " << trial;
      }
    }
    ASSERT_TRUE(destination.GuardIntact());
  }
}

TEST(BitmapOperations, DownscaleAveragesBlocksOfOneChannel) {
  Bitmap source(4, 4);
  std::fill(source.bytes.begin(), source.bytes.end() - 64, 0);
  // These four alphas form the top right 2 x 2 block: (0 + 4 + 8 + 12) / 4 = 6. The result has to
  // be zero in its other three bytes, although the output bitmap started as 0xEE.
  source.Pixel(2, 0)[3] = 0;
  source.Pixel(3, 0)[3] = 4;
  source.Pixel(2, 1)[3] = 8;
  source.Pixel(3, 1)[3] = 12;
  Bitmap half(2, 2);
  Downscale32BitSingle8BitValueBitmapBy2_Accurate(half.bytes.data(), half.rowBytes,
                                                  source.bytes.data(), 4, 4, source.rowBytes, 3);
  EXPECT_EQ(half.Word(1, 0), 6u << 24);
  EXPECT_EQ(half.Word(0, 0), 0u);

  std::mt19937 random(8);
  Bitmap odd(5, 3);
  odd.Randomise(random);
  // Odd sizes round up: 5 x 3 becomes 3 x 2, and the last column and row average blocks that are
  // cut off by the edge.
  Bitmap out(3, 2);
  Downscale32BitSingle8BitValueBitmapBy2_Accurate(out.bytes.data(), out.rowBytes, odd.bytes.data(),
                                                  5, 3, odd.rowBytes, 1);
  for (long long y = 0; y < 2; ++y) {
    for (long long x = 0; x < 3; ++x) {
      // Counts the pixels that exist in the block: 4 inside, 2 along the cut edges and 1 in the
      // bottom right corner. Dividing by 4 throughout would darken the edges. The average is
      // rounded down and belongs in byte 1, hence the shift by 8.
      unsigned sum = 0, count = 0;
      for (long long yy = 2 * y; yy < std::min(2 * y + 2, 3LL); ++yy)
        for (long long xx = 2 * x; xx < std::min(2 * x + 2, 5LL); ++xx, ++count)
          sum += odd.Pixel(xx, yy)[1];
      EXPECT_EQ(out.Word(x, y), (count == 4 ? sum >> 2 : sum / count) << 8) << x << "," << y;
    }
  }
  EXPECT_TRUE(out.GuardIntact());
}

TEST(BitmapOperations, UpscaleSpreadsWithQuarterWeights) {
  Bitmap source(4, 3);
  for (long long y = 0; y < 3; ++y)
    for (long long x = 0; x < 4; ++x)
      source.SetWord(x, y, 1600);
  Bitmap doubled(8, 6);
  Upscale32BitSingleValueBitmapBy2_Accurate(doubled.bytes.data(), 8, 6, doubled.rowBytes,
                                            source.bytes.data(), 4, 3, source.rowBytes);
  for (long long y = 0; y < 6; ++y) {
    for (long long x = 0; x < 8; ++x) {
      // Each output pixel mixes neighbouring source values with weights 3/4 and 1/4 per axis. At
      // the border the neighbour with weight 1/4 is absent and counts as nothing: an edge keeps
      // 1600 * 3/4 = 1200 and a corner 1600 * 9/16 = 900.
      bool edgeX = x == 0 || x == 7, edgeY = y == 0 || y == 5;
      std::uint32_t expected = edgeX && edgeY ? 900 : (edgeX || edgeY ? 1200 : 1600);
      EXPECT_EQ(doubled.Word(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_TRUE(doubled.GuardIntact());

  // One value alone: its 4 x 4 block with weights 1/16, 3/16 and 9/16.
  Bitmap single(3, 3);
  std::fill(single.bytes.begin(), single.bytes.end() - 64, 0);
  // The whole 32-bit word is one value, not four channels. 160 divides by 16, so the shares 10, 30
  // and 90 are exact. The value at (1, 1) reaches output columns and rows 1 to 4, which leaves (5,
  // 5) at zero.
  single.SetWord(1, 1, 160);
  Bitmap spread(6, 6);
  Upscale32BitSingleValueBitmapBy2_Accurate(spread.bytes.data(), 6, 6, spread.rowBytes,
                                            single.bytes.data(), 3, 3, single.rowBytes);
  EXPECT_EQ(spread.Word(1, 1), 10u);
  EXPECT_EQ(spread.Word(2, 1), 30u);
  EXPECT_EQ(spread.Word(2, 2), 90u);
  EXPECT_EQ(spread.Word(4, 4), 10u);
  EXPECT_EQ(spread.Word(5, 5), 0u);
  // Doubling the 3 x 3 source needs 6 x 6 pixels. Nothing is expected of the values here, just
  // that no write goes past the smaller bitmap.
  Bitmap small(3, 2);
  Upscale32BitSingleValueBitmapBy2_Accurate(small.bytes.data(), 3, 2, small.rowBytes,
                                            single.bytes.data(), 3, 3, single.rowBytes);
  EXPECT_TRUE(small.GuardIntact()) << "a destination smaller than twice the source";
}
