// Assets and tracks of ffmpeg-made movies against what ffprobe and exiftool report of them.
#include "MovieURL.h"

#include "tests/support/MovieFixtures.h"
#include "tests/support/MoviePeers.h"
#include "tests/support/ScratchEnvironment.h"

#include <AVFoundation/AVFoundation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using avfoundation_test::fileURL;

std::string fourCharText(FourCharCode code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

std::string utf8(CFStringRef text) {
  char buffer[512] = {};
  if (text != nullptr)
    CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

CMFormatDescriptionRef firstDescription(AVAssetTrack *track) {
  CFArrayRef descriptions = track->formatDescriptions();
  if (descriptions == nullptr || CFArrayGetCount(descriptions) == 0)
    return nullptr;
  return static_cast<CMFormatDescriptionRef>(CFArrayGetValueAtIndex(descriptions, 0));
}

NSRef<AVURLAsset *> openAsset(const std::filesystem::path &path) {
  const NSRef<CFURLRef> url = NSRef<CFURLRef>::adopt(fileURL(path));
  return AVURLAsset::URLAssetWithURL(url.get(), nullptr);
}

class MovieAssets : public tbx_test::MovieTestSuite {
protected:
};

TEST_F(MovieAssets, TracksMatchFfprobeAndTheHeaderMatchesExiftool) {
  const std::filesystem::path fixtures[] = {movies().timecode25(), movies().dropFrame2997(),
                                            movies().withoutTimecode(), movies().withText(),
                                            movies().rotated()};
  for (const auto &movie : fixtures) {
    SCOPED_TRACE(movie.filename().string());
    const NSRef<AVURLAsset *> asset = openAsset(movie);
    ASSERT_TRUE(asset);
    const auto streams = tbx_test::probeStreams(movie);
    ASSERT_EQ(asset->tracks().size(), streams.size());
    long long dataLength = 0, textLength = 0;
    for (size_t index = 0; index < streams.size(); ++index) {
      SCOPED_TRACE(index);
      AVAssetTrack *track = asset->tracks()[index].get();
      (streams[index].codecType == "subtitle" ? textLength : dataLength) +=
          track->totalSampleDataLength();
      CMFormatDescriptionRef description = firstDescription(track);
      ASSERT_NE(description, nullptr);
      EXPECT_EQ(fourCharText(CMFormatDescriptionGetMediaSubType(description)),
                streams[index].codecTag);
      if (streams[index].codecType == "video") {
        EXPECT_EQ(utf8(track->mediaType()), "vide");
        EXPECT_EQ(track->naturalSize().width, streams[index].width);
        EXPECT_EQ(track->naturalSize().height, streams[index].height);
        EXPECT_NEAR(track->nominalFrameRate(), streams[index].averageFrameRate, 1e-3);
        EXPECT_EQ(utf8(static_cast<CFStringRef>(CMFormatDescriptionGetExtension(
                      description, kCMFormatDescriptionExtension_FormatName))),
                  tbx_test::exifTag(movie, "CompressorName"));
      } else if (streams[index].codecType == "audio") {
        EXPECT_EQ(utf8(track->mediaType()), "soun");
        const AudioStreamBasicDescription *stream =
            CMAudioFormatDescriptionGetStreamBasicDescription(description);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->mFormatID, kAudioFormatMPEG4AAC);
      } else if (streams[index].codecTag == "tmcd") {
        EXPECT_EQ(utf8(track->mediaType()), "tmcd");
      }
    }
    // libavformat leaves out the 2-byte empty samples that end a text track's cues, so text
    // tracks count those on top of ffprobe's packets; every other track matches it exactly.
    int64_t probedText = 0;
    for (size_t size : tbx_test::probePacketSizes(movie, "s"))
      probedText += static_cast<int64_t>(size);
    EXPECT_EQ(dataLength, tbx_test::probePacketBytes(movie) - probedText);
    EXPECT_GE(textLength, probedText);
    EXPECT_EQ((textLength - probedText) % 2, 0);
    const CMTime duration = asset->duration();
    EXPECT_EQ(std::to_string(duration.timescale), tbx_test::exifTag(movie, "TimeScale"));
    EXPECT_NEAR(CMTimeGetSeconds(duration), std::stod(tbx_test::exifTag(movie, "Duration")), 1e-3);
    EXPECT_EQ(asset->preferredRate(), 1.0f);
  }
}

TEST_F(MovieAssets, TimecodeDescriptionsCarryQuantaAndFlags) {
  const struct {
    std::filesystem::path movie;
    uint32_t quanta;
    uint32_t flags;
  } cases[] = {{movies().timecode25(), 25, 0},
               {movies().dropFrame2997(), 30, kCMTimeCodeFlag_DropFrame},
               {movies().timecode64(), 25, 0}};
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.movie.filename().string());
    const NSRef<AVURLAsset *> asset = openAsset(entry.movie);
    ASSERT_TRUE(asset);
    AVAssetTrack *timecode = asset->tracks().back().get();
    CMFormatDescriptionRef description = firstDescription(timecode);
    EXPECT_EQ(CMFormatDescriptionGetMediaType(description), kCMMediaType_TimeCode);
    EXPECT_EQ(CMTimeCodeFormatDescriptionGetFrameQuanta(description), entry.quanta);
    EXPECT_EQ(CMTimeCodeFormatDescriptionGetTimeCodeFlags(description) & kCMTimeCodeFlag_DropFrame,
              entry.flags);
  }
}

TEST_F(MovieAssets, TheRotatedMovieCarriesAQuarterTurn) {
  const NSRef<AVURLAsset *> asset = openAsset(movies().rotated());
  ASSERT_TRUE(asset);
  const CGAffineTransform transform = asset->tracks()[0]->preferredTransform();
  EXPECT_EQ(transform.a, 0);
  EXPECT_EQ(transform.b, 1);
  EXPECT_EQ(transform.c, -1);
  EXPECT_EQ(transform.d, 0);
  EXPECT_EQ(asset->tracks()[0]->naturalSize().width, 160);
}

TEST_F(MovieAssets, FilesThatAreNoMoviesGiveNoAsset) {
  const std::filesystem::path text = scratch().root() / "notes.mov";
  std::ofstream(text) << "not a movie at all\n";
  EXPECT_FALSE(openAsset(text));
  EXPECT_FALSE(openAsset(scratch().root() / "missing.mov"));
  EXPECT_FALSE(openAsset(movies().timecode25().parent_path()));
  EXPECT_FALSE(AVURLAsset::URLAssetWithURL(nullptr, nullptr));
}

} // namespace
