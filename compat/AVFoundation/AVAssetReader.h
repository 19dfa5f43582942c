// Stands in for AVFoundation's asset readers with track outputs that hand out a track's samples
// as they are stored (no output settings), read through libavformat.
#pragma once

#include <AVFoundation/AVAsset.h>
#include <AVFoundation/AVError.h>

#include <deque>
#include <memory>

enum AVAssetReaderStatus : NSInteger {
  AVAssetReaderStatusUnknown = 0,
  AVAssetReaderStatusReading,
  AVAssetReaderStatusCompleted,
  AVAssetReaderStatusFailed,
  AVAssetReaderStatusCancelled,
};

class AVAssetReader;

class AVAssetReaderTrackOutput : public NSObject {
public:
  // An output of the track's samples as stored. Null when the track is null or output settings
  // are given (decoding into other formats is not built).
  static NSRef<AVAssetReaderTrackOutput *>
  assetReaderTrackOutputWithTrack(AVAssetTrack *track, CFDictionaryRef outputSettings);

  AVAssetTrack *track() const { return track_.get(); }
  // The next sample, owned by the caller; null when the reader is not reading or has no more
  // samples, and its status then says why.
  CMSampleBufferRef copyNextSampleBuffer();

private:
  friend class AVAssetReader;
  AVAssetReaderTrackOutput() = default;

  NSRef<AVAssetTrack *> track_;
  AVAssetReader *reader_ = nullptr;              // not retained: the reader retains its outputs
  std::deque<NSRef<CMSampleBufferRef>> pending_; // read while another output asked
};

class AVAssetReader : public NSObject {
public:
  // A reader of the asset; null (with an error when asked for) for a null asset.
  static NSRef<AVAssetReader *> assetReaderWithAsset(AVAsset *asset, NSRef<CFErrorRef> *error);
  ~AVAssetReader() override;

  // Outputs are added before reading starts, one per track of this reader's asset.
  bool canAddOutput(AVAssetReaderTrackOutput *output) const;
  void addOutput(AVAssetReaderTrackOutput *output);
  // Opens the file; false, with the status failed and an error, when it cannot be read.
  bool startReading();
  // Stops reading; later samples are not handed out.
  void cancelReading();
  AVAssetReaderStatus status() const { return status_; }
  // The error of a failed reader (not retained); null otherwise.
  CFErrorRef error() const { return error_.get(); }

private:
  friend class AVAssetReaderTrackOutput;
  AVAssetReader() = default;
  CMSampleBufferRef copyNextSampleBuffer(AVAssetReaderTrackOutput *output);
  void fail(CFIndex code);

  NSRef<AVAsset *> asset_;
  std::vector<NSRef<AVAssetReaderTrackOutput *>> outputs_;
  AVAssetReaderStatus status_ = AVAssetReaderStatusUnknown;
  NSRef<CFErrorRef> error_;
  struct Input;
  std::unique_ptr<Input> input_;
};
