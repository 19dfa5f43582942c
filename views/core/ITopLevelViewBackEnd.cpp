// The library's half of a window back end: display rectangles, pending display of views with host
// views, back-buffer notifications, the image cache, and the defaults of the host's slots.
#include "views/core/ITopLevelViewBackEnd.h"

#include "host/support/Task.h"
#include "views/core/BasicDirtyRectCollection.h"
#include "views/core/ImageCacheEntry.h"

#include <algorithm>
#include <list>
#include <vector>

ITopLevelViewBackEnd::ITopLevelViewBackEnd()
    : m_displayRects(std::make_unique<BasicDirtyRectCollection>()) {
  m_imageCache.max_load_factor(1.0f);
}

// The token goes first, so a view that looks up its cached back end during the rest of the
// teardown finds it expired. Left to member destruction it would expire last, because it is
// declared first.
ITopLevelViewBackEnd::~ITopLevelViewBackEnd() {
  m_lifetime.reset();
  RemoveAllImages();
  SetNativeScrollView(nullptr);
}

// In union mode the answer holds one rectangle or none, and the integer set is not consulted.
// Otherwise each integer rectangle is converted back to coordinates. The list is a copy, so the
// caller may schedule or clear while walking it.
Zenth::CoordRectQuickList ITopLevelViewBackEnd::GetCurrentRectsScheduledForDisplay() const {
  Zenth::CoordRectQuickList rects;
  if (m_unionMode) {
    if (m_unionRectValid)
      rects.Append(m_unionRect);
    return rects;
  }
  for (const BasicDirtyRect &rect : m_displayRects->GetRects())
    rects.Append(Zenth::CoordRect(static_cast<double>(rect.x), static_cast<double>(rect.y),
                                  static_cast<double>(rect.width),
                                  static_cast<double>(rect.height)));
  return rects;
}

bool ITopLevelViewBackEnd::HasDirtyRects() const {
  return !m_displayRects->IsEmpty();
}

// Both stores are emptied whatever the mode, because SetUnionMode() neither moves nor drops what
// was scheduled under the other mode.
void ITopLevelViewBackEnd::ClearCurrentRectsScheduledForDisplay() {
  m_displayRects->Clear();
  m_unionRectValid = false;
}

void ITopLevelViewBackEnd::ScheduleRectForPresentation(const Zenth::CoordRect &) {}

// Only the store of the current mode takes the rectangle. What the other store holds stays there,
// unseen by GetCurrentRectsScheduledForDisplay(), until the mode changes back or everything is
// cleared.
void ITopLevelViewBackEnd::ScheduleDisplayRect(const Zenth::CoordRect &rect) {
  if (m_unionMode) {
    AddUnionRect(rect);
    return;
  }
  m_displayRects->AddRect({rect.x.AsLongLong(), rect.y.AsLongLong(), rect.width.AsLongLong(),
                           rect.height.AsLongLong()});
}

// Clearing resets only the flag and leaves the old rectangle in place. The flag therefore decides
// whether the new rectangle replaces a stale one or grows a current one.
void ITopLevelViewBackEnd::AddUnionRect(const Zenth::CoordRect &rect) {
  if (m_unionRectValid)
    m_unionRect.Union(rect);
  else
    m_unionRect = rect;
  m_unionRectValid = true;
}

void ITopLevelViewBackEnd::DisplayIfNeeded() {}
IView *ITopLevelViewBackEnd::GetTopLevelView() const {
  // Only a successful cast is remembered. While the object is still being constructed the cast can
  // give null, and the next call tries again. The pointer needs no lifetime check, since it refers
  // to this same object.
  if (!m_topLevelView)
    m_topLevelView = dynamic_cast<IView *>(const_cast<ITopLevelViewBackEnd *>(this));
  return m_topLevelView;
}

void ITopLevelViewBackEnd::SetToolTip(const Zenth::unistring &) {}
void ITopLevelViewBackEnd::DoPreEventDispatchBehavior() {}

void ITopLevelViewBackEnd::DoPreUpdateBehavior() {
  Zenth::Task::UpdateTimeout();
}

void ITopLevelViewBackEnd::OnResizeComplete() {}

std::shared_ptr<XInternalDragReference> ITopLevelViewBackEnd::CreateDragObjectForView(IView *) {
  return nullptr;
}

