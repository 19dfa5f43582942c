// The Core Graphics image: its states (backed by a shared representation, drawable, owning an
// image), its graphics, and its drawing into contexts of either sense, once, from part of it, or
// tiled.
#include "views/graphics/CGImagePT.h"

#include "views/graphics/BGRABitmapContext.h"
#include "views/graphics/BitmapOperations.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/ImageRepresentationManager.h"

#include <AppKit/NSScreen.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

using Zenth::Coord;
using Zenth::CoordRect;
using Zenth::CoordSize;

namespace {

// How far a tile rect may fall short of the clip on each side and still be drawn once.
constexpr double kTileCoverTolerance = 0.0125;

CGRect cgRectOf(const CoordRect &rect) {
  return CGRectMake(rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value());
}

} // namespace

// Makes a drawable image. If the size is empty or an allocation fails, the object exists without a
// context, and CreateIGraphics then returns null.
CGImagePT::CGImagePT(const CoordSize &size, bool flipped, Coord scaling)
    : width_(size.width), height_(size.height), scaling_(scaling), flipped_(flipped) {
  const int width = width_.AsInt(), height = height_.AsInt();
  if (width <= 0 || height <= 0)
    return;
  // A new image is transparent.
  drawingPixels_ = static_cast<unsigned char *>(
      AllocateClearedPixels(static_cast<unsigned long long>(width) * 4 * height));
  if (drawingPixels_ == nullptr)
    return;
  drawingContext_ = NSRef<CGContextRef>::adopt(
      CreateBGRABitmapContext(drawingPixels_, width, height, static_cast<long long>(width) * 4));
  if (!drawingContext_)
    FreeCGContext();
}

// Takes its size from the image's pixels and holds a reference of its own, so the caller's
// reference is unaffected.
CGImagePT::CGImagePT(CGImageRef image, bool flipped, Coord scaling)
    : width_(static_cast<double>(CGImageGetWidth(image))),
      height_(static_cast<double>(CGImageGetHeight(image))), scaling_(scaling), flipped_(flipped),
      cachedImage_(NSRef<CGImageRef>::retain(image)) {}

CGImagePT::CGImagePT(const void *bytes, std::size_t length, Zenth::QuadChar type) {
  SetImageFromEncodedRawDataAndCache(bytes, length, type);
}

// A backed image gets its representation from the manager's CopyRepresentation. Otherwise both
// share one Core Graphics image, and asking the other for it ends drawing there: its bitmap
// becomes its cached image.
CGImagePT::CGImagePT(CGImagePT *other)
    : width_(other->width_), height_(other->height_), scaling_(other->scaling_),
      dpiX_(other->dpiX_), dpiY_(other->dpiY_), flipped_(other->flipped_),
      drawnPartially_(other->drawnPartially_),
      backedByRepresentation_(other->backedByRepresentation_) {
  if (backedByRepresentation_)
    representation_ =
        IImageRepresentationManager::GetInstance().CopyRepresentation(other->representation_);
  else
    cachedImage_ = NSRef<CGImageRef>::retain(other->GetCGImage());
}

CGImagePT::~CGImagePT() {
  FreeAllRepresentations();
}

// The constructor cannot report a failed decoding, so a null representation is the sign of it; the
// half-made object is then deleted and null returned.
CGImagePT *CGImagePT::CreateFromEncodedRawBits(const void *bytes, std::size_t length,
                                               Zenth::QuadChar type) {
  std::unique_ptr<CGImagePT> image(new (std::nothrow) CGImagePT(bytes, length, type));
  if (image != nullptr && image->representation_.IsNull())
    return nullptr;
  return image.release();
}

void CGImagePT::SetImageFromEncodedRawData(const void *bytes, std::size_t length,
                                           Zenth::QuadChar type) {
  SetImageFromEncodedRawDataAndCache(bytes, length, type);
}

