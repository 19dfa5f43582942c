// Text through Pango and window snapshots through cairo.
#include <AppKit/AppKitDrawing.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <CoreServices/WholeFileWriter.h>

#include <algorithm>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <pango/pangocairo.h>

namespace appkit {
namespace {

// Lays out, measures and draws text with Pango, and renders a window into a cairo image that is
// saved as PNG. All text goes through createTextLayout, which uses one Pango context created on
// first use and kept for the life of the process; whoever gets a layout must unref it. A snapshot
// paints the background, then the title bar straight onto its cairo context, then the view tree
// with a matching NSGraphicsContext made current, because drawText draws into the current context
// and does nothing without one.
PangoContext *sharedPangoContext() {
  static PangoContext *context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  return context;
}

void drawTitleBar(cairo_t *cairo, NSWindow *window, CGFloat width, CGFloat height) {
  cairo_set_source_rgb(cairo, 0.86, 0.86, 0.86);
  cairo_rectangle(cairo, 0, 0, width, height);
  cairo_fill(cairo);
  cairo_set_source_rgb(cairo, 0.7, 0.7, 0.7);
  cairo_rectangle(cairo, 0, height - 1, width, 1);
  cairo_fill(cairo);
  const double colours[3][3] = {{0.99, 0.37, 0.34}, {0.99, 0.74, 0.18}, {0.16, 0.78, 0.25}};
  for (int which = 0; which < 3; ++which) {
    NSButton *button = window->standardWindowButton(static_cast<NSWindowButton>(which));
    // A hidden or absent button leaves a gap; the others keep their places, with centres at x =
    // 12, 32 and 52.
    if (button == nullptr || button->isHidden())
      continue;
    // A null colour marks a disabled button, which is filled grey.
    const double *colour = button->isEnabled() ? colours[which] : nullptr;
    if (colour != nullptr)
      cairo_set_source_rgb(cairo, colour[0], colour[1], colour[2]);
    else
      cairo_set_source_rgb(cairo, 0.75, 0.75, 0.75);
    // Starts the circle without a current point, so cairo adds no line leading to it.
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, 12 + 20 * which, height / 2, std::min<CGFloat>(6, height / 2 - 2), 0,
              2 * M_PI);
    cairo_fill(cairo);
  }
  PangoLayout *layout = createTextLayout(window->titleUnits(), NSFont::systemFontOfSize(0), 0);
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  cairo_set_source_rgb(cairo, 0.2, 0.2, 0.2);
  // Centres the title but starts it no further left than 70, clear of the last button, which ends
  // at 58. With a width of 400 and text of 100 it starts at 150; with a width of 200, at 70
  // instead of 50.
  cairo_move_to(cairo, std::max<CGFloat>(70, (width - textWidth) / 2), (height - textHeight) / 2);
  pango_cairo_show_layout(cairo, layout);
  g_object_unref(layout);
}

} // namespace

// The format flags put premultiplied pixels in memory as B, G, R, A. The bitmap context keeps its
// own reference to the colour space, so the local one is released; the caller owns the returned
// context.
CGContextRef createBitmapContext(size_t width, size_t height) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context =
      CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  return context;
}

