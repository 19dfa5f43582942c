// The window side of a top-level view, which the host implements for each of its windows: display
// scheduling, display notifications of views with host views, back-buffer notifications, tool
// tips, cursors, drags, the rendering bracket, screen conversions and a cache of rendered images.
//
// The object that implements it is normally also that top-level view (an IView): the library
// reaches the view from the back end by a dynamic cast. Such a view answers itself from
// GetTopMostViewBackEnd() and clears its own orphaned flag so that its subtree counts as shown.
// Views keep the back end only with a token that expires when it dies, so a window view may be
// destroyed in any state, and a separate back end object may die before its views.
#pragma once

#include "host/support/CoordRect.h"
#include "host/support/unistring.h"
#include "views/core/BinnedDirtyRectCollection.h"
#include "views/core/IView.h"

#include <boost/unordered_map.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>

class BasicDirtyRectCollection;
class ImageCacheEntry;
class IMouseEvent;
class Pictor;

class ITopLevelViewBackEnd {
public:
  virtual ~ITopLevelViewBackEnd();

  // The view-system object that owns the window's views.
  virtual Pictor *GetOwningPictor() = 0;
  // The top-level view that this back end is (the same object); null while it is not yet one.
  IView *GetTopLevelView() const;
  // A token that expires when this back end begins to die.
  std::weak_ptr<const void> GetLifetime() const { return m_lifetime; }

  // Display scheduling: integer rectangles without overlaps, or one growing union rectangle in
  // union mode.
  virtual Zenth::CoordRectQuickList GetCurrentRectsScheduledForDisplay() const;
  // Whether the rectangle set holds anything; the union rectangle does not count.
  virtual bool HasDirtyRects() const;
  virtual void ClearCurrentRectsScheduledForDisplay();
  virtual void ScheduleRectForPresentation(const Zenth::CoordRect &rect);
  virtual void ScheduleDisplayRect(const Zenth::CoordRect &rect);
  virtual void DisplayIfNeeded();

  virtual void SetToolTip(const Zenth::unistring &toolTip);
  virtual void DoPreEventDispatchBehavior();
  // Starts a new task-latency period.
  virtual void DoPreUpdateBehavior();
  virtual void OnResizeComplete();
  virtual std::shared_ptr<XInternalDragReference> CreateDragObjectForView(IView *view);
  virtual bool BeginDragForView(IView *view, const IMouseEvent *event,
                                XInternalDragReference *&drag, const Zenth::CoordPoint &point,
                                IImage *image);
  virtual void SetCurrentVisibleCursor(IView::CursorType cursor);

  // Views with host views that wait for display, each with its dirty rectangles; an empty
  // collection stands for the whole view.
  virtual bool HasPendingDisplayNotifications() const;
  // The zero rectangle registers the whole view; other rectangles are widened to whole units.
  virtual void RegisterViewForDisplayNotification(IView *view, const Zenth::CoordRect &rect);
  virtual bool UnregisterViewForDisplayNotification(IView *view);
  // Asks every view under the pending rectangles, once each, to prepare for display.
  virtual void PrepareViewsForPendingDisplay();
  // Hands each registered view its optimised rectangles; registrations made meanwhile wait for
  // the next delivery.
  virtual void UpdateViewsForPendingDisplay(bool display);

  virtual bool BeginRendering();
  virtual void EndRendering();

  virtual Zenth::CoordPoint
  GetNativeScreenCoordinatesFromPictorScreenCoordinates(const Zenth::CoordPoint &point) const;
  virtual Zenth::CoordPoint
  GetPictorScreenCoordinatesFromNativeScreenCoordinates(const Zenth::CoordPoint &point) const;
  virtual Zenth::CoordRect
  GetNativeScreenBoundingRectFromPictorScreenBoundingRect(const Zenth::CoordRect &rect) const;
  virtual Zenth::CoordRect
  GetPictorScreenBoundingRectFromNativeScreenBoundingRect(const Zenth::CoordRect &rect) const;

  // Grows the union rectangle (or starts it), whatever the mode.
  void AddUnionRect(const Zenth::CoordRect &rect);
  void SetUnionMode(bool unionMode) { m_unionMode = unionMode; }
  bool IsInUnionMode() const { return m_unionMode; }

  void RegisterViewBeforeBackBufferDisplayNotification(IView *view);
  void RegisterViewAfterBackBufferDisplayNotification(IView *view);
  bool UnregisterViewBeforeBackBufferDisplayNotification(IView *view);
  bool UnregisterViewAfterBackBufferDisplayNotification(IView *view);
  // Each registered view, in pointer order, from a copy of the set: views may unregister
  // themselves (or others, which are then passed over) while they are notified.
  void NotifyRegisteredViewsBeforeBackBufferDisplay();
  void NotifyRegisteredViewsAfterBackBufferDisplay();

  // Rendered images of views by key. The cache owns its entries: an entry added under a key that
  // holds another destroys the other.
  ImageCacheEntry *GetImage(const std::string &key) const;
  void AddImage(const std::string &key, std::unique_ptr<ImageCacheEntry> entry) const;
  // Takes over the entry; adding the entry the key already holds does nothing.
  void AddImage(const std::string &key, ImageCacheEntry *entry) const;
  void RemoveImage(const std::string &key) const;
  void RemoveAllImages() const;

  // The window's native scroll view, retained; null when there is none.
  void SetNativeScrollView(void *scrollView);
  void *GetNativeScrollView() const { return m_nativeScrollView.get(); }

protected:
  ITopLevelViewBackEnd();
  ITopLevelViewBackEnd(const ITopLevelViewBackEnd &) = delete;
  ITopLevelViewBackEnd &operator=(const ITopLevelViewBackEnd &) = delete;

private:
  std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
  mutable boost::unordered_map<std::string, std::unique_ptr<ImageCacheEntry>> m_imageCache;
  std::unique_ptr<BasicDirtyRectCollection> m_displayRects;
  Zenth::CoordRect m_unionRect;
  bool m_unionRectValid = false;
  bool m_unionMode = false;
  std::map<IView *, BinnedDirtyRectCollection> m_displayNotifications;
  std::set<IView *> m_beforeBackBufferViews;
  std::set<IView *> m_afterBackBufferViews;
  NSRef<void *> m_nativeScrollView;
  // Found by a cross cast on first use: views ask for their top-most view at every event.
  mutable IView *m_topLevelView = nullptr;
};
