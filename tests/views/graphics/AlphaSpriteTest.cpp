// Tests of the run-length alpha masks: the encoded layout, round trips, and blending, copying and
// summing against a per-pixel reference.
#include "views/graphics/AlphaSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Masks come from the library's own creation functions, so they go back through
// ALPHASPRITE_Destroy and not delete. unique_ptr skips the deleter for a null pointer, so a
// refused creation can be held in a Mask and tested like any other.
struct MaskDeleter {
  void operator()(ALPHASPRITE_ *mask) const { ALPHASPRITE_Destroy(mask); }
};
using Mask = std::unique_ptr<ALPHASPRITE_, MaskDeleter>;

// Copying through memcpy reads a field at any byte address without alignment or aliasing trouble.
// The value comes out in the machine's own byte order.
std::uint32_t U32(const unsigned char *p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint64_t U64(const unsigned char *p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// One section as stored: rows counts the scanlines it covers, while runWords holds the scanlines
// actually present, which is a single one when repeating is set.
struct Section {
  std::uint32_t rows;
  bool repeating;
  std::vector<std::vector<std::uint32_t>> runWords; // per stored scanline
};

// Walks the encoded bytes without expanding them, so tests can check how rows were grouped and
// split. Decode walks the same layout but yields pixels; a change of the format has to be made in
// both.
std::vector<Section> Sections(const ALPHASPRITE_ *mask) {
  std::vector<Section> sections;
  // The sections start right after a 48-byte header.
  const auto *cursor = reinterpret_cast<const unsigned char *>(mask) + 48;
  for (std::int64_t index = 0; index < mask->sectionCount; ++index) {
    // The first word of a section packs two values: the top bit marks a repeating section and the
    // lower 31 bits give its row count. The section header takes 8 bytes, of which the walk uses
    // these 4.
    Section section{U32(cursor) & 0x7FFFFFFF, (U32(cursor) >> 31) != 0, {}};
    cursor += 8;
    std::uint32_t stored = section.repeating ? 1 : section.rows;
    for (std::uint32_t line = 0; line < stored; ++line) {
      std::vector<std::uint32_t> words;
      // A scanline opens with two 64-bit values, the number of runs and the scanline's length in
      // bytes. That length includes these 16 bytes, which is why the runs begin at cursor + 16 and
      // the next scanline at cursor + length.
      std::uint64_t runs = U64(cursor);
      const unsigned char *run = cursor + 16;
      for (std::uint64_t r = 0; r < runs; ++r) {
        std::uint32_t word = U32(run);
        words.push_back(word);
        // Only the second and fourth counts of a run word have bytes stored behind them, padded to
        // a multiple of 4. Two partial pixels therefore make a run of 4 + 4 = 8 bytes, and five
        // make one of 4 + 8 = 12.
        std::uint32_t partials = ((word >> 7) & 127) + (word >> 25);
        run += 4 + (partials + 3) / 4 * 4;
      }
      // The runs, added up one by one, must end exactly where the stored length says the scanline
      // ends.
      EXPECT_EQ(static_cast<std::uint64_t>(run - cursor), U64(cursor + 8));
      section.runWords.push_back(words);
      cursor += U64(cursor + 8);
    }
    sections.push_back(section);
  }
  return sections;
}

// kClear comes first and so has the value zero, which is what a freshly sized vector of kinds is
// filled with.
enum Kind { kClear, kPartial, kSolid };

// A mask decoded per pixel: kind and stored byte.
struct Decoded {
  std::int64_t width, height;
  std::vector<Kind> kinds;
  // Holds 0 for clear and solid pixels, so a byte means something only where the kind is kPartial.
  std::vector<unsigned char> bytes;
  Kind KindAt(std::int64_t x, std::int64_t y) const { return kinds[y * width + x]; }
  unsigned char ByteAt(std::int64_t x, std::int64_t y) const { return bytes[y * width + x]; }
};

// Expands a mask into one kind and byte per pixel, which gives the references something to index
// freely. The expectations inside also check that each scanline's runs add up to the width and
// that the sections' rows add up to the height.
Decoded Decode(const ALPHASPRITE_ *mask) {
  Decoded decoded{mask->width, mask->height,
                  std::vector<Kind>(static_cast<std::size_t>(mask->width * mask->height)),
                  std::vector<unsigned char>(static_cast<std::size_t>(mask->width * mask->height))};
  const auto *cursor = reinterpret_cast<const unsigned char *>(mask) + 48;
  std::int64_t row = 0;
  for (std::int64_t index = 0; index < mask->sectionCount; ++index) {
    std::uint32_t rows = U32(cursor) & 0x7FFFFFFF;
    bool repeating = U32(cursor) >> 31;
    cursor += 8;
    for (std::uint32_t line = 0; line < rows; ++line, ++row) {
      const unsigned char *run = cursor + 16;
      std::int64_t x = 0;
      for (std::uint64_t r = 0; r < U64(cursor); ++r) {
        std::uint32_t word = U32(run);
        // From the low bits up, a run word holds 7 bits of clear, 7 of partial, 11 of solid and
        // again 7 of partial pixels. They are drawn from left to right in that order, so the
        // segment index below decides the kind.
        std::uint32_t counts[4] = {word & 127, (word >> 7) & 127, (word >> 14) & 2047, word >> 25};
        const unsigned char *partial = run + 4;
        for (int segment = 0; segment < 4; ++segment) {
          for (std::uint32_t n = 0; n < counts[segment]; ++n, ++x) {
            std::size_t at = static_cast<std::size_t>(row * mask->width + x);
            decoded.kinds[at] = segment == 0 ? kClear : (segment == 2 ? kSolid : kPartial);
            // Odd segments are the partial ones. The pointer moves on through both of them without
            // a reset, because the bytes of the second follow directly on those of the first and
            // padding comes after both.
            decoded.bytes[at] = segment % 2 == 1 ? *partial++ : 0;
          }
        }
        run += 4 + (counts[1] + counts[3] + 3) / 4 * 4;
      }
      EXPECT_EQ(x, mask->width);
      // In a repeating section the cursor stays on the one stored scanline until its last row has
      // been read, so that each row decodes the same bytes. Moving on earlier would read the next
      // section as a scanline.
      if (!repeating || line + 1 == rows)
        cursor += U64(cursor + 8);
    }
  }
  EXPECT_EQ(row, mask->height);
  return decoded;
}

std::vector<unsigned char> AlphaBitmap(std::int64_t width,
                                       const std::vector<std::vector<int>> &rows) {
  // The colour channels are filled with 0x55, so an encoder that read one of them in place of
  // alpha would produce wrong bytes. The 4 spare bytes keep the vector from being empty, so data()
  // has storage to point at even when there are no rows.
  std::vector<unsigned char> bits(static_cast<std::size_t>(width) * rows.size() * 4 + 4, 0x55);
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::int64_t x = 0; x < width; ++x)
      bits[(y * width + x) * 4 + 3] = static_cast<unsigned char>(rows[y][x]);
  return bits;
}

// Encodes rows of alpha values, each of which must have at least width entries. With normal unset
// the mask stores 255 - alpha for partial pixels, and with it set alpha itself; the blends here
// use the first sense and the sums the second.
Mask FromRows(std::int64_t width, const std::vector<std::vector<int>> &rows, bool normal = false) {
  std::vector<unsigned char> bits = AlphaBitmap(width, rows);
  return Mask(ALPHASPRITE_CreateFromBGRABitmap(bits.data(), width,
                                               static_cast<long long>(rows.size()),
                                               static_cast<unsigned long long>(width) * 4, normal));
}

// Random alpha rows with long clear and solid stretches, partial pixels and repeated rows.
std::vector<std::vector<int>> RandomRows(std::mt19937 &random, std::int64_t width,
                                         std::int64_t height) {
  std::vector<std::vector<int>> rows;
  for (std::int64_t y = 0; y < height; ++y) {
    // About a third of the rows after the first repeat the one above, which gives the encoder
    // repeating sections to form.
    if (y > 0 && random() % 3 == 0) {
      rows.push_back(rows.back());
      continue;
    }
    std::vector<int> row;
    while (static_cast<std::int64_t>(row.size()) < width) {
      int kind = static_cast<int>(random() % 3);
      // One stretch in eight or so may be up to 300 pixels long and the others up to 9. The long
      // ones pass the limit of 127 that a clear or partial count can hold, so runs have to be
      // split.
      std::int64_t length = 1 + static_cast<std::int64_t>(random() % (random() % 8 == 0 ? 300 : 9));
      for (std::int64_t n = 0; n < length && static_cast<std::int64_t>(row.size()) < width; ++n)
        row.push_back(kind == 0 ? 0 : (kind == 1 ? 255 : 1 + static_cast<int>(random() % 254)));
    }
    rows.push_back(row);
  }
  return rows;
}

// A target with 4 unused bytes after each row and 64 after the last, all 0xEE. Comparing the whole
// vector therefore also shows writes outside the pixels.
struct Destination {
  std::int64_t width, height;
  // Must stay declared ahead of bytes: members are initialised in declaration order, and the size
  // of bytes is worked out from it.
  unsigned long long rowBytes;
  std::vector<unsigned char> bytes;
  Destination(std::int64_t w, std::int64_t h, std::mt19937 &random)
      : width(w), height(h), rowBytes(static_cast<unsigned long long>(w) * 4 + 4),
        bytes(rowBytes * static_cast<unsigned long long>(h) + 64, 0xEE) {
    for (std::int64_t y = 0; y < h; ++y)
      for (std::int64_t x = 0; x < w; ++x)
        Set(x, y, static_cast<std::uint32_t>(random()) | 0xFF000000u);
  }
  std::uint32_t Get(std::int64_t x, std::int64_t y) const {
    return U32(bytes.data() + rowBytes * y + x * 4);
  }
  void Set(std::int64_t x, std::int64_t y, std::uint32_t v) {
    std::memcpy(bytes.data() + rowBytes * y + x * 4, &v, 4);
  }
  bool GuardIntact() const {
    return std::all_of(bytes.end() - 64, bytes.end(), [](unsigned char b) { return b == 0xEE; });
  }
};

// The per-pixel reference of the blend, copy-in and sum formulas.
struct Reference {
  unsigned opacityByte;
  bool hasTable;
  unsigned char table[256];
  unsigned red, green, blue;

  // The inverse flag says which sense the stored bytes have. With it the table scales the
  // coverage, 255 - v, and turns the result back: at opacity 0.5 a byte of 55 is coverage 200,
  // scaled to 100 and stored as 155.
  Reference(float opacity, bool inverse, unsigned r = 0, unsigned g = 0, unsigned b = 0)
      : red(r), green(g), blue(b) {
    float product = 256.0f * opacity;
    // Opacities whose product falls outside 0 to 255 count as full and leave the bytes unmapped.
    // That takes in 1.0 (256), 0.999 (about 255.7) and also -1.0, whereas 0.0 does get a table and
    // makes everything transparent.
    hasTable = product >= 0.0f && product < 255.0f;
    opacityByte = hasTable ? static_cast<unsigned>(product) : 255;
    for (int v = 0; v < 256; ++v)
      table[v] = inverse ? static_cast<unsigned char>(255 - static_cast<int>((255 - v) * opacity))
                         : static_cast<unsigned char>(static_cast<int>(v * opacity));
  }
  unsigned Map(unsigned byte) const { return hasTable ? table[byte] : byte; }
  // Here byte is the share of the destination that remains, so 255 is no coverage. Each product is
  // cut down on its own before adding: destination 200, colour 100 and byte 128 give 100 + 49 =
  // 149. The result is opaque whatever alpha d had.
  std::uint32_t BlendByte(std::uint32_t d, unsigned byte) const {
    unsigned channels[3] = {blue, green, red};
    std::uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      unsigned dc = (d >> (8 * c)) & 255;
      out |= (((dc * byte) >> 8) + ((channels[c] * (255 - byte)) >> 8)) << (8 * c);
    }
    return out;
  }
  std::uint32_t Colour() const { return red << 16 | green << 8 | blue; }
  std::uint32_t Blend(std::uint32_t d, Kind kind, unsigned byte) const {
    if (kind == kClear)
      return d;
    if (kind == kPartial)
      return BlendByte(d, Map(byte));
    // Full opacity writes the colour itself. Going through BlendByte with 0 would lose a step,
    // since 255 * 255 >> 8 is 254.
    return opacityByte == 255 ? (Colour() | 0xFF000000u) : BlendByte(d, 255 - opacityByte);
  }
  // Replaces the pixel rather than mixing it: the colour goes in unscaled and the coverage becomes
  // its alpha. At opacity 0.5 an inverse byte of 55 maps to 155 and gives alpha 100, and a solid
  // pixel gives 128.
  std::uint32_t CopyIn(std::uint32_t d, Kind kind, unsigned byte) const {
    if (kind == kClear)
      return d;
    return Colour() | (kind == kPartial ? 255 - Map(byte) : opacityByte) << 24;
  }
  // Treats the pixel as a single 32-bit counter, not as four channels, so sums may pass 255. The
  // byte is added as stored, which makes it coverage only for masks created with normal set.
  std::uint32_t Sum(std::uint32_t d, Kind kind, unsigned byte) const {
    if (kind == kClear)
      return d;
    return d + (kind == kPartial ? Map(byte) : opacityByte);
  }
};

} // namespace

