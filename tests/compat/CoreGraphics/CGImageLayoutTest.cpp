// Images over samples in every layout the stand-in makes: each drawn pixel for pixel against the
// colours its samples stand for, their properties, copies, providers over CFData, layouts that
// give no image, and tiled drawing.
#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/compat/CoreGraphics/BitmapFixtures.h"

namespace {

using cg_test::Bitmap;

// Width and height differ, so a mix-up of rows and columns cannot go unnoticed.
constexpr int kWidth = 3;
constexpr int kHeight = 2;

// Components run from 0 to 255. They are unsigned rather than bytes so that the products in the
// helpers below do not have to be widened first.
struct Colour {
  unsigned red, green, blue, alpha;
};

// The picture every layout holds, with straight alpha; the top row first.
const Colour kPicture[kHeight][kWidth] = {
    {{255, 0, 0, 255}, {0, 128, 255, 255}, {10, 20, 30, 128}},
    {{200, 100, 50, 0}, {255, 255, 255, 64}, {1, 2, 3, 255}},
};

// Scales a component by alpha and rounds to the nearest whole number: 10 at alpha 128 is (1280 +
// 127) / 255 = 5. Alpha 255 leaves the component as it is, and alpha 0 gives 0.
unsigned premultiplied(unsigned component, unsigned alpha) {
  return (component * alpha + 127) / 255;
}

// Packs the parts as 0xAARRGGBB, so opaque red is 0xFFFF0000. Each part must be at most 255, or it
// would spill into its neighbour.
uint32_t pixelOf(unsigned red, unsigned green, unsigned blue, unsigned alpha) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

// A 16-bit sample whose two bytes differ, and the 8-bit value it draws as.
unsigned wide(unsigned component) {
  // 200 becomes 51217, or 0xC811. With unequal bytes, reading the sample in the wrong byte order
  // gives another value. The largest result, 65297, still fits in 16 bits.
  return component * 256 + 17;
}
// Maps 0 to 65535 onto 0 to 255 with rounding. It does not simply undo wide: 200 gives (51217 +
// 128) / 257 = 199, and 255 gives 254, so expected colours must go through this function.
unsigned narrowed(unsigned component) {
  return (wide(component) + 128) / 257;
}

// Appends the two bytes of value one at a time, so the result does not depend on the host's byte
// order: 0xC811 is stored as C8 11 when bigEndian is set and as 11 C8 otherwise. The casts keep
// the low eight bits.
void put16(std::vector<uint8_t> &samples, unsigned value, bool bigEndian) {
  samples.push_back(static_cast<uint8_t>(bigEndian ? value >> 8 : value));
  samples.push_back(static_cast<uint8_t>(bigEndian ? value : value >> 8));
}

// One pixel format together with its own expectation: encode writes the samples of a colour and
// drawn tells which pixel must come out, so the tests need no knowledge of single formats. The
// space member makes a colour space on each call, and whoever calls it has to release the result.
struct LayoutCase {
  std::string name;
  size_t bitsPerComponent;
  size_t bitsPerPixel;
  std::function<CGColorSpaceRef()> space;
  CGBitmapInfo bitmapInfo;
  // Appends one pixel's samples.
  std::function<void(const Colour &, std::vector<uint8_t> &)> encode;
  // The pixel drawn for it (0xAARRGGBB, premultiplied).
  std::function<uint32_t(const Colour &)> drawn;
};

// For layouts that hold no alpha or skip it: the colour's own alpha plays no part in the expected
// pixel.
uint32_t opaque(const Colour &colour) {
  return pixelOf(colour.red, colour.green, colour.blue, 255);
}
// For layouts that hold alpha, whether their samples are straight or premultiplied, because the
// drawn pixel is the same. {10, 20, 30, 128} gives 0x80050A0F, and a colour with alpha 0 gives 0
// whatever its components.
uint32_t translucent(const Colour &colour) {
  return pixelOf(premultiplied(colour.red, colour.alpha), premultiplied(colour.green, colour.alpha),
                 premultiplied(colour.blue, colour.alpha), colour.alpha);
}

CGColorSpaceRef rgb() {
  return CGColorSpaceCreateDeviceRGB();
}

// The 32-bit layouts of one alpha kind with 8-bit components, in both byte orders.
void addThirtyTwoBitCases(std::vector<LayoutCase> &cases, const char *kind, CGImageAlphaInfo alpha,
                          bool alphaFirst, bool skipped, bool premultipliedSamples) {
  for (const bool little : {false, true}) {
    // Captures by value because the function is stored in the case and called after this one has
    // returned; a reference to a parameter or to the loop variable would dangle.
    auto encode = [=](const Colour &colour, std::vector<uint8_t> &samples) {
      // A skipped byte holds something other than 255, so a drawing that took it for alpha would
      // not come out opaque and would fail the comparison.
      const unsigned a = skipped ? 0x5A : colour.alpha;
      auto value = [&](unsigned component) {
        return premultipliedSamples ? premultiplied(component, colour.alpha) : component;
      };
      // The four bytes in the order the alpha kind names them, which is also their order in memory
      // for the default byte order.
      std::vector<unsigned> named =
          alphaFirst
              ? std::vector<unsigned>{a, value(colour.red), value(colour.green), value(colour.blue)}
              : std::vector<unsigned>{value(colour.red), value(colour.green), value(colour.blue),
                                      a};
      // Reverses all four bytes, since the order applies to the whole 32-bit pixel: A R G B
      // becomes B G R A.
      if (little)
        std::swap(named[0], named[3]), std::swap(named[1], named[2]);
      for (unsigned byte : named)
        samples.push_back(static_cast<uint8_t>(byte));
    };
    // Straight and premultiplied samples share one expectation, since both describe the same
    // colour; only the skipped kinds are expected opaque.
    cases.push_back({std::string(kind) + (little ? "_32Little" : "_Default"), 8, 32, rgb,
                     alpha | (little ? kCGBitmapByteOrder32Little : kCGBitmapByteOrderDefault),
                     encode, skipped ? opaque : translucent});
  }
}

// The 64-bit layouts of one alpha kind, with 16-bit components in both byte orders.
void addSixtyFourBitCases(std::vector<LayoutCase> &cases, const char *kind, CGImageAlphaInfo alpha,
                          bool alphaFirst, bool skipped) {
  // The 16-bit order swaps the two bytes within each component and leaves the sequence of the
  // components alone, unlike the 32-bit order, which turns the whole pixel round.
  for (const bool little : {false, true}) {
    auto encode = [=](const Colour &colour, std::vector<uint8_t> &samples) {
      // Multiplying by 257 repeats the byte, so alpha 128 is stored as 0x8080 and narrows back to
      // exactly 128. The colour components go through wide instead and may lose one.
      const unsigned a = skipped ? 0x1234 : colour.alpha * 257;
      if (alphaFirst)
        put16(samples, a, !little);
      for (unsigned component : {colour.red, colour.green, colour.blue})
        put16(samples, wide(component), !little);
      if (!alphaFirst)
        put16(samples, a, !little);
    };
    // Narrows each component to 8 bits first and premultiplies afterwards; rounding in the other
    // order could give a different value. {0, 128, 255, 255} comes out as 0xFF0080FE.
    auto drawn = [=](const Colour &colour) {
      const unsigned a = skipped ? 255 : colour.alpha;
      return pixelOf(premultiplied(narrowed(colour.red), a),
                     premultiplied(narrowed(colour.green), a),
                     premultiplied(narrowed(colour.blue), a), a);
    };
    cases.push_back({std::string(kind) + (little ? "_16Little" : "_16Big"), 16, 64, rgb,
                     alpha | (little ? kCGBitmapByteOrder16Little : kCGBitmapByteOrderDefault),
                     encode, drawn});
  }
}

// An indexed space over a table of count colours whose entry i is (i, 255 - i, i / 2).
std::function<CGColorSpaceRef()> indexedSpace(size_t count) {
  // Returns a maker rather than a space, so a case can be copied freely without owning a
  // reference. The table may be local, as the space must have its own copy of it by the time it is
  // returned.
  return [count] {
    std::vector<uint8_t> table;
    // The remainder keeps every value within a byte when there are more than 256 entries: entry
    // 299 repeats entry 43, which is (43, 212, 21).
    for (size_t index = 0; index < count; ++index)
      for (unsigned byte :
           {unsigned(index % 256), 255 - unsigned(index % 256), unsigned(index % 256) / 2})
        table.push_back(static_cast<uint8_t>(byte));
    CGColorSpaceRef base = CGColorSpaceCreateDeviceRGB();
    // Takes the highest index, not the number of entries, so a table of one colour passes 0. A
    // count of 0 would wrap round and must not be used.
    CGColorSpaceRef space = CGColorSpaceCreateIndexed(base, count - 1, table.data());
    // Gives up only the reference made here; the indexed space has to keep its base alive by
    // itself.
    CGColorSpaceRelease(base);
    return space;
  };
}

// The index a colour is stored as: its red byte.
LayoutCase indexedCase(const std::string &name, size_t count) {
  // Builds a case with one index byte per pixel, so the picture's red values 255, 0, 10, 200, 255
  // and 1 try indices both inside and beyond the shorter tables.
  return {name,
          8,
          8,
          indexedSpace(count),
          kCGImageAlphaNone,
          [](const Colour &colour, std::vector<uint8_t> &samples) {
            samples.push_back(static_cast<uint8_t>(colour.red));
          },
          [count](const Colour &colour) {
            // An index past the end of the table is expected as opaque black. With two entries,
            // index 1 gives (1, 254, 0) while 10, 200 and 255 give black; with 256 entries, index
            // 200 gives (200, 55, 100).
            return colour.red < count ? pixelOf(colour.red, 255 - colour.red, colour.red / 2, 255)
                                      : pixelOf(0, 0, 0, 255);
          }};
}

// Builds the list that both the drawing test and the property test walk through. A layout added
// here is therefore checked for its pixels and for what its image reports.
std::vector<LayoutCase> layoutCases() {
  std::vector<LayoutCase> cases;
  cases.push_back({"RGB24", 8, 24, rgb, kCGImageAlphaNone,
                   [](const Colour &colour, std::vector<uint8_t> &samples) {
                     samples.insert(samples.end(), {uint8_t(colour.red), uint8_t(colour.green),
                                                    uint8_t(colour.blue)});
                   },
                   opaque});
  // The three flags say whether alpha comes first, whether it is skipped and whether the samples
  // are premultiplied. They have to agree with the alpha kind, as nothing derives one from the
  // other.
  addThirtyTwoBitCases(cases, "PremultipliedFirst", kCGImageAlphaPremultipliedFirst, true, false,
                       true);
  addThirtyTwoBitCases(cases, "PremultipliedLast", kCGImageAlphaPremultipliedLast, false, false,
                       true);
  addThirtyTwoBitCases(cases, "First", kCGImageAlphaFirst, true, false, false);
  addThirtyTwoBitCases(cases, "Last", kCGImageAlphaLast, false, false, false);
  addThirtyTwoBitCases(cases, "NoneSkipFirst", kCGImageAlphaNoneSkipFirst, true, true, false);
  addThirtyTwoBitCases(cases, "NoneSkipLast", kCGImageAlphaNoneSkipLast, false, true, false);
  addSixtyFourBitCases(cases, "Last64", kCGImageAlphaLast, false, false);
  addSixtyFourBitCases(cases, "First64", kCGImageAlphaFirst, true, false);
  addSixtyFourBitCases(cases, "NoneSkipLast64", kCGImageAlphaNoneSkipLast, false, true);
  cases.push_back({"RGB48_16Little", 16, 48, rgb, kCGImageAlphaNone | kCGBitmapByteOrder16Little,
                   [](const Colour &colour, std::vector<uint8_t> &samples) {
                     // Three components and no alpha, 6 bytes a pixel, each with its low byte
                     // first to match the byte order in the bitmap info.
                     for (unsigned component : {colour.red, colour.green, colour.blue})
                       put16(samples, wide(component), false);
                   },
                   [](const Colour &colour) {
                     return pixelOf(narrowed(colour.red), narrowed(colour.green),
                                    narrowed(colour.blue), 255);
                   }});
  cases.push_back({"Grey8", 8, 8, CGColorSpaceCreateDeviceGray, kCGImageAlphaNone,
                   [](const Colour &colour, std::vector<uint8_t> &samples) {
                     // The green component serves as the grey level, and the drawn pixel repeats
                     // it in all three colours.
                     samples.push_back(static_cast<uint8_t>(colour.green));
                   },
                   [](const Colour &colour) {
                     return pixelOf(colour.green, colour.green, colour.green, 255);
                   }});
  cases.push_back({"Grey16", 16, 16, CGColorSpaceCreateDeviceGray, kCGImageAlphaNone,
                   [](const Colour &colour, std::vector<uint8_t> &samples) {
                     // No byte order is named in the bitmap info, and the default for 16-bit
                     // samples is high byte first.
                     put16(samples, wide(colour.green), true);
                   },
                   [](const Colour &colour) {
                     const unsigned grey = narrowed(colour.green);
                     return pixelOf(grey, grey, grey, 255);
                   }});
  // C, M, Y from the colour's components, K from its alpha.
  cases.push_back({"CMYK", 8, 32, CGColorSpaceCreateDeviceCMYK, kCGImageAlphaNone,
                   [](const Colour &colour, std::vector<uint8_t> &samples) {
                     samples.insert(samples.end(), {uint8_t(colour.red), uint8_t(colour.green),
                                                    uint8_t(colour.blue), uint8_t(colour.alpha)});
                   },
                   [](const Colour &colour) {
                     // Turns an ink amount into light: what the ink leaves times what black
                     // leaves, rounded. With K 0, (200, 100, 50) gives (55, 155, 205); with K 128,
                     // C 10 gives (245 * 127 + 127) / 255 = 122; with K 255 everything is black.
                     auto ink = [&](unsigned component) {
                       return ((255 - component) * (255 - colour.alpha) + 127) / 255;
                     };
                     return pixelOf(ink(colour.red), ink(colour.green), ink(colour.blue), 255);
                   }});
  // One entry is the smallest table. 256 entries cover every value of an index byte, and with 300
  // the last 44 cannot be reached by 8-bit samples.
  cases.push_back(indexedCase("IndexedOneEntry", 1));
  cases.push_back(indexedCase("IndexedTwoEntries", 2));
  cases.push_back(indexedCase("Indexed256Entries", 256));
  cases.push_back(indexedCase("Indexed300Entries", 300));
  return cases;
}

// The samples of the picture in the case's layout, each row padded by 3 bytes.
std::vector<uint8_t> samplesOf(const LayoutCase &layout, size_t &rowBytes) {
  // RGB24 has 9 bytes of pixels and so 12 to a row, Grey8 has 3 and so 6. The caller needs the
  // figure for CGImageCreate, hence the output parameter.
  rowBytes = kWidth * layout.bitsPerPixel / 8 + 3;
  std::vector<uint8_t> samples;
  for (const auto &row : kPicture) {
    const size_t start = samples.size();
    for (const Colour &colour : row)
      layout.encode(colour, samples);
    // Fills the row up to its full length with a fixed byte, so that code which ignores the row
    // length and reads the padding as samples gets wrong colours in the second row.
    samples.resize(start + rowBytes, 0xEE);
  }
  return samples;
}

// Returns an image the caller has to release, or null when the layout is refused. The colour space
// is let go of here, so the image must hold on to it for later drawing and queries.
CGImageRef imageOf(const LayoutCase &layout, CGDataProviderRef provider, size_t rowBytes) {
  CGColorSpaceRef space = layout.space();
  CGImageRef image =
      CGImageCreate(kWidth, kHeight, layout.bitsPerComponent, layout.bitsPerPixel, rowBytes, space,
                    layout.bitmapInfo, provider, nullptr, false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  return image;
}

// CFDataCreate copies the bytes, so a temporary vector may be passed. The provider keeps the data,
// which is why the reference made here can be released before returning; the provider itself
// belongs to the caller.
CGDataProviderRef providerOf(const std::vector<uint8_t> &samples) {
  CFDataRef data = CFDataCreate(nullptr, samples.data(), static_cast<CFIndex>(samples.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CFRelease(data);
  return provider;
}

} // namespace

TEST(CGImageLayouts, EveryLayoutDrawsTheColoursItsSamplesStandFor) {
  for (const LayoutCase &layout : layoutCases()) {
    SCOPED_TRACE(layout.name);
    size_t rowBytes = 0;
    // samplesOf sets rowBytes here, so this statement has to come before the call of imageOf that
    // uses it.
    CGDataProviderRef provider = providerOf(samplesOf(layout, rowBytes));
    CGImageRef image = imageOf(layout, provider, rowBytes);
    // Released before drawing on purpose of the check: the image has to keep the samples alive by
    // itself.
    CGDataProviderRelease(provider);
    ASSERT_NE(image, nullptr);
    Bitmap bitmap(kWidth, kHeight);
    // The rectangle has the image's own size, so one sample falls on one pixel and the comparison
    // can be exact, with no allowance for interpolation.
    CGContextDrawImage(bitmap.context, CGRectMake(0, 0, kWidth, kHeight), image);
    // Drawing may still be pending in the context; the raster is read only after the flush.
    CGContextFlush(bitmap.context);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(bitmap.raster.pixel(x, y), layout.drawn(kPicture[y][x]))
            << "pixel (" << x << ", " << y << ")";
    CGImageRelease(image);
  }
}

TEST(CGImageLayouts, ImagesReportTheirLayoutAndCopiesShareTheirSamples) {
  for (const LayoutCase &layout : layoutCases()) {
    SCOPED_TRACE(layout.name);
    size_t rowBytes = 0;
    // Unlike in the drawing test, this reference is kept to the end of the loop, because the
    // pointer is compared with the one each image reports.
    CGDataProviderRef provider = providerOf(samplesOf(layout, rowBytes));
    CGImageRef image = imageOf(layout, provider, rowBytes);
    ASSERT_NE(image, nullptr);
    CGImageRef copy = CGImageCreateCopy(image);
    ASSERT_NE(copy, nullptr);
    // The copy must be an object of its own, yet below it has to name the very same provider,
    // which shows that the samples were not duplicated.
    EXPECT_NE(copy, image);
    CGColorSpaceRef expectedSpace = layout.space();
    for (CGImageRef each : {image, copy}) {
      EXPECT_EQ(CGImageGetWidth(each), size_t(kWidth));
      EXPECT_EQ(CGImageGetHeight(each), size_t(kHeight));
      EXPECT_EQ(CGImageGetBitsPerComponent(each), layout.bitsPerComponent);
      EXPECT_EQ(CGImageGetBitsPerPixel(each), layout.bitsPerPixel);
      EXPECT_EQ(CGImageGetBytesPerRow(each), rowBytes);
      EXPECT_EQ(CGImageGetBitmapInfo(each), layout.bitmapInfo);
      // The mask removes the byte order flags, leaving just the alpha kind.
      EXPECT_EQ(CGImageGetAlphaInfo(each), layout.bitmapInfo & kCGBitmapAlphaInfoMask);
      EXPECT_EQ(CGImageGetDataProvider(each), provider);
      CGColorSpaceRef space = CGImageGetColorSpace(each);
      EXPECT_EQ(CGColorSpaceGetModel(space), CGColorSpaceGetModel(expectedSpace));
      // Compared with a freshly made space: the counts are 0 for plain spaces and the table's
      // length for indexed ones.
      EXPECT_EQ(CGColorSpaceGetColorTableCount(space),
                CGColorSpaceGetColorTableCount(expectedSpace));
    }
    CGColorSpaceRelease(expectedSpace);
    CGImageRelease(image);
    CGImageRelease(copy);
    CGDataProviderRelease(provider);
  }
  EXPECT_EQ(CGImageCreateCopy(nullptr), nullptr);
}

TEST(CGImageLayouts, AnIndexedSpaceKeepsItsBaseAndTable) {
  const uint8_t table[] = {1, 2, 3, 4, 5, 6};
  CGColorSpaceRef base = CGColorSpaceCreateDeviceRGB();
  // Highest index 1 means two entries of three components, which is exactly the 6 bytes of the
  // table.
  CGColorSpaceRef space = CGColorSpaceCreateIndexed(base, 1, table);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(CGColorSpaceGetModel(space), kCGColorSpaceModelIndexed);
  EXPECT_EQ(CGColorSpaceGetBaseColorSpace(space) != nullptr, true);
  EXPECT_EQ(CGColorSpaceGetModel(CGColorSpaceGetBaseColorSpace(space)), kCGColorSpaceModelRGB);
  // A pixel in an indexed space is a single number, the index, however many components the base
  // has.
  EXPECT_EQ(CGColorSpaceGetNumberOfComponents(space), 1u);
  ASSERT_EQ(CGColorSpaceGetColorTableCount(space), 2u);
  uint8_t copied[6] = {};
  CGColorSpaceGetColorTable(space, copied);
  EXPECT_EQ(std::vector<uint8_t>(copied, copied + 6), std::vector<uint8_t>(table, table + 6));
  EXPECT_EQ(CGColorSpaceCreateIndexed(space, 1, table), nullptr) << "an indexed base";
  EXPECT_EQ(CGColorSpaceCreateIndexed(base, 1, nullptr), nullptr);
  // The table holds only 6 bytes, so the index has to be refused before anything is read from it.
  EXPECT_EQ(CGColorSpaceCreateIndexed(base, 65536, table), nullptr);
  EXPECT_EQ(CGColorSpaceGetColorTableCount(base), 0u);
  CGColorSpaceRelease(space);
  CGColorSpaceRelease(base);
}

TEST(CGImageLayouts, LayoutsNotMadeAndProvidersTooShortGiveNoImage) {
  // 256 bytes, or 16 rows of 16 bytes. The row counts below are chosen around this size.
  std::vector<uint8_t> samples(64 * 4, 0);
  CGDataProviderRef provider = providerOf(samples);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
  CGColorSpaceRef cmyk = CGColorSpaceCreateDeviceCMYK();
  struct Refused {
    const char *why;
    size_t width, height, bitsPerComponent, bitsPerPixel, rowBytes;
    CGColorSpaceRef space;
    CGBitmapInfo info;
  };
  const Refused refused[] = {
      {"alpha only", 4, 4, 8, 32, 16, space, kCGImageAlphaOnly},
      {"RGB without alpha in 32 bits", 4, 4, 8, 32, 16, space, kCGImageAlphaNone},
      {"8-bit components in a 16-bit order", 4, 4, 8, 32, 16, space,
       kCGImageAlphaLast | kCGBitmapByteOrder16Little},
      {"16-bit components in a 32-bit order", 2, 2, 16, 64, 16, space,
       kCGImageAlphaLast | kCGBitmapByteOrder32Little},
      {"24 bits little-endian", 4, 4, 8, 24, 12, space,
       kCGImageAlphaNone | kCGBitmapByteOrder32Little},
      {"4-bit components", 4, 4, 4, 16, 8, space, kCGImageAlphaLast},
      {"grey with alpha", 4, 4, 8, 16, 8, grey, kCGImageAlphaLast},
      {"CMYK in 16 bits a component", 2, 2, 16, 64, 16, cmyk, kCGImageAlphaNone},
      {"rows shorter than the width", 5, 4, 8, 32, 16, space, kCGImageAlphaLast},
      {"more rows than the provider holds", 4, 17, 8, 32, 16, space, kCGImageAlphaLast},
      {"no width", 0, 4, 8, 32, 16, space, kCGImageAlphaLast},
      {"no rows", 4, 0, 8, 32, 16, space, kCGImageAlphaLast},
  };
  // Each entry gives CGImageCreate a reason to refuse, named in its text. Five pixels of 32 bits
  // need 20 bytes but the row has 16; 17 rows of 16 bytes need 272 but the provider holds 256.
  for (const Refused &each : refused)
    EXPECT_EQ(CGImageCreate(each.width, each.height, each.bitsPerComponent, each.bitsPerPixel,
                            each.rowBytes, each.space, each.info, provider, nullptr, false,
                            kCGRenderingIntentDefault),
              nullptr)
        << each.why;
  // The counterpart of the refused 17 rows: 16 rows of 16 bytes use all 256 bytes, so a size check
  // that is one too strict would fail here.
  CGImageRef exact = CGImageCreate(4, 16, 8, 32, 16, space, kCGImageAlphaLast, provider, nullptr,
                                   false, kCGRenderingIntentDefault);
  EXPECT_NE(exact, nullptr) << "rows that fill the provider exactly";
  CGImageRelease(exact);
  EXPECT_EQ(CGImageCreate(4, 4, 8, 32, 16, space, kCGImageAlphaLast, nullptr, nullptr, false,
                          kCGRenderingIntentDefault),
            nullptr);
  CGColorSpaceRelease(cmyk);
  CGColorSpaceRelease(grey);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
}

TEST(CGImageMasks, PaintTheFillColourThroughTheirSamples) {
  // Rows of 3 samples padded to 5 bytes (no whole words), and to 4 (whole words, which cairo reads
  // in place): 0, 128 and 255 over a grey destination.
  struct Case {
    const char *name;
    size_t rowBytes;
    // True when the sample itself is the share of paint, false when 255 minus the sample is.
    bool samplesPaint;
  };
  const Case cases[] = {{"default decode, odd rows", 5, false},
                        {"default decode, word rows", 4, false},
                        {"decode {1, 0}, odd rows", 5, true},
                        {"decode {1, 0}, word rows", 4, true}};
  // Passed as the decode array, this turns the samples' meaning round; a null array leaves the
  // default, where 0 paints fully and 255 not at all.
  const CGFloat reversed[2] = {1, 0};
  for (const Case &each : cases) {
    SCOPED_TRACE(each.name);
    // The padding keeps the value 7, which is none of the samples, while the loop sets the first
    // three bytes of each row.
    std::vector<uint8_t> samples(each.rowBytes * 2, 7);
    for (size_t row = 0; row < 2; ++row) {
      samples[row * each.rowBytes] = 0;
      samples[row * each.rowBytes + 1] = 128;
      samples[row * each.rowBytes + 2] = 255;
    }
    CGDataProviderRef provider = providerOf(samples);
    CGImageRef mask = CGImageMaskCreate(3, 2, 8, 8, each.rowBytes, provider,
                                        each.samplesPaint ? reversed : nullptr, false);
    CGDataProviderRelease(provider);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(CGImageIsMask(mask));
    // A part cut out of a mask has to remain a mask, or drawing it would show its samples as
    // colours.
    CGImageRef part = CGImageCreateWithImageInRect(mask, CGRectMake(1, 0, 2, 2));
    EXPECT_TRUE(CGImageIsMask(part));
    CGImageRelease(part);
    Bitmap bitmap(3, 2);
    CGContextSetRGBFillColor(bitmap.context, 0.5, 0.5, 0.5, 1);
    CGContextFillRect(bitmap.context, CGRectMake(0, 0, 3, 2));
    // The mask is painted in the fill colour current when it is drawn, so red is set only after
    // the grey background has been filled.
    CGContextSetRGBFillColor(bitmap.context, 1, 0, 0, 1);
    CGContextDrawImage(bitmap.context, CGRectMake(0, 0, 3, 2), mask);
    CGContextFlush(bitmap.context);
    // The share painted of red over grey (128), per sample.
    const auto over = [](unsigned share) {
      // Blends red over grey 128 by the share, with rounding. A share of 128 gives red (32640 +
      // 16256 + 127) / 255 = 192 and the other two 16383 / 255 = 64; a share of 0 leaves the grey
      // and 255 gives pure red.
      const unsigned red = (255 * share + 128 * (255 - share) + 127) / 255;
      const unsigned other = (128 * (255 - share) + 127) / 255;
      return pixelOf(red, other, other, 255);
    };
    const unsigned rowSamples[3] = {0, 128, 255};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const uint32_t drawn = bitmap.raster.pixel(x, y);
        // With the default decode, sample 128 paints a share of 127, for a red of 191; with the
        // reversed one it paints 128, for a red of 192.
        const uint32_t expected = over(each.samplesPaint ? rowSamples[x] : 255 - rowSamples[x]);
        // Compares the four bytes one by one, so that each may differ by 1 from rounding; a
        // difference between the packed words would mean nothing.
        for (int shift = 0; shift < 32; shift += 8)
          EXPECT_NEAR(static_cast<int>(drawn >> shift & 0xff),
                      static_cast<int>(expected >> shift & 0xff), 1)
              << "pixel (" << x << ", " << y << ")";
      }
    CGImageRelease(mask);
  }
  // 16 bytes are enough for the 1-bit case, 4 rows of 4, so only its depth can be the reason. The
  // other two fail on size: 5 samples in a 4-byte row, and 5 rows needing 20 bytes.
  std::vector<uint8_t> samples(16, 0);
  CGDataProviderRef provider = providerOf(samples);
  EXPECT_EQ(CGImageMaskCreate(4, 4, 1, 1, 4, provider, nullptr, false), nullptr) << "1-bit";
  EXPECT_EQ(CGImageMaskCreate(5, 2, 8, 8, 4, provider, nullptr, false), nullptr) << "short rows";
  EXPECT_EQ(CGImageMaskCreate(4, 5, 8, 8, 4, provider, nullptr, false), nullptr) << "short data";
  CGImageRef plain = CGImageCreate(2, 2, 8, 32, 8, nullptr, kCGImageAlphaLast, provider, nullptr,
                                   false, kCGRenderingIntentDefault);
  EXPECT_FALSE(CGImageIsMask(plain));
  CGImageRelease(plain);
  CGDataProviderRelease(provider);
}

TEST(CGDataProvider, OverCFDataItKeepsTheDataWithoutCopyingIt) {
  const UInt8 bytes[] = {1, 2, 3};
  CFDataRef data = CFDataCreate(nullptr, bytes, 3);
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CFRelease(data);
  ASSERT_NE(provider, nullptr);
  // Equal addresses show that nothing was copied. The test gave up its own reference above, so
  // data is still valid here only because the provider holds it, and must not be used after the
  // provider's release.
  EXPECT_EQ(TBXDataProviderGetBytes(provider), CFDataGetBytePtr(data));
  EXPECT_EQ(TBXDataProviderGetSize(provider), 3u);
  EXPECT_EQ(static_cast<const UInt8 *>(TBXDataProviderGetBytes(provider))[2], 3);
  CGDataProviderRelease(provider);
  EXPECT_EQ(CGDataProviderCreateWithCFData(nullptr), nullptr);
}

TEST(CGImageTiling, TilesFillTheClipFromTheRectanglesCorner) {
  // A 4 x 4 image whose pixel (x, y) is (40 x, 40 y, 200) with y counted from its top row.
  std::vector<uint8_t> samples;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      samples.insert(samples.end(), {uint8_t(40 * x), uint8_t(40 * y), 200, 255});
  CGDataProviderRef provider = providerOf(samples);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = CGImageCreate(4, 4, 8, 32, 16, space, kCGImageAlphaLast, provider, nullptr,
                                   false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  ASSERT_NE(image, nullptr);

  // In a bitmap 16 x 12 (user space upwards), tiles of 4 x 4 with one at (2, 1); clipped to
  // x from 1 to 15.
  Bitmap bitmap(16, 12);
  CGContextClipToRect(bitmap.context, CGRectMake(1, 0, 14, 12));
  // The rectangle sets the size and position of one tile; the others repeat from it in all
  // directions, also to the left of x 2 and below y 1, until the clip is full.
  CGContextDrawTiledImage(bitmap.context, CGRectMake(2, 1, 4, 4), image);
  CGContextFlush(bitmap.context);
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 16; ++column) {
      // The tile's top row lies at user y 5, that is memory row 12 - 5 = 7, and repeats every 4.
      const int x = ((column - 2) % 4 + 4) % 4;
      // The remainder of a negative number is negative in C++, so 4 is added and the remainder
      // taken again. Row 0 gives -7 % 4 = -3, then 1: it shows the second row of a tile that
      // begins above the bitmap.
      const int y = ((row - 7) % 4 + 4) % 4;
      // Columns 0 and 15 lie outside the clip and must stay untouched at 0. The image is opaque,
      // so its straight colours are also the premultiplied ones.
      const uint32_t expected = column < 1 || column >= 15 ? 0 : pixelOf(40 * x, 40 * y, 200, 255);
      EXPECT_EQ(bitmap.raster.pixel(column, row), expected) << column << ", " << row;
    }
  }
  CGImageRelease(image);
}

// An image drawn with high quality at a small fraction of its size is halved by averaging first:
// stripes one pixel wide become their mean, translucent colours keep their colour and alpha
// (premultiplied pixels are averaged), an odd last column counts, and a turned drawing shrinks
// alike.
TEST(CGImageHalving, ShrunkImagesAreTheMeanOfWhatTheyCover) {
  struct Case {
    const char *name;
    int width, height;                          // of the image
    std::function<Colour(int x, int y)> colour; // straight alpha
    uint32_t expected;                          // every pixel drawn, premultiplied
    bool turned;
  };
  // The first two cases shrink by 16 in each direction, the third by a little under 16, so its
  // width cannot be halved evenly. Black and white average to 127.5, hence 128; red 255 at alpha
  // 128 is 128 once premultiplied.
  const Case cases[] = {
      {"black and white columns", 1024, 768,
       [](int x, int) {
         return x % 2 ? Colour{255, 255, 255, 255} : Colour{0, 0, 0, 255};
       },
       pixelOf(128, 128, 128, 255), false},
      {"black and white rows, turned", 768, 1024,
       [](int, int y) {
         return y % 2 ? Colour{255, 255, 255, 255} : Colour{0, 0, 0, 255};
       },
       pixelOf(128, 128, 128, 255), true},
      {"translucent red with an odd column", 1001, 750,
       [](int, int) {
         return Colour{255, 0, 0, 128};
       },
       pixelOf(128, 0, 0, 128), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> samples;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Colour colour = c.colour(x, y);
        samples.insert(samples.end(), {uint8_t(colour.red), uint8_t(colour.green),
                                       uint8_t(colour.blue), uint8_t(colour.alpha)});
      }
    }
    CGDataProviderRef provider = providerOf(samples);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGImageRef image =
        CGImageCreate(c.width, c.height, 8, 32, 4 * c.width, space, kCGImageAlphaLast, provider,
                      nullptr, false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
    ASSERT_NE(image, nullptr);
    Bitmap bitmap(64, 48);
    CGContextSetInterpolationQuality(bitmap.context, kCGInterpolationHigh);
    if (c.turned) {
      // Rotating by a quarter turn after moving the origin to (64, 0) sends (x, y) to (64 - y, x).
      // The 48 x 64 rectangle drawn below thus covers the 64 x 48 bitmap exactly, and the image's
      // rows become columns.
      CGContextTranslateCTM(bitmap.context, 64, 0);
      CGContextRotateCTM(bitmap.context, 1.5707963267948966);
    }
    CGContextDrawImage(bitmap.context,
                       c.turned ? CGRectMake(0, 0, 48, 64) : CGRectMake(0, 0, 64, 48), image);
    CGContextFlush(bitmap.context);
    // Looks at rows 4, 17, 30 and 43 and columns 4 to 59 in steps of 11. This stays four pixels
    // clear of the edges, where the image may blend with the empty bitmap.
    for (int row = 4; row < 44; row += 13) {
      for (int column = 4; column < 60; column += 11) {
        const uint32_t pixel = bitmap.raster.pixel(column, row);
        // Each byte may be off by 2, which leaves room for rounding in repeated averaging, while
        // stripes that survived the shrinking would be far outside it.
        for (int shift = 0; shift < 32; shift += 8)
          EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF),
                      static_cast<int>((c.expected >> shift) & 0xFF), 2)
              << column << ", " << row;
      }
    }
    CGImageRelease(image);
  }
}
