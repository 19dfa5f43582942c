// Movie frames through an image generator, waited for on the calling thread.
#include "cocoabundle/services/MovieFrameImage.h"

#include "cocoabundle/services/ResultCodes.h"
#include "cocoabundle/services/SystemVersion.h"
#include "fileplugin/core/Switches.h"

#include <AVFoundation/AVFoundation.h>
#include <AppKit/NSImage.h>
#include <CoreServices/UTCoreTypes.h>
#include <Foundation/NSURL.h>
#include <dispatch/dispatch.h>

namespace vn7 {
namespace {

inline constexpr int32_t kNotAMovieError = -2003;
inline constexpr int32_t kFrameDecodeError = -208;
inline constexpr int32_t kCancelledError = -1;
inline constexpr int32_t kFailedWithoutError = -4225;

bool isMovieFile(CFURLRef url) {
  NSRef<CFTypeRef> type;
  // A URL whose type cannot be read counts as not a movie.
  if (!NSURL::getResourceValue(url, &type, NSURLTypeIdentifierKey, nullptr) || !type ||
      CFGetTypeID(type.get()) != CFStringGetTypeID())
    return false;
  // Conformance covers subtypes as well, so a QuickTime or MPEG-4 file passes.
  return UTTypeConformsTo(static_cast<CFStringRef>(type.get()), kUTTypeMovie);
}

// What the completion handler hands back to the waiting caller.
struct GeneratorOutcome {
  // Starts as failed, so only the handler can turn the outcome into a success.
  AVAssetImageGeneratorResult result = AVAssetImageGeneratorFailed;
  NSRef<CFErrorRef> error;
  NSRef<NSImage *> image;
};

} // namespace

int32_t generateMovieFrameImage(AVAsset *asset, const void **image, CMTime time) {
  *image = nullptr;
  NSRef<AVAssetImageGenerator *> generator =
      AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
  if (!generator)
    return kFailedWithoutError;
  generator->setAppliesPreferredTrackTransform(true);
  // At 600 ticks a second, 200 ticks are a third of a second and 1200 are two seconds. The leeway
  // lets the generator use a nearby frame instead of decoding the exact one.
  generator->setRequestedTimeToleranceBefore(CMTimeMake(200, 600));
  generator->setRequestedTimeToleranceAfter(CMTimeMake(1200, 600));

  // Shared with the handler, which runs on another thread and holds its own reference.
  auto outcome = std::make_shared<GeneratorOutcome>();
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  generator->generateCGImagesAsynchronouslyForTimes(
      {time}, [outcome, done](CMTime, CGImageRef frame, CMTime, AVAssetImageGeneratorResult result,
                              CFErrorRef error) {
        outcome->result = result;
        // A size of zero makes the image take the frame's pixel dimensions.
        if (result == AVAssetImageGeneratorSucceeded && frame != nullptr)
          outcome->image = NSObject::make<NSImage>(frame, NSSize{0, 0});
        else if (error != nullptr)
          outcome->error = NSRef<CFErrorRef>::retain(error);
        // Must come last: the waiting thread reads the outcome as soon as it wakes, without a
        // lock.
        dispatch_semaphore_signal(done);
      });
  // Waits without a time limit. One requested time means one handler call, hence one signal.
  dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
  dispatch_release(done);

  switch (outcome->result) {
  case AVAssetImageGeneratorSucceeded:
    // The image's ownership passes to the caller through release below.
    if (!outcome->image)
      return kFailedWithoutError;
    *image = outcome->image.release();
    return kNoError;
  case AVAssetImageGeneratorCancelled:
    return kCancelledError;
  default:
    // An error with code 0 would read as success to the caller, so it becomes the general failure
    // code.
    if (outcome->error && CFErrorGetCode(outcome->error.get()) != 0)
      return static_cast<int32_t>(CFErrorGetCode(outcome->error.get()));
    return kFailedWithoutError;
  }
}

int32_t makeMovieFrameImage(const char *switches, CFStringRef sourcePath, const void **image) {
  if (systemIsOlderThan(10, 10))
    return kNotAvailableError;
  if (sourcePath == nullptr || image == nullptr)
    return kMissingArgumentError;
  const NSRef<CFURLRef> url = NSURL::fileURLWithPath(sourcePath);
  if (!url)
    return kNoFileURLError;
  if (!isMovieFile(url.get()))
    return kNotAMovieError;
  *image = nullptr;
  const NSRef<AVURLAsset *> asset = AVURLAsset::URLAssetWithURL(url.get(), nullptr);
  if (!asset)
    return kNoError;
  float seconds = 0;
  // "-MovieTimeSecs" with 2.5 gives 1500 ticks of 600 a second. Without the switch the time is 0,
  // with a timescale of at least 1 because a CMTime with timescale 0 is not valid.
  const CMTime time =
      varnel::getSwitchFloat(switches == nullptr ? "" : switches, "-MovieTimeSecs", &seconds)
          ? CMTimeMakeWithSeconds(seconds, 600)
          : CMTimeMake(0, std::max(asset->duration().timescale, 1));
  const int32_t result = generateMovieFrameImage(asset.get(), image, time);
  // Only this one error is translated; other codes pass through unchanged.
  return result == AVErrorFailedToParse ? kFrameDecodeError : result;
}

} // namespace vn7