// Decodes first and gives up the old representation, image and bitmap afterwards. Size, scaling
// and DPI all come from the new representation, so they change together with it.
void CGImagePT::SetImageFromEncodedRawDataAndCache(const void *bytes, std::size_t length,
                                                   Zenth::QuadChar type) {
  IImageRepresentationManager &manager = IImageRepresentationManager::GetInstance();
  IImageRepresentation decoded = manager.CreateRepresentationFromRawBits(
      IImageRepresentationImpl::kUserTypeImage, bytes, length, type);
  manager.DestroyRepresentation(representation_);
  FreeCGImage();
  FreeCGContext();
  representation_ = decoded;
  const CoordSize size = representation_.GetSize();
  width_ = size.width;
  height_ = size.height;
  scaling_ = representation_.GetEffectiveScaling();
  const CoordSize dpi = representation_.GetDPI();
  dpiX_ = dpi.width;
  dpiY_ = dpi.height;
  backedByRepresentation_ = true;
}

// Leaves backedByRepresentation_ as it was; a caller that goes on using the image must set it to
// match.
void CGImagePT::FreeAllRepresentations() {
  if (!representation_.IsNull())
    IImageRepresentationManager::GetInstance().DestroyRepresentation(representation_);
  representation_ = IImageRepresentation::kNull;
  FreeCGImage();
  FreeCGContext();
}

CGImagePT *CGImagePT::CreateWithSize(const CoordSize &size, bool flipped, Coord scaling) {
  return new (std::nothrow) CGImagePT(size, flipped, scaling);
}

CGImagePT *CGImagePT::CreateWithBGRABits(void *bits, long long width, long long height,
                                         unsigned long long rowBytes) {
  static const int kIdentity[4] = {0, 1, 2, 3};
  SwizzleBitmap(bits, width, height, rowBytes, kIdentity, false, true, 3);
  // The image made here is a snapshot, so bits stays the caller's. The new object retains it, and
  // this local reference ends on return.
  auto image = NSRef<CGImageRef>::adopt(CreateImageFromBGRAPixels(bits, width, height, rowBytes));
  if (!image)
    return nullptr;
  return new (std::nothrow) CGImagePT(image.get(), false, 1.0);
}

// True if a screen has a backing scale other than 1. The answer is worked out on the first call
// and kept, so screens attached later do not change it.
bool CGImagePT::PreferHighDPIImages() {
  static const bool prefer = [] {
    for (NSScreen *screen : NSScreen::screens())
      if (screen->backingScaleFactor() != 1)
        return true;
    return false;
  }();
  return prefer;
}

// Works while the image is in its drawable state, which GetCGImage ends. Graphics made here must
// be finished by then, since the bitmap's pixels pass to the image. The caller owns the result.
IGraphics *CGImagePT::CreateIGraphics() {
  CGContextRef context = drawingContext_.get();
  if (context == nullptr)
    return nullptr;
  const long long width = width_.AsInt(), height = height_.AsInt();
  if (void *bits = CGBitmapContextGetData(context))
    return new (std::nothrow)
        CGGraphics(context, bits, CGBitmapContextGetBitmapInfo(context), width, height,
                   CGBitmapContextGetBytesPerRow(context), flipped_);
  return new (std::nothrow) CGGraphics(context, width, height, flipped_);
}

CoordSize CGImagePT::Size() {
  return {width_, height_};
}

CoordSize CGImagePT::PixelSize() {
  return {width_, height_};
}

CoordSize CGImagePT::DPI() {
  return {dpiX_, dpiY_};
}

// Cloning an image that is still being drawn ends its drawing, through the GetCGImage call in the
// copying constructor.
IImage *CGImagePT::Clone() {
  return new (std::nothrow) CGImagePT(this);
}

void CGImagePT::DestroyRawBits(unsigned char *bits) {
  std::free(bits);
}

bool CGImagePT::HasFilePath() {
  return !filePath_.IsEmpty();
}

// Returns true for an empty path as well; HasFilePath tells the two cases apart.
bool CGImagePT::GetFilePath(Zenth::UniversalPath &path) {
  path = filePath_;
  return true;
}

bool CGImagePT::SetFilePath(const Zenth::UniversalPath &path) {
  filePath_ = path;
  return true;
}