TEST(AlphaSprite, OpaqueSquareIsOneRepeatingSection) {
  Mask mask = FromRows(10, std::vector<std::vector<int>>(10, std::vector<int>(10, 255)));
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->originX, 0);
  EXPECT_EQ(mask->width, 10);
  EXPECT_EQ(mask->height, 10);
  auto sections = Sections(mask.get());
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_TRUE(sections[0].repeating);
  EXPECT_EQ(sections[0].rows, 10u);
  EXPECT_EQ(sections[0].runWords, (std::vector<std::vector<std::uint32_t>>{{10u << 14}}));
  // Header 48, section header 8, scanline header 16, one run word 4 and a closing 32 bytes: 108 in
  // all. The ten equal rows are paid for once.
  EXPECT_EQ(mask->byteSize, 48 + 8 + 16 + 4 + 32);
}

TEST(AlphaSprite, LongRowsSplitIntoRunsAtTheCountLimits) {
  // A clear count has 7 bits, so 300 pixels become 127 + 127 + 46. The solid count below has 11
  // bits and splits 3000 into 2047 + 953.
  Mask clear = FromRows(300, {std::vector<int>(300, 0)});
  EXPECT_EQ(Sections(clear.get())[0].runWords[0], (std::vector<std::uint32_t>{127, 127, 46}));
  Mask solid = FromRows(3000, {std::vector<int>(3000, 255)});
  EXPECT_EQ(Sections(solid.get())[0].runWords[0],
            (std::vector<std::uint32_t>{2047u << 14, 953u << 14}));
  // Two clear, one partial, two solid and one partial pixel follow the order of the four counts,
  // so a single run word covers the whole row.
  Mask mixed = FromRows(6, {{0, 0, 9, 255, 255, 7}});
  EXPECT_EQ(Sections(mixed.get())[0].runWords[0],
            (std::vector<std::uint32_t>{2 | 1 << 7 | 2 << 14 | 1u << 25}));
}

