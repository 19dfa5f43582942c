// Tests of the Support framework's strings, bitmaps and encoders, locks, task latency and switches.
#include "host/support/Debug.h"
#include "host/support/Image2D.h"
#include "host/support/Mutex.h"
#include "host/support/Task.h"
#include "host/support/unistring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Zenth;

// Exercises the support classes with small inputs whose results are known in advance. The bitmap
// tests share one sample and send it through CreateThumbnail, which hands back a buffer that the
// caller frees; most of them then decode that buffer with libpng or libjpeg, so that the pixels
// are checked and not just the returned flag. The lock tests run real threads and join them before
// reading what they wrote. The latency and switch tests change static state, so they reset it
// before they end.
TEST(unistring, ConvertsUtf8BothWays) {
  struct Case {
    const char *utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"gr\xC3\xBC\xC3\x9F"
       "e",
       u"gr\u00FC\u00DFe"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const Case &c : cases) {
    unistring text;
    text.ConvertFromCString(c.utf8);
    EXPECT_EQ(static_cast<std::u16string>(text), c.utf16);
    EXPECT_EQ(text.ConvertToStdString(), c.utf8);
  }
}

TEST(unistring, ReplacesMalformedUtf8) {
  unistring text;
  // The literal is split before "b" and "c" because both are hexadecimal digits and would
  // otherwise extend the escape in front of them. The length is 1 + 2 + 1 + 3 + 1 + 2 = 10 bytes.
  text.ConvertFromStdString(std::string("a\xC0\xAF"
                                        "b\xED\xA0\x80"
                                        "c\xE2\x82",
                                        10));
  // Bytes that can't begin or continue a valid sequence are replaced singly: C0 AF gives two marks
  // and ED A0 80, an encoded surrogate, gives three. The cut-off but so far valid E2 82 gives just
  // one.
  EXPECT_EQ(static_cast<std::u16string>(text), u"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFDc\uFFFD");
  // Null is accepted and must also clear the text left by the conversion above.
  text.ConvertFromCString(nullptr);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(unistring::NumToString(-42).ConvertToStdString(), "-42");
  // A high surrogate with no partner has no UTF-8 form, so it must come out as EF BF BD, the
  // encoding of U+FFFD.
  unistring lone(u"x\xD800y");
  EXPECT_EQ(lone.ConvertToStdString(), "x\xEF\xBF\xBDy");
}

namespace {

// A 3 x 2 bitmap of premultiplied BGRA pixels with row padding.
std::vector<unsigned char> SampleBitmap() {
  // Each row is 3 * 4 = 12 pixel bytes and 4 padding bytes of 9, so the stride is 16. The tests
  // read a pixel as red, green, blue, alpha with straight alpha: 128, 128, 128, 128 has to come
  // back unchanged.
  return {
      255, 0, 0, 255, 0,   255, 0,   255, 0,  0,  255, 255, 9, 9, 9, 9,
      0,   0, 0, 0,   128, 128, 128, 128, 60, 40, 20,  255, 9, 9, 9, 9,
  };
}

struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

DecodedPng DecodePng(const unsigned char *bytes, std::size_t length) {
  png_image image{};
  // libpng's simplified API checks the version before it reads anything, so it has to be set
  // first.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, length))
    throw std::runtime_error("not a PNG");
  // Reading the header fills in the image's own format. Overriding it here makes libpng convert to
  // four bytes a pixel, and PNG_IMAGE_SIZE below depends on it, so it must come before the resize.
  image.format = PNG_FORMAT_RGBA;
  DecodedPng decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  // A stride of 0 means tightly packed rows, which matches the buffer's size: 3 x 2 pixels take 24
  // bytes.
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr))
    throw std::runtime_error("broken PNG");
  return decoded;
}

// The PNG thumbnail of the image at the size, decoded; throws when it cannot be made.
DecodedPng PngThumbnail(const Image2D &image, const CoordSize &size) {
  unsigned char *bytes = nullptr;
  std::size_t length = 0;
  if (!image.CreateThumbnail(QuadChar::kType_PNG, 0.8f, bytes, size, length))
    throw std::runtime_error("no PNG thumbnail");
  DecodedPng decoded = DecodePng(bytes, length);
  std::free(bytes);
  return decoded;
}

} // namespace

TEST(Image2D, EncodesPngWithStraightAlpha) {
  std::vector<unsigned char> pixels = SampleBitmap();
  Image2D image;
  ASSERT_TRUE(image.LoadBitmap(32, {3, 2}, 16, pixels.data()));
  DecodedPng decoded = PngThumbnail(image, {3, 2});
  ASSERT_EQ(decoded.width, 3u);
  ASSERT_EQ(decoded.height, 2u);
  std::vector<unsigned char> expected = {
      255, 0, 0, 255, 0,   255, 0,   255, 0,  0,  255, 255,
      0,   0, 0, 0,   128, 128, 128, 128, 60, 40, 20,  255,
  };
  EXPECT_EQ(decoded.rgba, expected);
}

