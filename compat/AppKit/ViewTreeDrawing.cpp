// Drawing a view tree onto a window's picture: the views' drawRect: and their layers.
#include <AppKit/AppKitDrawing.h>

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSView.h>
#include <CoreGraphics/CGContext.h>
#include <QuartzCore/CALayer.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace appkit {

namespace {

// The view's own coordinates (bounds origin and scale included) mapped onto the window picture.
void setViewMatrix(cairo_t *cairo, const NSView *view, CGFloat pictureHeight) {
  const NSRect bounds = view->bounds();
  const NSRect inWindow = view->convertRectToView(bounds, nullptr);
  const CGFloat scaleX = bounds.size.width != 0 ? inWindow.size.width / bounds.size.width : 1;
  const CGFloat scaleY = bounds.size.height != 0 ? inWindow.size.height / bounds.size.height : 1;
  cairo_matrix_t matrix;
  if (view->isFlipped())
    cairo_matrix_init(&matrix, scaleX, 0, 0, scaleY, inWindow.origin.x - bounds.origin.x * scaleX,
                      pictureHeight - CGRectGetMaxY(inWindow) - bounds.origin.y * scaleY);
  else
    cairo_matrix_init(&matrix, scaleX, 0, 0, -scaleY, inWindow.origin.x - bounds.origin.x * scaleX,
                      pictureHeight - inWindow.origin.y + bounds.origin.y * scaleY);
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

void setSourceColor(cairo_t *cairo, CGColorRef color) {
  const CGFloat *components = CGColorGetComponents(color);
  const size_t count = CGColorGetNumberOfComponents(color);
  if (components == nullptr || count == 0)
    return;
  if (count >= 3)
    cairo_set_source_rgba(cairo, components[0], components[1], components[2],
                          count >= 4 ? components[3] : 1);
  else
    cairo_set_source_rgba(cairo, components[0], components[0], components[0],
                          count >= 2 ? components[1] : 1);
}

// One section of the contents, scaled from its place in the image to its place on the picture.
void drawSection(cairo_t *cairo, cairo_surface_t *image, double sourceX, double sourceY,
                 double sourceWidth, double sourceHeight, double x, double y, double width,
                 double height) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
    return;
  // The section alone is the source, padded at its edges, so that stretching it does not blend
  // in the pixels of its neighbours.
  cairo_surface_t *section =
      cairo_surface_create_for_rectangle(image, sourceX, sourceY, sourceWidth, sourceHeight);
  cairo_save(cairo);
  cairo_rectangle(cairo, x, y, width, height);
  cairo_clip(cairo);
  cairo_translate(cairo, x, y);
  cairo_scale(cairo, width / sourceWidth, height / sourceHeight);
  cairo_set_source_surface(cairo, section, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
  cairo_paint(cairo);
  cairo_restore(cairo);
  cairo_surface_destroy(section);
}

// The layer's contents over the view's rectangle, upright, stretched as its contents centre says:
// the centre stretches both ways, the edges beside it along one axis, the corners keep their size.
void drawLayerContents(cairo_t *cairo, const CALayer *layer, const PictureRect &place) {
  CGImageRef contents = layer->contents();
  const size_t width = CGImageGetWidth(contents), height = CGImageGetHeight(contents);
  if (width == 0 || height == 0)
    return;
  // The image's pixels, upright, in cairo's layout.
  CGContextRef bitmap = createBitmapContext(width, height);
  if (bitmap == nullptr)
    return;
  CGContextDrawImage(bitmap, CGRectMake(0, 0, width, height), contents);
  cairo_surface_t *image = cairo_image_surface_create_for_data(
      static_cast<unsigned char *>(CGBitmapContextGetData(bitmap)), CAIRO_FORMAT_ARGB32,
      static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4));

  const CGRect centre = layer->contentsCenter();
  const double scale = layer->contentsScale() > 0 ? layer->contentsScale() : 1;
  const double sourceColumns[4] = {0, centre.origin.x * width, CGRectGetMaxX(centre) * width,
                                   static_cast<double>(width)};
  const double sourceRows[4] = {0, centre.origin.y * height, CGRectGetMaxY(centre) * height,
                                static_cast<double>(height)};
  // The fixed edges keep their size in points, unless the view is too small for both.
  const double left = sourceColumns[1] / scale,
               right = (sourceColumns[3] - sourceColumns[2]) / scale;
  const double top = sourceRows[1] / scale, bottom = (sourceRows[3] - sourceRows[2]) / scale;
  const double shrinkX = left + right > place.width ? place.width / (left + right) : 1;
  const double shrinkY = top + bottom > place.height ? place.height / (top + bottom) : 1;
  const double columns[4] = {place.x, place.x + left * shrinkX,
                             place.x + place.width - right * shrinkX, place.x + place.width};
  const double rows[4] = {place.y, place.y + top * shrinkY,
                          place.y + place.height - bottom * shrinkY, place.y + place.height};
  cairo_save(cairo);
  cairo_identity_matrix(cairo);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      drawSection(cairo, image, sourceColumns[column], sourceRows[row],
                  sourceColumns[column + 1] - sourceColumns[column],
                  sourceRows[row + 1] - sourceRows[row], columns[column], rows[row],
                  columns[column + 1] - columns[column], rows[row + 1] - rows[row]);
  }
  cairo_restore(cairo);
  cairo_surface_destroy(image);
  CGContextRelease(bitmap);
}

void fillLayerBackground(cairo_t *cairo, const CALayer *layer, const PictureRect &place) {
  cairo_save(cairo);
  cairo_identity_matrix(cairo);
  setSourceColor(cairo, layer->backgroundColor());
  cairo_rectangle(cairo, place.x, place.y, place.width, place.height);
  cairo_fill(cairo);
  cairo_restore(cairo);
}

// The border lies inside the bounds.
void strokeLayerBorder(cairo_t *cairo, const CALayer *layer, const PictureRect &place) {
  const double width = std::min({layer->borderWidth(), place.width / 2, place.height / 2});
  if (width <= 0)
    return;
  cairo_save(cairo);
  cairo_identity_matrix(cairo);
  setSourceColor(cairo, layer->borderColor());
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
  cairo_rectangle(cairo, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
  cairo_clip(cairo);
  const CALayer *layer = view->wantsLayer() ? view->layer() : nullptr;
  const PictureRect place = pictureRectOf(view, pictureHeight);
  if (layer != nullptr && layer->backgroundColor() != nullptr)
    fillLayerBackground(cairo, layer, place);
  if (layer != nullptr && layer->contents() != nullptr) {
    drawLayerContents(cairo, layer, place);
  } else {
    NSGraphicsContext::currentContext()->setFlipped(view->isFlipped());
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
