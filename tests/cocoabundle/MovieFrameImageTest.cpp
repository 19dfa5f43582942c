// Movie frames as images for the plug-in's thumbnails: the frame's time and orientation, the
// image handed over with one reference, and the answers for files that are no movies.
#include "cocoabundle/services/MovieFrameImage.h"
#include "cocoabundle/services/RequestRouter.h"

#include "tests/support/MovieFixtures.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <AppKit/NSImage.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// Create returns a reference the caller owns, and adopt takes it over without adding another. A
// temporary passed as pathText(...).get() lives until the end of the full expression, so the
// string stays valid during the call it is passed to.
NSRef<CFStringRef> pathText(const std::filesystem::path &path) {
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8));
}

class MovieFrames : public tbx_test::MovieTestSuite {
protected:
  // Asks through the router, as the plug-in does.
  static int32_t request(const char *switches, CFStringRef path, const void **image) {
    // Value-initialised, so image starts null and fields not set below are zero.
    varnel::CocoaDispatchRequest record{};
    record.code = varnel::kMovieFrameImageRequest;
    record.switches = switches;
    record.sourcePath = path;
    // The image is copied out whatever the result is, so a failed request also overwrites the
    // caller's pointer.
    const int32_t result = vn7::dispatchCocoaRequest(&record);
    *image = record.image;
    return result;
  }

  // The time the ramp movie showed the grey of the image's centre at (luma 16 + 10·t).
  static double rampSeconds(const NSImage *image) {
    cairo_surface_t *surface = image->surface();
    // Cairo wants pending drawing flushed before the pixel bytes are read directly.
    cairo_surface_flush(surface);
    const unsigned char *pixels = cairo_image_surface_get_data(surface);
    const int row = cairo_image_surface_get_height(surface) / 2;
    const int column = cairo_image_surface_get_width(surface) / 2;
    const unsigned char grey =
        pixels[row * cairo_image_surface_get_stride(surface) + column * 4 + 1];
    // Undoes the expansion of video luma 16–235 to grey 0–255, then the ramp's 10 levels per
    // second. At 12.5 s the luma is 141 and the grey about 146, and 146 * 219 / 255 / 10 gives
    // 12.54. One grey step is worth about 0.09 s.
    return grey * 219.0 / 255.0 / 10.0;
  }
};

TEST_F(MovieFrames, TheFrameComesFromTheRequestedTimeOrTheStart) {
  const NSRef<CFStringRef> movie = pathText(movies().timeRamp());
  const struct {
    const char *switches;
    double earliest, latest;
  } cases[] = {{"-MovieTimeSecs=12.5", 12.17, 14.5},
               {"-MovieTimeSecs 12.5 -Other", 12.17, 14.5},
               {"", 0, 2},
               {nullptr, 0, 2}};
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.switches == nullptr ? "(null)" : entry.switches);
    const void *image = nullptr;
    ASSERT_EQ(request(entry.switches, movie.get(), &image), 0);
    ASSERT_NE(image, nullptr);
    const auto *frame = static_cast<const NSImage *>(image);
    EXPECT_EQ(frame->size().width, 64);
    EXPECT_EQ(frame->size().height, 48);
    // The grey level reads back the time to within a few tenths of a second.
    const double seconds = rampSeconds(frame);
    EXPECT_GE(seconds, entry.earliest - 0.3);
    EXPECT_LE(seconds, entry.latest + 0.3);
    // The caller holds the only reference, so the release below frees the image.
    EXPECT_EQ(CFGetRetainCount(image), 1);
    CFRelease(image);
  }
}