// A borrowed bitmap, padded rows and all, encodes to the same bytes as a copied one, at its own
// size and scaled, as PNG and as JPEG; loading another bitmap afterwards lets go of it.
TEST(Image2D, BorrowedRowsEncodeAsCopiedOnes) {
  std::vector<unsigned char> pixels = SampleBitmap();
  Image2D copied, borrowed;
  ASSERT_TRUE(copied.LoadBitmap(32, {3, 2}, 16, pixels.data()));
  // The borrowed image reads straight from pixels, so that vector must stay alive and unchanged
  // until the image loads something else.
  ASSERT_TRUE(borrowed.BorrowBitmap(32, {3, 2}, 16, pixels.data()));
  const struct {
    QuadChar type;
    CoordSize size;
  } cases[] = {{QuadChar::kType_PNG, {3, 2}},
               {QuadChar::kType_PNG, {2, 1}},
               {QuadChar::kType_JPEG, {3, 2}},
               {QuadChar::kType_JPEG, {6, 4}}};
  // Uses EXPECT and not ASSERT because an ASSERT needs a function that returns void. A failed call
  // gives a null buffer and length 0, hence an empty vector.
  auto encoded = [](const Image2D &image, QuadChar type, const CoordSize &size) {
    unsigned char *bytes = nullptr;
    std::size_t length = 0;
    EXPECT_TRUE(image.CreateThumbnail(type, 0.8f, bytes, size, length));
    std::vector<unsigned char> result(bytes, bytes + length);
    std::free(bytes);
    return result;
  };
  for (const auto &each : cases)
    EXPECT_EQ(encoded(borrowed, each.type, each.size), encoded(copied, each.type, each.size))
        << each.size.width.Value() << " x " << each.size.height.Value();

  ASSERT_TRUE(borrowed.LoadBitmap(32, {3, 2}, 16, pixels.data()));
  // Assigning the same size overwrites the buffer in place. Had the image kept its pointer to
  // these bytes, it would now encode zeros and differ from the copied one.
  pixels.assign(pixels.size(), 0);
  EXPECT_EQ(PngThumbnail(borrowed, {3, 2}).rgba, PngThumbnail(copied, {3, 2}).rgba);
}

TEST(Image2D, ScalingLendsNoColourOfTransparentPixels) {
  // Opaque red beside a transparent pixel whose colour bytes are green.
  std::vector<unsigned char> pixels = {255, 0, 0, 255, 0, 255, 0, 0};
  Image2D image;
  ASSERT_TRUE(image.LoadBitmap(32, {2, 1}, 8, pixels.data()));
  DecodedPng decoded = PngThumbnail(image, {1, 1});
  ASSERT_EQ(decoded.rgba.size(), 4u);
  // Colours are weighted by alpha: red is (255 * 255 + 0 * 0) / 255 = 255 and green is (0 * 255 +
  // 255 * 0) / 255 = 0. A plain average would give a muddy 127 for both. Alpha itself is averaged,
  // 255 / 2 = 127.5, hence the tolerance of 1.
  EXPECT_EQ(decoded.rgba[0], 255);
  EXPECT_EQ(decoded.rgba[1], 0);
  EXPECT_NEAR(decoded.rgba[3], 128, 1);
}

TEST(Image2D, EncodesScaledJpeg) {
  std::vector<unsigned char> pixels(64 * 32 * 4);
  for (std::size_t pixel = 0; pixel < 64 * 32; ++pixel) {
    pixels[pixel * 4] = 200; // red
    pixels[pixel * 4 + 3] = 255;
  }
  Image2D image;
  ASSERT_TRUE(image.LoadBitmap(32, {64, 32}, 64 * 4, pixels.data()));
  unsigned char *bytes = nullptr;
  std::size_t length = 0;
  ASSERT_TRUE(image.CreateThumbnail(QuadChar::kType_JPEG, 0.8f, bytes, {16, 8}, length));
  ASSERT_GT(length, 4u);
  // FF D8 is the marker that starts every JPEG stream.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);

  jpeg_decompress_struct decompressor;
  jpeg_error_mgr errors;
  // The error manager must be in place before the decompressor is created, since creation can
  // already report errors through it.
  decompressor.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompressor);
  jpeg_mem_src(&decompressor, bytes, length);
  ASSERT_EQ(jpeg_read_header(&decompressor, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&decompressor);
  EXPECT_EQ(decompressor.output_width, 16u);
  EXPECT_EQ(decompressor.output_height, 8u);
  std::vector<unsigned char> row(16 * 3);
  JSAMPROW rowPointer = row.data();
  jpeg_read_scanlines(&decompressor, &rowPointer, 1);
  // JPEG is lossy, so a flat red of 200 may come back a few steps off.
  EXPECT_NEAR(row[0], 200, 4);
  EXPECT_NEAR(row[1], 0, 4);
  // Only one of the 8 rows was read. Finishing normally would be an error in libjpeg with rows
  // left over, so the decompression is aborted before it is destroyed.
  jpeg_abort_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  std::free(bytes);
}

