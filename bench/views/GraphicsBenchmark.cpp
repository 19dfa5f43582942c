// The Core Graphics back end beside cairo drawing the same into a 1024 x 1024 bitmap: 100,000 small
// filled rectangles, and 10,000 dashed stroked paths. What CGGraphics adds is its bookkeeping (the
// state, the primitive bracket with its transform, the conversion of every y) and the Core
// Graphics stand-in in between.
#include "bench/support/PeerComparison.h"

#include "views/graphics/CGGraphics.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int kRectangles = 100000;
constexpr int kPaths = 10000;

// Positions spread over the bitmap, the same for both sides.
struct Placement {
  double x, y;
};

// Builds the list before any drawing, so both sides read identical positions and generating them
// is no part of either side's drawing.
std::vector<Placement> placements(int count) {
  std::vector<Placement> result;
  result.reserve(count);
  std::uint32_t seed = 12345;
  // A linear congruential step that relies on unsigned wrap-around modulo 2^32. The low eight bits
  // are dropped because they repeat with short periods, and the rest becomes a fraction from 0 to
  // 0.99999. From 12345 the first seed is 3554416254, shifted 13884438, which gives 0.84438 and so
  // a first x of about 847.76.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 100000 / 100000.0;
  };
  // Positions stay below 1004, which leaves 20 units of room: enough for the 8.5 x 6.25 rectangles
  // and for the paths, whose points reach at most 20 right and 18 down.
  for (int index = 0; index < count; ++index)
    result.push_back({next() * (kSide - 20), next() * (kSide - 20)});
  return result;
}

// The third colour has alpha 0.8, so one rectangle in four has to be blended with what lies
// beneath it.
const igColor kPalette[4] = {
    {0.9f, 0.2f, 0.1f, 1}, {0.1f, 0.6f, 0.2f, 1}, {0.2f, 0.3f, 0.9f, 0.8f}, {0.5f, 0.5f, 0.5f, 1}};

void rectangles(benchmark::State &state) {
  const std::vector<Placement> places = placements(kRectangles);
  std::vector<std::uint32_t> ourPixels(kSide * kSide), peerPixels(kSide * kSide);
  bench_support::comparePeerRates(
      state, "CGGraphics: 100,000 small filled rectangles", "cairo", kRectangles / 1000.0, "krects",
      [&] {
        // The graphics object is built inside the callable, as cairo's surface and context are, so
        // both sides carry their setup cost. The pixels are not cleared between calls.
        CGGraphics graphics(ourPixels.data(), kSide, kSide, kSide * 4, false);
        for (int index = 0; index < kRectangles; ++index) {
          // The colour is set anew before each rectangle on both sides, so the cost of changing
          // state is included.
          graphics.SetFillColor(kPalette[index % 4]);
          graphics.DrawRect(kDrawModeFillNonZero, {places[index].x, places[index].y, 8.5, 6.25});
        }
      },
      [&] {
        // The surface borrows peerPixels without copying, so the vector must outlive it. The row
        // length is 1024 * 4 = 4096 bytes.
        cairo_surface_t *surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char *>(peerPixels.data()), CAIRO_FORMAT_ARGB32, kSide, kSide,
            kSide * 4);
        cairo_t *cairo = cairo_create(surface);
        for (int index = 0; index < kRectangles; ++index) {
          const igColor &color = kPalette[index % 4];
          cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
          cairo_rectangle(cairo, places[index].x, places[index].y, 8.5, 6.25);
          // Filling also empties cairo's current path; otherwise each rectangle would be added to
          // all the earlier ones.
          cairo_fill(cairo);
        }
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
      });
}
BENCHMARK(rectangles)->Unit(benchmark::kMillisecond)->Iterations(1);

void dashedPaths(benchmark::State &state) {
  const std::vector<Placement> places = placements(kPaths);
  std::vector<std::uint32_t> ourPixels(kSide * kSide), peerPixels(kSide * kSide);
  // Both sides take their dash from this array: 4 units drawn, 2 skipped. The values convert
  // exactly to cairo's doubles.
  const float lengths[] = {4, 2};
  bench_support::comparePeerRates(
      state, "CGGraphics: 10,000 dashed stroked paths", "cairo", kPaths / 1000.0, "kpaths",
      [&] {
        CGGraphics graphics(ourPixels.data(), kSide, kSide, kSide * 4, false);
        igDashArray dash;
        dash.lengths[0] = lengths[0];
        dash.lengths[1] = lengths[1];
        dash.count = 2;
        // Dash, width and colour are set once before the loop, here and for cairo, so the loop
        // repeats only the building and stroking of paths.
        graphics.SetLineDash(dash, 0);
        graphics.SetStrokeWidth(1.5f);
        graphics.SetStrokeColor({0.1f, 0.1f, 0.4f, 1});
        for (const Placement &place : places) {
          // Each placement starts a new path; cairo needs no such call because cairo_stroke leaves
          // its path empty.
          graphics.BeginPath();
          graphics.MoveToPoint(place.x, place.y);
          graphics.AddLineToPoint(place.x + 15, place.y + 3);
          graphics.AddCurveToPoint({place.x + 20, place.y + 10}, {place.x + 10, place.y + 18},
                                   {place.x + 2, place.y + 15});
          graphics.ClosePath();
          graphics.DrawPath(kDrawModeStroke);
        }
      },
      [&] {
        cairo_surface_t *surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char *>(peerPixels.data()), CAIRO_FORMAT_ARGB32, kSide, kSide,
            kSide * 4);
        cairo_t *cairo = cairo_create(surface);
        const double dashes[] = {lengths[0], lengths[1]};
        cairo_set_dash(cairo, dashes, 2, 0);
        cairo_set_line_width(cairo, 1.5);
        // The float literals keep the colour equal to the one given to igColor, since 0.1f and 0.1
        // differ slightly as doubles.
        cairo_set_source_rgba(cairo, 0.1f, 0.1f, 0.4f, 1);
        for (const Placement &place : places) {
          cairo_move_to(cairo, place.x, place.y);
          cairo_line_to(cairo, place.x + 15, place.y + 3);
          cairo_curve_to(cairo, place.x + 20, place.y + 10, place.x + 10, place.y + 18, place.x + 2,
                         place.y + 15);
          cairo_close_path(cairo);
          cairo_stroke(cairo);
        }
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
      });
}
BENCHMARK(dashedPaths)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
