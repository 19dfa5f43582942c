// The drawn scroll bar's geometry and its tracking of a press.
#include "views/core/CVScrollBar.h"

#include "views/core/IMouseEvent.h"

#include <algorithm>

// Lays out a scroll bar's arrows, track, thumb and page areas, and turns presses on them into
// callbacks. Bounds, direction, value and visible proportion determine the part rectangles, which
// both hit testing and dragging read. A press on the thumb changes the value directly through
// drags; a press on another part only invokes callbacks with the part as code, repeated by a timer
// until the button is released. The press state set in OnMouseDown is shared by the drag, timer
// and release handlers.
CVScrollBar::CVScrollBar() = default;

void CVScrollBar::Init() {
  CVActionControl::Init();
  m_flags.reserved = true;
  m_trackedPart = kPartBackground;
  m_repeatDelayCounter = 0;
  m_actionPending = false;
  m_vertical = true;
  m_repeatTimerID = 0;
  m_repeatInterval = 0.0625f;
  m_value = 0.2;
  m_visibleProportion = 1.0;
  m_valueAtMouseDown = 0;
  m_reserved = 1.0;
}

// Invokes no callbacks, unlike a drag, so a callback can set the value without calling itself
// again.
void CVScrollBar::SetProportionalValue(double value) {
  if (value == m_value)
    return;
  m_value = value;
  CalcThumbPartRects();
  NeedsDisplay(true);
}

void CVScrollBar::SetProportionalView(double proportion) {
  if (proportion == m_visibleProportion)
    return;
  m_visibleProportion = proportion;
  CalcThumbPartRects();
  NeedsDisplay(true);
}

void CVScrollBar::SetVertical(bool vertical) {
  if (vertical == m_vertical)
    return;
  m_vertical = vertical;
  // Without bounds there is nothing to lay out yet; SetExplicitBounds does it later.
  if (HasExplicitBounds())
    CalcAllPartRects(GetExplicitBounds());
  NeedsDisplay(true);
}

void CVScrollBar::SetExplicitBounds(const Zenth::CoordRect &bounds) {
  if (HasExplicitBounds() && GetExplicitBounds() == bounds)
    return;
  CVBasic::SetExplicitBounds(bounds);
  CalcAllPartRects(bounds);
}

// A vertical bar of 16 x 200 gets arrows of 16 and a track of 168. At 16 x 20 each arrow shrinks
// to 10 and the track has no length.
void CVScrollBar::CalcAllPartRects(const Zenth::CoordRect &bounds) {
  // The arrows are square unless the bar is too short for two of them, when each takes half.
  Zenth::Coord arrow;
  if (m_vertical)
    arrow = bounds.height < 2.0 * bounds.width ? bounds.height / 2.0 : bounds.width;
  else
    arrow = 2.0 * bounds.height > bounds.width ? bounds.width / 2.0 : bounds.height;

  m_partRects[kPartBackground] = bounds;
  Zenth::CoordRect end = bounds, start = bounds, track = bounds;
  if (m_vertical) {
    end.y = bounds.Bottom() - arrow;
    end.height = arrow;
    start.height = arrow;
    track.y = bounds.y + arrow;
    track.height = bounds.height - 2.0 * arrow;
  } else {
    end.x = bounds.Right() - arrow;
    end.width = arrow;
    start.width = arrow;
    track.x = bounds.x + arrow;
    track.width = bounds.width - 2.0 * arrow;
  }
  m_partRects[kPartEndArrow] = end;
  m_partRects[kPartStartArrow] = start;
  m_partRects[kPartTrack] = track;
  CalcThumbPartRects();
}

// Needs up-to-date background and track rectangles, so CalcAllPartRects sets those first.
void CVScrollBar::CalcThumbPartRects() {
  const Zenth::CoordRect &whole = m_partRects[kPartBackground];
  const bool room =
      m_vertical ? 2.0 * whole.width <= whole.height : 2.0 * whole.height <= whole.width;
  // A rectangle without size contains no point in FindPart, so a press on the track then hits the
  // track itself.
  if (!room || !CanScroll()) {
    m_partRects[kPartPageAfter] = Zenth::CoordRect::kZero;
    m_partRects[kPartPageBefore] = Zenth::CoordRect::kZero;
    m_partRects[kPartThumb] = Zenth::CoordRect::kZero;
    return;
  }
  const Zenth::CoordRect &track = m_partRects[kPartTrack];
  const Zenth::Coord length = LengthOf(track);
  // With a track of 168, a proportion of 0.25 and a value of 0.5, the thumb is 42 long, 63 lies
  // before it and 63 after.
  const Zenth::Coord before =
      Zenth::Coord(m_value * length.Value() * (1.0 - m_visibleProportion)).RoundToInt();
  const Zenth::Coord thumb = Zenth::Coord(m_visibleProportion * length.Value()).RoundToInt();
  // Taken as the remainder, so that the three rounded sections add up to exactly the track.
  const Zenth::Coord after = length - thumb - before;

  // Each part is the track with its start moved forward and its length set.
  auto section = [&](Zenth::Coord offset, Zenth::Coord sectionLength) {
    Zenth::CoordRect rect = track;
    if (m_vertical) {
      rect.y += offset;
      rect.height = sectionLength;
    } else {
      rect.x += offset;
      rect.width = sectionLength;
    }
    return rect;
  };
  m_partRects[kPartPageBefore] = section(0.0, before);
  m_partRects[kPartThumb] = section(before, thumb);
  m_partRects[kPartPageAfter] = section(before + thumb, after);
}