TEST(Image2D, RefusesWhatItCannotEncode) {
  std::vector<unsigned char> pixels = SampleBitmap();
  Image2D image;
  EXPECT_FALSE(image.LoadBitmap(24, {3, 2}, 16, pixels.data()));
  // Three pixels of 4 bytes need 12 bytes a row, so 11 is one too few.
  EXPECT_FALSE(image.LoadBitmap(32, {3, 2}, 11, pixels.data())) << "rows shorter than the width";
  EXPECT_FALSE(image.LoadBitmap(32, {0, 2}, 16, pixels.data()));
  EXPECT_FALSE(image.LoadBitmap(32, {2.5, 2}, 16, pixels.data()));
  // Deliberately wrong starting values show that a failed call resets both outputs, so a caller
  // may free the pointer either way.
  unsigned char *bytes = reinterpret_cast<unsigned char *>(1);
  std::size_t length = 99;
  EXPECT_FALSE(image.CreateThumbnail(QuadChar::kType_PNG, 0.8f, bytes, {3, 2}, length))
      << "nothing loaded";
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(length, 0u);
  ASSERT_TRUE(image.LoadBitmap(32, {3, 2}, 16, pixels.data()));
  EXPECT_FALSE(image.CreateThumbnail(QuadChar::kType_PDF, 0.8f, bytes, {3, 2}, length));
  EXPECT_FALSE(image.CreateThumbnail(QuadChar::kType_PNG, 0.8f, bytes, {-1, 2}, length));
}

TEST(ReentrantMutex, SameThreadMayTakeItAgainOthersWait) {
  ReentrantMutex mutex(2);
  mutex.Grab();
  EXPECT_TRUE(mutex.TryGrab());
  // Starts as true so that the first thread has to store its failure for the check to pass.
  std::atomic<bool> otherGotIt{true};
  std::thread([&] { otherGotIt = mutex.TryGrab(); }).join();
  EXPECT_FALSE(otherGotIt);
  // The mutex was taken twice, by Grab and by TryGrab. This release brings the count to one, so
  // other threads must still be refused until the second.
  mutex.Release();
  std::thread([&] { otherGotIt = mutex.TryGrab(); }).join();
  EXPECT_FALSE(otherGotIt) << "still held once";
  mutex.Release();
  // The thread that gets the mutex also releases it, because ownership belongs to a thread and
  // would otherwise outlive this one.
  std::thread([&] {
    otherGotIt = mutex.TryGrab();
    if (otherGotIt)
      mutex.Release();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(LongWaitMutex, SerialisesThreads) {
  LongWaitMutex mutex(2);
  // Deliberately a plain long and not an atomic: only the mutex keeps the 4 * 10000 increments
  // from overlapping and losing counts.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&] {
      for (int step = 0; step < 10000; ++step) {
        mutex.Grab();
        ++counter;
        mutex.Release();
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(counter, 40000);
}

TEST(ScopedSetter, RestoresAlsoOnException) {
  Task::Latency saved = Task::sLatency;
  try {
    ScopedSetter<Task::Latency> setter(Task::sLatency, 0);
    EXPECT_EQ(Task::sLatency, 0);
    throw std::runtime_error("leave the scope");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(Task::sLatency, saved);
  // Holds the latency at 0 until the test ends, so the time-out must be reached as soon as it is
  // updated, without waiting.
  ScopedSetter<Task::Latency> zero(Task::sLatency, 0);
  Task::UpdateTimeout();
  EXPECT_TRUE(Task::HasTimedOut());
}

TEST(Debug, SwitchesAndErrorIndex) {
  EXPECT_FALSE(gDebugger.HasBit(36));
  gDebugger.SetBit(36, true);
  EXPECT_TRUE(gDebugger.HasBit(36));
  // Setting one switch must leave the others alone.
  EXPECT_FALSE(gDebugger.HasBit(30));
  gDebugger.SetBit(36, false);
  EXPECT_FALSE(gDebugger.HasBit(36));
  // A number far beyond the switches in use reads as off.
  EXPECT_FALSE(gDebugger.HasBit(100000));
  Error::SetErrorIndexInternal(5);
  EXPECT_EQ(Error::GetErrorIndex(), 5);
  Error::SetErrorIndexInternal(0);
  EXPECT_EQ(Error::GetErrorIndex(), 0);
}
