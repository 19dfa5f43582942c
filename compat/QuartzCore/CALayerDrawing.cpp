// Drawing a layer tree as it shows now through cairo.
#include <QuartzCore/CABase.h>
#include <QuartzCore/CALayerDrawing.h>
#include <QuartzCore/CAShapeLayer.h>

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGContext.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace quartzcore {

namespace {

// What one layer shows at a media time.
struct Presentation {
  // These five values are asked of presentationValue, so running animations show in them; colours,
  // contents, border width, mask and hidden flag are read straight from the layer.
  CGRect bounds;
  CGPoint position;
  CGPoint anchorPoint;
  CATransform3D transform;
  CGFloat opacity;
};

Presentation presentationOf(const CALayer *layer, CFTimeInterval now) {
  // Each std::get must name the type that presentationValue holds for that key, or it throws;
  // opacity comes back as a CGFloat although the layer stores a float.
  return {std::get<CGRect>(layer->presentationValue("bounds", now)),
          std::get<CGPoint>(layer->presentationValue("position", now)),
          std::get<CGPoint>(layer->presentationValue("anchorPoint", now)),
          std::get<CATransform3D>(layer->presentationValue("transform", now)),
          std::get<CGFloat>(layer->presentationValue("opacity", now))};
}

// From the superlayer's coordinates into the layer's: to the position, through the transform
// about the anchor point, then to the bounds' origin.
void enterLayer(cairo_t *cairo, const Presentation &shown) {
  // Cairo applies the call made last to a point first, so these run in reverse: subtract the
  // anchor, transform, add the position. With bounds of 100 x 50 at the origin, anchor (0.5, 0.5),
  // position (200, 100) and no transform, the layer's (0, 0) goes to (-50, -25) and lands at (150,
  // 75).
  cairo_translate(cairo, shown.position.x, shown.position.y);
  const CGAffineTransform transform = CATransform3DGetAffineTransform(shown.transform);
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, transform.a, transform.b, transform.c, transform.d, transform.tx,
                    transform.ty);
  cairo_transform(cairo, &matrix);
  // Subtracting the bounds' origin scrolls the layer: with an origin of (0, 10), the point (0, 10)
  // lies on the top edge.
  cairo_translate(cairo, -shown.anchorPoint.x * shown.bounds.size.width - shown.bounds.origin.x,
                  -shown.anchorPoint.y * shown.bounds.size.height - shown.bounds.origin.y);
}

void rectangle(cairo_t *cairo, CGRect rect) {
  cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

// The path filled through a Core Graphics context over cairo, in the layer's coordinates.
void drawShape(cairo_t *cairo, const CAShapeLayer *shape) {
  if (shape->path() == nullptr || shape->fillColor() == nullptr)
    return;
  CGContextRef context = TBXCGContextCreateWithCairo(cairo, 0);
  if (context == nullptr)
    return;
  CGFloat rgba[4];
  if (!colorComponentsRGBA(shape->fillColor(), rgba)) {
    CGContextRelease(context);
    return;
  }
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, rgba[0], rgba[1], rgba[2], rgba[3]);
  CGContextAddPath(context, shape->path());
  CGContextFillPath(context);
  CGContextRestoreGState(context);
  CGContextRelease(context);
}

void drawBorder(cairo_t *cairo, const CALayer *layer, CGRect bounds) {
  // At half the shorter side the border already fills the layer; beyond that the inner rectangle
  // would turn inside out. Bounds of 10 x 4 with a border of 3 give min(3, 5, 2) = 2.
  const double width = std::min(
      {static_cast<double>(layer->borderWidth()), bounds.size.width / 2, bounds.size.height / 2});
  if (width <= 0 || layer->borderColor() == nullptr)
    return;
  setSourceColor(cairo, layer->borderColor());
  rectangle(cairo, bounds);
  rectangle(cairo, CGRectInset(bounds, width, width));
  // Both rectangles run the same way round, so the winding rule would fill the middle too;
  // even-odd leaves it empty. The rule is put back afterwards because no cairo_save surrounds
  // this.
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cairo);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
}

// One section of the contents, scaled from its place in the image to its place in the rectangle.
void drawSection(cairo_t *cairo, cairo_surface_t *image, double sourceX, double sourceY,
                 double sourceWidth, double sourceHeight, double x, double y, double width,
                 double height) {
  // Also keeps the divisions by the source size below from dividing by zero.
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
    return;
  // The section alone is the source, padded at its edges, so that stretching it does not blend
  // in the pixels of its neighbours.
  cairo_surface_t *section =
      cairo_surface_create_for_rectangle(image, sourceX, sourceY, sourceWidth, sourceHeight);
  cairo_save(cairo);
  // The padded source reaches without end and cairo_paint covers the whole clip, so this clip is
  // what confines the section to its place.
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

} // namespace