PangoLayout *createTextLayout(const std::u16string &text, const NSFont *font, CGFloat wrapWidth) {
  PangoLayout *layout = pango_layout_new(sharedPangoContext());
  const std::string utf8 = utf8Of(text);
  // Pango copies the text, so the local UTF-8 string may go when this method returns.
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  if (font == nullptr)
    font = NSFont::systemFontOfSize(0);
  pango_layout_set_font_description(layout, font->pangoDescription());
  // Without a positive width the layout stays unwrapped and breaks only at line ends in the text.
  // Pango counts in 1/1024 units, so a width of 100 is set as 102400; a word too long for a line
  // is broken inside.
  if (wrapWidth > 0) {
    pango_layout_set_width(layout, static_cast<int>(std::lround(wrapWidth * PANGO_SCALE)));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

NSSize measureText(const std::u16string &text, const NSFont *font, CGFloat wrapWidth,
                   bool allLines) {
  if (text.empty())
    return NSSize{0, 0};
  PangoLayout *layout = createTextLayout(text, font, allLines ? wrapWidth : 0);
  PangoRectangle logical;
  if (allLines) {
    pango_layout_get_extents(layout, nullptr, &logical);
  } else {
    pango_layout_set_single_paragraph_mode(layout, true);
    pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
  }
  g_object_unref(layout);
  return NSSize{static_cast<CGFloat>(logical.width) / PANGO_SCALE,
                static_cast<CGFloat>(logical.height) / PANGO_SCALE};
}

void drawText(const std::u16string &text, NSRect rect, const TextStyle &style) {
  NSGraphicsContext *context = NSGraphicsContext::currentContext();
  if (context == nullptr || text.empty())
    return;
  cairo_t *cairo = context->cairoContext();
  // The rectangle's corners on the device, so the text is laid out upright.
  double x1 = CGRectGetMinX(rect), y1 = CGRectGetMinY(rect);
  double x2 = CGRectGetMaxX(rect), y2 = CGRectGetMaxY(rect);
  cairo_user_to_device(cairo, &x1, &y1);
  cairo_user_to_device(cairo, &x2, &y2);
  // A flipped or mirrored matrix swaps the corners, so they are sorted again: device y values of
  // 180 and 160 give a top of 160 and a height of 20.
  const double left = std::min(x1, x2), top = std::min(y1, y2);
  const double width = std::abs(x2 - x1), height = std::abs(y2 - y1);
  PangoLayout *layout = createTextLayout(text, style.font, style.wraps ? width : 0);
  // Pango aligns lines within the layout's width, so centred and right-aligned text needs one even
  // when it does not wrap.
  if (style.wraps || style.alignment == NSTextAlignmentCenter ||
      style.alignment == NSTextAlignmentRight) {
    pango_layout_set_width(layout, static_cast<int>(std::lround(width * PANGO_SCALE)));
    pango_layout_set_alignment(layout, style.alignment == NSTextAlignmentCenter ? PANGO_ALIGN_CENTER
                                       : style.alignment == NSTextAlignmentRight
                                           ? PANGO_ALIGN_RIGHT
                                           : PANGO_ALIGN_LEFT);
  }
  if (style.underline) {
    PangoAttrList *attributes = pango_attr_list_new();
    // The list takes over the new attribute and the layout takes its own reference to the list, so
    // only the list is released here.
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  // In a height of 20, text 14 high moves down by 3; text taller than the rectangle starts at its
  // top rather than above it.
  const double offset = style.centredVertically ? std::max(0.0, (height - textHeight) / 2) : 0;
  const NSColor *color = style.color != nullptr ? style.color : NSColor::textColor();
  cairo_save(cairo);
  // The position is already in device coordinates, so the matrix must not apply again. The
  // surrounding save and restore give the caller back its matrix and colour.
  cairo_identity_matrix(cairo);
  cairo_set_source_rgba(cairo, color->redComponent(), color->greenComponent(),
                        color->blueComponent(), color->alphaComponent());
  cairo_move_to(cairo, left, top + offset);
  pango_cairo_show_layout(cairo, layout);
  cairo_restore(cairo);
  g_object_unref(layout);
}

namespace {

// Called by cairo with successive pieces of the PNG; closure points to the open descriptor.
cairo_status_t WriteToDescriptor(void *closure, const unsigned char *data, unsigned int length) {
  return TBXWriteAllBytes(*static_cast<int *>(closure), data, length) == 0
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

// The surface as a PNG file at path, written whole or not at all.
cairo_status_t WriteSurfaceAsPNG(cairo_surface_t *surface, const std::string &path,
                                 std::string &failure) {
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  std::string error;
  const int written = TBXWriteWholeFile(
      path,
      [surface, &status](int descriptor) {
        status = cairo_surface_write_to_png_stream(surface, WriteToDescriptor, &descriptor);
        // Cairo's own status is kept outside the lambda, while EIO tells the file writer to give
        // up. Below, a status still at success means the file step failed, so the writer's message
        // is used.
        return status == CAIRO_STATUS_SUCCESS ? 0 : EIO;
      },
      error);
  if (written == 0)
    return CAIRO_STATUS_SUCCESS;
  failure = status != CAIRO_STATUS_SUCCESS
                ? "cannot write the snapshot " + path + ": " + cairo_status_to_string(status)
                : error;
  return status != CAIRO_STATUS_SUCCESS ? status : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

bool writeWindowSnapshot(NSWindow *window, const std::string &path, std::string &failure) {
  const NSRect frame = window->frame();
  // Rounds up so that a fractional edge is not cut off, and keeps at least one pixel: 320.5 gives
  // 321 and 0 gives 1.
  const int width = std::max(1, static_cast<int>(std::ceil(frame.size.width)));
  const int height = std::max(1, static_cast<int>(std::ceil(frame.size.height)));
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t *cairo = cairo_create(surface);
  NSColor *background = NSColor::windowBackgroundColor();
  cairo_set_source_rgb(cairo, background->redComponent(), background->greenComponent(),
                       background->blueComponent());
  cairo_paint(cairo);
  const CGFloat titleBar = NSWindow::titleBarHeightForStyleMask(window->styleMask());
  if (titleBar > 0)
    drawTitleBar(cairo, window, width, titleBar);
  NSGraphicsContext *previous = NSGraphicsContext::currentContext();
  {
    NSRef<NSGraphicsContext *> context =
        NSObject::make<NSGraphicsContext>(cairo, false, frame.size.height);
    NSGraphicsContext::setCurrentContext(context.get());
    drawViewTree(cairo, window->contentView(), frame.size.height);
    // The previous context is put back before the block ends and drops its reference to the
    // temporary one, and that happens before its cairo context is destroyed.
    NSGraphicsContext::setCurrentContext(previous);
  }
  cairo_destroy(cairo);
  cairo_surface_flush(surface);
  const cairo_status_t status = WriteSurfaceAsPNG(surface, path, failure);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    return false;
  return true;
}

} // namespace appkit
