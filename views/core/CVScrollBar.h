// A scroll bar the library draws itself: two arrows, the page regions either side of a thumb as
// long as the visible part of what it scrolls, and auto-repeat while an arrow or page region is
// held. The callbacks hear the part that acted and read the new value from the bar.
#pragma once

#include "views/core/CVActionControl.h"
#include "views/graphics/igColor.h"

#include <array>

class CVScrollBar : public CVActionControl {
public:
  // Values are fixed: FindPart answers them and the callbacks receive them as action codes.
  enum EPartKind : int {
    kPartBackground = 0, // the whole bar, and the answer for a point in no other part
    kPartEndArrow = 1,
    kPartStartArrow = 2,
    kPartPageAfter = 3,
    kPartPageBefore = 4,
    kPartThumb = 5,
    kPartTrack = 6, // between the arrows; hit, never drawn
  };
  static constexpr int kPartCount = 7;

  // How each drawn part (0 to 5) is drawn: graphics, part rect, part, pressed, active, fill
  // colour, line colour, pixel width.
  using DrawProc = void (CVScrollBar::*)(IGraphics *, const Zenth::CoordRect &, EPartKind, bool,
                                         bool, igColor, igColor, float);
  static const DrawProc sDrawProcs[6];

  CVScrollBar();

  void Init() override;
  virtual void CalcThumbPartRects();
  virtual void CalcAllPartRects(const Zenth::CoordRect &bounds);
  virtual void DrawPart(IGraphics *graphics, EPartKind part);

  // Neither clamps; a change recomputes the thumb and redraws.
  void SetProportionalValue(double value);
  void SetProportionalView(double proportion);
  double GetProportionalValue() const { return m_value; }
  double GetProportionalView() const { return m_visibleProportion; }
  bool IsVertical() const { return m_vertical; }
  // How the host makes a horizontal bar (Init makes it vertical): the parts are laid out again.
  void SetVertical(bool vertical);

  EPartKind FindPart(const Zenth::CoordPoint &point) const;
  const Zenth::CoordRect &GetPartRect(EPartKind part) const { return m_partRects[part]; }
  void PartHitAction(EPartKind part);

  void SetExplicitBounds(const Zenth::CoordRect &bounds) override;
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;
  void OnTimer(unsigned long long timerID) override;
  void OnMouseDown(const IMouseButtonDownEvent *event) override;
  void OnMouseDrag(const IMouseDragEvent *event) override;
  void OnMouseUp(const IMouseButtonUpEvent *event) override;
  using CVActionControl::OnMouseDown;
  using CVActionControl::OnMouseUp;

  void DrawBackground(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind part,
                      bool pressed, bool active, igColor fill, igColor line, float pixelWidth);
  void DrawArrowRegion(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind part,
                       bool pressed, bool active, igColor fill, igColor line, float pixelWidth);
  void DrawArrow(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind part, bool pressed,
                 bool active, igColor fill, igColor line, float pixelWidth);
  void DrawPageRegion(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind part,
                      bool pressed, bool active, igColor fill, igColor line, float pixelWidth);
  void DrawThumbRegion(IGraphics *graphics, const Zenth::CoordRect &rect, EPartKind part,
                       bool pressed, bool active, igColor fill, igColor line, float pixelWidth);

private:
  // Whether the thumb has a length to move along: a proportion strictly between 0 and 1.
  bool CanScroll() const { return m_visibleProportion != 1.0 && m_visibleProportion != 0.0; }
  Zenth::Coord LengthOf(const Zenth::CoordRect &rect) const {
    return m_vertical ? rect.height : rect.width;
  }
  void FireAction(EPartKind part);

  EPartKind m_trackedPart = kPartBackground;
  int m_repeatDelayCounter = 0;
  bool m_actionPending = false;
  bool m_vertical = true;
  unsigned long long m_repeatTimerID = 0;
  float m_repeatInterval = 0.0625f;
  double m_value = 0.2;
  double m_visibleProportion = 1.0;
  Zenth::CoordPoint m_lastMousePoint;
  double m_valueAtMouseDown = 0;
  std::array<Zenth::CoordRect, kPartCount> m_partRects{};
  Zenth::Coord m_reserved; // set to 1 by Init, read by no one
};