// Cuts the image into three columns and three rows around the contents centre and draws the nine
// sections separately, each with its own scale.
void drawLayerContents(cairo_t *cairo, const CALayer *layer, CGRect rect) {
  CGImageRef contents = layer->contents();
  const size_t width = CGImageGetWidth(contents), height = CGImageGetHeight(contents);
  if (width == 0 || height == 0)
    return;
  // The image's pixels, upright, in cairo's layout.
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // The pixel format and the row length of width * 4 must match what the cairo surface below is
  // told, as both use the same memory.
  CGContextRef bitmap =
      CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  if (bitmap == nullptr)
    return;
  CGContextDrawImage(bitmap, CGRectMake(0, 0, width, height), contents);
  // The surface borrows the bitmap's memory instead of copying it, so it must be destroyed before
  // the context is released.
  cairo_surface_t *image = cairo_image_surface_create_for_data(
      static_cast<unsigned char *>(CGBitmapContextGetData(bitmap)), CAIRO_FORMAT_ARGB32,
      static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4));

  const CGRect centre = layer->contentsCenter();
  const double scale = layer->contentsScale() > 0 ? layer->contentsScale() : 1;
  // Cuts in pixels, y from the top. A width of 40 with a centre from 0.25 to 0.75 gives 0, 10, 30,
  // 40. The unit rectangle gives 0, 0, 40, 40, so the side columns are empty and drawSection skips
  // them.
  const double sourceColumns[4] = {0, centre.origin.x * width, CGRectGetMaxX(centre) * width,
                                   static_cast<double>(width)};
  const double sourceRows[4] = {0, centre.origin.y * height, CGRectGetMaxY(centre) * height,
                                static_cast<double>(height)};
  const struct {
    double x, y, width, height;
  } place = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
  // The fixed edges keep their size in points, unless the rectangle is too small for both.
  const double left = sourceColumns[1] / scale,
               right = (sourceColumns[3] - sourceColumns[2]) / scale;
  const double top = sourceRows[1] / scale, bottom = (sourceRows[3] - sourceRows[2]) / scale;
  // With cuts 0, 10, 30, 40 at scale 2, left and right are 5 points each. A place 100 wide needs
  // no shrinking and gives columns 0, 5, 95, 100; one 8 wide shrinks by 0.8 to 0, 4, 4, 8, and the
  // middle vanishes.
  const double shrinkX = left + right > place.width ? place.width / (left + right) : 1;
  const double shrinkY = top + bottom > place.height ? place.height / (top + bottom) : 1;
  const double columns[4] = {place.x, place.x + left * shrinkX,
                             place.x + place.width - right * shrinkX, place.x + place.width};
  const double rows[4] = {place.y, place.y + top * shrinkY,
                          place.y + place.height - bottom * shrinkY, place.y + place.height};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      drawSection(cairo, image, sourceColumns[column], sourceRows[row],
                  sourceColumns[column + 1] - sourceColumns[column],
                  sourceRows[row + 1] - sourceRows[row], columns[column], rows[row],
                  columns[column + 1] - columns[column], rows[row + 1] - rows[row]);
  }
  cairo_surface_destroy(image);
  CGContextRelease(bitmap);
}