bool CGImagePT::CanGetEncodedBytes() {
  return GetEncodedBytes() != nullptr && GetEncodedByteLength() != 0;
}

// Encoded bytes exist just for images backed by a representation; a drawn image or one made from a
// CGImage gives null and length 0.
const unsigned char *CGImagePT::GetEncodedBytes() {
  return backedByRepresentation_ ? representation_.GetEncodedBytes() : nullptr;
}

std::size_t CGImagePT::GetEncodedByteLength() {
  return backedByRepresentation_ ? representation_.GetEncodedByteLength() : 0;
}

Coord CGImagePT::EffectiveScaling() {
  return scaling_;
}

// False for a backed image whose representation has no CGImage, the case CreateRenderingOfPicture
// turns into pixels.
bool CGImagePT::UsesImageModeRendering() {
  return !backedByRepresentation_ || representation_.GetRawCGImageRef() != nullptr;
}

// Takes the representation's image if there is one, then the cached image, and converts the bitmap
// if the image is still drawable. That conversion happens once, despite the const: afterwards
// there is no drawing context and later calls return the cached image. The caller borrows the
// result.
CGImageRef CGImagePT::GetCGImage() const {
  if (backedByRepresentation_ && representation_.GetRawCGImageRef() != nullptr)
    return representation_.GetRawCGImageRef();
  if (!drawingContext_)
    return cachedImage_.get();
  FreeCGImage();
  // Drawing has ended, so the image takes the bitmap's pixels over instead of copying them.
  CGContextFlush(drawingContext_.get());
  // The pointer is moved aside and cleared first, because FreeCGContext frees drawingPixels_; with
  // null there, it drops the context and leaves the pixels to the new image.
  unsigned char *pixels = drawingPixels_;
  drawingPixels_ = nullptr;
  FreeCGContext();
  const long long width = width_.AsInt();
  cachedImage_ = NSRef<CGImageRef>::adopt(CreateImageTakingBGRAPixels(
      pixels, width, height_.AsInt(), static_cast<unsigned long long>(width) * 4));
  return cachedImage_.get();
}

void CGImagePT::FreeCGImage() const {
  cachedImage_.reset();
}

// The context goes first, since it draws into the pixels freed next.
void CGImagePT::FreeCGContext() const {
  drawingContext_.reset();
  std::free(drawingPixels_);
  drawingPixels_ = nullptr;
}

// When image and context agree in sense, the image is drawn as it is. Otherwise y is mirrored and
// the rect with it: y 30 and height 40 become -70 to -30, which the negated axis puts back at 30
// to 70 with the picture turned over.
void CGImagePT::DrawCGImage(CGContextRef context, CGImageRef image, const CoordRect &destination,
                            bool contextFlipped) const {
  if (contextFlipped == flipped_) {
    CGContextDrawImage(context, cgRectOf(destination), image);
    return;
  }
  CGContextSaveGState(context);
  CGContextScaleCTM(context, 1, -1);
  CGContextDrawImage(context,
                     CGRectMake(destination.x.Value(),
                                -destination.y.Value() - destination.height.Value(),
                                destination.width.Value(), destination.height.Value()),
                     image);
  CGContextRestoreGState(context);
}

void CGImagePT::DrawImageToCGContext(CGContextRef context, const CoordRect &destination,
                                     bool contextFlipped, bool) {
  DrawCGImage(context, GetCGImage(), destination, contextFlipped);
}

// Core Graphics counts the rows of a cropped image from the top of its data, so a flipped image
// needs its source turned: height 100, y 10 and source height 20 give 70.
CoordRect CGImagePT::GetCorrectSourceRect(const CoordRect &source) const {
  if (!flipped_)
    return source;
  return {source.x, height_ - source.y - source.height, source.width, source.height};
}

// The part may be null and must go back through ReleasePart. The target size matters to a
// representation; a plain crop ignores it.
CGImageRef CGImagePT::CreatePart(const CoordSize &targetSize, const CoordRect &source) {
  drawnPartially_ = true;
  const CGRect rect = cgRectOf(GetCorrectSourceRect(source));
  if (backedByRepresentation_)
    return representation_.CreatePartialCGImageRef(targetSize, rect);
  return CGImageCreateWithImageInRect(GetCGImage(), rect);
}