// Neighbouring equal rows form a repeating section, and a stretch of rows that differ from their
// neighbours shares a plain one. In a, b, c, c, c the first c belongs to the repeating section,
// leaving 2 plain rows and 3 repeated. A lone row is not marked repeating.
TEST(AlphaSprite, EqualRowsShareRepeatingSections) {
  std::vector<int> a = {0, 255, 9}, b = {255, 255, 0}, c = {1, 2, 3};
  struct Case {
    std::vector<std::vector<int>> rows;
    std::vector<std::pair<std::uint32_t, bool>> sections;
  } cases[] = {
      {{a, a, b}, {{2, true}, {1, false}}},
      {{a, b, b}, {{1, false}, {2, true}}},
      {{a, b, c, c, c}, {{2, false}, {3, true}}},
      {{a, a, a, b, c}, {{3, true}, {2, false}}},
      {{a}, {{1, false}}},
  };
  for (const Case &test : cases) {
    Mask mask = FromRows(3, test.rows);
    std::vector<std::pair<std::uint32_t, bool>> found;
    for (const Section &section : Sections(mask.get()))
      found.emplace_back(section.rows, section.repeating);
    EXPECT_EQ(found, test.sections);
  }
  // No rows still make a valid mask, made of just the 48-byte header and the closing 32 bytes.
  Mask empty = FromRows(5, {});
  EXPECT_EQ(empty->sectionCount, 0);
  EXPECT_EQ(empty->byteSize, 80);
}

