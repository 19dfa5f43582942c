// Images on the Core Graphics back end: whole, from part of them, tiled, in nine-slice boxes, and
// alpha-sprite images as their colour through an image mask of them; the image draw mode picks the
// blend mode.
#include "views/graphics/CGGraphics.h"

#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/CGImagePT.h"

#include <memory>
#include <new>

using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;
using Zenth::CoordSize;

namespace {

// Image draw mode 0 draws over the destination, 1 replaces it (alpha included).
constexpr CGBlendMode a_drawModeToBlendModeLUT[2] = {kCGBlendModeNormal, kCGBlendModeCopy};

CoordRect coordRectOf(const CGRect &rect) {
  return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

} // namespace

void CGGraphics::SetImageBlendMode() {
  const int mode = state_.imageDrawMode;
  CGContextSetBlendMode(m_cgContext, a_drawModeToBlendModeLUT[mode == 1 ? 1 : 0]);
}

void CGGraphics::ResetBlendMode() {
  CGContextSetBlendMode(m_cgContext, kCGBlendModeNormal);
}

IImage *CGGraphics::CreateImage(const CoordSize &size, bool) {
  return CGImagePT::CreateWithSize(size, false, 1.0);
}

void CGGraphics::DrawImage(const CoordRect &destination, IImage *image) {
  if (auto *coreGraphicsImage = dynamic_cast<CGImagePT *>(image))
    DrawImage_CGImagePT_private(destination, coreGraphicsImage);
  else if (auto *sprite = dynamic_cast<AlphaSpriteImage *>(image))
    DrawImage_AlphaSpriteImage_private(destination, sprite);
}

void CGGraphics::DrawImage_CGImagePT_private(const CoordRect &destination, CGImagePT *image) {
  // A PDF picture stays vectors.
  if (!image->UsesImageModeRendering()) {
    if (CGPDFPageRef page = CGPDFDocumentGetPage(image->GetRepresentation()->GetPDFDocument(), 1))
      DrawPDFPage(page, destination);
    return;
  }
  PrimitiveOutput_Start();
  SetImageBlendMode();
  image->DrawImageToCGContext(m_cgContext, coordRectOf(CGRectAsEffectiveLowerLeftRect(destination)),
                              flipped_, IsDrawingPrintedPages());
  ResetBlendMode();
  PrimitiveOutput_End();
}

void CGGraphics::DrawImage_AlphaSpriteImage_private(const CoordRect &destination,
                                                    AlphaSpriteImage *image) {
  const CoordRect bounds = destination.BoundingRectUnderTransformation(workingTransform_);
  const Coord3x3Matrix working = workingTransform_;
  workingTransform_ = Coord3x3Matrix();
  // Drawn over the destination, the sprite is its colour painted through its coverage, which
  // Core Graphics does from an image mask at a quarter of the memory of a coloured image; an image
  // that replaces the destination goes through the coloured image, transparent pixels and all.
  if (state_.imageDrawMode != 1) {
    if (const auto mask = NSRef<CGImageRef>::adopt(image->CreateCGImageMask())) {
      const igColor colour = image->DrawnColor();
      PrimitiveOutput_Start();
      CGContextSaveGState(m_cgContext);
      CGContextSetRGBFillColor(m_cgContext, colour.red, colour.green, colour.blue, colour.alpha);
      CGRect rect = CGRectAsEffectiveLowerLeftRect(bounds);
      // The mask's rows run top down, as those of an unflipped image.
      if (flipped_) {
        CGContextScaleCTM(m_cgContext, 1, -1);
        rect.origin.y = -rect.origin.y - rect.size.height;
      }
      CGContextDrawImage(m_cgContext, rect, mask.get());
      CGContextRestoreGState(m_cgContext);
      PrimitiveOutput_End();
    }
  } else if (const std::unique_ptr<IImage> rendering{image->CreateNonDiscreteIImage(this, false)}) {
    DrawImage(bounds, rendering.get());
  }
  workingTransform_ = working;
}

// Each public call opens the bracket before it sets the blend mode, so that a state level first
// saved by this call saves the normal blend mode, and a pop never brings the copy mode back.
void CGGraphics::DrawImageFromRect(const CoordRect &destination, IImage *image,
                                   const CoordRect &source) {
  PrimitiveOutput_Start();
  SetImageBlendMode();
  DrawImageFromRect_private(destination, image, source);
  ResetBlendMode();
  PrimitiveOutput_End();
}

void CGGraphics::DrawTiledImageFromRect(const CoordRect &destination, IImage *image,
                                        const CoordRect &source, const CoordRect &tile) {
  PrimitiveOutput_Start();
  SetImageBlendMode();
  DrawTiledImageFromRect_private(destination, image, source, tile);
  ResetBlendMode();
  PrimitiveOutput_End();
}

void CGGraphics::DrawImageFromRect_private(const CoordRect &destination, IImage *image,
                                           const CoordRect &source) {
  auto *coreGraphicsImage = dynamic_cast<CGImagePT *>(image);
  if (coreGraphicsImage == nullptr)
    return;
  PrimitiveOutput_Start();
  coreGraphicsImage->DrawImageFromRectToCGContext(
      m_cgContext, coordRectOf(CGRectAsEffectiveLowerLeftRect(destination)), source, flipped_);
  PrimitiveOutput_End();
}

void CGGraphics::DrawTiledImageFromRect_private(const CoordRect &destination, IImage *image,
                                                const CoordRect &source, const CoordRect &tile) {
  auto *coreGraphicsImage = dynamic_cast<CGImagePT *>(image);
  if (coreGraphicsImage == nullptr)
    return;
  PrimitiveOutput_Start();
  coreGraphicsImage->DrawTiledImageFromRectToCGContext(
      m_cgContext, coordRectOf(CGRectAsEffectiveLowerLeftRect(destination)), source,
      coordRectOf(CGRectAsEffectiveLowerLeftRect(tile)), flipped_);
  PrimitiveOutput_End();
}

void CGGraphics::DrawImagedBox(const CoordRect &destination, const ImagedBox &box) {
  PrimitiveOutput_Start();
  SetImageBlendMode();
  for (const auto horizontal : {ImagedBox::kLeft, ImagedBox::kCentre, ImagedBox::kRight})
    for (const auto vertical : {ImagedBox::kTop, ImagedBox::kMiddle, ImagedBox::kBottom})
      DrawImagedBoxSection(box.GetDestinationRect(horizontal, vertical, destination),
                           box.image.get(), box.GetImageSourceRect(horizontal, vertical),
                           box.GetRepeatForSection(horizontal, vertical),
                           box.GetTileOriginRect(horizontal, vertical, destination));
  ResetBlendMode();
  PrimitiveOutput_End();
}

void CGGraphics::DrawImagedBoxSection(const CoordRect &destination, IImage *image,
                                      const CoordRect &source, ImagedBox::DrawOption option,
                                      const CoordRect &tile) {
  CoordRect snapped = destination;
  SnapRectToPhysicalPixels_ToEnsureAbuttment(snapped, true, true);
  if (!(source.width > 0.0) || !(source.height > 0.0) || !(snapped.width > 0.0) ||
      !(snapped.height > 0.0))
    return;
  if (option == ImagedBox::kDrawOptionStretch)
    DrawImageFromRect_private(snapped, image, source);
  else
    DrawTiledImageFromRect_private(snapped, image, source, tile);
}
