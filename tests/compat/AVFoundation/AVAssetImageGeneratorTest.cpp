// Frames at requested times, turned by the track transform, compared with what ffmpeg extracts.
#include "MovieURL.h"

#include "tests/support/MovieFixtures.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <AVFoundation/AVFoundation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace {

struct Generated {
  AVAssetImageGeneratorResult result = AVAssetImageGeneratorFailed;
  NSRef<CGImageRef> image;
  CMTime actualTime = kCMTimeInvalid;
  CFIndex errorCode = 0;
  std::thread::id thread;
};

class ImageGeneration : public tbx_test::MovieTestSuite {
protected:
  static NSRef<AVAssetImageGenerator *> generatorOf(const std::filesystem::path &movie) {
    const NSRef<CFURLRef> url = NSRef<CFURLRef>::adopt(avfoundation_test::fileURL(movie));
    const NSRef<AVURLAsset *> asset = AVURLAsset::URLAssetWithURL(url.get(), nullptr);
    EXPECT_TRUE(asset);
    return asset ? AVAssetImageGenerator::assetImageGeneratorWithAsset(asset.get()) : nullptr;
  }

  static Generated generate(AVAssetImageGenerator *generator, CMTime time) {
    std::promise<Generated> promise;
    generator->generateCGImagesAsynchronouslyForTimes(
        {time}, [&promise](CMTime, CGImageRef image, CMTime actual,
                           AVAssetImageGeneratorResult result, CFErrorRef error) {
          Generated generated;
          generated.result = result;
          generated.image = NSRef<CGImageRef>::retain(image);
          generated.actualTime = actual;
          generated.errorCode = error == nullptr ? 0 : CFErrorGetCode(error);
          generated.thread = std::this_thread::get_id();
          promise.set_value(std::move(generated));
        });
    return promise.get_future().get();
  }

  // The grey level of the image's centre, and the time the ramp movie showed it at.
  static double rampSeconds(CGImageRef image) {
    const auto *pixels =
        static_cast<const uint8_t *>(TBXDataProviderGetBytes(CGImageGetDataProvider(image)));
    const size_t row = CGImageGetHeight(image) / 2, column = CGImageGetWidth(image) / 2;
    const uint8_t grey = pixels[row * CGImageGetBytesPerRow(image) + column * 4 + 1];
    return grey * 219.0 / 255.0 / 10.0; // full-range grey back to limited-range luma 16 + 10·t
  }
};

TEST_F(ImageGeneration, TheFrameNearestTheTimeWithinTheTolerancesIsMadeOnTheGeneratorsQueue) {
  NSRef<AVAssetImageGenerator *> generator = generatorOf(movies().timeRamp());
  ASSERT_TRUE(generator);
  generator->setRequestedTimeToleranceBefore(CMTimeMake(200, 600));
  generator->setRequestedTimeToleranceAfter(CMTimeMake(1200, 600));
  const struct {
    CMTime requested;
    double earliest, latest;
  } cases[] = {{CMTimeMake(7500, 600), 12.46, 12.54},
               {CMTimeMake(0, 1000), 0, 0.04},
               {CMTimeMake(19, 1), 18.96, 19.04}};
  for (const auto &entry : cases) {
    SCOPED_TRACE(CMTimeGetSeconds(entry.requested));
    const Generated generated = generate(generator.get(), entry.requested);
    ASSERT_EQ(generated.result, AVAssetImageGeneratorSucceeded) << generated.errorCode;
    EXPECT_NE(generated.thread, std::this_thread::get_id());
    const double actual = CMTimeGetSeconds(generated.actualTime);
    EXPECT_GE(actual, entry.earliest);
    EXPECT_LE(actual, entry.latest);
    EXPECT_EQ(CGImageGetWidth(generated.image.get()), 64u);
    EXPECT_EQ(CGImageGetHeight(generated.image.get()), 48u);
    EXPECT_NEAR(rampSeconds(generated.image.get()), actual, 0.3);
  }
}

TEST_F(ImageGeneration, NoFrameWithinTheTolerancesFails) {
  NSRef<AVAssetImageGenerator *> generator = generatorOf(movies().timeRamp());
  generator->setRequestedTimeToleranceBefore(kCMTimeZero);
  generator->setRequestedTimeToleranceAfter(kCMTimeZero);
  const Generated beyond = generate(generator.get(), CMTimeMake(30, 1));
  EXPECT_EQ(beyond.result, AVAssetImageGeneratorFailed);
  EXPECT_EQ(beyond.errorCode, AVErrorNoImageAtTime);
  const Generated between = generate(generator.get(), CMTimeMake(501, 1000)); // between frames
  EXPECT_EQ(between.errorCode, AVErrorNoImageAtTime);
}

