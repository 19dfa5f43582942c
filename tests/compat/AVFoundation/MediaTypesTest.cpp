// The Core Media, Audio Toolbox and type-identifier pieces under the movie stand-ins: times,
// block buffer bounds, audio format names, and movie types by file name extension.
#include "MovieURL.h"

#include "tests/support/ScratchEnvironment.h"

#include <AudioToolbox/AudioToolbox.h>
#include <CoreMedia/CoreMedia.h>
#include <CoreServices/UTCoreTypes.h>
#include <Foundation/NSURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Checks small Core Media, Audio Toolbox and type-identifier calls by feeding each a literal input
// and comparing the result with a value worked out by hand. The time test needs no set-up, while
// the buffer test fills one block and then hands it to a sample. The name and type tests walk a
// table of cases and finish with inputs outside the table that must fail or behave differently.
// The type test works on real files in a scratch folder, since the query looks at the disk as well
// as at the name.
TEST(CoreMediaTimes, CompareConvertAndMakeFromSeconds) {
  // Times compare by value and not field by field: 7500/600 and 25/2 are both 12.5 seconds.
  EXPECT_EQ(CMTimeCompare(CMTimeMake(7500, 600), CMTimeMake(25, 2)), 0);
  // The two differ by less than a millionth: cross-multiplied, 1 * 1000000 = 1000000 against
  // 333333 * 3 = 999999.
  EXPECT_GT(CMTimeCompare(CMTimeMake(1, 3), CMTimeMake(333333, 1000000)), 0);
  // Cross-multiplying gives 2 * INT64_MAX on the left, which does not fit in 64 bits, so the
  // comparison needs wider arithmetic to get the sign right.
  EXPECT_GT(CMTimeCompare(CMTimeMake(INT64_MAX, 1), CMTimeMake(INT64_MAX, 2)), 0);
  EXPECT_LT(CMTimeCompare(kCMTimeInvalid, kCMTimeZero), 0);
  EXPECT_EQ(CMTimeMakeWithSeconds(12.5, 600).value, 7500);
  EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMakeWithSeconds(NAN, 600)));
  EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMake(1, 0)));
  // 1/3 of a second is 333.33 thousandths. The fraction is lost, and the rounding flag is how a
  // caller can tell.
  const CMTime converted = CMTimeConvertScale(CMTimeMake(1, 3), 1000);
  EXPECT_EQ(converted.value, 333);
  EXPECT_TRUE(converted.flags & kCMTimeFlags_HasBeenRounded);
  EXPECT_TRUE(std::isinf(CMTimeGetSeconds(kCMTimePositiveInfinity)));
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
}

TEST(CoreMediaBuffers, BlockBuffersRefuseOutOfBoundsAccess) {
  CMBlockBufferRef block = nullptr;
  // No memory is passed in, just a length of 8 with the data starting at 0, so the bounds below
  // are all measured against 8.
  ASSERT_EQ(
      CMBlockBufferCreateWithMemoryBlock(nullptr, nullptr, 8, nullptr, nullptr, 0, 8, 0, &block),
      kCMBlockBufferNoErr);
  const char bytes[] = "abcdefgh";
  // Offset 4 lies inside the block, but 4 + 5 = 9 runs past 8, so the length is blamed.
  EXPECT_EQ(CMBlockBufferReplaceDataBytes(bytes, block, 4, 5), kCMBlockBufferBadLengthParameterErr);
  // Offset 9 is past the end and is refused even though no bytes are to be copied.
  EXPECT_EQ(CMBlockBufferReplaceDataBytes(bytes, block, 9, 0), kCMBlockBufferBadOffsetParameterErr);
  EXPECT_EQ(CMBlockBufferReplaceDataBytes(bytes, block, 0, 8), kCMBlockBufferNoErr);
  char *pointer = nullptr;
  size_t atOffset = 0, total = 0;
  // From offset 6 of 8 there are 2 bytes left, while the total still counts the whole block.
  EXPECT_EQ(CMBlockBufferGetDataPointer(block, 6, &atOffset, &total, &pointer),
            kCMBlockBufferNoErr);
  EXPECT_EQ(atOffset, 2u);
  EXPECT_EQ(total, 8u);
  // The block holds no terminating zero, since just 8 of the 9 bytes in the array were copied, so
  // the string is built from a pointer and a length.
  EXPECT_EQ(std::string(pointer, atOffset), "gh");
  // An offset equal to the length has no byte to point at. The two length outputs may be null when
  // they are not wanted.
  EXPECT_EQ(CMBlockBufferGetDataPointer(block, 8, nullptr, nullptr, &pointer),
            kCMBlockBufferBadOffsetParameterErr);
  CMSampleBufferRef sample = nullptr;
  // The sample is made with no timing entries, which is why its presentation time is invalid
  // below.
  ASSERT_EQ(CMSampleBufferCreate(nullptr, block, true, nullptr, nullptr, nullptr, 1, 0, nullptr, 0,
                                 nullptr, &sample),
            0);
  CFRelease(block); // the sample keeps its own reference
  EXPECT_EQ(CMBlockBufferGetDataLength(CMSampleBufferGetDataBuffer(sample)), 8u);
  EXPECT_FALSE(CMTIME_IS_VALID(CMSampleBufferGetPresentationTimeStamp(sample)));
  CFRelease(sample);
}