// The thumb and page areas lie on top of the track, so the track is tested last. Points outside
// the bar give the background as well.
CVScrollBar::EPartKind CVScrollBar::FindPart(const Zenth::CoordPoint &point) const {
  for (EPartKind part :
       {kPartEndArrow, kPartStartArrow, kPartPageAfter, kPartPageBefore, kPartThumb, kPartTrack}) {
    const Zenth::CoordRect &rect = m_partRects[part];
    if (rect.x <= point.x && point.x < rect.Right() && rect.y <= point.y && point.y < rect.Bottom())
      return part;
  }
  return kPartBackground;
}

void CVScrollBar::PartHitAction(EPartKind part) {
  if (part != kPartBackground)
    InvokeCallbacks(this, part);
}

void CVScrollBar::FireAction(EPartKind part) {
  PartHitAction(part);
}

// Starts a press but invokes no callback yet: the first timer tick or an early release does that.
void CVScrollBar::OnMouseDown(const IMouseButtonDownEvent *event) {
  if (m_flags.disabled || event->ButtonIndex() != 0 || !CanScroll())
    return;
  const Zenth::CoordPoint location = event->Location();
  const EPartKind part = FindPart(location);
  if (part == kPartBackground)
    return;
  m_lastMousePoint = location;
  m_valueAtMouseDown = m_value;
  m_trackedPart = part;
  m_actionPending = true;
  m_flags.tracking = true;
  m_flags.inside = true;
  NeedsDisplay(true);
  // The thumb follows the pointer through drags and needs no repeat.
  if (part != kPartThumb)
    m_repeatTimerID = AcquireTimer(m_repeatInterval);
}

void CVScrollBar::OnMouseDrag(const IMouseDragEvent *event) {
  if (m_flags.disabled || !m_flags.tracking)
    return;
  const Zenth::CoordPoint current = event->CurrentLocation();
  if (m_trackedPart == kPartThumb) {
    const Zenth::CoordPoint moved = event->StartToCurrentVector();
    const Zenth::Coord distance = m_vertical ? moved.y : moved.x;
    const Zenth::Coord travel =
        LengthOf(m_partRects[kPartTrack]) - LengthOf(m_partRects[kPartThumb]);
    // Counts from the value at the press and the whole distance since, so rounding does not build
    // up and moving back restores the value. With a track of 168 and a thumb of 42 the travel is
    // 126, so a drag of 63 adds 0.5.
    const double value = std::clamp(m_valueAtMouseDown + (distance / travel).Value(), 0.0, 1.0);
    if (value == m_value)
      return;
    m_value = value;
    // The thumb is moved before the callbacks run, so they see the value and the geometry in step.
    CalcThumbPartRects();
    NeedsDisplay(true);
    m_lastMousePoint = current;
    InvokeCallbacks(this, kPartThumb);
    return;
  }
  // Leaving the pressed part pauses the repeat, and coming back resumes it.
  const bool inside = FindPart(current) == m_trackedPart;
  if (inside != m_flags.inside) {
    m_flags.inside = inside;
    NeedsDisplay(true);
  }
  m_lastMousePoint = current;
}

void CVScrollBar::OnTimer(unsigned long long) {
  if (m_flags.disabled || !m_flags.tracking)
    return;
  // Tested again at each tick because the parts can move under a resting pointer: paging stops
  // when the thumb reaches it. After that only a drag back onto the part sets inside again.
  const EPartKind hit = FindPart(m_lastMousePoint);
  if (hit != m_trackedPart) {
    m_flags.inside = false;
    NeedsDisplay(true);
    return;
  }
  if (!m_flags.inside)
    return;
  // The first tick acts; then the bar waits eight ticks before repeating at every tick.
  if (m_actionPending) {
    m_actionPending = false;
    // The action runs at tick 1, ticks 2 to 9 count down from 8 to 0, and tick 10 runs it again.
    m_repeatDelayCounter = 8;
  } else if (m_repeatDelayCounter > 0) {
    --m_repeatDelayCounter;
    return;
  }
  FireAction(hit);
}

void CVScrollBar::OnMouseUp(const IMouseButtonUpEvent *) {
  if (!m_flags.tracking)
    return;
  ReleaseMouse();
  // Cleared before the final action, so its callbacks see the press as over.
  m_flags.tracking = false;
  // A press on the thumb took no timer, which leaves the id at 0.
  if (m_repeatTimerID) {
    ReleaseTimer(m_repeatTimerID);
    m_repeatTimerID = 0;
  }
  // A click shorter than one tick still acts once.
  if (m_flags.inside && m_trackedPart != kPartThumb && m_actionPending) {
    m_actionPending = false;
    FireAction(m_trackedPart);
  }
  // Reset only now, as the final action above still needs the pressed part.
  m_trackedPart = kPartBackground;
  NeedsDisplay(true);
}
