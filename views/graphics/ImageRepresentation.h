// Decoded image data shared between every image made from the same encoded bytes: the data
// itself (IImageRepresentationImpl), decoded once from PDF, EPS or a bitmap format, and the
// shared handle images hold (IImageRepresentation).
//
// Identity is the encoded bytes, never the type they were given with: identical bytes share one
// representation. A lookup key describes a caller's bytes without copying or decoding them.
#pragma once

#include "host/support/CoordPoint.h"
#include "host/support/QuadChar.h"

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGImage.h>
#include <CoreGraphics/CGPDFDocument.h>
#include <Foundation/NSObject.h>
#include <ImageIO/CGImageSource.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class IImageRepresentationImpl {
public:
  enum Kind { kKindNone = 0, kKindPDFDocument = 1, kKindBitmap = 2 };
  // The only user type whose bytes the library decodes and compares.
  static constexpr int kUserTypeImage = 1;

  // Taken before each construction, so that identifiers start at 1 (lookup keys take some too).
  static std::atomic<std::uint64_t> m_nextID;

  IImageRepresentationImpl();
  // With borrow set the bytes are only a lookup key (kept by pointer, never decoded); otherwise
  // they are copied and decoded by type.
  IImageRepresentationImpl(int userType, const void *bytes, std::size_t length,
                           Zenth::QuadChar type, bool borrow);
  ~IImageRepresentationImpl();
  IImageRepresentationImpl(const IImageRepresentationImpl &) = delete;
  IImageRepresentationImpl &operator=(const IImageRepresentationImpl &) = delete;

  // Frees what is held and decodes the bytes (user type 1 only): EPS through the conversion
  // service, PDF, or any bitmap format ImageIO reads for kType_Unknown; other types stay null.
  void SetFromRawBits(const void *bytes, std::size_t length, Zenth::QuadChar type);

  void AddRef() { ++referenceCount_; }
  // True when the count was 1 or less before.
  bool RemoveRef() { return referenceCount_-- <= 1; }
  int ReferenceCount() const { return referenceCount_; }

  Zenth::CoordSize GetSize() const { return {width_, height_}; }
  Zenth::CoordSize GetDPI() const { return {dpiX_, dpiY_}; }
  double GetEffectiveScaling() const { return effectiveScaling_; }
  int GetKind() const { return kind_; }
  std::uint64_t ID() const { return id_; }
  // The decoded image of a bitmap (owned here); the size asked for is not used.
  CGImageRef GetRawCGImageRef() const;
  CGImageRef GetCGImageRef(const Zenth::CoordSize &size) const;
  // The document of a PDF (owned here); null for other kinds.
  CGPDFDocumentRef GetPDFDocument() const;
  // The borrowed bytes of a key, else the library's copy of the encoded bytes (of EPS, the PDF it
  // became); null and 0 for other user types.
  std::size_t GetByteLength() const;
  const unsigned char *GetBytes() const;

  bool IsNull() const { return kind_ == kKindNone && borrowedBytes_ == nullptr; }
  void SetToNull();
  void FreeAll();

  // Negative, zero or positive as this orders before, with or after the other: null first, then
  // by user type, then by encoded bytes (a prefix first).
  int Compare(const IImageRepresentationImpl &other) const;
  bool operator<(const IImageRepresentationImpl &other) const { return Compare(other) < 0; }
  int CompareSameUserRepresentation(const IImageRepresentationImpl &other) const;

  // Whether crops of this bitmap drawn at the target size go through the image cache: large
  // encodings and large targets do.
  bool ShouldUseDecompressedImageCache(const Zenth::CoordSize &targetSize) const;

private:
  void SetFromRawBits_CGImagePT(const void *bytes, std::size_t length, Zenth::QuadChar type);
  void SetFromRawBits_CGImagePT_PDF(const void *bytes, std::size_t length);
  void SetFromRawBits_CGImagePT_EPS(const void *bytes, std::size_t length);
  void SetFromRawBits_CGImagePT_CoreGraphics(const void *bytes, std::size_t length);
  // Takes a document over the encoded copy, sized by page 1's media box; frees all without one.
  void AdoptPDFDocumentOfEncodedCopy();

  int kind_ = kKindNone;
  NSRef<CGPDFDocumentRef> pdfDocument_;
  NSRef<CGImageSourceRef> imageSource_;
  NSRef<CGImageRef> image_;
  NSRef<CGDataProviderRef> pdfProvider_;
  NSRef<CFDataRef> encodedCopy_;
  double width_ = 0;
  double height_ = 0;
  double effectiveScaling_ = 0;
  double dpiX_ = 72;
  double dpiY_ = 72;
  int userType_ = 0;
  int referenceCount_ = 0;
  const unsigned char *borrowedBytes_ = nullptr;
  std::uint64_t borrowedLength_ = 0;
  std::uint64_t id_ = 0;
};

// The resolution an image's properties give: one of the two DPI properties serves both axes,
// none gives 72 x 72, and a value below 0 or above 1,000,000 is read as 72.
Zenth::CoordSize DPIOfImageProperties(CFDictionaryRef properties);

// A shared handle to one representation: copies share the object, which goes (with its data)
// when the last handle goes.
class IImageRepresentation {
public:
  // A handle to an empty representation, made at load.
  static const IImageRepresentation kNull;

  IImageRepresentation();
  // Takes ownership of the object.
  explicit IImageRepresentation(IImageRepresentationImpl *implementation);
  IImageRepresentation(int userType, const void *bytes, std::size_t length, Zenth::QuadChar type,
                       bool borrow);

  Zenth::CoordSize GetSize() const { return impl_->GetSize(); }
  Zenth::CoordSize GetDPI() const { return impl_->GetDPI(); }
  double GetEffectiveScaling() const { return impl_->GetEffectiveScaling(); }
  bool IsNull() const { return impl_->IsNull(); }
  void SetToNull() { impl_->SetToNull(); }
  CGImageRef GetRawCGImageRef() const { return impl_->GetRawCGImageRef(); }
  CGImageRef GetCGImageRef(const Zenth::CoordSize &size) const {
    return impl_->GetCGImageRef(size);
  }
  const unsigned char *GetEncodedBytes() const;
  std::size_t GetEncodedByteLength() const;
  // 0 for a null representation.
  std::uint64_t ID() const;
  void AddRef() { impl_->AddRef(); }
  bool RemoveRef() { return impl_->RemoveRef(); }
  bool operator<(const IImageRepresentation &other) const { return *impl_ < *other.impl_; }
  bool SharesWith(const IImageRepresentation &other) const { return impl_ == other.impl_; }

  // The part of a bitmap for drawing at the target size, owned by the caller, who hands it back
  // through ReleasePartialCGImageRef. Crops of large images drawn on the main thread come from the
  // image cache; null when the rect holds no pixel of the image.
  CGImageRef CreatePartialCGImageRef(const Zenth::CoordSize &targetSize,
                                     const CGRect &source) const;
  static void ReleasePartialCGImageRef(CGImageRef image);

  IImageRepresentationImpl *operator->() const { return impl_.get(); }
  IImageRepresentationImpl &operator*() const { return *impl_; }

private:
  std::shared_ptr<IImageRepresentationImpl> impl_;
};
