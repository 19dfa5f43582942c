// Scenes drawn through the Core Graphics back end against cairo drawing the same scenes itself:
// fills and strokes of every mode, widths and dashes, polygons, clips of every kind nested in
// pushes, transforms, gradients, rounded rectangles, borders and arcs. Each scene is drawn four
// ways: into a bitmap whose user space is upright and into one flipped to the library's, each at
// one device pixel a unit and at two with an intrinsic origin. Every channel must agree within 2.
//
// Where the Part puts a logical point u under the working transform M: at intrinsic scaling s and
// intrinsic origin o, a pixel (s·M(u).x + ox, s·M(u).y + oy) of the bitmap whose rows run down; so
// cairo draws each reference in logical units under translate(o)·scale(s). Clip rectangles are
// widened to whole physical pixels (rounded to the nearest under a turn) and polygons and paths
// clip as they are; a stroke width of 0 is one device pixel.
#include "views/graphics/CGGraphics.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "tests/views/graphics/RenderingVariants.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using graphics_test::ellipse;
using graphics_test::kVariants;
using graphics_test::Variant;
using tbx_test::Raster;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/cg-graphics";
// The scenes spell this size out as {0, 0, 120, 90} when they mean to cover the whole drawing, so
// the constants and those rects have to change together.
constexpr int kWidth = 120, kHeight = 90;

// Reference helpers, in logical units under cairo's current matrix.

void source(cairo_t *cairo, const igColor &color) {
  cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
}

// cairo takes the matrix column by column, so x' = m0·x + m1·y + m2 and y' = m3·x + m4·y + m5.
// cairo_transform applies it to a point before the matrix already in force, which keeps the
// variant's scale and origin outermost.
void transform(cairo_t *cairo, const Coord3x3Matrix &matrix) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, matrix.m0.Value(), matrix.m3.Value(), matrix.m1.Value(), matrix.m4.Value(),
                    matrix.m2.Value(), matrix.m5.Value());
  cairo_transform(cairo, &m);
}

// Clips to the rect as a clip rect reaches the device: its device bounds widened to whole pixels
// when the axes stay upright, else rounded to the nearest.
void clipRect(cairo_t *cairo, const CoordRect &rect) {
  // All four corners go to the device, because under a turn any of them may hold the leftmost,
  // topmost, rightmost or bottom value.
  double xs[4] = {rect.x.Value(), rect.Right().Value(), rect.Right().Value(), rect.x.Value()};
  double ys[4] = {rect.y.Value(), rect.y.Value(), rect.Bottom().Value(), rect.Bottom().Value()};
  for (int corner = 0; corner < 4; ++corner)
    cairo_user_to_device(cairo, &xs[corner], &ys[corner]);
  cairo_matrix_t matrix;
  cairo_get_matrix(cairo, &matrix);
  // Quarter turns count as upright too: they swap the axes, but the sides of the rect still run
  // along the pixel rows and columns.
  const bool upright = (matrix.xy == 0 && matrix.yx == 0) || (matrix.xx == 0 && matrix.yy == 0);
  double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
  double top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
  if (upright) {
    // At one pixel a unit and no origin, {10.3, 5.6, 70.2, 60.1} spans x 10.3 to 80.5 and y 5.6 to
    // 65.7, and becomes 10 to 81 and 5 to 66.
    left = std::floor(left), top = std::floor(top);
    right = std::ceil(right), bottom = std::ceil(bottom);
  } else {
    left = std::round(left), top = std::round(top);
    right = std::round(right), bottom = std::round(bottom);
  }
  // The bounds are device pixels by now, so they are laid down under the identity matrix. cairo
  // keeps a clip in device space, so putting the old matrix back does not move it. cairo_clip
  // narrows the clip in force and takes in any path already begun, so callers come here with no
  // path, and only cairo_restore widens the clip again.
  cairo_identity_matrix(cairo);
  cairo_rectangle(cairo, left, top, right - left, bottom - top);
  cairo_clip(cairo);
  cairo_set_matrix(cairo, &matrix);
}

