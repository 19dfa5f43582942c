// Reading a track's stored samples: the timecode track's frame number and every sound packet.
#include "MovieURL.h"

#include "tests/support/MovieFixtures.h"
#include "tests/support/MoviePeers.h"
#include "tests/support/ScratchEnvironment.h"

#include <AVFoundation/AVFoundation.h>

#include <gtest/gtest.h>

namespace {

class AssetReading : public tbx_test::MovieTestSuite {
protected:
  void SetUp() override {
    const NSRef<CFURLRef> url =
        NSRef<CFURLRef>::adopt(avfoundation_test::fileURL(movies().timecode25()));
    asset_ = AVURLAsset::URLAssetWithURL(url.get(), nullptr);
    ASSERT_TRUE(asset_);
    ASSERT_EQ(asset_->tracks().size(), 3u);
  }

  NSRef<AVAssetReaderTrackOutput *> addOutput(AVAssetReader *reader, size_t trackIndex) {
    NSRef<AVAssetReaderTrackOutput *> output =
        AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            asset_->tracks()[trackIndex].get(), nullptr);
    EXPECT_TRUE(reader->canAddOutput(output.get()));
    reader->addOutput(output.get());
    return output;
  }

  NSRef<AVURLAsset *> asset_;
};

TEST_F(AssetReading, TheTimecodeSampleHoldsTheStartFrame) {
  NSRef<AVAssetReader *> reader = AVAssetReader::assetReaderWithAsset(asset_.get(), nullptr);
  const NSRef<AVAssetReaderTrackOutput *> output = addOutput(reader.get(), 2);
  ASSERT_TRUE(reader->startReading());
  EXPECT_EQ(reader->status(), AVAssetReaderStatusReading);
  const NSRef<CMSampleBufferRef> sample =
      NSRef<CMSampleBufferRef>::adopt(output->copyNextSampleBuffer());
  ASSERT_TRUE(sample);
  char *bytes = nullptr;
  size_t length = 0;
  ASSERT_EQ(CMBlockBufferGetDataPointer(CMSampleBufferGetDataBuffer(sample.get()), 0, &length,
                                        nullptr, &bytes),
            kCMBlockBufferNoErr);
  ASSERT_EQ(length, 4u);
  const auto *frame = reinterpret_cast<const uint8_t *>(bytes);
  EXPECT_EQ(uint32_t(frame[0]) << 24 | frame[1] << 16 | frame[2] << 8 | frame[3], 90000u);
  EXPECT_EQ(CMFormatDescriptionGetMediaSubType(CMSampleBufferGetFormatDescription(sample.get())),
            kCMTimeCodeFormatType_TimeCode32);
  reader->cancelReading();
  EXPECT_EQ(reader->status(), AVAssetReaderStatusCancelled);
  EXPECT_EQ(output->copyNextSampleBuffer(), nullptr);
}

TEST_F(AssetReading, EverySoundPacketIsHandedOutOnceThenTheReaderCompletes) {
  const std::vector<size_t> expected = tbx_test::probePacketSizes(movies().timecode25(), "a:0");
  ASSERT_FALSE(expected.empty());

  NSRef<AVAssetReader *> reader = AVAssetReader::assetReaderWithAsset(asset_.get(), nullptr);
  const NSRef<AVAssetReaderTrackOutput *> video = addOutput(reader.get(), 0);
  const NSRef<AVAssetReaderTrackOutput *> sound = addOutput(reader.get(), 1);
  ASSERT_TRUE(reader->startReading());
  EXPECT_FALSE(reader->canAddOutput(video.get()));
  std::vector<size_t> sizes;
  while (CMSampleBufferRef sample = sound->copyNextSampleBuffer()) {
    sizes.push_back(CMBlockBufferGetDataLength(CMSampleBufferGetDataBuffer(sample)));
    CFRelease(sample);
  }
  EXPECT_EQ(sizes, expected);
  EXPECT_EQ(reader->status(), AVAssetReaderStatusCompleted);
  // The video samples read on the way were kept for their own output.
  size_t videoSamples = 0;
  while (CMSampleBufferRef sample = video->copyNextSampleBuffer()) {
    ++videoSamples;
    CFRelease(sample);
  }
  EXPECT_EQ(videoSamples, 100u);
}

TEST_F(AssetReading, OutputsOfOtherAssetsAndSettingsAreRefused) {
  NSRef<AVAssetReader *> reader = AVAssetReader::assetReaderWithAsset(asset_.get(), nullptr);
  const NSRef<CFURLRef> url =
      NSRef<CFURLRef>::adopt(avfoundation_test::fileURL(movies().withoutTimecode()));
  const NSRef<AVURLAsset *> other = AVURLAsset::URLAssetWithURL(url.get(), nullptr);
  ASSERT_TRUE(other);
  const NSRef<AVAssetReaderTrackOutput *> foreign =
      AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(other->tracks()[0].get(), nullptr);
  EXPECT_FALSE(reader->canAddOutput(foreign.get()));
  NSRef<CFMutableDictionaryRef> settings = NSRef<CFMutableDictionaryRef>::adopt(
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                &kCFTypeDictionaryValueCallBacks));
  EXPECT_FALSE(AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset_->tracks()[0].get(),
                                                                         settings.get()));
  NSRef<CFErrorRef> error;
  EXPECT_FALSE(AVAssetReader::assetReaderWithAsset(nullptr, &error));
  EXPECT_TRUE(error);
}

} // namespace
