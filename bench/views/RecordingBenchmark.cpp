// A recording replayed onto the Core Graphics back end beside a cairo recording surface of the
// same drawing replayed onto an image surface: 10,000 mixed calls (colours, filled rectangles,
// state pushes with a translation, circular paths) onto 1024 x 1024 pixels. Both recordings are
// made once; only the replays are timed.
#include "bench/support/PeerComparison.h"

#include "views/graphics/CGGraphics.h"
#include "views/graphics/IGraphicsRecording.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 1024;
// Eight calls a group.
constexpr int kGroups = 1250;

// Both recordings are made from the same list of these, so the two sides draw equal shapes in
// equal colours.
struct Group {
  double x, y;
  igColor color;
};

// The fixed seed gives the same drawing on every run. Braced initialisers are evaluated left to
// right, so each group takes six numbers in the order x, y, red, green, blue, alpha; reordering
// them changes the picture.
std::vector<Group> groups() {
  std::vector<Group> result;
  std::uint32_t seed = 4242;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat quickly, so eight are dropped; the result runs
    // from 0 to 0.99999.
    return (seed >> 8) % 100000 / 100000.0;
  };
  // Positions stay below 1024 - 40 = 984, and a group's circle reaches at most 34 further, to
  // 1018, so nothing is clipped at the edges. Alpha is at least 0.5 and the shapes blend.
  for (int index = 0; index < kGroups; ++index)
    result.push_back({next() * (kSide - 40),
                      next() * (kSide - 40),
                      {float(next()), float(next()), float(next()), 0.5f + float(next()) / 2}});
  return result;
}

void recordingReplay(benchmark::State &state) {
  const std::vector<Group> drawing = groups();
  std::vector<std::uint32_t> reference(kSide * kSide), ourPixels(kSide * kSide),
      peerPixels(kSide * kSide);
  CGGraphics referenceGraphics(reference.data(), kSide, kSide, kSide * 4, false);
  std::unique_ptr<IGraphicsRecorder> recorder(CreateGenericGraphicsRecorder(&referenceGraphics));
  IGraphics *recording = recorder->StartRecording(nullptr);
  for (const Group &group : drawing) {
    recording->SetFillColor(group.color);
    recording->DrawRect(kDrawModeFillNonZero, {group.x, group.y, 20, 12});
    recording->PushState();
    // The circle's box at 10, 10 lands at the group's position plus 10; the pop below drops the
    // translation, so the next group starts from untranslated coordinates.
    recording->ConcatenateAffineTransform(
        Zenth::Coord3x3Matrix::CreateAffineTranslation(group.x, group.y));
    recording->BeginPath();
    recording->AddEllipseInRect({10, 10, 24, 24});
    recording->DrawPath(kDrawModeFillNonZero);
    recording->PopState();
  }
  std::unique_ptr<IGraphicsRecording> finished(recorder->StopRecording());

  // Null extents make the recording unbounded.
  cairo_surface_t *peerRecording =
      cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  {
    cairo_t *cairo = cairo_create(peerRecording);
    for (const Group &group : drawing) {
      cairo_set_source_rgba(cairo, group.color.red, group.color.green, group.color.blue,
                            group.color.alpha);
      cairo_rectangle(cairo, group.x, group.y, 20, 12);
      cairo_fill(cairo);
      cairo_save(cairo);
      cairo_translate(cairo, group.x, group.y);
      cairo_new_path(cairo);
      // The same circle as the box 10, 10, 24, 24: centre 10 + 24 / 2 = 22, radius 12.
      cairo_arc(cairo, 22, 22, 12, 0, 2 * M_PI);
      cairo_fill(cairo);
      cairo_restore(cairo);
    }
    cairo_destroy(cairo);
  }

  bench_support::comparePeerRates(
      state, "GenericGraphicsRecording: replay of 10,000 mixed calls onto CGGraphics",
      "cairo recording surface replay", kGroups * 8 / 1000.0, "kcalls",
      [&] {
        CGGraphics graphics(ourPixels.data(), kSide, kSide, kSide * 4, false);
        finished->Playback(&graphics, nullptr);
      },
      [&] {
        // The surface borrows peerPixels without clearing them, so a repeated replay blends over
        // the last one.
        cairo_surface_t *surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char *>(peerPixels.data()), CAIRO_FORMAT_ARGB32, kSide, kSide,
            kSide * 4);
        cairo_t *cairo = cairo_create(surface);
        cairo_set_source_surface(cairo, peerRecording, 0, 0);
        cairo_paint(cairo);
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
      });
  // Released only after the comparison, since the peer's replay reads it.
  cairo_surface_destroy(peerRecording);
}
BENCHMARK(recordingReplay)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