// Strokes the path one device pixel wide.
void hairline(cairo_t *cairo) {
  // cairo turns path points into device space as they are added, so the identity matrix leaves the
  // path where it is and changes only the pen, which is then one pixel at any scale. The line
  // width of 1 stays set afterwards; a caller that strokes again sets its own.
  cairo_matrix_t matrix;
  cairo_get_matrix(cairo, &matrix);
  cairo_identity_matrix(cairo);
  cairo_set_line_width(cairo, 1);
  cairo_stroke(cairo);
  cairo_set_matrix(cairo, &matrix);
}

// Starts at the last point and runs through all of them back to it, so the outline is closed by a
// drawn side. This also fixes where dashes begin: at the last point, not the first. The list must
// hold at least one point.
void polygon(cairo_t *cairo, std::initializer_list<CoordPoint> points) {
  const CoordPoint &last = *(points.end() - 1);
  cairo_move_to(cairo, last.x.Value(), last.y.Value());
  for (const CoordPoint &point : points)
    cairo_line_to(cairo, point.x.Value(), point.y.Value());
}

// A rounded rect as the Part draws it, each corner one cubic Bezier curve whose control points lie
// 0.448 of the radius from the corner point: top-left, top-right, bottom-right, bottom-left.
void roundedRect(cairo_t *cairo, const CoordRect &rect, const CoordSize &c1, const CoordSize &c2,
                 const CoordSize &c3, const CoordSize &c4) {
  // The outline is added to the current path, not drawn, so two calls in a row give a ring under
  // the even-odd rule. Both run the same way round, so the winding rule would fill the hole. For
  // {5, 5, 40, 30} with corners of 8, the top-right curve leaves (37, 5), has its control points
  // at (41.416, 5) and (45, 8.584), and ends at (45, 13). A corner of size 0 collapses to the
  // corner point and stays square.
  const double x = rect.x.Value(), y = rect.y.Value();
  const double right = rect.Right().Value(), bottom = rect.Bottom().Value();
  auto w = [](const CoordSize &size) { return size.width.Value(); };
  auto h = [](const CoordSize &size) { return size.height.Value(); };
  constexpr double k = 0.448;
  cairo_new_sub_path(cairo);
  cairo_move_to(cairo, x + w(c1), y);
  cairo_line_to(cairo, right - w(c2), y);
  cairo_curve_to(cairo, right - k * w(c2), y, right, y + k * h(c2), right, y + h(c2));
  cairo_line_to(cairo, right, bottom - h(c3));
  cairo_curve_to(cairo, right, bottom - k * h(c3), right - k * w(c3), bottom, right - w(c3),
                 bottom);
  cairo_line_to(cairo, x + w(c4), bottom);
  cairo_curve_to(cairo, x + k * w(c4), bottom, x, bottom - k * h(c4), x, bottom - h(c4));
  cairo_line_to(cairo, x, y + h(c1));
  cairo_curve_to(cairo, x, y + k * h(c1), x + k * w(c1), y, x + w(c1), y);
  cairo_close_path(cairo);
}

void roundedRect(cairo_t *cairo, const CoordRect &rect, const CoordSize &corners) {
  roundedRect(cairo, rect, corners, corners, corners, corners);
}

// A five-pointed star, whose middle both fill rules treat differently.
const CoordPoint *starPoints(const CoordPoint &centre) {
  // The array is shared by all calls, so the returned points hold only until the next one.
  static CoordPoint points[5];
  for (int point = 0; point < 5; ++point) {
    // Each point is 144 degrees on from the one before, starting at the top. Around (15, 18) the
    // first is (15, 6) and the second about (22.05, 27.71). The sides cross, and the pentagon in
    // the middle is wound round twice: the winding rule fills it and even-odd leaves it empty.
    const double angle = -M_PI / 2 + point * 4 * M_PI / 5;
    points[point] = {centre.x + 12 * std::cos(angle), centre.y + 12 * std::sin(angle)};
  }
  return points;
}

// Only adds to the current path, so the caller begins the path before and draws it after. Both
// versions take their corners from starPoints, so the two back ends get the same numbers.
void star(IGraphics &graphics, const CoordPoint &centre) {
  const CoordPoint *points = starPoints(centre);
  graphics.MoveToPoint(points[0]);
  for (int point = 1; point < 5; ++point)
    graphics.AddLineToPoint(points[point]);
  graphics.ClosePath();
}

void star(cairo_t *cairo, const CoordPoint &centre) {
  const CoordPoint *points = starPoints(centre);
  cairo_move_to(cairo, points[0].x.Value(), points[0].y.Value());
  for (int point = 1; point < 5; ++point)
    cairo_line_to(cairo, points[point].x.Value(), points[point].y.Value());
  cairo_close_path(cairo);
}

