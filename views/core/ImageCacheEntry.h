// A ready-made rendering of a view that its host view shows as layer contents: an image, or a
// colour, with the centre rectangle of a nine-slice image.
#pragma once

#include "views/graphics/IImage.h"
#include "views/graphics/igColor.h"

#include "host/support/CoordRect.h"

#include <AppKit/NSImage.h>
#include <CoreGraphics/CGGeometry.h>

#include <memory>

class IView;

// How a host view's layer shows an entry: 3 for an image, 0 for a colour or a nine-slice image.
using CenterTileType = int;

class ImageCacheEntry {
public:
  static constexpr CenterTileType kImageTile = 3;

  // Retains the image.
  explicit ImageCacheEntry(NSImage *image);
  // Takes the image and deletes it: a Core Graphics image (CGImagePT) becomes an NSImage of its
  // pixel size; any other kind gives no image.
  explicit ImageCacheEntry(IImage *image);
  explicit ImageCacheEntry(const igColor &color);
  // A nine-slice image, as a layer stretches it: the image's source centre (in its pixels), where
  // the centre lies in the view (b) and the view's rect (c). The image is drawn, its sections
  // stretched, into an NSImage of the view's size less the centre's growth (c.size + a.size -
  // b.size), the centre at b's origin with the source centre's size; the contents centre is that
  // centre in units of the NSImage's size.
  ImageCacheEntry(const std::shared_ptr<IImage> &image, const Zenth::CoordRect &sourceCentre,
                  const Zenth::CoordRect &centre, const Zenth::CoordRect &viewRect);
  // No image and an opaque black colour, of the given kind; the view, insets and flag are not
  // used.
  ImageCacheEntry(IView *view, float topInset, float leftInset, float bottomInset, float rightInset,
                  CenterTileType kind, bool flag);
  ~ImageCacheEntry() = default;

  NSImage *GetImage() const { return m_image.get(); }
  const igColor &GetColor() const { return m_color; }
  // In unit coordinates; CGRectZero unless the entry is a nine-slice image.
  const CGRect &GetContentsCenter() const { return m_contentsCenter; }
  CenterTileType GetKind() const { return m_kind; }

  // Whether the entry can stand for the view as it is now: entries other than images always
  // fit, an image fits while its size is within one point of the view's bounds.
  bool CanUseForView(const IView *view) const;

private:
  NSRef<NSImage *> m_image;
  igColor m_color{0, 0, 0, 1};
  CGRect m_contentsCenter = CGRectZero;
  CenterTileType m_kind = 0;
};
