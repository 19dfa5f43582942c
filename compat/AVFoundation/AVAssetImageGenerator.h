// Stands in for AVFoundation's image generators: frames of an asset's first video track at
// requested times, made on a queue of the generator's own and handed to a completion handler.
#pragma once

#include <AVFoundation/AVAsset.h>
#include <AVFoundation/AVError.h>
#include <CoreGraphics/CGImage.h>

#include <dispatch/dispatch.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

enum AVAssetImageGeneratorResult : NSInteger {
  AVAssetImageGeneratorSucceeded = 0,
  AVAssetImageGeneratorFailed = 1,
  AVAssetImageGeneratorCancelled = 2,
};

// Called once per requested time on the generator's queue. The image and the error are valid
// for the call only (retain them to keep them). A failure carries an error of
// AVFoundationErrorDomain: AVErrorNoImageAtTime when no frame lies within the tolerances or the
// asset has no video track, AVErrorFailedToParse when the track's frames cannot be decoded,
// AVErrorFileFormatNotRecognized when the file cannot be opened again, AVErrorDecodeFailed when
// a decoded frame cannot be converted.
using AVAssetImageGeneratorCompletionHandler =
    std::function<void(CMTime requestedTime, CGImageRef image, CMTime actualTime,
                       AVAssetImageGeneratorResult result, CFErrorRef error)>;

class AVAssetImageGenerator : public NSObject {
public:
  // Null for a null asset.
  static NSRef<AVAssetImageGenerator *> assetImageGeneratorWithAsset(AVAsset *asset);
  ~AVAssetImageGenerator() override;

  // Whether the video track's transform is applied. Quarter turns and mirrors are; a transform
  // that scales or shears is not applied.
  bool appliesPreferredTrackTransform() const { return appliesPreferredTrackTransform_; }
  void setAppliesPreferredTrackTransform(bool applies) {
    appliesPreferredTrackTransform_ = applies;
  }
  // How far before and after a requested time the frame may lie; both start infinite.
  CMTime requestedTimeToleranceBefore() const { return toleranceBefore_; }
  void setRequestedTimeToleranceBefore(CMTime tolerance) { toleranceBefore_ = tolerance; }
  CMTime requestedTimeToleranceAfter() const { return toleranceAfter_; }
  void setRequestedTimeToleranceAfter(CMTime tolerance) { toleranceAfter_ = tolerance; }
  // The largest image made, in the image's turned orientation; zero sides have no limit.
  CGSize maximumSize() const { return maximumSize_; }
  void setMaximumSize(CGSize size) { maximumSize_ = size; }

  // Makes one image per time, in order, on the generator's queue; returns at once.
  void generateCGImagesAsynchronouslyForTimes(const std::vector<CMTime> &requestedTimes,
                                              AVAssetImageGeneratorCompletionHandler handler);
  // Requests not yet begun are answered as cancelled.
  void cancelAllCGImageGeneration();

private:
  AVAssetImageGenerator() = default;
  void generate(CMTime requestedTime, const AVAssetImageGeneratorCompletionHandler &handler,
                uint64_t generation);

  NSRef<AVAsset *> asset_;
  bool appliesPreferredTrackTransform_ = false;
  CMTime toleranceBefore_ = kCMTimePositiveInfinity;
  CMTime toleranceAfter_ = kCMTimePositiveInfinity;
  CGSize maximumSize_{0, 0};
  dispatch_queue_t queue_ = nullptr;
  std::atomic<uint64_t> cancelledBefore_{0}; // requests numbered below this are cancelled
  std::atomic<uint64_t> nextRequest_{0};
};