TEST(AlphaSprite, EncodingRoundTripsAndCopies) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 60; ++trial) {
    std::int64_t width = 1 + random() % 400, height = 1 + random() % 12;
    auto rows = RandomRows(random, width, height);
    for (bool normal : {false, true}) {
      Mask mask = FromRows(width, rows, normal);
      ASSERT_TRUE(mask);
      Decoded decoded = Decode(mask.get());
      for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
          int alpha = rows[y][x];
          Kind kind = alpha == 0 ? kClear : (alpha == 255 ? kSolid : kPartial);
          ASSERT_EQ(decoded.KindAt(x, y), kind);
          if (kind == kPartial) {
            ASSERT_EQ(decoded.ByteAt(x, y), normal ? alpha : 255 - alpha);
          }
        }
      }
      Mask copy(ALPHASPRITE_CreateCopy(mask.get()));
      ASSERT_EQ(copy->byteSize, mask->byteSize);
      // The comparison stops 32 bytes before the end, so a copy may differ from its source in that
      // closing block.
      EXPECT_EQ(0,
                std::memcmp(copy.get(), mask.get(), static_cast<std::size_t>(mask->byteSize) - 32));
    }
  }
}

TEST(AlphaSprite, CreationRefusesUnusableSizes) {
  unsigned char pixels[16] = {};
  // Four pixels need 16 bytes a row, so a stride of 15 is too short.
  EXPECT_EQ(ALPHASPRITE_CreateFromBGRABitmap(pixels, 4, 1, 15, false), nullptr);
  EXPECT_EQ(ALPHASPRITE_CreateFromBGRABitmap(pixels, -1, 1, 16, false), nullptr);
  EXPECT_EQ(ALPHASPRITE_CreateFromBGRABitmap(nullptr, 4, 1, 16, false), nullptr);
  EXPECT_EQ(ALPHASPRITE_CreateFromBGRABitmap(pixels, 1LL << 40, 1, ~0ULL, false), nullptr);
  EXPECT_EQ(ALPHASPRITE_CreateCopy(nullptr), nullptr);
  // Both outputs start with junk values, so the null seen after the zero-width request must have
  // been written by the call.
  void *bits = reinterpret_cast<void *>(1);
  unsigned long long rowBytes = 7;
  ALPHASPRITE_CreateBGRABitmapForCreation(&bits, &rowBytes, 0, 5);
  EXPECT_EQ(bits, nullptr);
  ALPHASPRITE_CreateBGRABitmapForCreation(&bits, &rowBytes, 3, 5);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(rowBytes, 12u);
  // Writes 64 bytes where the pixels take 60: the buffer has to offer at least 4 bytes beyond its
  // last row.
  std::memset(bits, 0, 3 * 4 * 5 + 4);
  ALPHASPRITE_DestroyBGRABitmapForCreation(bits);
}

