// The movie-properties record filled from ffmpeg-made movies, checked against ffprobe and
// exiftool, and the answers for files that are no movies or are damaged.
#include "cocoabundle/services/MovieProperties.h"
#include "cocoabundle/services/MovieTimecode.h"

#include "tests/support/MovieFixtures.h"
#include "tests/support/MoviePeers.h"
#include "tests/support/ScratchEnvironment.h"

#include <Foundation/NSObject.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

namespace {

// CFStringCreateWithCString hands its caller an owned reference, which the returned holder adopts.
// Callers below pass .get() of a temporary holder, so the string lives just until the end of that
// call's full expression.
NSRef<CFStringRef> pathText(const std::filesystem::path &path) {
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8));
}

// Packs four characters with the first in the highest byte, so "avc1" becomes 0x61766331. The
// uint8_t casts keep a character above 0x7F from being sign-extended over the other bytes, and
// at() throws for a text shorter than four characters.
uint32_t fourCharCode(const std::string &text) {
  return uint32_t(uint8_t(text.at(0))) << 24 | uint32_t(uint8_t(text.at(1))) << 16 |
         uint32_t(uint8_t(text.at(2))) << 8 | uint32_t(uint8_t(text.at(3)));
}

class MovieProperties : public tbx_test::MovieTestSuite {
protected:
  // Reads a movie into a zeroed record. The status is checked with EXPECT, so a failed read still
  // returns the record and the caller's own checks run on it.
  static varnel::MoviePropertiesRecord read(const std::filesystem::path &movie,
                                            int32_t currentTime = 0, bool computeCurrent = false) {
    varnel::MoviePropertiesRecord record;
    std::memset(&record, 0, sizeof record);
    // These two fields are inputs to the reader, so they have to be set after the memset and
    // before the call.
    record.currentTime = currentTime;
    record.computeCurrentTimecode = computeCurrent ? 1 : 0;
    EXPECT_EQ(vn7::readMoviePropertiesAV(pathText(movie).get(), &record), 0);
    return record;
  }
};

// Compares each field with what an independent tool reports for the same file. Stream 0 has to be
// the video and stream 1 the audio; at() throws when one is missing.
TEST_F(MovieProperties, TheRecordMatchesFfprobeAndExiftool) {
  const std::filesystem::path movie = movies().timecode25();
  const varnel::MoviePropertiesRecord record = read(movie);
  const std::vector<tbx_test::ProbedStream> streams = tbx_test::probeStreams(movie);
  EXPECT_EQ(record.trackCount, static_cast<int32_t>(streams.size()));
  EXPECT_EQ(record.width, streams.at(0).width);
  EXPECT_EQ(record.height, streams.at(0).height);
  EXPECT_EQ(record.videoCodecType, fourCharCode(streams.at(0).codecTag));
  // Pins the code itself, so the comparison above cannot pass merely because both sides agree on
  // another codec.
  EXPECT_EQ(record.videoCodecType, 0x61766331u); // 'avc1'
  EXPECT_STREQ(record.videoCodecName, tbx_test::exifTag(movie, "CompressorName").c_str());
  EXPECT_EQ(record.audioCodecType, fourCharCode(streams.at(1).codecTag));
  EXPECT_STREQ(record.audioCodecName, "AAC");
  // Checks the peer's value first, so that a fixture made at another rate fails here. Exact
  // comparison works because 25.0 has an exact floating-point form.
  EXPECT_EQ(streams.at(0).averageFrameRate, 25.0);
  EXPECT_EQ(record.frameRate, streams.at(0).averageFrameRate);
  EXPECT_EQ(std::to_string(record.timeScale), tbx_test::exifTag(movie, "TimeScale"));
  // The duration counts units of the time scale, so dividing gives seconds. The cast to double
  // keeps the fraction, and one millisecond is allowed for rounding.
  EXPECT_NEAR(double(record.duration) / record.timeScale,
              std::stod(tbx_test::exifTag(movie, "Duration")), 1e-3);
  EXPECT_EQ(record.preferredRate, 65536);
  EXPECT_EQ(record.dataSize, tbx_test::probePacketBytes(movie));
}

