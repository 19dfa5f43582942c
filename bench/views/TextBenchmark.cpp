// The Core Graphics back end's UTF-8 text beside pangocairo drawing the same: 10,000 lines of mixed
// texts (Latin, accented, Greek, Cyrillic, CJK, right to left) at places spread over a 1024 x 1024
// bitmap. What DrawUTF8TextAt adds is the attributed string, the Core Text line with its check
// against the width, and the bracket with its transform.
#include "bench/support/PeerComparison.h"

#include "views/graphics/CGGraphics.h"

#include <pango/pangocairo.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int kTexts = 10000;

const char *const kSamples[] = {
    "Hello, World",     "Grüße aus Köln, señor", "Ελληνικά γράμματα", "Кириллица и текст",
    "日本語のテキスト", "مرحبا بالعالم",         "Total: 1,234.56",   "The quick brown fox",
};

struct Placement {
  double x, y;
};

// The fixed seed gives the same places on every run, and both sides read this one vector. next()
// yields 0 to 0.99999, so x lies in [0, 824) and y in [20, 1004): the 200 units on the right leave
// room for a line's width, the 20 above and below for its height. A braced list is evaluated left
// to right, so x takes the first draw and y the second.
std::vector<Placement> placements() {
  std::vector<Placement> result;
  std::uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after short periods, so the lowest eight are
    // dropped before the value is reduced.
    return (seed >> 8) % 100000 / 100000.0;
  };
  for (int index = 0; index < kTexts; ++index)
    result.push_back({next() * (kSide - 200), 20 + next() * (kSide - 40)});
  return result;
}

void utf8Lines(benchmark::State &state) {
  const std::vector<Placement> places = placements();
  std::vector<std::uint32_t> ourPixels(kSide * kSide), peerPixels(kSide * kSide);
  bench_support::comparePeerRates(
      state, "CGGraphics: 10,000 DrawUTF8TextAt of mixed texts", "pango_cairo_show_layout",
      kTexts / 1000.0, "klines",
      [&] {
        CGGraphics graphics(ourPixels.data(), kSide, kSide, kSide * 4, false);
        graphics.SetTextColor({0.1f, 0.2f, 0.3f, 1});
        for (int index = 0; index < kTexts; ++index)
          graphics.DrawUTF8TextAt({places[index].x, places[index].y}, kSamples[index % 8]);
      },
      [&] {
        cairo_surface_t *surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char *>(peerPixels.data()), CAIRO_FORMAT_ARGB32, kSide, kSide,
            kSide * 4);
        cairo_t *cairo = cairo_create(surface);
        // The context and the font description serve all the lines of a run; the loop makes only
        // the layout anew for each text.
        PangoContext *context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_context_set_round_glyph_positions(context, false);
        PangoFontDescription *font = pango_font_description_from_string("DejaVu Sans");
        // An absolute size is in device units, so 12 * PANGO_SCALE means 12 pixels whatever the
        // font map's resolution.
        pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
        cairo_set_source_rgba(cairo, 0.1, 0.2, 0.3, 1);
        for (int index = 0; index < kTexts; ++index) {
          PangoLayout *layout = pango_layout_new(context);
          pango_layout_set_font_description(layout, font);
          pango_layout_set_text(layout, kSamples[index % 8], -1);
          // Pango puts the layout's top left corner at the current point, so the baseline is
          // subtracted to make y the baseline. It comes in Pango units: 11264 / 1024 is 11, and a
          // text placed at y 100 starts at 89.
          cairo_move_to(cairo, places[index].x,
                        places[index].y - double(pango_layout_get_baseline(layout)) / PANGO_SCALE);
          pango_cairo_show_layout(cairo, layout);
          g_object_unref(layout);
        }
        pango_font_description_free(font);
        g_object_unref(context);
        cairo_destroy(cairo);
        // The surface only borrows peerPixels, so it has to go before the vector does.
        cairo_surface_destroy(surface);
      });
}
BENCHMARK(utf8Lines)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
