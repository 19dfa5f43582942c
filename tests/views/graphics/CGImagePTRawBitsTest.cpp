// Raw B, G, R, A bits of Core Graphics images, one image per pixel layout, against the colour each
// pixel's samples stand for worked out pixel by pixel here; buffers of width x 4 x height + 4 bytes
// with rows of width x 4; flipped images read upright; and the A, R, G, B form.
#include "views/graphics/CGImagePT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Three by two keeps width and height distinct, so swapped dimensions show up. In a four-byte
// layout a row is 12 bytes of pixels.
constexpr int kWidth = 3;
constexpr int kHeight = 2;

// The fields are plain samples from 0 to 255, held as unsigned so that products such as component
// x alpha need no casts. The indexed, grey and CMYK layouts reuse them as an index, a grey level
// and ink amounts.
struct Colour {
  unsigned red, green, blue, alpha;
};

// The picture every layout holds (straight alpha), the top row first.
const Colour kPicture[kHeight][kWidth] = {
    {{255, 0, 0, 255}, {0, 128, 255, 255}, {10, 20, 30, 128}},
    {{200, 100, 50, 0}, {255, 254, 253, 64}, {1, 2, 3, 255}},
};

using Bytes = std::vector<uint8_t>;
// A raw pixel: B, G, R, A.
using Raw = std::array<unsigned, 4>;

// One layout under test: encode appends one pixel's stored bytes, and raw predicts the B, G, R, A
// read back for the same colour. The space is a factory because imageOf releases what it returns,
// so each call has to hand over a reference of its own.
struct LayoutCase {
  std::string name;
  size_t bitsPerComponent, bitsPerPixel;
  std::function<CGColorSpaceRef()> space;
  CGBitmapInfo bitmapInfo;
  std::function<void(const Colour &, Bytes &)> encode;
  std::function<Raw(const Colour &)> raw;
};

// Adding 127 before the division rounds to the nearest value: 10 at alpha 128 gives 1407 / 255,
// stored as 5.
unsigned premultiplied(unsigned component, unsigned alpha) {
  return (component * alpha + 127) / 255;
}
// The library's unpremultiplication: g x 256 / (a + 1).
unsigned unpremultiplied(unsigned component, unsigned alpha) {
  // Precision lost in storage stays lost: 5 at alpha 128 gives 1280 / 129, so an original 10 comes
  // back as 9. At alpha 255 the component returns unchanged. The cap matters only when a component
  // exceeds its alpha.
  return std::min(255u, component * 256 / (alpha + 1));
}

Raw opaque(const Colour &colour) {
  return {colour.blue, colour.green, colour.red, 255};
}

CGColorSpaceRef rgb() {
  return CGColorSpaceCreateDeviceRGB();
}

// Adds a default-order and a little-endian case for one alpha kind. The two lambdas must agree:
// encode lays out the samples, and raw repeats the same arithmetic to predict the result.
void addThirtyTwoBit(std::vector<LayoutCase> &cases, const std::string &kind,
                     CGImageAlphaInfo alpha, bool alphaFirst, bool skipped,
                     bool premultipliedKind) {
  for (const bool little : {false, true}) {
    // Captures by value because the lambda is stored in the case and outlives this function's
    // parameters and the loop variable.
    auto encode = [=](const Colour &colour, Bytes &bytes) {
      // The skipped byte is 0x33 rather than 255, so code that took it for alpha would differ from
      // the opaque result expected below.
      const unsigned a = skipped ? 0x33 : colour.alpha;
      auto value = [&](unsigned c) {
        return premultipliedKind ? premultiplied(c, colour.alpha) : c;
      };
      std::vector<unsigned> named =
          alphaFirst
              ? std::vector<unsigned>{a, value(colour.red), value(colour.green), value(colour.blue)}
              : std::vector<unsigned>{value(colour.red), value(colour.green), value(colour.blue),
                                      a};
      // Little-endian order reverses the whole 32-bit pixel, not just its colours: A, R, G, B is
      // stored as B, G, R, A.
      if (little)
        std::reverse(named.begin(), named.end());
      for (unsigned byte : named)
        bytes.push_back(static_cast<uint8_t>(byte));
    };
    auto raw = [=](const Colour &colour) -> Raw {
      if (skipped)
        return opaque(colour);
      if (!premultipliedKind)
        return {colour.blue, colour.green, colour.red, colour.alpha};
      // The expected value takes the same lossy round trip as the stored sample. Comparing with
      // the original colour would fail for partial alpha, and at alpha 0 every component comes
      // back as 0.
      auto back = [&](unsigned c) {
        return unpremultiplied(premultiplied(c, colour.alpha), colour.alpha);
      };
      return {back(colour.blue), back(colour.green), back(colour.red), colour.alpha};
    };
    cases.push_back({kind + (little ? "_32Little" : "_Default"), 8, 32, rgb,
                     alpha | (little ? kCGBitmapByteOrder32Little : kCGBitmapByteOrderDefault),
                     encode, raw});
  }
}

