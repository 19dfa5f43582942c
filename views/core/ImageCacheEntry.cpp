// Cached renderings of views for their host views' layers.
#include "views/core/ImageCacheEntry.h"

#include "views/core/IView.h"

#include <cmath>

ImageCacheEntry::ImageCacheEntry(NSImage *image)
    : m_image(NSRef<NSImage *>::retain(image)), m_kind(kImageTile) {}

ImageCacheEntry::ImageCacheEntry(const igColor &color) : m_color(color) {}

ImageCacheEntry::ImageCacheEntry(IView *, float, float, float, float, CenterTileType kind, bool)
    : m_kind(kind) {}

bool ImageCacheEntry::CanUseForView(const IView *view) const {
  if (m_kind != kImageTile)
    return true;
  if (!view)
    return false;
  // An entry whose image could not be made measures nothing, as a nil image does.
  NSSize size = m_image ? m_image->size() : NSSize{};
  Zenth::CoordRect bounds = view->GetBounds();
  return std::fabs(size.width - bounds.width.Value()) < 1.0 &&
         std::fabs(size.height - bounds.height.Value()) < 1.0;
}
