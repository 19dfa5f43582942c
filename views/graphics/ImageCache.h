// Decoded crops of large bitmap representations, kept under a budget of 64 MiB so that drawing
// part of a big compressed picture again costs no decoding; the least recently used crop that
// nobody holds makes room for a new one.
//
// Used only by the thread that draws on screen (the main thread): it has no lock.
#pragma once

#include "views/graphics/ImageRepresentation.h"

#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSObject.h>

#include <cstdint>
#include <map>

// Which crop of which representation, for drawing at which size.
struct IImageCacheKey {
  static const IImageCacheKey defaultKey;

  std::uint64_t representationID = 0;
  int targetWidth = 0;
  int targetHeight = 0;
  CGRect sourceRect = CGRectZero;

  // By representation, then by the bytes of the source rect, then by target height and width.
  bool operator<(const IImageCacheKey &other) const;
};

struct IImageCacheEntry {
  // Taken on every creation and every hit; the smallest belongs to the least recently used.
  static std::uint64_t m_nextUsageID;

  IImageRepresentation representation;
  NSRef<CGImageRef> image;
  IImageCacheKey key;
  // One for the cache and one for each caller holding the image.
  int referenceCount = 0;
  std::uint64_t usageID = 0;

  // Lets go of the image and of the entry's share of the representation.
  void ReleaseImage();
};

class IImageCache {
public:
  static constexpr std::int64_t kBudget = 67108864;

  static IImageCache &DefaultCache();

  IImageCache() = default;
  ~IImageCache();
  IImageCache(const IImageCache &) = delete;
  IImageCache &operator=(const IImageCache &) = delete;

  static std::int64_t SizeForImage(long long width, long long height);
  bool HasRoomForImage(long long width, long long height) const;
  // Evicts at most one entry to make room.
  bool MakeRoomForImage(long long width, long long height);
  void ClearLeastRecentlyUsedEntry();

  // The decoded crop of the representation's image for drawing at the target size, held by the
  // caller until ReleasePartialImage; null when it does not fit even after one eviction.
  CGImageRef AcquirePartialImage(const IImageRepresentation &representation, CGImageRef image,
                                 const Zenth::CoordSize &targetSize, const CGRect &source);
  // False when the image is not one of the cache's (the caller releases it then).
  bool ReleasePartialImage(CGImageRef image);

  std::int64_t TotalBytes() const { return total_; }
  // The holders of the cached image (the cache included); 0 for an image it does not know.
  int ReferenceCountOf(CGImageRef image) const;

private:
  std::map<IImageCacheKey, IImageCacheEntry> entries_;
  std::map<CGImageRef, IImageCacheKey> images_;
  std::int64_t total_ = 0;
};