// 16-bit components whose two bytes differ: c x 256 + 77.
unsigned wide(unsigned component) {
  // The largest result, 255 x 256 + 77 = 65357, still fits 16 bits. Reading the wrong byte of a
  // component would give 77, a value the picture doesn't contain.
  return component * 256 + 77;
}
unsigned truncated(unsigned sixteenBit) {
  // Scales over the full 16-bit range and drops the fraction, which is not the same as taking the
  // high byte: 200 is stored as 51277 and comes back as 199, because 51277 / 257 is about 199.5.
  return static_cast<unsigned>(sixteenBit / 65535.0 * 255.0);
}

void addSixtyFourBit(std::vector<LayoutCase> &cases, const std::string &kind,
                     CGImageAlphaInfo alpha, bool alphaFirst) {
  for (const bool little : {false, true}) {
    auto put = [little](Bytes &bytes, unsigned value) {
      bytes.push_back(static_cast<uint8_t>(little ? value : value >> 8));
      bytes.push_back(static_cast<uint8_t>(little ? value >> 8 : value));
    };
    // Alpha x 257 repeats the byte in both halves, 128 becoming 0x8080, so alpha alone would not
    // reveal swapped bytes; the colour components do that. The components are stored straight, not
    // premultiplied.
    auto encode = [=](const Colour &colour, Bytes &bytes) {
      if (alphaFirst)
        put(bytes, colour.alpha * 257);
      for (unsigned c : {colour.red, colour.green, colour.blue})
        put(bytes, wide(c));
      if (!alphaFirst)
        put(bytes, colour.alpha * 257);
    };
    auto raw = [](const Colour &colour) -> Raw {
      return {truncated(wide(colour.blue)), truncated(wide(colour.green)),
              truncated(wide(colour.red)), truncated(colour.alpha * 257)};
    };
    cases.push_back({kind + (little ? "_16Little" : "_16Big"), 16, 64, rgb,
                     alpha | (little ? kCGBitmapByteOrder16Little : kCGBitmapByteOrderDefault),
                     encode, raw});
  }
}

// An indexed space of count colours, entry i being (i, 255 - i, i / 2); a colour is stored as
// the index of its red byte.
LayoutCase indexed(const std::string &name, size_t count) {
  auto space = [count] {
    Bytes table;
    // The modulo makes entries from 256 on repeat the table from its start. An 8-bit sample can't
    // reach them; they only make the table longer.
    for (size_t index = 0; index < count; ++index)
      for (size_t byte : {index % 256, 255 - index % 256, index % 256 / 2})
        table.push_back(static_cast<uint8_t>(byte));
    CGColorSpaceRef base = CGColorSpaceCreateDeviceRGB();
    // Core Graphics takes the highest index here, not the number of entries, hence count - 1.
    CGColorSpaceRef result = CGColorSpaceCreateIndexed(base, count - 1, table.data());
    CGColorSpaceRelease(base);
    return result;
  };
  return {name,
          8,
          8,
          space,
          kCGImageAlphaNone,
          [](const Colour &colour, Bytes &bytes) { bytes.push_back(uint8_t(colour.red)); },
          [count](const Colour &colour) -> Raw {
            // An index past the table is expected as opaque black. With one entry only the pixel
            // whose red is 0 finds a colour, (0, 255, 0); a red of 255 or 10 falls outside.
            if (colour.red >= count)
              return {0, 0, 0, 255};
            return {colour.red / 2, 255 - colour.red, colour.red, 255};
          }};
}

