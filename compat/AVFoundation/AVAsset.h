// Stands in for AVFoundation's assets and asset tracks: a movie file's duration, preferred rate
// and tracks with their media type, size, frame rate, sample data length, transform and format
// descriptions. Only QuickTime-family files (.mov, .mp4, .m4v, .m4a, .3gp) are opened.
#pragma once

#include <AVFoundation/AVMetadataItem.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGAffineTransform.h>
#include <CoreMedia/CoreMedia.h>
#include <Foundation/NSObject.h>

#include <string>
#include <vector>

// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef AVMediaTypeVideo = CFSTR("vide");
inline const CFStringRef AVMediaTypeAudio = CFSTR("soun");
inline const CFStringRef AVMediaTypeText = CFSTR("text");
inline const CFStringRef AVMediaTypeClosedCaption = CFSTR("clcp");
inline const CFStringRef AVMediaTypeSubtitle = CFSTR("sbtl");
inline const CFStringRef AVMediaTypeTimecode = CFSTR("tmcd");
inline const CFStringRef AVMediaTypeMetadata = CFSTR("meta");
inline const CFStringRef AVMediaTypeMuxed = CFSTR("muxx");

class AVAsset;

class AVAssetTrack : public NSObject {
public:
  int32_t trackID() const { return trackID_; }
  // One of the AVMediaType texts, or the track's handler code as text for another kind.
  CFStringRef mediaType() const { return mediaType_.get(); }
  // The track header's presentation size, before the transform.
  CGSize naturalSize() const { return naturalSize_; }
  // Frames (samples) per second over the track's duration; 0 when unknown.
  float nominalFrameRate() const { return nominalFrameRate_; }
  // The sum of the sizes in the track's sample size table; no sample is read.
  long long totalSampleDataLength() const { return totalSampleDataLength_; }
  CGAffineTransform preferredTransform() const { return preferredTransform_; }
  // A CFArray of CMFormatDescriptionRef, one per sample description, not retained.
  CFArrayRef formatDescriptions() const { return formatDescriptions_.get(); }
  // The track's stream among libavformat's, or -1 when libavformat made none for it. For the
  // stand-in's readers and generators.
  int TBXStreamIndex() const { return streamIndex_; }

private:
  friend class AVAsset;
  AVAssetTrack() = default;

  int32_t trackID_ = 0;
  NSRef<CFStringRef> mediaType_;
  CGSize naturalSize_{0, 0};
  float nominalFrameRate_ = 0;
  long long totalSampleDataLength_ = 0;
  CGAffineTransform preferredTransform_ = CGAffineTransformIdentity;
  NSRef<CFMutableArrayRef> formatDescriptions_;
  int streamIndex_ = -1;
};

class AVAsset : public NSObject {
public:
  // The tracks in the file's order.
  const std::vector<NSRef<AVAssetTrack *>> &tracks() const { return tracks_; }
  // The movie header's duration in its time scale.
  CMTime duration() const { return duration_; }
  // The movie header's preferred rate (1.0 for normal speed).
  float preferredRate() const { return preferredRate_; }
  // The movie's metadata items in every key space, as libavformat reads them.
  const AVMetadataItemArray &metadata() const { return metadata_; }
  // The file the asset reads. For the stand-in's readers and generators.
  const std::string &TBXFilePath() const { return path_; }

protected:
  AVAsset() = default;
  // Reads the file; false when it is not a movie this stand-in opens.
  bool load(const std::string &path);

private:
  std::string path_;
  std::vector<NSRef<AVAssetTrack *>> tracks_;
  CMTime duration_ = kCMTimeInvalid;
  float preferredRate_ = 1;
  AVMetadataItemArray metadata_;
};

class AVURLAsset : public AVAsset {
public:
  // An asset over a file URL, read at once; null when the URL is not a file URL or the file
  // cannot be read as a movie (where the platform gives an asset that has failed to load). The
  // options are accepted for the platform's signature and not read.
  static NSRef<AVURLAsset *> URLAssetWithURL(CFURLRef url, CFDictionaryRef options);
  CFURLRef URL() const { return url_.get(); }

private:
  AVURLAsset() = default;
  NSRef<CFURLRef> url_;
};