// Each trial draws a random mask at a random place and compares the result with a loop over the
// mask's pixels. Masks of the normal sense, every third trial, go to the sum; the others are
// blended or copied in.
TEST(AlphaSprite, RectangleOperationsMatchTheReference) {
  std::mt19937 random(23);
  const float opacities[] = {1.0f, 0.999f, 0.5f, 0.25f, 0.0f, -1.0f, 0.73f};
  for (int trial = 0; trial < 400; ++trial) {
    std::int64_t width = 1 + random() % 40, height = 1 + random() % 15;
    auto rows = RandomRows(random, width, height);
    bool normal = trial % 3 == 2;
    Mask mask = FromRows(width, rows, normal);
    mask->originX = static_cast<std::int64_t>(random() % 7) - 3;
    mask->originY = static_cast<std::int64_t>(random() % 7) - 3;
    Decoded decoded = Decode(mask.get());
    std::int64_t dw = 1 + random() % 30, dh = 1 + random() % 20;
    // Yields -10 up to range + 9, so positions and clip edges fall on either side of the target.
    // The clip sizes, 5 larger, can still be zero or negative, in which case the reference loop
    // draws nothing.
    auto coordinate = [&](std::int64_t range) {
      return static_cast<long long>(random() % (range + 20)) - 10;
    };
    long long x = coordinate(dw), y = coordinate(dh);
    long long clipX = coordinate(dw), clipY = coordinate(dh);
    long long clipW = coordinate(dw) + 5, clipH = coordinate(dh) + 5;
    float opacity = opacities[random() % 7];
    unsigned char red = random() % 256, green = random() % 256, blue = random() % 256;
    bool flipped = random() % 2;
    int operation = normal ? 2 : static_cast<int>(random() % 2);
    unsigned char sumOpacity = random() % 2 ? 255 : static_cast<unsigned char>(random() % 256);

    Destination destination(dw, dh, random);
    Destination expected = destination;
    // The sum takes its opacity as a byte, and dividing by 255 brings it back to that byte in
    // Reference: 128 becomes 128.5 and is cut to 128, while 255 becomes 256 and counts as full.
    Reference reference(operation == 2 ? static_cast<float>(sumOpacity) / 255.0f : opacity,
                        operation != 2, red, green, blue);
    for (std::int64_t row = 0; row < height; ++row) {
      for (std::int64_t column = 0; column < width; ++column) {
        // The origin is the point of the mask that lands on (x, y), hence the subtraction.
        long long dx = x - mask->originX + column, dy = y - mask->originY + row;
        if (dx < 0 || dx >= dw || dy < 0 || dy >= dh || dx < clipX || dx >= clipX + clipW ||
            dy < clipY || dy >= clipY + clipH)
          continue;
        // Flipping affects just the row that is stored to. Clipping has been decided before in
        // unflipped coordinates: with 20 rows, row 3 is clipped as row 3 and stored as row 16.
        std::int64_t stored = flipped ? dh - 1 - dy : dy;
        std::uint32_t d = expected.Get(dx, stored);
        Kind kind = decoded.KindAt(column, row);
        unsigned byte = decoded.ByteAt(column, row);
        expected.Set(dx, stored,
                     operation == 0   ? reference.Blend(d, kind, byte)
                     : operation == 1 ? reference.CopyIn(d, kind, byte)
                                      : reference.Sum(d, kind, byte));
      }
    }
    if (operation == 0)
      ALPHASPRITE_BlendBGRAClippedByRect(mask.get(), x, y, red, green, blue,
                                         destination.bytes.data(), dw, dh, destination.rowBytes,
                                         clipX, clipY, clipW, clipH, opacity, flipped);
    else if (operation == 1)
      ALPHASPRITE_CopyInBGRAClippedByRect(mask.get(), x, y, red, green, blue,
                                          destination.bytes.data(), dw, dh, destination.rowBytes,
                                          clipX, clipY, clipW, clipH, opacity, flipped);
    else
      ALPHASPRITE_Sum32BitClippedByRect(mask.get(), x, y, destination.bytes.data(), dw, dh,
                                        destination.rowBytes, clipX, clipY, clipW, clipH,
                                        sumOpacity, flipped);
    ASSERT_EQ(destination.bytes, expected.bytes) << "trial " << trial << " operation " << operation;
  }
}

