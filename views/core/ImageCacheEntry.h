// A ready-made rendering of a view that its host view shows as layer contents: an image, or a
// colour, with the centre rectangle of a nine-slice image.
#pragma once

#include "views/graphics/igColor.h"

#include <AppKit/NSImage.h>
#include <CoreGraphics/CGGeometry.h>

class IView;

// How a host view's layer shows an entry: 3 for an image, 0 for a colour or a nine-slice image.
using CenterTileType = int;

class ImageCacheEntry {
public:
  static constexpr CenterTileType kImageTile = 3;

  // Retains the image.
  explicit ImageCacheEntry(NSImage *image);
  explicit ImageCacheEntry(const igColor &color);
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
