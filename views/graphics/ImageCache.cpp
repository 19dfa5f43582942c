// The cache of decoded crops: lookup by key, a byte budget charged by target size, and eviction
// of the least recently used crop that only the cache holds.
#include "views/graphics/ImageCache.h"

#include "views/graphics/BGRABitmapContext.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/ImageRepresentationManager.h"

#include <cstring>

// Hands decoded crops to callers and counts who holds each one. A request looks in entries_ by
// key; a miss makes room, crops and decodes, then records the crop in entries_, its pointer in
// images_ and its charge in total_. A release brings back only the pointer, so images_ leads to
// the key and the key to the entry. The three change together, and an entry leaves when its count
// falls to 0.
const IImageCacheKey IImageCacheKey::defaultKey{};
std::uint64_t IImageCacheEntry::m_nextUsageID = 0;

bool IImageCacheKey::operator<(const IImageCacheKey &other) const {
  if (representationID != other.representationID)
    return representationID < other.representationID;
  // Byte order is not numeric order, but the map needs only a consistent one. Rects match only
  // when their bytes do, so 0.0 and -0.0 give different keys.
  if (const int order = std::memcmp(&sourceRect, &other.sourceRect, sizeof sourceRect); order != 0)
    return order < 0;
  if (targetHeight != other.targetHeight)
    return targetHeight < other.targetHeight;
  return targetWidth < other.targetWidth;
}

// The image reference is dropped at once, while the representation is only queued with the
// manager, whose next flush counts this holder off.
void IImageCacheEntry::ReleaseImage() {
  image.reset();
  IImageRepresentationManager::GetInstance().DestroyRepresentation(representation);
  representation = IImageRepresentation::kNull;
}

IImageCache &IImageCache::DefaultCache() {
  static IImageCache cache;
  return cache;
}

IImageCache::~IImageCache() {
  for (auto &[key, entry] : entries_)
    entry.ReleaseImage();
}

std::int64_t IImageCache::SizeForImage(long long width, long long height) {
  return static_cast<std::int64_t>(width) * height * 4;
}

// The sum must stay below the budget: a 4096 x 4096 target costs 4096 * 4096 * 4 = 67108864 bytes,
// exactly the budget, and is refused even by an empty cache.
bool IImageCache::HasRoomForImage(long long width, long long height) const {
  return SizeForImage(width, height) + total_ < kBudget;
}

bool IImageCache::MakeRoomForImage(long long width, long long height) {
  if (HasRoomForImage(width, height))
    return true;
  // One eviction may free too little, or nothing when callers hold every crop, so the test is
  // repeated.
  ClearLeastRecentlyUsedEntry();
  return HasRoomForImage(width, height);
}

void IImageCache::ClearLeastRecentlyUsedEntry() {
  const IImageCacheEntry *oldest = nullptr;
  for (const auto &[key, entry] : entries_)
    if (entry.referenceCount == 1 && (oldest == nullptr || entry.usageID < oldest->usageID))
      oldest = &entry;
  // Dropping the cache's own hold takes the count from 1 to 0, which erases the entry. This waits
  // until the loop is over, since erasing inside it would invalidate the iterator.
  if (oldest != nullptr)
    ReleasePartialImage(oldest->image.get());
}

CGImageRef IImageCache::AcquirePartialImage(const IImageRepresentation &representation,
                                            CGImageRef image, const Zenth::CoordSize &targetSize,
                                            const CGRect &source) {
  const IImageCacheKey key{representation.ID(), targetSize.width.AsInt(), targetSize.height.AsInt(),
                           source};
  if (auto found = entries_.find(key); found != entries_.end()) {
    ++found->second.referenceCount;
    found->second.usageID = ++IImageCacheEntry::m_nextUsageID;
    return found->second.image.get();
  }
  if (key.targetWidth < 0 || key.targetHeight < 0 ||
      !MakeRoomForImage(key.targetWidth, key.targetHeight))
    return nullptr;
  const auto crop = NSRef<CGImageRef>::adopt(CGImageCreateWithImageInRect(image, source));
  if (!crop)
    return nullptr;
  // Kept as 32-bit pixels in the form drawing takes without converting them: the crop itself
  // when it has that form already (an opaque one stays opaque, which draws as a plain copy), else
  // a premultiplied drawing of it.
  auto decodedImage = NSRef<CGImageRef>::adopt(HasBGRADrawingLayout(crop.get())
                                                   ? CGImageCreateCopy(crop.get())
                                                   : CopyCGImageFromCGImage(crop.get(), false));
  // Read before the reference is moved into the entry, which leaves decodedImage empty.
  CGImageRef decoded = decodedImage.get();
  if (decoded == nullptr)
    return nullptr;
  // The count starts at 2, for the cache and this caller, so the caller's release leaves 1 and the
  // crop stays for later hits.
  entries_.emplace(
      key, IImageCacheEntry{
               IImageRepresentationManager::GetInstance().CopyRepresentation(representation),
               std::move(decodedImage), key, 2, ++IImageCacheEntry::m_nextUsageID});
  images_.emplace(decoded, key);
  total_ += SizeForImage(key.targetWidth, key.targetHeight);
  return decoded;
}

bool IImageCache::ReleasePartialImage(CGImageRef image) {
  auto byImage = images_.find(image);
  if (image == nullptr || byImage == images_.end())
    return false;
  auto found = entries_.find(byImage->second);
  IImageCacheEntry &entry = found->second;
  if (entry.referenceCount-- <= 1) {
    // The charge is computed from entry.key, so it must be taken off before the entry is erased.
    total_ -= SizeForImage(entry.key.targetWidth, entry.key.targetHeight);
    entry.ReleaseImage();
    images_.erase(byImage);
    entries_.erase(found);
  }
  return true;
}

int IImageCache::ReferenceCountOf(CGImageRef image) const {
  auto byImage = images_.find(image);
  if (byImage == images_.end())
    return 0;
  return entries_.at(byImage->second).referenceCount;
}