std::vector<LayoutCase> layoutCases() {
  std::vector<LayoutCase> cases;
  cases.push_back(indexed("IndexedOneEntry", 1));
  cases.push_back(indexed("IndexedTwoEntries", 2));
  cases.push_back(indexed("Indexed256Entries", 256));
  // Beyond 256 entries the table is not read directly: Core Graphics draws the image.
  cases.push_back(indexed("Indexed300EntriesDrawn", 300));
  // The four bytes serve as cyan, magenta, yellow and black. The pixel (200, 100, 50, 0) has no
  // black, so it reads as red 55, green 155, blue 205; a black of 255 turns any pixel black.
  cases.push_back({"CMYKDrawn", 8, 32, CGColorSpaceCreateDeviceCMYK, kCGImageAlphaNone,
                   [](const Colour &colour, Bytes &bytes) {
                     bytes.insert(bytes.end(), {uint8_t(colour.red), uint8_t(colour.green),
                                                uint8_t(colour.blue), uint8_t(colour.alpha)});
                   },
                   [](const Colour &colour) -> Raw {
                     auto ink = [&](unsigned c) {
                       return ((255 - c) * (255 - colour.alpha) + 127) / 255;
                     };
                     return {ink(colour.blue), ink(colour.green), ink(colour.red), 255};
                   }});
  cases.push_back(
      {"Monochrome", 8, 8, CGColorSpaceCreateDeviceGray, kCGImageAlphaNone,
       [](const Colour &colour, Bytes &bytes) { bytes.push_back(uint8_t(colour.green)); },
       [](const Colour &colour) -> Raw {
         return {colour.green, colour.green, colour.green, 255};
       }});
  cases.push_back({"RGB24", 8, 24, rgb, kCGImageAlphaNone,
                   [](const Colour &colour, Bytes &bytes) {
                     bytes.insert(bytes.end(), {uint8_t(colour.red), uint8_t(colour.green),
                                                uint8_t(colour.blue)});
                   },
                   opaque});
  // The flags after the alpha constant are alphaFirst, skipped and premultipliedKind. They have to
  // match the constant, since encode and raw go by the flags alone.
  addThirtyTwoBit(cases, "NoneSkipFirst", kCGImageAlphaNoneSkipFirst, true, true, false);
  addThirtyTwoBit(cases, "NoneSkipLast", kCGImageAlphaNoneSkipLast, false, true, false);
  addThirtyTwoBit(cases, "First", kCGImageAlphaFirst, true, false, false);
  addThirtyTwoBit(cases, "Last", kCGImageAlphaLast, false, false, false);
  addThirtyTwoBit(cases, "PremultipliedFirst", kCGImageAlphaPremultipliedFirst, true, false, true);
  addThirtyTwoBit(cases, "PremultipliedLast", kCGImageAlphaPremultipliedLast, false, false, true);
  addSixtyFourBit(cases, "Last64", kCGImageAlphaLast, false);
  addSixtyFourBit(cases, "First64", kCGImageAlphaFirst, true);
  return cases;
}