TEST_F(MovieProperties, TimecodesComeFromTheTimecodeTrack) {
  const varnel::MoviePropertiesRecord record = read(movies().timecode25());
  EXPECT_STREQ(record.beginTimecode, "01:00:00:00");
  // The multiplication runs in 64 bits and comes before the division, so that only the final
  // result is cut to whole frames.
  const int64_t count = int64_t(25) * record.duration / record.timeScale;
  EXPECT_EQ(record.frameCount, count);
  // The movie starts at 90000 = 25 * 3600 frames, one hour, and the end names the last frame
  // rather than the one after it, hence the minus one.
  EXPECT_STREQ(record.endTimecode, vn7::formatTimecode(90000 + count - 1, {25, 0, false}).c_str());
  EXPECT_STREQ(record.currentTimecode, "");

  // Asks for 2.5 seconds, which is 62.5 frames and is cut to 62: two seconds and 12 frames after
  // the start. Multiplying by 5 before halving keeps an odd time scale from losing half a unit
  // early.
  const varnel::MoviePropertiesRecord current =
      read(movies().timecode25(), record.timeScale * 5 / 2, true);
  EXPECT_STREQ(current.currentTimecode, "01:00:02:12");
  // With the same time but the flag off, the field has to stay as empty as it began.
  const varnel::MoviePropertiesRecord notAsked =
      read(movies().timecode25(), record.timeScale * 5 / 2, false);
  EXPECT_STREQ(notAsked.currentTimecode, "");

  const varnel::MoviePropertiesRecord dropFrame = read(movies().dropFrame2997());
  EXPECT_STREQ(dropFrame.beginTimecode, "00:00:00;00");
  EXPECT_NE(std::strchr(dropFrame.endTimecode, ';'), nullptr);
  // The start is frame 0, so the end is simply the count minus one. The count uses the nominal 30
  // frames per second, and the drop-frame flag alone corrects the text, which then has a semicolon
  // before the frames.
  EXPECT_STREQ(dropFrame.endTimecode,
               vn7::formatTimecode(int64_t(30) * dropFrame.duration / dropFrame.timeScale - 1,
                                   {30, vn7::kTimecodeDropFrame, false})
                   .c_str());
}

TEST_F(MovieProperties, ASixtyFourBitTimecodeTrackCountsItsEndFromZero) {
  const varnel::MoviePropertiesRecord record = read(movies().timecode64());
  EXPECT_STREQ(record.beginTimecode, "01:00:00:00");
  // The count is worked out as for the 32-bit track, but the end text below comes from count - 1
  // without the 90000 start frames.
  const int64_t count = int64_t(25) * record.duration / record.timeScale;
  EXPECT_EQ(record.frameCount, count);
  EXPECT_STREQ(record.endTimecode, vn7::formatTimecode(count - 1, {25, 0, true}).c_str());
}

TEST_F(MovieProperties, MoviesWithoutTimecodesKeepTheirFieldsEmpty) {
  const varnel::MoviePropertiesRecord plain = read(movies().withoutTimecode());
  // The width proves that the movie was really read. Without it the empty fields would prove
  // nothing, since a file that cannot be opened also gives 0 and leaves a zeroed record alone.
  EXPECT_EQ(plain.width, 160);
  EXPECT_EQ(plain.frameCount, 0);
  EXPECT_STREQ(plain.beginTimecode, "");
  EXPECT_STREQ(plain.endTimecode, "");
  EXPECT_EQ(plain.trackCount, 2);

  const varnel::MoviePropertiesRecord text = read(movies().withText());
  // The second track here holds text, so it is counted but fills no audio field.
  EXPECT_EQ(text.trackCount, 2);
  EXPECT_EQ(text.width, 160);
  EXPECT_EQ(text.audioCodecType, 0u);
  EXPECT_STREQ(text.audioCodecName, "");
}

TEST_F(MovieProperties, FilesThatCannotBeOpenedLeaveTheRecordAsItWas) {
  const std::filesystem::path text = scratch().root() / "letter.mov";
  std::ofstream(text) << "Dear reader,\n";
  // The three paths are a file that is no movie, a missing file and a folder.
  for (const std::filesystem::path &path :
       {text, scratch().root() / "missing.mov", scratch().root()}) {
    SCOPED_TRACE(path.string());
    varnel::MoviePropertiesRecord record;
    // A non-zero pattern exposes any write, even one that only clears a field, which a zeroed
    // record would hide.
    std::memset(&record, 0x5A, sizeof record);
    varnel::MoviePropertiesRecord before = record;
    EXPECT_EQ(vn7::readMoviePropertiesAV(pathText(path).get(), &record), 0);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  }
  varnel::MoviePropertiesRecord record{};
  // A null path or null record gives -50 and an empty path -43, whereas the missing file above
  // gives 0.
  EXPECT_EQ(vn7::readMoviePropertiesAV(nullptr, &record), -50);
  EXPECT_EQ(vn7::readMoviePropertiesAV(CFSTR("/x.mov"), nullptr), -50);
  EXPECT_EQ(vn7::readMoviePropertiesAV(CFSTR(""), &record), -43);
}

TEST_F(MovieProperties, DamagedMoviesNeverCrash) {
  std::string original;
  {
    std::ifstream input(movies().timecode25(), std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(input), {});
  }
  // Also keeps size() - 1 below from wrapping round on an empty fixture.
  ASSERT_GT(original.size(), 1000u);
  std::mt19937 random(20261214);
  const std::filesystem::path damaged = scratch().root() / "damaged.mov";
  for (int round = 0; round < 60; ++round) {
    std::string bytes = original;
    // Even rounds cut the file to a random shorter length, possibly zero. Odd rounds keep the
    // length and overwrite up to eight bytes, as a position may come up twice.
    if (round % 2 == 0) {
      bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random));
    } else {
      for (int change = 0; change < 8; ++change)
        bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)] =
            static_cast<char>(random());
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the reader opens the file.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
    varnel::MoviePropertiesRecord record{};
    EXPECT_EQ(vn7::readMoviePropertiesAV(pathText(damaged).get(), &record), 0) << round;
    // The record starts zeroed, so a non-zero byte here would show that text had been written this
    // far into the field.
    EXPECT_EQ(record.beginTimecode[255], '\0');
  }
}

} // namespace