TEST_F(MovieFrames, TheRotatedMovieGivesATurnedImageAsFfmpegExtractsIt) {
  const void *image = nullptr;
  ASSERT_EQ(request("", pathText(movies().rotated()).get(), &image), 0);
  ASSERT_NE(image, nullptr);
  const auto *frame = static_cast<const NSImage *>(image);
  // The pixel loop below indexes by this size, so a mismatch must end the test here.
  ASSERT_EQ(frame->size().width, 90);
  ASSERT_EQ(frame->size().height, 160);

  // ffmpeg applies the movie's rotation by default, so its raw frame is already turned and can be
  // compared pixel by pixel.
  const tbx_test::PeerResult extracted =
      tbx_test::runPeer({"ffmpeg", "-nostdin", "-v", "error", "-i", movies().rotated().string(),
                         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
  ASSERT_EQ(extracted.exitCode, 0);
  ASSERT_EQ(extracted.output.size(), 90u * 160u * 4u);
  cairo_surface_t *surface = frame->surface();
  cairo_surface_flush(surface);
  const unsigned char *pixels = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so they are stepped by stride; ffmpeg's are packed, so pixel x=1, y=2
  // starts at byte (2 * 90 + 1) * 4 = 724.
  const int stride = cairo_image_surface_get_stride(surface);
  double difference = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 90; ++x)
      for (int channel = 0; channel < 3; ++channel)
        difference += std::abs(int(pixels[y * stride + x * 4 + channel]) -
                               int(uint8_t(extracted.output[(y * 90 + x) * 4 + channel])));
  // A mean over the three colour channels, alpha left out, of at most 4 levels in 255: small
  // conversion differences pass.
  EXPECT_LT(difference / (90 * 160 * 3), 4.0);
  CFRelease(image);
}

TEST_F(MovieFrames, FilesThatAreNoMoviesAnswerAsThePluginExpects) {
  const std::filesystem::path jpeg = scratch().root() / "picture.jpg";
  ASSERT_EQ(tbx_test::runPeer({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc=size=32x32", "-frames:v", "1", jpeg.string()})
                .exitCode,
            0);
  const std::filesystem::path text = scratch().root() / "notes.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before any
  // request reads it.
  std::ofstream(text) << "plain text\n";
  const std::filesystem::path fakeMovie = scratch().root() / "notes.mov";
  std::ofstream(fakeMovie) << "plain text named like a movie\n";
  // A result of 0 does not promise an image: plain text named .mov answers 0 with a null image,
  // while the same kind of content named .txt answers -2003.
  const struct {
    std::filesystem::path path;
    int32_t expected;
  } cases[] = {{jpeg, -2003},
               {text, -2003},
               {scratch().root() / "missing.mov", -2003},
               {fakeMovie, 0},
               {movies().undecodable(), -208}};
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.path.filename().string());
    // A non-null start value, so the null check below cannot pass on a pointer that was never
    // written.
    const void *image = reinterpret_cast<const void *>(1);
    EXPECT_EQ(request("", pathText(entry.path).get(), &image), entry.expected);
    EXPECT_EQ(image, nullptr);
  }
  const void *image = nullptr;
  // A null path and an empty one are told apart: -50 against -43.
  EXPECT_EQ(request("", nullptr, &image), -50);
  EXPECT_EQ(request("", CFSTR(""), &image), -43);
}

TEST_F(MovieFrames, SystemsBefore1010AreNotServed) {
  scratch().set("TBX_SYSTEM_VERSION", "10.9");
  const void *image = nullptr;
  EXPECT_EQ(request("", pathText(movies().timeRamp()).get(), &image), -4221);
  // The system version is checked before the path: a null path answers -4221 here, not the -50 it
  // gets on a served system.
  EXPECT_EQ(request("", nullptr, &image), -4221);
  EXPECT_EQ(image, nullptr);
  // 10.10 must count as later than 10.9, which comparing them as decimals or as text would get
  // wrong. The new value has to take effect within the same process.
  scratch().set("TBX_SYSTEM_VERSION", "10.10");
  EXPECT_EQ(request("", pathText(movies().timeRamp()).get(), &image), 0);
  ASSERT_NE(image, nullptr);
  CFRelease(image);
}

} // namespace