// Chooses the release by the same flag CreatePart used, so the flag must not change in between.
// The adopted temporary drops its reference at once.
void CGImagePT::ReleasePart(CGImageRef part) const {
  if (backedByRepresentation_)
    IImageRepresentation::ReleasePartialCGImageRef(part);
  else
    NSRef<CGImageRef>::adopt(part);
}

void CGImagePT::DrawImageFromRectToCGContext(CGContextRef context, const CoordRect &destination,
                                             const CoordRect &source, bool contextFlipped) {
  CGImageRef part = CreatePart({destination.width, destination.height}, source);
  if (part == nullptr)
    return;
  DrawCGImage(context, part, destination, contextFlipped);
  ReleasePart(part);
}

void CGImagePT::DrawTiledImageFromRectToCGContext(CGContextRef context, const CoordRect &clip,
                                                  const CoordRect &source, const CoordRect &tile,
                                                  bool contextFlipped) {
  CGContextSaveGState(context);
  CGContextClipToRect(context, cgRectOf(clip));
  // A tile reaching from 0.01 to 99.99 over a clip from 0 to 100 still counts as covering it. One
  // plain draw then replaces the tiling.
  const bool coversClip = tile.x <= clip.x + kTileCoverTolerance &&
                          tile.y <= clip.y + kTileCoverTolerance &&
                          tile.Right() >= clip.Right() - kTileCoverTolerance &&
                          tile.Bottom() >= clip.Bottom() - kTileCoverTolerance;
  if (coversClip) {
    DrawImageFromRectToCGContext(context, tile, source, contextFlipped);
    CGContextRestoreGState(context);
    return;
  }
  CGImageRef part = CreatePart({tile.width, tile.height}, source);
  CGRect tileRect = cgRectOf(tile);
  if (contextFlipped != flipped_) {
    // Tiles repeat every tile height, so negating the origin's y lands them where they were.
    CGContextScaleCTM(context, 1, -1);
    // A tile at y 3 of height 10 mirrors to an origin of -13; -3 is one tile height further and
    // gives the same pattern.
    tileRect.origin.y = -tileRect.origin.y;
  }
  CGContextDrawTiledImage(context, tileRect, part);
  // Ends both the clip and any mirroring, so the caller's state is unchanged.
  CGContextRestoreGState(context);
  if (part != nullptr)
    ReleasePart(part);
}

// Draws a picture into a new unflipped image of the same size. Null means that the image already
// has pixels to draw, or that something could not be created. The caller owns the result.
CGImagePT *CGImagePT::CreateRenderingOfPicture() {
  if (UsesImageModeRendering())
    return nullptr;
  std::unique_ptr<CGImagePT> rendering(CreateWithSize({width_, height_}, false, 1.0));
  if (rendering == nullptr)
    return nullptr;
  std::unique_ptr<IGraphics> graphics(rendering->CreateIGraphics());
  if (graphics == nullptr)
    return nullptr;
  graphics->Clear();
  graphics->DrawImage({0, 0, width_, height_}, this);
  // The graphics must be gone before the rendering is handed out, as a later GetCGImage takes its
  // bitmap away.
  graphics.reset();
  return rendering.release();
}

// Mirrors the pixels and switches the sense together, so the image looks the same when drawn. The
// turned copy is made first, while its source still exists; asking for that source also ends
// drawing.
void CGImagePT::FlipImageSense() {
  auto turned = NSRef<CGImageRef>::adopt(CopyCGImageFromCGImage(GetCGImage(), true));
  flipped_ = !flipped_;
  // Shared decoded data is read-only: a backed image keeps the turned copy as its own.
  if (backedByRepresentation_ && turned) {
    // This also clears the cached image, so the turned copy may be stored just after it. The flag
    // must be cleared too, or later calls would go to the null representation.
    FreeAllRepresentations();
    backedByRepresentation_ = false;
  }
  cachedImage_ = std::move(turned);
}
