// Stands in for AVFoundation's export sessions with the pass-through preset: a copy of an
// asset's every track, packet for packet, into a QuickTime movie whose metadata items are the
// session's, with the movie box ahead of the media data. The export runs on a queue of the
// session's own.
#pragma once

#include <AVFoundation/AVAsset.h>
#include <AVFoundation/AVError.h>
#include <AVFoundation/AVMetadataItem.h>

#include <dispatch/dispatch.h>

#include <atomic>
#include <functional>

// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef AVAssetExportPresetPassthrough = CFSTR("AVAssetExportPresetPassthrough");
inline const CFStringRef AVFileTypeQuickTimeMovie = CFSTR("com.apple.quicktime-movie");

enum AVAssetExportSessionStatus : NSInteger {
  AVAssetExportSessionStatusUnknown = 0,
  AVAssetExportSessionStatusWaiting,
  AVAssetExportSessionStatusExporting,
  AVAssetExportSessionStatusCompleted,
  AVAssetExportSessionStatusFailed,
  AVAssetExportSessionStatusCancelled,
};

class AVAssetExportSession : public NSObject {
public:
  // Null for a null asset or a preset other than the pass-through one.
  static NSRef<AVAssetExportSession *> exportSessionWithAsset(AVAsset *asset,
                                                              CFStringRef presetName);
  ~AVAssetExportSession() override;

  CFURLRef outputURL() const { return outputURL_.get(); }
  void setOutputURL(CFURLRef url) { outputURL_ = NSRef<CFURLRef>::retain(url); }
  CFStringRef outputFileType() const { return outputFileType_.get(); }
  void setOutputFileType(CFStringRef type) { outputFileType_ = NSRef<CFStringRef>::retain(type); }
  // The items the output carries, in place of the asset's.
  const AVMetadataItemArray &metadata() const { return metadata_; }
  void setMetadata(AVMetadataItemArray items) { metadata_ = std::move(items); }
  // The output always has its movie box first; the setting is kept for the caller.
  bool shouldOptimizeForNetworkUse() const { return optimizeForNetworkUse_; }
  void setShouldOptimizeForNetworkUse(bool optimize) { optimizeForNetworkUse_ = optimize; }

  // Exports on the session's queue and calls the handler there once the status is completed,
  // failed or cancelled. A session exports once.
  void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
  void cancelExport() { cancelled_.store(true); }

  AVAssetExportSessionStatus status() const { return status_.load(); }
  // Why a failed export failed: AVFoundationErrorDomain with AVErrorFileAlreadyExists for an
  // existing output file, AVErrorDiskFull when the disk filled, AVErrorFileFormatNotRecognized
  // when the source can no longer be read as a movie, AVErrorUnknown for a missing output URL
  // or another file type; the POSIX domain (Linux errno) for another failing system call.
  CFErrorRef error() const { return error_.get(); }

private:
  AVAssetExportSession() = default;
  void run();
  void fail(CFStringRef domain, CFIndex code);

  NSRef<AVAsset *> asset_;
  NSRef<CFURLRef> outputURL_;
  NSRef<CFStringRef> outputFileType_;
  AVMetadataItemArray metadata_;
  bool optimizeForNetworkUse_ = false;
  std::atomic<AVAssetExportSessionStatus> status_{AVAssetExportSessionStatusUnknown};
  std::atomic<bool> cancelled_{false};
  NSRef<CFErrorRef> error_;
  dispatch_queue_t queue_ = nullptr;
};
