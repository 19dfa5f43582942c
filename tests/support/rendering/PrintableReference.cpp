// The sample printable's shapes in cairo: rounded corners, the border inside the outline, an
// inner radius the outer one less the border, and the clips the library draws a gradient under.
#include "tests/support/rendering/PrintableReference.h"

#include <cairo.h>

#include <cmath>

namespace tbx_test {

namespace {

// Each corner is one cubic whose control points lie 0.552 of the radius from its ends, along the
// edges: the usual approximation of a quarter circle, which the library's corners also use.
constexpr double kControlShare = 0.552;

// A rectangle with four rounded corners of the radius, or a plain one when they do not fit.
void addRoundedRectangle(cairo_t *cairo, double x, double y, double width, double height,
                         double radius) {
  if (width <= 0 || height <= 0)
    return;
  if (radius <= 0 || width < 2 * radius || height < 2 * radius) {
    cairo_rectangle(cairo, x, y, width, height);
    return;
  }
  const double right = x + width, bottom = y + height, control = radius * (1 - kControlShare);
  cairo_move_to(cairo, x + radius, y);
  cairo_line_to(cairo, right - radius, y);
  cairo_curve_to(cairo, right - control, y, right, y + control, right, y + radius);
  cairo_line_to(cairo, right, bottom - radius);
  cairo_curve_to(cairo, right, bottom - control, right - control, bottom, right - radius, bottom);
  cairo_line_to(cairo, x + radius, bottom);
  cairo_curve_to(cairo, x + control, bottom, x, bottom - control, x, bottom - radius);
  cairo_line_to(cairo, x, y + radius);
  cairo_curve_to(cairo, x, y + control, x + control, y, x + radius, y);
  cairo_close_path(cairo);
}

} // namespace

void drawTestPrintablePage(cairo_t *cairo, unsigned long page, unsigned long pageCount,
                           double width, double height) {
  const float share = static_cast<float>(page) / static_cast<float>(pageCount);
  const double half = share / 2;
  const double border = 10 * share + 2;
  const double radius = 100 * share + 10;
  const double fill[3] = {1 - half, half, 0};
  const double stroke[3] = {half, 0.5 + half, 1 - half};
  auto inner = [&] {
    addRoundedRectangle(cairo, border, border, width - 2 * border, height - 2 * border,
                        radius - border);
  };

  cairo_save(cairo);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_new_path(cairo);
  const unsigned long kind = page % 5;
  if (kind == 0 || kind == 1) {
    inner();
    cairo_set_source_rgb(cairo, fill[0], fill[1], fill[2]);
    cairo_fill(cairo);
  } else if (kind == 3 || kind == 4) {
    cairo_pattern_t *gradient =
        kind == 3 ? cairo_pattern_create_linear(0, 0, width, height)
                  : cairo_pattern_create_radial(width / 2, height / 2, 0, width / 2, height / 2,
                                                std::hypot(width / 2, height / 2));
    cairo_pattern_add_color_stop_rgb(gradient, 0, fill[0], fill[1], fill[2]);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 1, 1, 1);
    cairo_save(cairo);
    inner();
    cairo_clip(cairo);
    // The library clips a gradient to the inner shape and then to the rectangle it fills. The
    // rectangle holds the shape, so the region is the same, but the clip is written into a PDF,
    // and pdftoppm paints the pixel column along the rectangle's fractional edge differently with
    // it than without.
    cairo_rectangle(cairo, border, border, width - 2 * border, height - 2 * border);
    cairo_clip(cairo);
    cairo_set_source(cairo, gradient);
    cairo_paint(cairo);
    cairo_restore(cairo);
    cairo_pattern_destroy(gradient);
  }
  if (kind != 0) {
    // The border is the ring between the outline and the inner rounded rectangle.
    cairo_new_path(cairo);
    addRoundedRectangle(cairo, 0, 0, width, height, radius);
    inner();
    cairo_set_source_rgb(cairo, stroke[0], stroke[1], stroke[2]);
    cairo_fill(cairo);
  }
  cairo_restore(cairo);
}

} // namespace tbx_test
