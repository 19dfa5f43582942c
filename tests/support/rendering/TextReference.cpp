// Reference text drawn by pangocairo.
#include "tests/support/rendering/TextReference.h"

#include <pango/pangocairo.h>

namespace tbx_test {

void drawTextReference(Raster &raster, const TextReference &reference, double x, double y,
                       bool atBaseline) {
  cairo_surface_t *surface = raster.createSurface();
  cairo_t *cairo = cairo_create(surface);
  PangoContext *context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  // Without this, Pango rounds glyph positions to whole pixels and the spacing would differ from
  // text laid out at fractional positions.
  pango_context_set_round_glyph_positions(context, false);
  PangoLayout *layout = pango_layout_new(context);
  PangoFontDescription *font = pango_font_description_new();
  pango_font_description_set_family(font, reference.family);
  // Pango counts in units of 1/PANGO_SCALE, and an absolute size is not scaled by the font map's
  // resolution as a point size would be.
  pango_font_description_set_absolute_size(font, reference.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  if (reference.wrapWidth > 0) {
    pango_layout_set_width(layout, static_cast<int>(reference.wrapWidth * PANGO_SCALE));
    // A word wider than the line is broken between characters.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_text(layout, reference.text, -1);
  cairo_set_source_rgba(cairo, reference.color[0], reference.color[1], reference.color[2],
                        reference.color[3]);
  // The baseline is measured from the layout's top, where drawing starts: with y at 100 and a
  // baseline of 11.5, the layout goes to 88.5.
  const double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_move_to(cairo, x, atBaseline ? y - baseline : y);
  pango_cairo_show_layout(cairo, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
}

} // namespace tbx_test