namespace {

void drawLayer(cairo_t *cairo, const CALayer *layer, CFTimeInterval now);

// The layer's own drawing and its sublayers, in its coordinates; masking to the bounds clips
// both.
void drawLayerContent(cairo_t *cairo, const CALayer *layer, const Presentation &shown,
                      CFTimeInterval now) {
  cairo_save(cairo);
  // The clip lasts until the cairo_restore below, so it holds for the sublayers as well; the
  // border is drawn after that, unclipped and on top of them.
  if (layer->masksToBounds()) {
    rectangle(cairo, shown.bounds);
    cairo_clip(cairo);
  }
  if (layer->backgroundColor() != nullptr) {
    setSourceColor(cairo, layer->backgroundColor());
    rectangle(cairo, shown.bounds);
    cairo_fill(cairo);
  }
  if (layer->contents() != nullptr)
    drawLayerContents(cairo, layer, shown.bounds);
  if (auto *shape = dynamic_cast<const CAShapeLayer *>(layer))
    drawShape(cairo, shape);
  // Drawn in list order, so a later sublayer covers an earlier one.
  for (const NSRef<CALayer *> &sublayer : layer->sublayers())
    drawLayer(cairo, sublayer.get(), now);
  cairo_restore(cairo);
  drawBorder(cairo, layer, shown.bounds);
}

void drawLayer(cairo_t *cairo, const CALayer *layer, CFTimeInterval now) {
  if (layer->isHidden())
    return;
  const Presentation shown = presentationOf(layer, now);
  if (shown.opacity <= 0)
    return;
  cairo_save(cairo);
  enterLayer(cairo, shown);
  // Opacity and mask must act on the finished picture of layer and sublayers. At opacity 0.5, a
  // red background wholly covered by an opaque blue sublayer shows as half-transparent blue;
  // fading each part alone would let red through. Other layers skip the cost of a group.
  const bool isolated = shown.opacity < 1 || layer->mask() != nullptr;
  if (!isolated) {
    drawLayerContent(cairo, layer, shown, now);
    cairo_restore(cairo);
    return;
  }
  cairo_push_group(cairo);
  drawLayerContent(cairo, layer, shown, now);
  cairo_pattern_t *content = cairo_pop_group(cairo);
  if (const CALayer *mask = layer->mask()) {
    // The mask is a layer tree of its own in the layer's coordinates; its alpha is the mask.
    cairo_push_group(cairo);
    // Drawn while the layer's coordinates are still in force, so the mask's position is relative
    // to this layer. A hidden or fully transparent mask draws nothing, and the layer then shows
    // nothing.
    drawLayer(cairo, mask, now);
    cairo_pattern_t *coverage = cairo_pop_group(cairo);
    cairo_push_group(cairo);
    // Cairo's source keeps its own reference to the pattern, so content can be destroyed and
    // reused for the masked result before the group is popped.
    cairo_set_source(cairo, content);
    cairo_mask(cairo, coverage);
    cairo_pattern_destroy(coverage);
    cairo_pattern_destroy(content);
    content = cairo_pop_group(cairo);
  }
  cairo_set_source(cairo, content);
  // An animated opacity above 1 counts as 1.
  cairo_paint_with_alpha(cairo, std::min<CGFloat>(shown.opacity, 1));
  cairo_pattern_destroy(content);
  cairo_restore(cairo);
}

} // namespace

bool colorComponentsRGBA(CGColorRef color, CGFloat rgba[4]) {
  const CGFloat *components = CGColorGetComponents(color);
  const size_t count = CGColorGetNumberOfComponents(color);
  if (components == nullptr || count == 0)
    return false;
  // One component is a grey level, two are grey and alpha, three are red, green and blue, and four
  // add alpha; a missing alpha is 1. So (0.5, 0.8) becomes 0.5, 0.5, 0.5, 0.8.
  const bool grey = count < 3;
  rgba[0] = components[0];
  rgba[1] = grey ? components[0] : components[1];
  rgba[2] = grey ? components[0] : components[2];
  rgba[3] = grey ? (count >= 2 ? components[1] : 1) : (count >= 4 ? components[3] : 1);
  return true;
}

void setSourceColor(cairo_t *cairo, CGColorRef color) {
  CGFloat rgba[4];
  if (colorComponentsRGBA(color, rgba))
    cairo_set_source_rgba(cairo, rgba[0], rgba[1], rgba[2], rgba[3]);
}

void drawLayerTree(cairo_t *cairo, const CALayer *layer) {
  if (cairo == nullptr || layer == nullptr)
    return;
  // The clock is read once and passed down, so the whole tree shows the same instant.
  drawLayer(cairo, layer, CACurrentMediaTime());
}

bool writeLayerTreeSnapshot(const CALayer *layer, CGRect area, const std::string &path,
                            std::string &failure) {
  // Rounded up so that a partial point still gets a pixel: a width of 10.2 makes 11.
  const int width = static_cast<int>(std::ceil(area.size.width));
  const int height = static_cast<int>(std::ceil(area.size.height));
  if (layer == nullptr || width <= 0 || height <= 0) {
    failure = "no layer or an empty area to draw into " + path;
    return false;
  }
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t *cairo = cairo_create(surface);
  // Brings the area's origin to the picture's first pixel.
  cairo_translate(cairo, -area.origin.x, -area.origin.y);
  drawLayerTree(cairo, layer);
  cairo_destroy(cairo);
  cairo_surface_flush(surface);
  // Cairo reports a failed surface through its status and not as null, so a failure to create the
  // surface also comes out here.
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    failure = std::string("cannot write ") + path + ": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

} // namespace quartzcore