TEST_F(ImageGeneration, UndecodableFramesFailToParse) {
  NSRef<AVAssetImageGenerator *> generator = generatorOf(movies().undecodable());
  ASSERT_TRUE(generator);
  const Generated generated = generate(generator.get(), kCMTimeZero);
  EXPECT_EQ(generated.result, AVAssetImageGeneratorFailed);
  EXPECT_EQ(generated.errorCode, AVErrorFailedToParse);
  EXPECT_FALSE(generated.image);
}

TEST_F(ImageGeneration, TheTransformTurnsTheFrameAsFfmpegDoes) {
  NSRef<AVAssetImageGenerator *> generator = generatorOf(movies().rotated());
  generator->setAppliesPreferredTrackTransform(true);
  const Generated generated = generate(generator.get(), kCMTimeZero);
  ASSERT_EQ(generated.result, AVAssetImageGeneratorSucceeded);
  CGImageRef image = generated.image.get();
  ASSERT_EQ(CGImageGetWidth(image), 90u);
  ASSERT_EQ(CGImageGetHeight(image), 160u);

  const tbx_test::PeerResult extracted =
      tbx_test::runPeer({"ffmpeg", "-nostdin", "-v", "error", "-i", movies().rotated().string(),
                         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
  ASSERT_EQ(extracted.exitCode, 0);
  ASSERT_EQ(extracted.output.size(), 90u * 160u * 4u);
  const auto *pixels =
      static_cast<const uint8_t *>(TBXDataProviderGetBytes(CGImageGetDataProvider(image)));
  double difference = 0;
  for (size_t index = 0; index < extracted.output.size(); index += 4)
    for (size_t channel = 0; channel < 3; ++channel)
      difference += std::abs(int(pixels[index + channel]) -
                             int(static_cast<uint8_t>(extracted.output[index + channel])));
  EXPECT_LT(difference / (90 * 160 * 3), 4.0);

  generator->setAppliesPreferredTrackTransform(false);
  const Generated upright = generate(generator.get(), kCMTimeZero);
  EXPECT_EQ(CGImageGetWidth(upright.image.get()), 160u);
}

TEST_F(ImageGeneration, TheMaximumSizeScalesTheTurnedImageDown) {
  NSRef<AVAssetImageGenerator *> generator = generatorOf(movies().rotated());
  generator->setAppliesPreferredTrackTransform(true);
  generator->setMaximumSize(CGSize{45, 45});
  const Generated generated = generate(generator.get(), kCMTimeZero);
  ASSERT_EQ(generated.result, AVAssetImageGeneratorSucceeded);
  EXPECT_EQ(CGImageGetHeight(generated.image.get()), 45u);
  EXPECT_NEAR(double(CGImageGetWidth(generated.image.get())), 45 * 90 / 160.0, 1);
}

TEST_F(ImageGeneration, CancelledRequestsAreAnsweredAsCancelled) {
  NSRef<AVAssetImageGenerator *> generator = generatorOf(movies().timeRamp());
  std::promise<void> blocked;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<AVAssetImageGeneratorResult> results;
  std::promise<void> finished;
  // The first request holds the queue until the second one has been cancelled.
  generator->generateCGImagesAsynchronouslyForTimes(
      {kCMTimeZero},
      [&](CMTime, CGImageRef, CMTime, AVAssetImageGeneratorResult result, CFErrorRef) {
        results.push_back(result);
        blocked.set_value();
        released.wait();
      });
  generator->generateCGImagesAsynchronouslyForTimes(
      {CMTimeMake(1, 1)},
      [&](CMTime, CGImageRef, CMTime, AVAssetImageGeneratorResult result, CFErrorRef) {
        results.push_back(result);
        finished.set_value();
      });
  blocked.get_future().wait();
  generator->cancelAllCGImageGeneration();
  release.set_value();
  finished.get_future().wait();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], AVAssetImageGeneratorSucceeded);
  EXPECT_EQ(results[1], AVAssetImageGeneratorCancelled);
}

} // namespace