// A Core Graphics image of the picture in the layout, its rows padded by 5 bytes.
CGImageRef imageOf(const LayoutCase &layout) {
  // The padding makes the stride differ from the pixel bytes: 14 instead of 9 for 24-bit pixels,
  // 29 instead of 24 for 64-bit ones. A reader that ignores the stride gets the second row wrong.
  const size_t rowBytes = kWidth * layout.bitsPerPixel / 8 + 5;
  Bytes samples;
  for (const auto &row : kPicture) {
    const size_t start = samples.size();
    for (const Colour &colour : row)
      layout.encode(colour, samples);
    samples.resize(start + rowBytes, 0xEE);
  }
  // CFDataCreate copies the samples, so the image doesn't depend on the local vector. The releases
  // below drop only this function's references, and the caller must release the returned image.
  CFDataRef data = CFDataCreate(nullptr, samples.data(), static_cast<CFIndex>(samples.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CFRelease(data);
  CGColorSpaceRef space = layout.space();
  CGImageRef image =
      CGImageCreate(kWidth, kHeight, layout.bitsPerComponent, layout.bitsPerPixel, rowBytes, space,
                    layout.bitmapInfo, provider, nullptr, false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return image;
}

// Holds the buffer without freeing it; each test passes bits to DestroyRawBits on the image that
// produced it.
struct RawBits {
  unsigned char *bits = nullptr;
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;

  Raw pixel(int x, int y) const {
    const unsigned char *at = bits + static_cast<size_t>(y) * rowBytes + 4 * static_cast<size_t>(x);
    return {at[0], at[1], at[2], at[3]};
  }
};

RawBits rawBitsOf(IImage &image) {
  RawBits raw;
  raw.bits = image.GetRawBitsAsBGRA(raw.width, raw.height, raw.rowBytes, raw.byteCount);
  return raw;
}

} // namespace

TEST(CGImagePTRawBits, EveryLayoutGivesTheColoursItsSamplesStandFor) {
  for (const LayoutCase &layout : layoutCases()) {
    SCOPED_TRACE(layout.name);
    CGImageRef cgImage = imageOf(layout);
    ASSERT_NE(cgImage, nullptr);
    CGImagePT image(cgImage, false, 1.0);
    // The test drops its reference before reading any bits, so the reads rely on the one held by
    // the wrapper.
    CGImageRelease(cgImage);
    const RawBits raw = rawBitsOf(image);
    ASSERT_NE(raw.bits, nullptr);
    EXPECT_EQ(raw.width, kWidth);
    EXPECT_EQ(raw.height, kHeight);
    EXPECT_EQ(raw.rowBytes, kWidth * 4u);
    // Three pixels of 4 bytes in two rows, plus the 4 extra bytes, make 28. The source's row
    // padding must not appear here.
    EXPECT_EQ(raw.byteCount, kWidth * 4u * kHeight + 4);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(raw.pixel(x, y), layout.raw(kPicture[y][x]))
            << "pixel (" << x << ", " << y << ")";
    image.DestroyRawBits(raw.bits);
  }
}

TEST(CGImagePTRawBits, AFlippedImageReadsUprightInEveryPath) {
  // One layout read directly, one reordered, one drawn.
  for (const LayoutCase &layout : layoutCases()) {
    // Cases are picked by name, so renaming one in layoutCases would drop it from this test
    // without a failure.
    if (layout.name != "RGB24" && layout.name != "Last_Default" && layout.name != "CMYKDrawn")
      continue;
    SCOPED_TRACE(layout.name);
    CGImageRef cgImage = imageOf(layout);
    CGImagePT image(cgImage, true, 1.0);
    CGImageRelease(cgImage);
    const RawBits raw = rawBitsOf(image);
    ASSERT_NE(raw.bits, nullptr);
    // The picture's top row is expected in the buffer's last row: y 0 is compared with raw row 1.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(raw.pixel(x, kHeight - 1 - y), layout.raw(kPicture[y][x]));
    image.DestroyRawBits(raw.bits);
  }
}

TEST(CGImagePTRawBits, TheARGBFormReversesEachPixel) {
  // Index 4 is CMYKDrawn, so a case inserted before it changes the layout used here.
  CGImageRef cgImage = imageOf(layoutCases()[4]);
  CGImagePT image(cgImage, false, 1.0);
  CGImageRelease(cgImage);
  RawBits bgra = rawBitsOf(image);
  RawBits argb;
  argb.bits = image.GetRawBitsAsARGB(argb.width, argb.height, argb.rowBytes, argb.byteCount);
  ASSERT_NE(argb.bits, nullptr);
  EXPECT_EQ(argb.byteCount, bgra.byteCount);
  // The loop runs over the whole buffer, so the last of its seven groups is the 4 extra bytes,
  // which must be reversed as well.
  for (unsigned long long byte = 0; byte + 4 <= bgra.byteCount; byte += 4)
    for (int index = 0; index < 4; ++index)
      EXPECT_EQ(argb.bits[byte + index], bgra.bits[byte + 3 - index]);
  image.DestroyRawBits(bgra.bits);
  image.DestroyRawBits(argb.bits);
}

TEST(CGImagePTRawBits, BufferSizesAreSixtyFourBitAndRefuseWhatDoesNotFit) {
  unsigned long long rowBytes = 0;
  EXPECT_EQ(IImage::GetNumBytesForRawBGRABits(rowBytes, 3, 2), 28u);
  EXPECT_EQ(rowBytes, 12u);
  // Here the total exceeds 32 bits while the row size still fits.
  EXPECT_EQ(IImage::GetNumBytesForRawBGRABits(rowBytes, 100000, 100000), 40000000004ull);
  EXPECT_EQ(rowBytes, 400000u);
  // An empty image still needs the 4 extra bytes, which keeps it distinct from the 0 that signals
  // refusal.
  EXPECT_EQ(IImage::GetNumBytesForRawBGRABits(rowBytes, 0, 5), 4u);
  // The row alone overflows: 2^62 x 4 is 2^64. In the next case the row fits, at 2^33 bytes, but
  // multiplying by 2^31 rows reaches 2^64.
  EXPECT_EQ(IImage::GetNumBytesForRawBGRABits(rowBytes, 1ll << 62, 2), 0u);
  EXPECT_EQ(IImage::GetNumBytesForRawBGRABits(rowBytes, 1ll << 31, 1ll << 31), 0u);
  EXPECT_EQ(IImage::GetNumBytesForRawBGRABits(rowBytes, -1, 2), 0u);
}