TEST(AudioFormatNames, EachFormatHasItsShortNameAndOthersFail) {
  // Linear PCM names are put together from the bits and flags: without the big-endian flag 16 bits
  // read as little-endian, and 8 bits have no byte order to name.
  const struct {
    AudioFormatID format;
    AudioFormatFlags flags;
    UInt32 bits;
    const char *name; // null: unknown
  } cases[] = {
      {kAudioFormatMPEG4AAC, 0, 0, "AAC"},
      {kAudioFormatMPEGLayer3, 0, 0, "MPEG Layer 3"},
      {kAudioFormatAppleLossless, 0, 0, "Apple Lossless"},
      {kAudioFormatLinearPCM, kAudioFormatFlagIsSignedInteger, 16,
       "16-bit little-endian signed integer Linear PCM"},
      {kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian, 32,
       "32-bit big-endian float Linear PCM"},
      {kAudioFormatLinearPCM, 0, 8, "8-bit unsigned integer Linear PCM"},
      {TBXFourCharCode("zzzz"), 0, 0, nullptr},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.format);
    AudioStreamBasicDescription description{};
    description.mFormatID = entry.format;
    description.mFormatFlags = entry.flags;
    description.mBitsPerChannel = entry.bits;
    CFStringRef name = nullptr;
    // Holds the room for the result, which is one string reference and not the length of the text.
    UInt32 size = sizeof name;
    const OSStatus status = AudioFormatGetProperty(kAudioFormatProperty_FormatName,
                                                   sizeof description, &description, &size, &name);
    if (entry.name == nullptr) {
      EXPECT_EQ(status, kAudioFormatUnknownFormatError);
      continue;
    }
    ASSERT_EQ(status, 0);
    char text[128] = {};
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    EXPECT_STREQ(text, entry.name);
    // The property hands over a reference that the caller must release.
    CFRelease(name);
  }
  AudioStreamBasicDescription description{};
  CFStringRef name = nullptr;
  // One byte cannot hold a reference. The description is all zero as well, yet the size is what
  // gets reported.
  UInt32 wrongSize = 1;
  EXPECT_EQ(AudioFormatGetProperty(kAudioFormatProperty_FormatName, sizeof description,
                                   &description, &wrongSize, &name),
            kAudioFormatBadPropertySizeError);
}

TEST(MovieTypes, TypeIdentifiersComeFromTheExtension) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // Upper-case extensions count like lower-case ones, a name without an extension is plain data,
  // and an unknown extension goes into a "dyn." identifier.
  const struct {
    const char *name;
    const char *identifier;
    bool movie;
  } cases[] = {
      {"clip.mov", "com.apple.quicktime-movie", true},
      {"CLIP.MP4", "public.mpeg-4", true},
      {"clip.m4v", "com.apple.m4v-video", true},
      {"clip.3gp", "public.3gpp", true},
      {"clip.avi", "public.avi", true},
      {"song.m4a", "com.apple.m4a-audio", false},
      {"photo.jpg", "public.jpeg", false},
      {"notes.txt", "public.plain-text", false},
      {"noextension", "public.data", false},
      {"odd.xyz", "dyn.xyz", false},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.name);
    const std::filesystem::path path = scratch.root() / entry.name;
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before it is asked about.
    std::ofstream(path) << "content does not matter\n";
    // fileURL returns an owned reference, and adopt takes it over without adding another.
    const NSRef<CFURLRef> url = NSRef<CFURLRef>::adopt(avfoundation_test::fileURL(path));
    NSRef<CFTypeRef> value;
    ASSERT_TRUE(NSURL::getResourceValue(url.get(), &value, NSURLTypeIdentifierKey, nullptr));
    char text[128] = {};
    CFStringGetCString(static_cast<CFStringRef>(value.get()), text, sizeof text,
                       kCFStringEncodingUTF8);
    EXPECT_STREQ(text, entry.identifier);
    EXPECT_EQ(bool(UTTypeConformsTo(static_cast<CFStringRef>(value.get()), kUTTypeMovie)),
              entry.movie);
    EXPECT_TRUE(UTTypeConformsTo(static_cast<CFStringRef>(value.get()), kUTTypeData));
  }
  NSRef<CFTypeRef> value;
  const NSRef<CFURLRef> folder = NSRef<CFURLRef>::adopt(avfoundation_test::fileURL(scratch.root()));
  ASSERT_TRUE(NSURL::getResourceValue(folder.get(), &value, NSURLTypeIdentifierKey, nullptr));
  EXPECT_TRUE(CFEqual(value.get(), kUTTypeFolder));
  // The extension would be enough to name a type, but the query fails because no such file exists.
  const NSRef<CFURLRef> missing =
      NSRef<CFURLRef>::adopt(avfoundation_test::fileURL(scratch.root() / "missing.mov"));
  EXPECT_FALSE(NSURL::getResourceValue(missing.get(), &value, NSURLTypeIdentifierKey, nullptr));
}

} // namespace
