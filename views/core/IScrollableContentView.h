// The content view of a scroll view: the clip through which its document view is seen, holding
// the scroll position as the origin of the document view's viewport, and the delegate (the scroll
// view) that hears of scrolling.
#pragma once

#include "views/core/BaseBackedView.h"

// What a scroll view's content view is, whether it scrolls or not.
class IContentView : public BaseBackedView {};

class IScrollableContentView : public IContentView {
public:
  virtual IView *GetDocumentView() const = 0;
  // Moves by the delta unless the position is kept; invalidates only what the move exposes when
  // asked to, everything visible otherwise.
  virtual void Scroll(const Zenth::CoordPoint &delta, bool keepPosition, bool exposedOnly) = 0;
  virtual void ScrollTo(const Zenth::CoordPoint &position, bool exposedOnly) = 0;
  virtual Zenth::CoordPoint GetMinScrollPos() const = 0;
  virtual Zenth::CoordPoint GetMaxScrollPos() const = 0;
  virtual Zenth::CoordPoint GetCurScrollPos() const = 0;
  virtual Zenth::CoordRect GetDocumentBounds() const = 0;
  virtual void SetDocumentBounds(const Zenth::CoordRect &bounds) = 0;
};

class IScrollableContentViewDelegate {
public:
  virtual ~IScrollableContentViewDelegate() = default;
  virtual void OnAboutToScrollInteractively() = 0;
  virtual void OnScrollableContentViewScrollPositionHasChanged() = 0;
  virtual void OnEndedInteractiveScrolling() = 0;
};