// By default no drag starts, and the caller's drag reference is left as it was passed.
bool ITopLevelViewBackEnd::BeginDragForView(IView *, const IMouseEvent *, XInternalDragReference *&,
                                            const Zenth::CoordPoint &, IImage *) {
  return false;
}

void ITopLevelViewBackEnd::SetCurrentVisibleCursor(IView::CursorType) {}

bool ITopLevelViewBackEnd::HasPendingDisplayNotifications() const {
  return !m_displayNotifications.empty();
}

void ITopLevelViewBackEnd::RegisterViewForDisplayNotification(IView *view,
                                                              const Zenth::CoordRect &rect) {
  // try_emplace leaves an existing collection alone. The created flag tells a new collection,
  // empty because nothing was added yet, from an old one whose emptiness means the whole view.
  auto [entry, created] = m_displayNotifications.try_emplace(view);
  BinnedDirtyRectCollection &collection = entry->second;
  // An existing empty collection already stands for the whole view.
  if (!created && collection.GetCount() == 0)
    return;
  if (rect == Zenth::CoordRect::kZero) {
    // Dropping the rectangles is what widens the entry to the whole view. If a view registers one
    // rectangle, then the zero rectangle, then another one, the last returns early above and the
    // collection stays empty.
    collection.ClearAllRects();
    return;
  }
  BinnedDirtyRect whole = EnclosingBinnedDirtyRect(rect);
  if (whole.right >= whole.left && whole.bottom >= whole.top)
    collection.Add_Rect(&whole);
}

bool ITopLevelViewBackEnd::UnregisterViewForDisplayNotification(IView *view) {
  return m_displayNotifications.erase(view) > 0;
}

// The views are gathered first and called afterwards, so a view that registers again while
// preparing does not disturb the walk over the map. The registrations are only read here;
// UpdateViewsForPendingDisplay() consumes them.
void ITopLevelViewBackEnd::PrepareViewsForPendingDisplay() {
  std::list<IView *> hit;
  IViewVisitor visitor;
  for (auto &[view, collection] : m_displayNotifications) {
    if (collection.GetCount() == 0) {
      view->GetAllViewsHit(view->GetBounds(), visitor, false, hit);
      continue;
    }
    Zenth::CoordRectQuickList rects;
    collection.GetDirtyRects(rects);
    for (const Zenth::CoordRect &rect : rects)
      view->GetAllViewsHit(rect, visitor, false, hit);
  }
  // The window's own scheduled rectangles take part only when this back end is also a view, as
  // they are hit-tested from the top-level view down.
  if (IView *self = GetTopLevelView())
    for (const Zenth::CoordRect &rect : GetCurrentRectsScheduledForDisplay())
      self->GetAllViewsHit(rect, visitor, false, hit);
  // A view under several rectangles can be hit more than once, and std::unique drops only
  // neighbouring duplicates, hence the sort. Hits B, A, B become A, B, B and then A, B. The order
  // of the calls is by address, not by depth in the hierarchy.
  std::vector<IView *> views(hit.begin(), hit.end());
  std::sort(views.begin(), views.end());
  views.erase(std::unique(views.begin(), views.end()), views.end());
  for (IView *view : views)
    view->PrepareForPendingDisplay();
}

void ITopLevelViewBackEnd::UpdateViewsForPendingDisplay(bool display) {
  DoPreUpdateBehavior();
  // Preparation must come before the swap, because it reads the registered map. What views
  // register while preparing is therefore still part of this delivery.
  PrepareViewsForPendingDisplay();
  std::map<IView *, BinnedDirtyRectCollection> pending;
  // After the swap the member map is empty and the loop walks a local one. A view that registers
  // again from UpdateForPendingDisplay() lands in the member map, neither altering the loop nor
  // being called twice in it.
  pending.swap(m_displayNotifications);
  for (auto &[view, collection] : pending) {
    if (collection.GetCount() == 0) {
      // The zero rectangle means the whole view here, just as it does at registration.
      view->UpdateForPendingDisplay(Zenth::CoordRect::kZero);
      continue;
    }
    Zenth::CoordRectQuickList rects;
    collection.GetDirtyRects(rects);
    for (const Zenth::CoordRect &rect : rects)
      view->UpdateForPendingDisplay(rect);
  }
  if (display)
    DisplayIfNeeded();
}

bool ITopLevelViewBackEnd::BeginRendering() {
  return true;
}

