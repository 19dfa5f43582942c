// How the drawn scroll bar draws its parts: flat fills edged by one-pixel lines, an arrow
// triangle turned to point along the bar, and translucent page regions.
#include "views/core/CVScrollBar.h"

#include "views/core/DrawUILine.h"
#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"

#include <initializer_list>
#include <numbers>

namespace {

// Paints the bar from its stored part rectangles and tracking state. DrawView goes through the
// parts from back to front, DrawPart works out whether each one is active and pressed, and a table
// indexed by part leads to the member function that paints it. Those functions share one helper
// for fills and one for edge lines. A fill leaves its colour set in the graphics, so each painting
// step sets its own colour first.
enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

Zenth::Coord LineWidth(float pixelWidth) {
  // Only widths strictly between 0 and 1 pass through: 0.5 stays 0.5, while 0 and 2 both give 1.
  return pixelWidth > 0 && pixelWidth < 1 ? pixelWidth : 1.0;
}

// Whether the bar is drawn without visible edges: no pixel width, or one pixel of a clear line.
bool EdgesHidden(float pixelWidth, const igColor &line) {
  return pixelWidth == 0 || (pixelWidth == 1.0f && line.alpha == 0);
}

void DrawLines(IGraphics *graphics, const Zenth::CoordRect &rect, const igColor &line,
               float pixelWidth, std::initializer_list<Side> sides) {
  // The state is saved so that the line colour does not replace the caller's fill colour.
  graphics->PushState();
  graphics->SetFillColor(line);
  for (Side side : sides)
    DrawUILine(graphics, rect, side, LineWidth(pixelWidth));
  graphics->PopState();
}

void Fill(IGraphics *graphics, const Zenth::CoordRect &rect, const igColor &colour) {
  graphics->SetFillColor(colour);
  graphics->DrawRect(kDrawModeFillNonZero, rect);
}

} // namespace

// Entries follow EPartKind values 0 to 5, so a change to the enum's order must be repeated here.
const CVScrollBar::DrawProc CVScrollBar::sDrawProcs[6] = {
    &CVScrollBar::DrawBackground, &CVScrollBar::DrawArrowRegion, &CVScrollBar::DrawArrowRegion,
    &CVScrollBar::DrawPageRegion, &CVScrollBar::DrawPageRegion,  &CVScrollBar::DrawThumbRegion,
};

void CVScrollBar::DrawView(IGraphics *graphics, const Zenth::CoordRect &) {
  // The background comes first because its fill covers the whole bar and would hide parts painted
  // before it.
  for (EPartKind part : {kPartBackground, kPartEndArrow, kPartStartArrow, kPartPageAfter,
                         kPartPageBefore, kPartThumb})
    DrawPart(graphics, part);
}

void CVScrollBar::DrawPart(IGraphics *graphics, EPartKind part) {
  const Zenth::CoordRect &rect = m_partRects[part];
  if (rect == Zenth::CoordRect::kZero)
    return;
  // A view proportion of 0 or 1 makes even an enabled bar inactive; the initial 1.0 is such a
  // case.
  const bool active = !m_flags.disabled && CanScroll();
  const bool pressed = active && m_flags.tracking && m_flags.inside && m_trackedPart == part;
  // The table has six entries, so part must be 0 to 5; kPartTrack, 6, has a rectangle but no
  // entry.
  const DrawProc draw = sDrawProcs[part];
  (this->*draw)(graphics, rect, part, pressed, active, igColor::kWhite, igColor::kBlack, 1.0f);
}

void CVScrollBar::DrawBackground(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind, bool,
                                 bool, igColor fill, igColor line, float pixelWidth) {
  // From the view's own origin, not the part's.
  Fill(graphics, {0.0, 0.0, rect.width, rect.height}, fill);
  if (EdgesHidden(pixelWidth, line))
    DrawLines(graphics, rect, line, pixelWidth, {kLeft, kTop, kRight, kBottom});
  else
    DrawLines(graphics, rect, line, pixelWidth, {kLeft});
}

void CVScrollBar::DrawArrowRegion(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind part,
                                  bool pressed, bool active, igColor fill, igColor line,
                                  float pixelWidth) {
  // An inactive arrow gets no fill, so the background painted earlier shows beneath its lines and
  // triangle.
  if (active)
    Fill(graphics, rect, pressed ? igColor::kBlack : fill);
  DrawLines(graphics, rect, line, pixelWidth, {kLeft, part == kPartEndArrow ? kTop : kBottom});
  DrawArrow(graphics, rect, part, pressed, active, fill, line, pixelWidth);
}

void CVScrollBar::DrawArrow(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind part,
                            bool pressed, bool active, igColor fill, igColor line, float) {
  graphics->PushState();
  Zenth::CoordRect inset = rect;
  inset.Inset(static_cast<float>(0.2 * rect.width.Value()),
              static_cast<float>(0.35 * rect.height.Value()));
  // The triangle points up; each end's arrow is turned to point out of the bar.
  Zenth::Coord turn = 0.0;
  if (part == kPartEndArrow)
    turn = m_vertical ? std::numbers::pi : std::numbers::pi / 2;
  else if (!m_vertical)
    turn = -std::numbers::pi / 2;
  const Zenth::Coord3x3Matrix rotation = Zenth::Coord3x3Matrix::CreateAffineRotationAboutPoint(
      turn, {inset.x + inset.width / 2.0, inset.y + inset.height / 2.0});
  // The tip comes first, then the base. For an inset at (4, 7) sized 12 by 6 the tip is (10, 7)
  // and the base runs from (4, 13) to (16, 13); a half turn about the centre (10, 10) moves the
  // tip to (10, 13).
  Zenth::CoordPoint points[3] = {{inset.x + inset.width / 2.0, inset.y},
                                 {inset.x, inset.Bottom()},
                                 {inset.Right(), inset.Bottom()}};
  for (Zenth::CoordPoint &point : points)
    point = {rotation.m0 * point.x + rotation.m1 * point.y + rotation.m2,
             rotation.m3 * point.x + rotation.m4 * point.y + rotation.m5};
  // A pressed region was filled black, so its triangle takes the fill colour to stand out.
  graphics->SetFillColor(pressed && active ? fill : line);
  graphics->DrawPoly(kDrawModeFillNonZero, points, 3);
  graphics->PopState();
}

void CVScrollBar::DrawPageRegion(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind, bool,
                                 bool active, igColor, igColor line, float pixelWidth) {
  if (!active)
    return;
  Zenth::CoordRect region = rect;
  if (EdgesHidden(pixelWidth, line)) {
    region.x += pixelWidth;
    region.width -= 2.0 * pixelWidth;
  } else {
    // The bar's left line stays visible.
    region.x += 1.0;
    // The right edge keeps its place: x 0 and width 15 become x 1 and width 14.
    region.width -= 1.0;
  }
  Fill(graphics, region, igColor(0, 0, 0, 0.25f));
}

void CVScrollBar::DrawThumbRegion(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind,
                                  bool, bool active, igColor fill, igColor line, float pixelWidth) {
  if (!active)
    return;
  Fill(graphics, rect, fill);
  DrawLines(graphics, rect, line, pixelWidth, {kLeft, kTop, kBottom});
}
