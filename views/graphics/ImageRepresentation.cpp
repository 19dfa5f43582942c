// Shared decoded image data: its lifetime, identity by encoded bytes, and the parts of it drawn
// from a source rect.
#include "views/graphics/ImageRepresentation.h"

#include "views/graphics/ImageCache.h"

#include <Foundation/NSObject.h>

#include <algorithm>
#include <cstring>

// Gives encoded bytes an identity and an order, and hands out parts of the decoded bitmap for
// drawing. An implementation object either borrows a caller's bytes, to serve as a lookup key, or
// copies and decodes them by type; Compare treats both alike, so a key can find a decoded object.
// Handles share one object and forward to it. A part is requested through CreatePartialCGImageRef,
// which tries the image cache before making a plain crop, and must go back through
// ReleasePartialCGImageRef, which works out who owns it.
std::atomic<std::uint64_t> IImageRepresentationImpl::m_nextID{0};

namespace {

// Crops of bitmaps whose encoding or target area is larger than this are cached decoded.
constexpr std::uint64_t kUncachedLimit = 65535;

} // namespace

IImageRepresentationImpl::IImageRepresentationImpl() : id_(++m_nextID) {}

IImageRepresentationImpl::IImageRepresentationImpl(int userType, const void *bytes,
                                                   std::size_t length, Zenth::QuadChar type,
                                                   bool borrow)
    : userType_(userType), id_(++m_nextID) {
  // A key keeps the caller's pointer, so those bytes must outlive it. Its kind stays kKindNone,
  // yet a non-null pointer makes IsNull false, which lets it compare by its bytes.
  if (borrow) {
    borrowedBytes_ = static_cast<const unsigned char *>(bytes);
    borrowedLength_ = length;
    return;
  }
  SetFromRawBits(bytes, length, type);
}

IImageRepresentationImpl::~IImageRepresentationImpl() {
  FreeAll();
}

void IImageRepresentationImpl::SetFromRawBits(const void *bytes, std::size_t length,
                                              Zenth::QuadChar type) {
  // What was held goes first, so a user type that is not decoded, or a failed decoding, leaves the
  // object without an image or document.
  FreeAll();
  if (userType_ == kUserTypeImage)
    SetFromRawBits_CGImagePT(bytes, length, type);
}

void IImageRepresentationImpl::SetFromRawBits_CGImagePT(const void *bytes, std::size_t length,
                                                        Zenth::QuadChar type) {
  if (type == Zenth::QuadChar::kType_EPS)
    SetFromRawBits_CGImagePT_EPS(bytes, length);
  else if (type == Zenth::QuadChar::kType_PDF)
    SetFromRawBits_CGImagePT_PDF(bytes, length);
  else if (type == Zenth::QuadChar::kType_Unknown)
    SetFromRawBits_CGImagePT_CoreGraphics(bytes, length);
}

// Objects are let go before the ones they were made from: image before source, document before
// provider, and the encoded bytes last.
void IImageRepresentationImpl::FreeAll() {
  image_.reset();
  imageSource_.reset();
  pdfDocument_.reset();
  pdfProvider_.reset();
  encodedCopy_.reset();
  kind_ = kKindNone;
}

void IImageRepresentationImpl::SetToNull() {
  if (!IsNull())
    FreeAll();
}

CGImageRef IImageRepresentationImpl::GetRawCGImageRef() const {
  return kind_ == kKindBitmap ? image_.get() : nullptr;
}

CGImageRef IImageRepresentationImpl::GetCGImageRef(const Zenth::CoordSize &) const {
  return GetRawCGImageRef();
}

CGPDFDocumentRef IImageRepresentationImpl::GetPDFDocument() const {
  return kind_ == kKindPDFDocument ? pdfDocument_.get() : nullptr;
}

// GetBytes makes the same choices in the same order, so the length reported here always belongs to
// the pointer returned there. A change to one needs the same change in the other.
std::size_t IImageRepresentationImpl::GetByteLength() const {
  if (borrowedBytes_ != nullptr)
    return borrowedLength_;
  if (userType_ == kUserTypeImage && encodedCopy_)
    return static_cast<std::size_t>(CFDataGetLength(encodedCopy_.get()));
  return 0;
}

const unsigned char *IImageRepresentationImpl::GetBytes() const {
  if (borrowedBytes_ != nullptr)
    return borrowedBytes_;
  if (userType_ == kUserTypeImage && encodedCopy_)
    return CFDataGetBytePtr(encodedCopy_.get());
  return nullptr;
}

