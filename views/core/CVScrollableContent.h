// The library's scrollable content view: it scrolls its document view by moving the document's
// viewport, within limits that the document bounds and the viewport give, and redraws only what
// a scroll exposes when asked to.
#pragma once

#include "views/core/IScrollableContentView.h"

class CVScrollableContent : public IScrollableContentView {
public:
  // Adopts the document view as its child (a new CVCompositeDocumentView when null) and keeps the
  // delegate, which it does not own.
  void Init(IView *document, IScrollableContentViewDelegate *delegate);

  IView *GetDocumentView() const override { return m_documentView; }
  void Scroll(const Zenth::CoordPoint &delta, bool keepPosition, bool exposedOnly) override;
  void ScrollTo(const Zenth::CoordPoint &position, bool exposedOnly) override;
  // The document's origin.
  Zenth::CoordPoint GetMinScrollPos() const override;
  // Where the document's far edges meet the viewport's, never before the document's origin.
  Zenth::CoordPoint GetMaxScrollPos() const override;
  Zenth::CoordPoint GetCurScrollPos() const override;
  Zenth::CoordRect GetDocumentBounds() const override;
  void SetDocumentBounds(const Zenth::CoordRect &bounds) override;

  // The content view is never the view hit: its document and the scroll view's parts are.
  bool HitTest(const Zenth::CoordPoint &) const override { return false; }
  bool HitTest(const Zenth::CoordRect &, bool) const override { return false; }
  bool WantsNativeView() const override { return false; }
  // The bounds widened by the scroll view's overdraw fractions of their size.
  Zenth::CoordRect GetExplicitBoundsForVisibility() const override;
  // Also scrolls the part of the descendant's rectangle that lies in the content view into view.
  void ScrollRectOfDescendentViewToVisible(const Zenth::CoordRect &rect, IView *view,
                                           bool flag) override;

private:
  void InvalidateAfterScroll(const Zenth::CoordRect &oldVisible, bool exposedOnly);
  bool IsInsideNativeScrolling() const;

  IView *m_documentView = nullptr;
  IScrollableContentViewDelegate *m_delegate = nullptr;
};