// Nothing checks the length of the list, so it has to fit into the array of igDashArray.
igDashArray dashOf(std::initializer_list<float> lengths) {
  igDashArray dash;
  for (float length : lengths)
    dash.lengths[dash.count++] = length;
  return dash;
}

// Of these four only kRed is translucent, so what lies beneath it shows through and blending is
// compared as well.
const igColor kOrange{0.95f, 0.6f, 0.2f, 1}, kNavy{0.1f, 0.2f, 0.5f, 1};
const igColor kGreen{0.2f, 0.6f, 0.3f, 1}, kRed{0.85f, 0.15f, 0.1f, 0.7f};

// One scene drawn twice, once by each library. The name becomes the suffix of the test's name, so
// it must be unique among the scenes and made of letters, digits and underscores, as googletest
// demands.
struct Scene {
  const char *name;
  graphics_test::SceneDrawing draw;
  graphics_test::ReferenceDrawing reference;
};

// Each entry repeats its coordinates in both functions, so a change to one needs the same change
// in the other. The colour constants are read when a scene is drawn, not when this table is set
// up.
const Scene kScenes[] = {
    {"rectangles",
     [](IGraphics &g) {
       g.SetFillColor(kOrange);
       g.SetStrokeColor(kNavy);
       g.SetStrokeWidth(3);
       g.DrawRect(3, {10.25, 8.5, 40, 30});
       // Half transparent and laid over part of the first rect, from x 30 to 50.25, so that
       // blending with both its fill and its outline is compared. Mode 4 fills without an outline,
       // although a stroke width of 3 is still set.
       g.SetFillColor({0, 0.5f, 0, 0.5f});
       g.DrawRect(4, {30, 20, 45.5, 25});
       g.SetStrokeWidth(1);
       // At one pixel a unit the half-unit position puts the left side on x 60 to 61, a whole
       // column, while the width 0 outline after it is centred on the edge between two columns.
       g.DrawRect(1, {60.5, 50.5, 40, 20});
       g.SetStrokeWidth(0);
       g.DrawRect(1, {15, 50, 30, 25});
       // Mode 0 draws nothing, so the reference has no counterpart. The rect covers the whole
       // drawing, so a fill or stroke made by mistake would show.
       g.DrawRect(0, {0, 0, 120, 90});
     },
     [](cairo_t *c) {
       cairo_rectangle(c, 10.25, 8.5, 40, 30);
       source(c, kOrange);
       cairo_fill_preserve(c);
       source(c, kNavy);
       cairo_set_line_width(c, 3);
       cairo_stroke(c);
       cairo_rectangle(c, 30, 20, 45.5, 25);
       source(c, {0, 0.5f, 0, 0.5f});
       cairo_fill(c);
       source(c, kNavy);
       cairo_set_line_width(c, 1);
       cairo_rectangle(c, 60.5, 50.5, 40, 20);
       cairo_stroke(c);
       cairo_rectangle(c, 15, 50, 30, 25);
       hairline(c);
     }},
    {"paths",
     [](IGraphics &g) {
       g.SetFillColor(kOrange);
       g.SetStrokeColor(kNavy);
       g.SetStrokeWidth(2);
       const CoordPoint centres[] = {{15, 18}, {45, 18}, {75, 18}, {105, 18}, {15, 60}};
       for (int mode = 1; mode <= 5; ++mode) {
         g.BeginPath();
         star(g, centres[mode - 1]);
         g.DrawPath(mode);
       }
       // Three overlapping figures make one path, filled by the winding rule. The curve is left
       // open: filling closes it with a straight side, but the stroke draws no line there.
       g.BeginPath();
       g.AddRect({35, 40, 30, 30});
       g.AddEllipseInRect({45, 50, 30, 30});
       g.MoveToPoint(80, 45);
       // The two control points come first and the end point last, in the same order as
       // cairo_curve_to takes them.
       g.AddCurveToPoint({120, 45}, {85, 90}, {112, 85});
       g.DrawPath(3);
       g.SetFillColor(kGreen);
       g.BeginPath();
       g.MoveToPoint(90, 50);
       g.AddLineToPoint(100, 50);
       g.AddArcToPoint({115, 50}, {115, 80}, 6);
       g.AddLineToPoint(115, 80);
       g.ClosePath();
       g.DrawPath(5);
     },
     [](cairo_t *c) {
       cairo_set_line_width(c, 2);
       const CoordPoint centres[] = {{15, 18}, {45, 18}, {75, 18}, {105, 18}, {15, 60}};
       // The modes as the reference reads them: 1 strokes, 2 fills, 3 fills and strokes, 4 fills
       // by even-odd, 5 fills by even-odd and strokes. The fill comes first, so the outline lies
       // over its edge.
       for (int mode = 1; mode <= 5; ++mode) {
         star(c, centres[mode - 1]);
         cairo_set_fill_rule(c, mode >= 4 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
         if (mode != 1) {
           source(c, kOrange);
           cairo_fill_preserve(c);
         }
         source(c, kNavy);
         if (mode & 1)
           cairo_stroke(c);
         // Modes 2 and 4 leave their star behind after cairo_fill_preserve; without this it would
         // be drawn again with the next one.
         cairo_new_path(c);
       }
       // The last star was mode 5 and left the even-odd rule set, which would open holes where the
       // next figures overlap.
       cairo_set_fill_rule(c, CAIRO_FILL_RULE_WINDING);
       cairo_rectangle(c, 35, 40, 30, 30);
       ellipse(c, {45, 50, 30, 30});
       cairo_move_to(c, 80, 45);
       cairo_curve_to(c, 120, 45, 85, 90, 112, 85);
       source(c, kOrange);
       cairo_fill_preserve(c);
       source(c, kNavy);
       cairo_stroke(c);
       cairo_move_to(c, 90, 50);
       cairo_line_to(c, 100, 50);
       // The tangent arc worked out: a circle of radius 6 touching y = 50 and x = 115 has its
       // centre at (109, 56) and touches them at (109, 50) and (115, 56). cairo_arc itself joins
       // the current point (100, 50) to the start of the arc.
       cairo_arc(c, 109, 56, 6, -M_PI / 2, 0);
       cairo_line_to(c, 115, 80);
       cairo_close_path(c);
       cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
       source(c, kGreen);
       cairo_fill_preserve(c);
       source(c, kNavy);
       cairo_stroke(c);
     }},
    {"lines",
     [](IGraphics &g) {
       g.SetStrokeColor({0.2f, 0.2f, 0.2f, 1});
       // Drawn before any stroke width is set, so this line checks the default, which the
       // reference takes to be 1.
       g.StrokeLine({10, 10}, {110, 10});
       g.SetStrokeWidth(2.5f);
       g.StrokeLine({10, 20}, {110, 25});
       g.SetStrokeWidth(2);
       // The phase of 2 starts inside the first dash: it runs from x 10 to 14, the gap lasts to
       // 17, and the next dash to 23.
       g.SetLineDash(dashOf({6, 3}), 2);
       g.StrokeLine({10, 35}, {110, 35});
       g.SetStrokeWidth(4);
       // With an odd number of lengths, dashes and gaps swap roles on each pass: 1 on, 2 off, 3
       // on, 1 off, 2 on, 3 off, repeating after 12 units.
       g.SetLineDash(dashOf({1, 2, 3}), 0);
       g.StrokeLine({10, 48}, {100, 68});
       g.SetStrokeWidth(1.5f);
       g.SetLineDash(dashOf({5, 2}), 1);
       const CoordPoint zigzag[] = {{10, 60}, {25, 75}, {40, 60}, {55, 75}};
       g.DrawPoly(1, zigzag, 4);
       // An empty array brings back the solid line; otherwise the dashes of the zigzag would carry
       // over to the hairline.
       g.SetLineDash(igDashArray{}, 0);
       g.SetStrokeWidth(0);
       g.StrokeLine({10, 82}, {110, 87});
     },
     [](cairo_t *c) {
       cairo_set_source_rgba(c, 0.2f, 0.2f, 0.2f, 1);
       auto line = [&](double x1, double y1, double x2, double y2) {
         cairo_move_to(c, x1, y1);
         cairo_line_to(c, x2, y2);
       };
       cairo_set_line_width(c, 1);
       line(10, 10, 110, 10);
       cairo_stroke(c);
       cairo_set_line_width(c, 2.5f);
       line(10, 20, 110, 25);
       cairo_stroke(c);
       const double first[] = {6, 3}, second[] = {1, 2, 3}, third[] = {5, 2};
       cairo_set_line_width(c, 2);
       cairo_set_dash(c, first, 2, 2);
       line(10, 35, 110, 35);
       cairo_stroke(c);
       cairo_set_line_width(c, 4);
       cairo_set_dash(c, second, 3, 0);
       line(10, 48, 100, 68);
       cairo_stroke(c);
       cairo_set_line_width(c, 1.5f);
       cairo_set_dash(c, third, 2, 1);
       // Mode 1 closes the zigzag, so the side from (55, 75) back to (10, 60) is drawn first and
       // the dashes count from there.
       polygon(c, {{10, 60}, {25, 75}, {40, 60}, {55, 75}});
       cairo_stroke(c);
       cairo_set_dash(c, nullptr, 0, 0);
       line(10, 82, 110, 87);
       hairline(c);
     }},
    {"polygons",
     [](IGraphics &g) {
       g.SetFillColor({0.9f, 0.8f, 0.1f, 1});
       g.SetStrokeColor({0.3f, 0, 0.5f, 1});
       g.SetStrokeWidth(2);
       const CoordPoint pentagon[] = {{30, 8}, {52, 25}, {44, 50}, {16, 50}, {8, 25}};
       g.DrawPoly(3, pentagon, 5);
       const CoordPoint triangle[] = {{65, 10}, {110, 20}, {75, 45}};
       g.DrawPoly(2, triangle, 3);
       const CoordPoint nothing[] = {{5, 60}, {50, 60}, {30, 85}};
       // For polygons, mode 4 draws nothing, unlike DrawRect and DrawPath, where it fills. The
       // reference leaves this triangle out.
       g.DrawPoly(4, nothing, 3);
       const CoordPoint quad[] = {{65, 55}, {110, 60}, {100, 85}, {70, 80}};
       // Mode 5 only strokes a polygon, so the reference has no fill for this one.
       g.DrawPoly(5, quad, 4);
     },
     [](cairo_t *c) {
       cairo_set_line_width(c, 2);
       polygon(c, {{30, 8}, {52, 25}, {44, 50}, {16, 50}, {8, 25}});
       // In mode 3 the polygon's fill has hard, unsmoothed edges, while its outline is smoothed.
       // Antialiasing must be back on before the stroke, and the mode 2 triangle below is filled
       // with smooth edges too.
       cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
       cairo_set_source_rgba(c, 0.9f, 0.8f, 0.1f, 1);
       cairo_fill_preserve(c);
       cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
       cairo_set_source_rgba(c, 0.3f, 0, 0.5f, 1);
       cairo_stroke(c);
       polygon(c, {{65, 10}, {110, 20}, {75, 45}});
       cairo_set_source_rgba(c, 0.9f, 0.8f, 0.1f, 1);
       cairo_fill(c);
       polygon(c, {{65, 55}, {110, 60}, {100, 85}, {70, 80}});
       cairo_set_source_rgba(c, 0.3f, 0, 0.5f, 1);
       cairo_stroke(c);
     }},
    {"clips",
     [](IGraphics &g) {
       g.SetFillColor({0.2f, 0.5f, 0.9f, 1});
       g.PushState();
       g.IntersectClipRect({10.3, 5.6, 70.2, 60.1});
       g.PushState();
       const CoordPoint triangle[] = {{0, 0}, {100, 10}, {20, 80}};
       g.IntersectClipPolygon(triangle, 3);
       g.DrawRect(2, {0, 0, 120, 90});
       // Drops the triangle but keeps the clip rect of the outer push, which then still cuts the
       // ellipses.
       g.PopState();
       g.SetFillColor(kRed);
       g.BeginPath();
       g.AddEllipseInRect({30, 20, 60, 50});
       g.AddEllipseInRect({45, 32, 30, 26});
       // True picks the even-odd rule, so the inner ellipse becomes a hole in the outer one.
       g.IntersectClipWithCurrentPath(true);
       g.DrawRect(2, {0, 0, 120, 90});
       g.PopState();
       g.SetFillColor({0.1f, 0.1f, 0.1f, 1});
       // Lies wholly outside the clip rect above, so it appears only if the second pop really took
       // that clip away.
       g.DrawRect(2, {100, 70, 15, 15});
       g.PushState();
       g.BeginPath();
       g.AddRect({95, 5, 20, 20});
       g.IntersectClipWithCurrentPath(false);
       g.PushState();
       // The rect clip meets the path clip {95, 5, 20, 20}, and only x 95 to 105 and y 15 to 25 is
       // left to be filled.
       g.IntersectClipRect({85, 15, 20, 30.5});
       g.DrawRect(2, {0, 0, 120, 90});
       g.PopState();
       g.PopState();
     },
     [](cairo_t *c) {
       cairo_save(c);
       clipRect(c, {10.3, 5.6, 70.2, 60.1});
       cairo_save(c);
       polygon(c, {{0, 0}, {100, 10}, {20, 80}});
       cairo_clip(c);
       cairo_set_source_rgba(c, 0.2f, 0.5f, 0.9f, 1);
       cairo_paint(c);
       cairo_restore(c);
       ellipse(c, {30, 20, 60, 50});
       ellipse(c, {45, 32, 30, 26});
       // Set between save and restore, so the rule is back to winding for the clips after
       // cairo_restore.
       cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
       cairo_clip(c);
       source(c, kRed);
       cairo_paint(c);
       cairo_restore(c);
       cairo_set_source_rgba(c, 0.1f, 0.1f, 0.1f, 1);
       cairo_rectangle(c, 100, 70, 15, 15);
       cairo_fill(c);
       cairo_rectangle(c, 95, 5, 20, 20);
       cairo_clip(c);
       clipRect(c, {85, 15, 20, 30.5});
       cairo_paint(c);
     }},
    {"transforms",
     [](IGraphics &g) {
       g.SetFillColor(kGreen);
       g.SetStrokeColor(igColor::kBlack);
       g.SetStrokeWidth(1.5f);
       g.PushState();
       g.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(60, 5));
       g.DrawRect(3, {2, 2, 20, 15});
       g.PopState();
       g.PushState();
       g.ConcatenateAffineTransform(
           Coord3x3Matrix::CreateAffineRotationAboutPoint(M_PI / 6, {30, 45}));
       g.DrawRect(3, {15, 35, 30, 20});
       // A clip rect set under a turn does not turn with the drawing: it becomes the upright box
       // around the turned rect, which clipRect imitates.
       g.IntersectClipRect({10, 30, 30, 15});
       g.SetFillColor(kRed);
       g.DrawRect(2, {0, 0, 120, 90});
       g.PopState();
       g.PushState();
       // The scale is about the origin, so the ellipse's box lands at {82.5, 52.5, 30, 22.5}. The
       // pen is scaled too: its 1.5 becomes 2.25 across and 1.125 down.
       g.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineScale(1.5, 0.75));
       g.BeginPath();
       g.AddEllipseInRect({55, 70, 20, 30});
       g.DrawPath(3);
       g.PopState();
       g.PushState();
       Coord3x3Matrix shear;
       // m1 adds half of y to x. With the shift by -10 the line at y = 20 stays where it is, since
       // the two cancel, while the rect's top at y = 25 moves right by 2.5 and its bottom at y =
       // 45 by 12.5.
       shear.m1 = 0.5;
       g.ConcatenateAffineTransform(shear);
       g.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(-10, 0));
       g.StrokeLine({80, 20}, {110, 20});
       g.DrawRect(1, {80, 25, 25, 20});
       g.PopState();
     },
     [](cairo_t *c) {
       cairo_set_line_width(c, 1.5);
       auto fillAndStroke = [&](const igColor &fill) {
         source(c, fill);
         cairo_fill_preserve(c);
         source(c, igColor::kBlack);
         cairo_stroke(c);
       };
       cairo_save(c);
       transform(c, Coord3x3Matrix::CreateAffineTranslation(60, 5));
       cairo_rectangle(c, 2, 2, 20, 15);
       fillAndStroke(kGreen);
       cairo_restore(c);
       cairo_save(c);
       transform(c, Coord3x3Matrix::CreateAffineRotationAboutPoint(M_PI / 6, {30, 45}));
       cairo_rectangle(c, 15, 35, 30, 20);
       fillAndStroke(kGreen);
       clipRect(c, {10, 30, 30, 15});
       source(c, kRed);
       cairo_paint(c);
       cairo_restore(c);
       cairo_save(c);
       transform(c, Coord3x3Matrix::CreateAffineScale(1.5, 0.75));
       ellipse(c, {55, 70, 20, 30});
       fillAndStroke(kGreen);
       cairo_restore(c);
       cairo_save(c);
       Coord3x3Matrix shear;
       shear.m1 = 0.5;
       transform(c, shear);
       transform(c, Coord3x3Matrix::CreateAffineTranslation(-10, 0));
       cairo_move_to(c, 80, 20);
       cairo_line_to(c, 110, 20);
       cairo_stroke(c);
       cairo_rectangle(c, 80, 25, 25, 20);
       cairo_stroke(c);
       cairo_restore(c);
     }},
    {"gradients",
     [](IGraphics &g) {
       igGradient linear;
       linear.AddColorStop({1, 0, 0, 1}, 0);
       linear.AddColorStop({1, 1, 0, 0.5f}, 0.4f);
       linear.AddColorStop({0, 0, 1, 1}, 1);
       g.SetStrokeColor(igColor::kBlack);
       g.SetGradient(kLinearGradient, linear, {10, 10}, {50, 40});
       // No stroke width is set in this scene, so the outline has the default width, 1 in the
       // reference.
       g.DrawLinearGradientRect(3, {5, 5, 50, 40});
       igGradient radial;
       radial.AddColorStop(igColor::kWhite, 0.1f);
       radial.AddColorStop({0, 0.5f, 0, 1}, 1);
       // The first point is the centre and the second lies on the rim, so the radius is 30. The
       // corner (115, 70) of the rect is about 39 from the centre, so the last colour must run on
       // past the rim; the first fills the innermost 3 units.
       g.SetGradient(kRadialGradient, radial, {85, 45}, {85, 75});
       g.DrawRadialGradientRect(2, {60, 20, 55, 50});
       // The gradients' clips end with them.
       g.SetFillColor(kNavy);
       g.DrawRect(2, {5, 60, 30, 25});
     },
     [](cairo_t *c) {
       cairo_pattern_t *linear = cairo_pattern_create_linear(10, 10, 50, 40);
       cairo_pattern_add_color_stop_rgba(linear, 0, 1, 0, 0, 1);
       cairo_pattern_add_color_stop_rgba(linear, 0.4f, 1, 1, 0, 0.5f);
       cairo_pattern_add_color_stop_rgba(linear, 1, 0, 0, 1, 1);
       cairo_pattern_set_extend(linear, CAIRO_EXTEND_PAD);
       cairo_save(c);
       cairo_rectangle(c, 5, 5, 50, 40);
       cairo_clip(c);
       cairo_set_source(c, linear);
       cairo_paint(c);
       cairo_restore(c);
       cairo_pattern_destroy(linear);
       // The outline is stroked after the restore, because the clip to this same rect would cut
       // off its outer half.
       cairo_rectangle(c, 5, 5, 50, 40);
       cairo_set_line_width(c, 1);
       source(c, igColor::kBlack);
       cairo_stroke(c);
       cairo_pattern_t *radial = cairo_pattern_create_radial(85, 45, 0, 85, 45, 30);
       cairo_pattern_add_color_stop_rgba(radial, 0.1f, 1, 1, 1, 1);
       cairo_pattern_add_color_stop_rgba(radial, 1, 0, 0.5f, 0, 1);
       cairo_pattern_set_extend(radial, CAIRO_EXTEND_PAD);
       cairo_save(c);
       cairo_rectangle(c, 60, 20, 55, 50);
       cairo_clip(c);
       cairo_set_source(c, radial);
       cairo_paint(c);
       cairo_restore(c);
       cairo_pattern_destroy(radial);
       source(c, kNavy);
       cairo_rectangle(c, 5, 60, 30, 25);
       cairo_fill(c);
     }},
    {"rounded",
     [](IGraphics &g) {
       g.SetFillColor(kOrange);
       g.SetStrokeColor(kNavy);
       g.SetStrokeWidth(3);
       g.FillRoundedRect({5, 5, 40, 30}, {8, 8});
       // The stroke stays inside the rect: it is the ring between the rect and the same rect inset
       // by the stroke width of 3, {58, 8, 49, 24}, whose corners shrink from {12, 6} to {9, 3}.
       g.StrokeInsideRoundedRect({55, 5, 55, 30}, {12, 6});
       g.FillAndStrokeInsideRoundedRect({5, 45, 40, 35}, {10, 10}, {0, 0}, {6, 12}, {4, 4});
       igGradient gradient;
       gradient.AddColorStop(kGreen, 0);
       gradient.AddColorStop(igColor::kWhite, 1);
       g.SetGradient(kLinearGradient, gradient, {55, 45}, {85, 80});
       // Filled only within the inset by the stroke width, {58, 48, 24, 29} with corners of 3,
       // though no stroke is drawn. The gradient still runs between the points given, not between
       // the inset's corners.
       g.FillLinearGradientInsideRoundedRect({55, 45, 30, 35}, {6, 6});
       g.BeginPath();
       g.EmitArcPath({100, 62}, 14, 200, 20, true, true);
       g.DrawPath(3);
     },
     [](cairo_t *c) {
       // Even-odd holds for all the rounded rects below, since it is what turns an outer and an
       // inner outline into a ring.
       cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
       roundedRect(c, {5, 5, 40, 30}, {8, 8});
       source(c, kOrange);
       cairo_fill(c);
       roundedRect(c, {55, 5, 55, 30}, {12, 6});
       roundedRect(c, {58, 8, 49, 24}, {9, 3});
       source(c, kNavy);
       cairo_fill(c);
       // The fill covers the inset shape only, and the ring is then filled around it. Each corner
       // loses 3 both ways, and the square one stays at 0 instead of going negative.
       roundedRect(c, {8, 48, 34, 29}, {7, 7}, {0, 0}, {3, 9}, {1, 1});
       source(c, kOrange);
       cairo_fill(c);
       roundedRect(c, {5, 45, 40, 35}, {10, 10}, {0, 0}, {6, 12}, {4, 4});
       roundedRect(c, {8, 48, 34, 29}, {7, 7}, {0, 0}, {3, 9}, {1, 1});
       source(c, kNavy);
       cairo_fill(c);
       cairo_save(c);
       roundedRect(c, {58, 48, 24, 29}, {3, 3});
       cairo_clip(c);
       cairo_pattern_t *linear = cairo_pattern_create_linear(55, 45, 85, 80);
       cairo_pattern_add_color_stop_rgba(linear, 0, kGreen.red, kGreen.green, kGreen.blue, 1);
       cairo_pattern_add_color_stop_rgba(linear, 1, 1, 1, 1, 1);
       cairo_pattern_set_extend(linear, CAIRO_EXTEND_PAD);
       cairo_rectangle(c, 58, 48, 24, 29);
       cairo_clip(c);
       cairo_set_source(c, linear);
       cairo_paint(c);
       cairo_pattern_destroy(linear);
       cairo_restore(c);
       // The sector is filled by the winding rule again, as mode 3 does.
       cairo_set_fill_rule(c, CAIRO_FILL_RULE_WINDING);
       const double start = 200 * M_PI / 180;
       cairo_move_to(c, 100, 62);
       cairo_line_to(c, 100 + 14 * std::cos(start), 62 + 14 * std::sin(start));
       // The angles grow from 200 to 380 degrees, which is the 20 asked for. With y running down,
       // that passes over the top of the circle. The lines from and to the centre make it a
       // sector.
       cairo_arc(c, 100, 62, 14, start, start + M_PI);
       cairo_line_to(c, 100, 62);
       source(c, kOrange);
       cairo_fill_preserve(c);
       cairo_set_line_width(c, 3);
       source(c, kNavy);
       cairo_stroke(c);
     }},
};

class Rendering : public ::testing::TestWithParam<Scene> {};

TEST_P(Rendering, MatchesCairoDrawingTheSameScene) {
  const Scene &scene = GetParam();
  for (const Variant &variant : kVariants) {
    // A failed comparison does not end the loop, so one run reports every variant that differs.
    // The variant's name is part of the label, which keeps the results of one scene apart.
    EXPECT_TRUE(tbx_test::renderingsMatch(
        graphics_test::render(variant, kWidth, kHeight, scene.draw),
        graphics_test::reference(variant, kWidth, kHeight, scene.reference), 2, kPictures,
        std::string(scene.name) + "-" + variant.name));
  }
}

INSTANTIATE_TEST_SUITE_P(CGGraphics, Rendering, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