int IImageRepresentationImpl::Compare(const IImageRepresentationImpl &other) const {
  // Nulls are settled first: two of them are equal, and a single one sorts before anything else.
  const bool leftNull = IsNull(), rightNull = other.IsNull();
  if (leftNull || rightNull)
    return leftNull == rightNull ? 0 : (leftNull ? -1 : 1);
  if (userType_ != other.userType_)
    return userType_ < other.userType_ ? -1 : 1;
  return CompareSameUserRepresentation(other);
}

int IImageRepresentationImpl::CompareSameUserRepresentation(
    const IImageRepresentationImpl &other) const {
  // Objects of the same user type, other than 1 or 2, count as equal whatever their bytes.
  if (userType_ != 1 && userType_ != 2)
    return 0;
  const std::size_t leftLength = GetByteLength(), rightLength = other.GetByteLength();
  const std::size_t common = std::min(leftLength, rightLength);
  // With no common bytes memcmp is skipped, as either pointer may then be null. For lengths 2 and
  // 3 with the first 2 bytes equal, the lengths decide and the result is -1.
  if (common > 0)
    if (const int order = std::memcmp(GetBytes(), other.GetBytes(), common); order != 0)
      return order;
  if (leftLength == rightLength)
    return 0;
  return leftLength < rightLength ? -1 : 1;
}

bool IImageRepresentationImpl::ShouldUseDecompressedImageCache(
    const Zenth::CoordSize &targetSize) const {
  if (kind_ != kKindBitmap)
    return false;
  if (GetByteLength() > kUncachedLimit)
    return true;
  // The sides are widened before multiplying so that large targets do not overflow int. A 256 x
  // 256 target has an area of 65536 and uses the cache; 255 x 257 gives 65535 and does not, unless
  // the encoding is long enough.
  const long long area = static_cast<long long>(targetSize.width.AsInt()) *
                         static_cast<long long>(targetSize.height.AsInt());
  return area > static_cast<long long>(kUncachedLimit);
}

CGImageRef IImageRepresentation::CreatePartialCGImageRef(const Zenth::CoordSize &targetSize,
                                                         const CGRect &source) const {
  // Rounding to float lets rects that differ only by double arithmetic share a cache key: 0.1 +
  // 0.2 and 0.3 become the same value. The plain crop below uses the same rounded rect.
  const CGRect rounded =
      CGRectMake(static_cast<float>(source.origin.x), static_cast<float>(source.origin.y),
                 static_cast<float>(source.size.width), static_cast<float>(source.size.height));
  CGImageRef image = impl_->GetRawCGImageRef();
  // The cache has no lock: only the thread that draws on screen, the main thread, uses it.
  if (NSObject::isMainThread() && impl_->ShouldUseDecompressedImageCache(targetSize))
    if (CGImageRef cached =
            IImageCache::DefaultCache().AcquirePartialImage(*this, image, targetSize, rounded))
      return cached;
  // Reached for small images, for other threads and when the cache returns null, so a full cache
  // costs speed but not the picture.
  return CGImageCreateWithImageInRect(image, rounded);
}

void IImageRepresentation::ReleasePartialCGImageRef(CGImageRef image) {
  // A part the cache did not hand out was made for the caller alone, whose reference ends here.
  if (!IImageCache::DefaultCache().ReleasePartialImage(image))
    NSRef<CGImageRef>::adopt(image);
}

const IImageRepresentation IImageRepresentation::kNull;

// Even an empty handle points to an object, so the forwarding methods can use impl_ without
// testing it.
IImageRepresentation::IImageRepresentation()
    : impl_(std::make_shared<IImageRepresentationImpl>()) {}

// The pointer must not already belong to another handle: each would keep its own count and delete
// the object.
IImageRepresentation::IImageRepresentation(IImageRepresentationImpl *implementation)
    : impl_(implementation) {}

IImageRepresentation::IImageRepresentation(int userType, const void *bytes, std::size_t length,
                                           Zenth::QuadChar type, bool borrow)
    : impl_(std::make_shared<IImageRepresentationImpl>(userType, bytes, length, type, borrow)) {}

const unsigned char *IImageRepresentation::GetEncodedBytes() const {
  return impl_->IsNull() ? nullptr : impl_->GetBytes();
}

std::size_t IImageRepresentation::GetEncodedByteLength() const {
  return impl_->IsNull() ? 0 : impl_->GetByteLength();
}

// Real identifiers start at 1, so 0 cannot be taken for a decoded representation, although the
// empty object has an identifier of its own.
std::uint64_t IImageRepresentation::ID() const {
  return impl_->IsNull() ? 0 : impl_->ID();
}
