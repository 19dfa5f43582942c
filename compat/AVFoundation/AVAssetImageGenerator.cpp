// Image generators: each request runs on the generator's serial queue, decodes its frame and
// wraps the pixels in a CGImage for the completion handler.
#include <AVFoundation/AVAssetImageGenerator.h>

#include "MovieFrameDecoder.h"

#include <cmath>

namespace {

// Turns requested times into images, one handler call for each time, whether it succeeds, fails or
// is cancelled. Requests are numbered as they are queued, and cancelling records a number below
// which requests are dropped when their turn comes. A request that runs picks the video track,
// decodes a frame near the time and hands the pixel buffer to Core Graphics without copying it.
// This function frees that buffer once the data provider is finished with it.
void releasePixels(void *info, const void *, size_t) {
  delete static_cast<std::vector<uint8_t> *>(info);
}

NSRef<CGImageRef> imageOfFrame(avfoundation::DecodedFrame &frame) {
  // Moved to the heap because the image can outlive the decoded frame. The provider gets the
  // vector as its info pointer, which is what the release callback deletes.
  auto *pixels = new std::vector<uint8_t>(std::move(frame.pixels));
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(pixels, pixels->data(), pixels->size(), releasePixels);
  if (provider == nullptr)
    return nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // Four bytes a pixel, so a 640-pixel row takes 2560 bytes. Little-endian 32-bit with the first
  // component skipped means blue, green, red and an unused byte in memory.
  CGImageRef image = CGImageCreate(frame.width, frame.height, 8, 32, frame.width * 4, space,
                                   kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst,
                                   provider, nullptr, false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  // The image holds its own references to the provider and colour space, so the local ones can go.
  CGDataProviderRelease(provider);
  return NSRef<CGImageRef>::adopt(image);
}

// An invalid time gives NaN, which becomes 0, as does a negative tolerance. Positive infinity
// passes through and leaves that side unlimited.
double secondsOf(CMTime tolerance) {
  const double seconds = CMTimeGetSeconds(tolerance);
  return std::isnan(seconds) ? 0 : std::max(0.0, seconds);
}

} // namespace

NSRef<AVAssetImageGenerator *> AVAssetImageGenerator::assetImageGeneratorWithAsset(AVAsset *asset) {
  if (asset == nullptr)
    return nullptr;
  NSRef<AVAssetImageGenerator *> generator =
      NSRef<AVAssetImageGenerator *>::adopt(new AVAssetImageGenerator);
  generator->asset_ = NSRef<AVAsset *>::retain(asset);
  generator->queue_ = dispatch_queue_create("AVAssetImageGenerator", DISPATCH_QUEUE_SERIAL);
  return generator;
}

AVAssetImageGenerator::~AVAssetImageGenerator() {
  if (queue_ != nullptr)
    dispatch_release(queue_);
}

void AVAssetImageGenerator::generateCGImagesAsynchronouslyForTimes(
    const std::vector<CMTime> &requestedTimes, AVAssetImageGeneratorCompletionHandler handler) {
  for (const CMTime &time : requestedTimes) {
    // The block carries its number, so it can tell when it runs whether a cancel came after it was
    // queued.
    const uint64_t generation = nextRequest_++;
    // The block keeps the generator alive until it has run.
    NSRef<AVAssetImageGenerator *> self = NSRef<AVAssetImageGenerator *>::retain(this);
    dispatch_async(
        queue_, [self, time, handler, generation] { self->generate(time, handler, generation); });
  }
}

void AVAssetImageGenerator::cancelAllCGImageGeneration() {
  // Stores the next unused number. With requests 4 to 6 queued this stores 7, which drops those
  // three, while a later request numbered 7 still runs. A request already past its check also
  // finishes normally.
  cancelledBefore_ = nextRequest_.load();
}

void AVAssetImageGenerator::generate(CMTime requestedTime,
                                     const AVAssetImageGeneratorCompletionHandler &handler,
                                     uint64_t generation) {
  if (generation < cancelledBefore_.load()) {
    // A cancelled request still answers, so a caller counting handler calls gets its full number.
    handler(requestedTime, nullptr, kCMTimeInvalid, AVAssetImageGeneratorCancelled, nullptr);
    return;
  }
  // The first video track in the file's order is used; further ones are ignored.
  AVAssetTrack *video = nullptr;
  for (const NSRef<AVAssetTrack *> &track : asset_->tracks())
    if (CFStringCompare(track->mediaType(), AVMediaTypeVideo, 0) == kCFCompareEqualTo) {
      video = track.get();
      break;
    }
  avfoundation::FrameRequest request;
  request.streamIndex = video == nullptr ? -1 : video->TBXStreamIndex();
  // An invalid requested time counts as the start of the movie.
  request.seconds = CMTimeGetSeconds(requestedTime);
  if (std::isnan(request.seconds))
    request.seconds = 0;
  // These settings are read when the request runs, not when it was queued, so a change in between
  // applies to requests still waiting.
  request.toleranceBefore = secondsOf(toleranceBefore_);
  request.toleranceAfter = secondsOf(toleranceAfter_);
  if (appliesPreferredTrackTransform_ && video != nullptr)
    request.transform = video->preferredTransform();
  request.maximumSize = maximumSize_;

  avfoundation::DecodedFrame frame;
  // Zero means success here. A movie without a video track fails at once, without opening the
  // file.
  CFIndex failure = video == nullptr
                        ? AVErrorNoImageAtTime
                        : avfoundation::decodeFrameNear(asset_->TBXFilePath(), request, frame);
  NSRef<CGImageRef> image;
  if (failure == 0) {
    // A frame that decoded but could not be wrapped in an image is also reported as a decoding
    // failure.
    image = imageOfFrame(frame);
    if (!image)
      failure = AVErrorDecodeFailed;
  }
  if (failure != 0) {
    const NSRef<CFErrorRef> error = NSRef<CFErrorRef>::adopt(
        CFErrorCreate(kCFAllocatorDefault, AVFoundationErrorDomain, failure, nullptr));
    // The error is released when this function returns, so a handler that keeps it must retain it.
    handler(requestedTime, nullptr, kCMTimeInvalid, AVAssetImageGeneratorFailed, error.get());
    return;
  }
  // The time passed is the decoded frame's own, which can differ from the requested one within the
  // tolerances. The image is released after the call, so a handler that keeps it must retain it.
  handler(requestedTime, image.get(),
          CMTimeMake(frame.presentationValue, frame.presentationTimescale),
          AVAssetImageGeneratorSucceeded, nullptr);
}