void ITopLevelViewBackEnd::EndRendering() {}

// This and the three conversions below hand their argument back, so by default native and Pictor
// screen coordinates are the same.
Zenth::CoordPoint ITopLevelViewBackEnd::GetNativeScreenCoordinatesFromPictorScreenCoordinates(
    const Zenth::CoordPoint &point) const {
  return point;
}

Zenth::CoordPoint ITopLevelViewBackEnd::GetPictorScreenCoordinatesFromNativeScreenCoordinates(
    const Zenth::CoordPoint &point) const {
  return point;
}

Zenth::CoordRect ITopLevelViewBackEnd::GetNativeScreenBoundingRectFromPictorScreenBoundingRect(
    const Zenth::CoordRect &rect) const {
  return rect;
}

Zenth::CoordRect ITopLevelViewBackEnd::GetPictorScreenBoundingRectFromNativeScreenBoundingRect(
    const Zenth::CoordRect &rect) const {
  return rect;
}

// The registrations are sets: registering a view twice gives one notification, and one
// unregistration undoes both. The sets hold bare pointers, so a view has to unregister before it
// dies.
void ITopLevelViewBackEnd::RegisterViewBeforeBackBufferDisplayNotification(IView *view) {
  m_beforeBackBufferViews.insert(view);
}

void ITopLevelViewBackEnd::RegisterViewAfterBackBufferDisplayNotification(IView *view) {
  m_afterBackBufferViews.insert(view);
}

bool ITopLevelViewBackEnd::UnregisterViewBeforeBackBufferDisplayNotification(IView *view) {
  return m_beforeBackBufferViews.erase(view) > 0;
}

bool ITopLevelViewBackEnd::UnregisterViewAfterBackBufferDisplayNotification(IView *view) {
  return m_afterBackBufferViews.erase(view) > 0;
}

namespace {

// Notifies from a copy, so that views may unregister while notified; a view that left the set
// meanwhile (it may have died) is passed over.
void NotifyRegisteredViews(const std::set<IView *> &registered, void (IView::*notification)()) {
  // A view that registers during the round is not in the copy and is first notified in the next
  // round.
  std::set<IView *> views = registered;
  for (IView *view : views)
    if (registered.count(view))
      (view->*notification)();
}

} // namespace

void ITopLevelViewBackEnd::NotifyRegisteredViewsBeforeBackBufferDisplay() {
  NotifyRegisteredViews(m_beforeBackBufferViews,
                        &IView::OnTopLevelHierarchyBeforeBackBufferDisplay);
}

void ITopLevelViewBackEnd::NotifyRegisteredViewsAfterBackBufferDisplay() {
  NotifyRegisteredViews(m_afterBackBufferViews, &IView::OnTopLevelHierarchyAfterBackBufferDisplay);
}

// The cache keeps ownership, so the pointer is good only until the key is replaced or removed, or
// the cache is cleared.
ImageCacheEntry *ITopLevelViewBackEnd::GetImage(const std::string &key) const {
  auto found = m_imageCache.find(key);
  return found == m_imageCache.end() ? nullptr : found->second.get();
}

void ITopLevelViewBackEnd::AddImage(const std::string &key,
                                    std::unique_ptr<ImageCacheEntry> entry) const {
  auto found = m_imageCache.find(key);
  // Without this test the assignment below would destroy the entry while storing a pointer to it.
  if (found != m_imageCache.end() && found->second == entry) {
    // The key's own entry handed in again: the cache goes on owning it, once.
    entry.release();
    return;
  }
  m_imageCache[key] = std::move(entry);
}

// Ownership passes at once, so the caller must not delete the entry afterwards. A pointer obtained
// from GetImage() under the same key is recognised by the other overload and kept.
void ITopLevelViewBackEnd::AddImage(const std::string &key, ImageCacheEntry *entry) const {
  AddImage(key, std::unique_ptr<ImageCacheEntry>(entry));
}

void ITopLevelViewBackEnd::RemoveImage(const std::string &key) const {
  m_imageCache.erase(key);
}

void ITopLevelViewBackEnd::RemoveAllImages() const {
  m_imageCache.clear();
}

void ITopLevelViewBackEnd::SetNativeScrollView(void *scrollView) {
  m_nativeScrollView = NSRef<void *>::retain(scrollView);
}
