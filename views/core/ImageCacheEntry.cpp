// Cached renderings of views for their host views' layers.
#include "views/core/ImageCacheEntry.h"

#include "views/core/IView.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/ImagedBox.h"

#include "host/support/CoordNative.h"

#include <AppKit/NSGraphicsContext.h>

#include <cmath>

ImageCacheEntry::ImageCacheEntry(NSImage *image)
    : m_image(NSRef<NSImage *>::retain(image)), m_kind(kImageTile) {}

// Ownership is taken before the cast, so the image is deleted on each path, after the NSImage has
// been made from its pixels. A null pointer fails the cast and leaves the entry without an image.
ImageCacheEntry::ImageCacheEntry(IImage *image) : m_kind(kImageTile) {
  const std::unique_ptr<IImage> owned(image);
  auto *coreGraphicsImage = dynamic_cast<CGImagePT *>(image);
  // A PDF picture has no Core Graphics image: no NSImage either.
  if (CGImageRef pixels = coreGraphicsImage ? coreGraphicsImage->GetCGImage() : nullptr)
    m_image = NSObject::make<NSImage>(pixels, NSSize{0, 0});
}

ImageCacheEntry::ImageCacheEntry(const igColor &color) : m_color(color) {}

ImageCacheEntry::ImageCacheEntry(const std::shared_ptr<IImage> &image,
                                 const Zenth::CoordRect &sourceCentre,
                                 const Zenth::CoordRect &centre, const Zenth::CoordRect &viewRect) {
  // The margins keep their size and only the centre shrinks to its source size. For a source
  // centre 10 wide, a centre 80 wide and a view 100 wide this gives 10 + 100 - 80 = 30: margins of
  // 20 in all, plus the 10.
  const Zenth::CoordRect drawingRect(viewRect.x, viewRect.y,
                                     sourceCentre.width + viewRect.width - centre.width,
                                     sourceCentre.height + viewRect.height - centre.height);
  m_image = NSObject::make<NSImage>(Zenth::MakeNativeRect(drawingRect).size);
  // Makes the new image the current drawing target, which is where the context below comes from;
  // unlockFocus must follow on both paths.
  m_image->lockFocus();
  if (NSGraphicsContext *focused = NSGraphicsContext::currentContext()) {
    CGGraphics graphics(focused->CGContext(), drawingRect.width.AsInt(), drawingRect.height.AsInt(),
                        false);
    IGraphics::ImagedBox box;
    box.SetImage(image);
    box.sourceCentre = sourceCentre;
    // With the source's own size the centre is drawn unscaled; stretching it to the view is left
    // to the layer.
    box.destinationCentre =
        Zenth::CoordRect(centre.x, centre.y, sourceCentre.width, sourceCentre.height);
    // The image holds the drawing rect alone: the box is drawn at its origin.
    const Zenth::CoordRect inImage(0, 0, drawingRect.width, drawingRect.height);
    box.destinationRect = inImage;
    box.horizontalOption = box.verticalOption = IGraphics::ImagedBox::kDrawOptionStretch;
    graphics.DrawImagedBox(inImage, box);
  }
  m_image->unlockFocus();
  const double width = drawingRect.width.Value(), height = drawingRect.height.Value();
  // In the example above, a centre at x = 10 gives 10 / 30 for both the origin and the width,
  // about 0.33.
  m_contentsCenter = CGRectMake(static_cast<float>(centre.x.Value() / width),
                                static_cast<float>(centre.y.Value() / height),
                                static_cast<float>(sourceCentre.width.Value() / width),
                                static_cast<float>(sourceCentre.height.Value() / height));
}

ImageCacheEntry::ImageCacheEntry(IView *, float, float, float, float, CenterTileType kind, bool)
    : m_kind(kind) {}

bool ImageCacheEntry::CanUseForView(const IView *view) const {
  // Colours and nine-slice images have no size to match, so they pass even for a null view.
  if (m_kind != kImageTile)
    return true;
  if (!view)
    return false;
  // An entry whose image could not be made measures nothing, as a nil image does.
  NSSize size = m_image ? m_image->size() : NSSize{};
  Zenth::CoordRect bounds = view->GetBounds();
  // The bound is strict: for a view 100 wide, an image 99.5 wide fits and one 99 wide does not.
  // Both dimensions must pass.
  return std::fabs(size.width - bounds.width.Value()) < 1.0 &&
         std::fabs(size.height - bounds.height.Value()) < 1.0;
}
