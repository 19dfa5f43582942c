// Drawing a view tree onto a window's picture: the views' drawRect: and their layers.
#include <AppKit/AppKitDrawing.h>

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSView.h>
#include <CoreGraphics/CGContext.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CALayerDrawing.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace appkit {

namespace {

// The view's own coordinates (bounds origin and scale included) mapped onto the window picture.
void setViewMatrix(cairo_t *cairo, const NSView *view, CGFloat pictureHeight) {
  const NSRect bounds = view->bounds();
  const NSRect inWindow = view->convertRectToView(bounds, nullptr);
  // An empty bounds side would divide by zero, so its scale falls back to 1.
  const CGFloat scaleX = bounds.size.width != 0 ? inWindow.size.width / bounds.size.width : 1;
  const CGFloat scaleY = bounds.size.height != 0 ? inWindow.size.height / bounds.size.height : 1;
  cairo_matrix_t matrix;
  // Window y runs upwards and picture y downwards. In a picture 100 high, an unscaled view 30 high
  // at window y 20 covers picture y 50 to 80: a flipped view's y 0 lands on 50, an unflipped one's
  // on 80.
  if (view->isFlipped())
    cairo_matrix_init(&matrix, scaleX, 0, 0, scaleY, inWindow.origin.x - bounds.origin.x * scaleX,
                      pictureHeight - CGRectGetMaxY(inWindow) - bounds.origin.y * scaleY);
  else
    cairo_matrix_init(&matrix, scaleX, 0, 0, -scaleY, inWindow.origin.x - bounds.origin.x * scaleX,
                      pictureHeight - inWindow.origin.y + bounds.origin.y * scaleY);
  // Replaces the matrix instead of multiplying it, since the conversion to window coordinates
  // already includes the ancestors' offsets.
  cairo_set_matrix(cairo, &matrix);
}

// The view's bounds on the picture: left, top, width, height in picture points (y downwards).
struct PictureRect {
  double x, y, width, height;
};

PictureRect pictureRectOf(const NSView *view, CGFloat pictureHeight) {
  const NSRect inWindow = view->convertRectToView(view->bounds(), nullptr);
  return {inWindow.origin.x, pictureHeight - CGRectGetMaxY(inWindow), inWindow.size.width,
          inWindow.size.height};
}

void fillLayerBackground(cairo_t *cairo, const CALayer *layer, const PictureRect &place) {
  cairo_save(cairo);
  // The place is in picture points, so the view's matrix must not apply; the clip stays in force.
  cairo_identity_matrix(cairo);
  quartzcore::setSourceColor(cairo, layer->backgroundColor());
  cairo_rectangle(cairo, place.x, place.y, place.width, place.height);
  cairo_fill(cairo);
  cairo_restore(cairo);
}

// The border lies inside the bounds.
void strokeLayerBorder(cairo_t *cairo, const CALayer *layer, const PictureRect &place) {
  // Capped at half the shorter side: a border of 10 on a 12 by 40 box becomes 6, stroked along a 6
  // by 34 rectangle inset by 3, which stays inside the box.
  const double width = std::min({layer->borderWidth(), place.width / 2, place.height / 2});
  if (width <= 0)
    return;
  cairo_save(cairo);
  cairo_identity_matrix(cairo);
  quartzcore::setSourceColor(cairo, layer->borderColor());
  cairo_set_line_width(cairo, width);
  cairo_rectangle(cairo, place.x + width / 2, place.y + width / 2, place.width - width,
                  place.height - width);
  cairo_stroke(cairo);
  cairo_restore(cairo);
}

// The bounding box of the parts of the rects the view covers, in its coordinates; empty when it
// meets none of them.
NSRect dirtyPartOf(const NSView *view, const std::vector<NSRect> &rectsInWindow) {
  const NSRect mine = view->convertRectToView(view->bounds(), nullptr);
  // The null rectangle leaves a union unchanged, whereas a zero rectangle would pull the origin
  // into the box.
  NSRect covered = CGRectNull;
  for (const NSRect &rect : rectsInWindow) {
    const NSRect part = CGRectIntersection(mine, rect);
    if (!CGRectIsEmpty(part))
      covered = CGRectUnion(covered, part);
  }
  if (CGRectIsNull(covered))
    return CGRectZero;
  return CGRectIntersection(view->convertRectFromView(covered, nullptr), view->bounds());
}

} // namespace

// Draws back to front: layer background, then layer contents or drawRect, then subviews, then the
// border. Null rects mean everything is drawn. A view that is hidden or misses the rects is
// skipped together with its subviews. An NSGraphicsContext must be current.
void drawViewTree(cairo_t *cairo, NSView *view, CGFloat pictureHeight,
                  const std::vector<NSRect> *rectsInWindow) {
  if (view == nullptr || view->isHidden())
    return;
  NSRect dirty = view->bounds();
  if (rectsInWindow != nullptr) {
    dirty = dirtyPartOf(view, *rectsInWindow);
    if (CGRectIsEmpty(dirty))
      return;
  }
  cairo_save(cairo);
  setViewMatrix(cairo, view, pictureHeight);
  const NSRect bounds = view->bounds();
  // This clip lasts until the final restore, after the recursion, so subviews are cut to the
  // bounds of all their ancestors.
  cairo_rectangle(cairo, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
  cairo_clip(cairo);
  const CALayer *layer = view->wantsLayer() ? view->layer() : nullptr;
  const PictureRect place = pictureRectOf(view, pictureHeight);
  if (layer != nullptr && layer->backgroundColor() != nullptr)
    fillLayerBackground(cairo, layer, place);
  // Layer contents take the place of drawRect; a layer without contents still has its view draw.
  if (layer != nullptr && layer->contents() != nullptr) {
    cairo_save(cairo);
    cairo_identity_matrix(cairo);
    quartzcore::drawLayerContents(cairo, layer,
                                  CGRectMake(place.x, place.y, place.width, place.height));
    cairo_restore(cairo);
  } else {
    // The one current context serves the whole tree, so its flippedness is set anew before each
    // drawRect.
    NSGraphicsContext::currentContext()->setFlipped(view->isFlipped());
    // Both states are saved, so that what drawRect changes reaches neither the subviews nor the
    // border.
    cairo_save(cairo);
    NSGraphicsContext::saveGraphicsState();
    view->drawRect(dirty);
    NSGraphicsContext::restoreGraphicsState();
    cairo_restore(cairo);
  }
  const auto subviews = view->subviews(); // drawing may rearrange them
  for (auto &subview : subviews)
    drawViewTree(cairo, subview.get(), pictureHeight, rectsInWindow);
  if (layer != nullptr && layer->borderColor() != nullptr)
    strokeLayerBorder(cairo, layer, place);
  cairo_restore(cairo);
}

} // namespace appkit