TEST(AlphaSprite, SumAddsRawBytesAndFullSolids) {
  Mask mask = FromRows(3, {{0, 100, 255}}, true);
  std::uint32_t accumulators[3] = {1, 1, 1};
  ALPHASPRITE_Sum32BitClippedByRect(mask.get(), 0, 0, accumulators, 3, 1, 12, 0, 0, 3, 1, 255,
                                    false);
  EXPECT_EQ(std::vector<std::uint32_t>(accumulators, accumulators + 3),
            (std::vector<std::uint32_t>{1, 101, 256}));
}

TEST(AlphaSprite, NegativePositionIsClippedAtColumnZero) {
  // Placed at -2, the mask's columns 2 and 3 land on pixels 0 and 1 and its first two are dropped.
  // The clip rectangle reaches far past the target, so it is the target's own edge that cuts.
  Mask mask = FromRows(4, {{255, 255, 255, 255}});
  std::uint32_t pixels[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  ALPHASPRITE_BlendBGRAClippedByRect(mask.get(), -2, 0, 255, 0, 0, pixels, 4, 1, 16, -100, -100,
                                     1000, 1000, 1.0f, false);
  EXPECT_EQ(std::vector<std::uint32_t>(pixels, pixels + 4),
            (std::vector<std::uint32_t>{0xFFFF0000u, 0xFFFF0000u, 0xFF000000u, 0xFF000000u}));
}

TEST(AlphaSprite, ClippingByAMaskCombinesCoverage) {
  // Bytes 128 and 128 (inverse) are half coverage each: 63 together; 240 and 240 give 0. Coverage
  // 7 (alphas 43 and 43) still blends, coverage 6 (alphas 40 and 40) leaves the pixel alone.
  Mask drawn = FromRows(4, {{127, 15, 43, 40}});
  Mask clip = FromRows(4, {{127, 15, 43, 40}});
  std::uint32_t pixels[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  ALPHASPRITE_BlendBGRAClippedBySprite(drawn.get(), 0, 0, 255, 255, 255, pixels, 4, 1, 16, 0, 0,
                                       clip.get(), 1.0f, false);
  // The destination is black and adds nothing, so each channel is 255 * 63 >> 8 = 62. For the
  // third pixel, coverage 7 gives 255 * 7 >> 8 = 6, the 06 expected below.
  unsigned channel = (255 * 63) >> 8;
  EXPECT_EQ(pixels[0], 0xFF000000u | channel << 16 | channel << 8 | channel);
  EXPECT_EQ(pixels[1], 0xFF000000u);
  EXPECT_EQ(pixels[2], 0xFF060606u);
  EXPECT_EQ(pixels[3], 0xFF000000u);
}

TEST(AlphaSprite, ClippingByAMaskMatchesTheReference) {
  std::mt19937 random(31);
  const float opacities[] = {1.0f, 0.5f, 0.8f, 0.1f};
  for (int trial = 0; trial < 300; ++trial) {
    std::int64_t w1 = 1 + random() % 30, h1 = 1 + random() % 10;
    std::int64_t w2 = 1 + random() % 30, h2 = 1 + random() % 10;
    auto rows1 = RandomRows(random, w1, h1), rows2 = RandomRows(random, w2, h2);
    Mask drawn = FromRows(w1, rows1), clip = FromRows(w2, rows2);
    drawn->originX = static_cast<std::int64_t>(random() % 5) - 2;
    clip->originY = static_cast<std::int64_t>(random() % 5) - 2;
    Decoded d1 = Decode(drawn.get()), d2 = Decode(clip.get());
    std::int64_t dw = 1 + random() % 25, dh = 1 + random() % 12;
    auto coordinate = [&](std::int64_t range) {
      return static_cast<long long>(random() % (range + 16)) - 8;
    };
    long long x = coordinate(dw), y = coordinate(dh), cx = coordinate(dw), cy = coordinate(dh);
    long long clipX = coordinate(dw), clipY = coordinate(dh), clipW = coordinate(dw) + 8,
              clipH = coordinate(dh) + 8;
    bool useRect = random() % 2, flipped = random() % 2;
    // The overload without a rectangle is clipped by the target alone, so the reference's
    // rectangle becomes the whole target.
    if (!useRect) {
      clipX = clipY = 0;
      clipW = dw;
      clipH = dh;
    }
    float opacity = opacities[random() % 4];
    unsigned char red = random() % 256, green = random() % 256, blue = random() % 256;
    Reference reference(opacity, true, red, green, blue);
    Destination destination(dw, dh, random);
    Destination expected = destination;
    for (long long dy = 0; dy < dh; ++dy) {
      for (long long dx = 0; dx < dw; ++dx) {
        if (dx < clipX || dx >= clipX + clipW || dy < clipY || dy >= clipY + clipH)
          continue;
        // The placement turned round: from a target pixel back to the column and row in each mask.
        // A pixel outside either mask stays as it is.
        long long c1 = dx - x + drawn->originX, r1 = dy - y + drawn->originY;
        long long c2 = dx - cx + clip->originX, r2 = dy - cy + clip->originY;
        if (c1 < 0 || c1 >= w1 || r1 < 0 || r1 >= h1 || c2 < 0 || c2 >= w2 || r2 < 0 || r2 >= h2)
          continue;
        Kind k1 = d1.KindAt(c1, r1), k2 = d2.KindAt(c2, r2);
        if (k1 == kClear || k2 == kClear)
          continue;
        long long stored = flipped ? dh - 1 - dy : dy;
        std::uint32_t d = expected.Get(dx, stored);
        unsigned p = d1.ByteAt(c1, r1), q = d2.ByteAt(c2, r2), o = reference.opacityByte;
        std::uint32_t result = d;
        // Under a solid clip pixel the drawn mask blends as if there were no clip.
        if (k2 == kSolid) {
          result = reference.Blend(d, k1, p);
        } else if (k1 == kSolid) {
          // With the drawn pixel solid, the clip's coverage is scaled by the opacity: q = 55 and o
          // = 128 give 200 * 128 >> 8 = 100, so byte 155. At 255 q is used directly, because the
          // scaling would turn 200 into 199.
          result = reference.BlendByte(d, o == 255 ? q : 255 - (((255 - q) * o) >> 8));
        } else {
          // Opacity is applied to the drawn byte first, and the two coverages are multiplied
          // afterwards. Below 7 the pixel is skipped entirely, so it does not even take the small
          // rounding loss of a blend.
          unsigned coverage = ((255 - q) * (255 - reference.Map(p))) >> 8;
          if (coverage >= 7)
            result = reference.BlendByte(d, 255 - coverage);
        }
        expected.Set(dx, stored, result);
      }
    }
    if (useRect)
      ALPHASPRITE_BlendBGRAClippedBySprite(drawn.get(), clip.get(), x, y, cx, cy, clipX, clipY,
                                           clipW, clipH, red, green, blue, destination.bytes.data(),
                                           dw, dh, destination.rowBytes, opacity, flipped);
    else
      ALPHASPRITE_BlendBGRAClippedBySprite(drawn.get(), x, y, red, green, blue,
                                           destination.bytes.data(), dw, dh, destination.rowBytes,
                                           cx, cy, clip.get(), opacity, flipped);
    ASSERT_EQ(destination.bytes, expected.bytes) << "trial " << trial;
  }
}

TEST(AlphaSprite, ApplicationRefusesUnusableDestinations) {
  Mask mask = FromRows(2, {{255, 255}});
  // A blended pixel would come out with alpha 255, so a value of 7 cannot be mistaken for one that
  // was drawn.
  std::uint32_t pixels[2] = {7, 7};
  ALPHASPRITE_BlendBGRAClippedByRect(mask.get(), 0, 0, 1, 2, 3, pixels, 2, 1, 7, 0, 0, 2, 1, 1.0f,
                                     false);
  ALPHASPRITE_BlendBGRAClippedByRect(mask.get(), 0, 0, 1, 2, 3, pixels, 0, 1, 8, 0, 0, 2, 1, 1.0f,
                                     false);
  ALPHASPRITE_BlendBGRAClippedByRect(nullptr, 0, 0, 1, 2, 3, pixels, 2, 1, 8, 0, 0, 2, 1, 1.0f,
                                     false);
  // Extreme positions must not wrap round into the target. The clip rectangle ends at INT64_MIN +
  // INT64_MAX = -1 on both axes, which is before the first pixel.
  ALPHASPRITE_BlendBGRAClippedByRect(mask.get(), INT64_MIN, INT64_MAX, 1, 2, 3, pixels, 2, 1, 8,
                                     INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX, 1.0f, false);
  // A missing clip mask means nothing is drawn, not that the drawing goes unclipped.
  ALPHASPRITE_BlendBGRAClippedBySprite(mask.get(), 0, 0, 1, 2, 3, pixels, 2, 1, 8, 0, 0, nullptr,
                                       1.0f, false);
  EXPECT_EQ(pixels[0], 7u);
  EXPECT_EQ(pixels[1], 7u);
}
