// A base view's life and its small options: visibility, clipping, content, user flags, cursors,
// capture and hooks, synthesized clicks, drags, geometry observers, scrolling into view and
// autoresizing.
#include "views/core/BaseView.h"

#include "views/core/EventSystem.h"
#include "views/core/IEvent.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/Pictor.h"
#include "views/core/PlatformServices.h"

// Options are kept as bits in shared flag words, and setters with side effects return early when
// nothing changes. Mouse, keyboard and hook requests are passed on to the pictor or its event
// system, drags to the top-level back end, and scrolling climbs the chain of parents. A view may
// lack a pictor, a parent or a back end, and the platform hooks may be unset; the methods then do
// nothing or give a neutral answer.
BaseView::BaseView() : IView(Pictor::GetDefaultInstance()) {}

void BaseView::AccessibilityObjectDeleter::operator()(AccessibilityObject *object) const {
  if (auto deleteAccessibilityObject = platformServices().deleteAccessibilityObject)
    deleteAccessibilityObject(object);
}

BaseView::~BaseView() {
  // The accessibility object goes first, while the view it was created for still has its children.
  m_accessibilityObject.reset();
  RemoveAllChildrenOfDyingView();
}

AccessibilityObject *BaseView::getAccessibilityObject() {
  // Created on the first request and then kept. Without a creation hook the answer is null, and
  // the next request tries again.
  if (!m_accessibilityObject)
    if (auto createAccessibilityObject = platformServices().createAccessibilityObject)
      m_accessibilityObject.reset(createAccessibilityObject(*this));
  return m_accessibilityObject.get();
}

void BaseView::Automation_NotifyEvent(EventType type) {
  const IView *top = GetTopMostView();
  // A tree whose root is not a top-level view posts nothing; a view without any top-most view
  // still does.
  if (top != nullptr && !top->IsTopLevelView())
    return;
  if (auto postAccessibilityNotification = platformServices().postAccessibilityNotification)
    postAccessibilityNotification(*this, type);
}

void BaseView::SetVisible(bool visible) {
  if (IsVisible() == visible)
    return;
  // The redraw is requested while the view counts as visible: before the flag falls when hiding,
  // after it rises when showing. Swapping these steps would ask for the redraw of a hidden view.
  if (!visible) {
    SetFlags(kFlagRedisplaysOnGeometryChange, false);
    NeedsDisplay(false);
    SetFlags(kFlagVisible, false);
  } else {
    SetFlags(kFlagVisible, true);
    // Hiding cleared only the active flag. The requested one kept the caller's wish, which takes
    // effect again here, including a change made while the view was hidden.
    SetFlags(kFlagRedisplaysOnGeometryChange, HasFlags(kFlagRedisplayOnGeometryChangeRequested));
    NeedsDisplay(false);
  }
  // The view itself is told too; for a base-backed view this aborts a running animation.
  AncestorStateHasChanged(this, kAncestorVisibilityChanged);
}

bool BaseView::IsVisible() const {
  return HasFlags(kFlagVisible);
}

void BaseView::SetDescendentsExcludedFromRenderByUserFlags(unsigned flags) {
  // The user flags share m_flags with the options, moved up into a field of their own. Bits
  // outside the mask are dropped so that they can't spill into neighbouring options, and the
  // getter shifts the field back down.
  m_flags = (m_flags & ~kExcludedDescendantsMask) |
            ((flags & kUserFlagsMask) << kExcludedDescendantsShift);
}

unsigned BaseView::GetDescendentsExcludedFromRenderByUserFlags() {
  return (m_flags & kExcludedDescendantsMask) >> kExcludedDescendantsShift;
}

void BaseView::SetAutoRedisplayOnGeometryChange(bool redisplay) {
  // The wish is recorded in any case. For a hidden view, true stops at that, while false also
  // clears the active flag at once.
  SetFlags(kFlagRedisplayOnGeometryChangeRequested, redisplay);
  // A hidden view starts redisplaying when it is shown again.
  if (!(redisplay && !IsVisible()))
    SetFlags(kFlagRedisplaysOnGeometryChange, redisplay);
}

bool BaseView::DoesAutoRedisplayOnGeometryChange() const {
  return HasFlags(kFlagRedisplaysOnGeometryChange);
}

void BaseView::SetHasHomogeneousRect(bool homogeneous) {
  SetFlags(kFlagHasHomogeneousRect, homogeneous);
}

bool BaseView::HasHomogeneousRect() const {
  return HasFlags(kFlagHasHomogeneousRect);
}

Zenth::CoordRect BaseView::GetHomogeneousRect() const {
  // The base gives the zero rectangle whatever the flag says.
  return Zenth::CoordRect::kZero;
}

void BaseView::SetHasHorizontalSymmetry(bool symmetric) {
  SetFlags(kFlagHorizontalSymmetry, symmetric);
}

bool BaseView::HasHorizontalSymmetry() const {
  return HasFlags(kFlagHorizontalSymmetry);
}

void BaseView::SetHasVerticalSymmetry(bool symmetric) {
  SetFlags(kFlagVerticalSymmetry, symmetric);
}

bool BaseView::HasVerticalSymmetry() const {
  return HasFlags(kFlagVerticalSymmetry);
}

unsigned BaseView::GetUserFlags() const {
  return m_secondFlags & kUserFlagsMask;
}

void BaseView::SetUserFlags(unsigned flags) {
  // Only the user bits are replaced; the other bits of the word stay as they were. The cast
  // narrows the result, which the operators widen.
  m_secondFlags =
      static_cast<std::uint16_t>((m_secondFlags & ~kUserFlagsMask) | (flags & kUserFlagsMask));
}

void BaseView::SetClippedByParent(bool clipped) {
  // This return keeps the parent's count right: setting false twice must add 1 once, not twice.
  // The count goes up when a child stops being clipped and down when it is clipped again.
  if (HasFlags(kFlagClippedByParent) == clipped)
    return;
  SetFlags(kFlagClippedByParent, clipped);
  if (m_parent)
    m_parent->m_childrenNotClippedByParent += clipped ? -1 : 1;
}

bool BaseView::IsClippedByParent() const {
  return HasFlags(kFlagClippedByParent);
}

bool BaseView::DoesDrawContent() const {
  // A view that renders its children itself counts as drawing content, even after
  // SetDoesDrawContent(false).
  return (m_flags & (kFlagRendersChildrenItself | kFlagDrawsContent)) != 0;
}

void BaseView::SetDoesDrawContent(bool drawsContent) {
  SetFlags(kFlagDrawsContent, drawsContent);
}

void BaseView::SetDefaultCursorEnabled(bool enabled) {
  SetFlags(kFlagDefaultCursorEnabled, enabled);
}

bool BaseView::DefaultCursorIsEnabled() const {
  return HasFlags(kFlagDefaultCursorEnabled);
}

// An enabled default cursor is shown at once.
void BaseView::SetDefaultCursor(CursorType cursor) {
  // Stored even while the default cursor is disabled, so that enabling it later finds the latest
  // choice.
  m_defaultCursor = cursor;
  if (DefaultCursorIsEnabled() && m_pictor)
    m_pictor->GetEventSystem()->SetCurrentCursor(this, cursor);
}

IView::CursorType BaseView::GetDefaultCursor() const {
  return m_defaultCursor;
}

IView::CursorType BaseView::GetMouseCursor() const {
  // The nearest view with an enabled default cursor wins, starting with this one; if the walk
  // passes the root, no cursor is expressed.
  for (const IView *view = this; view; view = view->m_parent)
    if (view->DefaultCursorIsEnabled())
      return view->GetDefaultCursor();
  return kNoCursorExpressed;
}

// Captures taken this way are explicit: no button up releases them.
void BaseView::CaptureMouse() {
  SetMouseCapture(this);
}

void BaseView::CaptureMouseUnlessOwnedByDescendant() {
  IView *capture = GetMouseCapture();
  // A capture held by a descendant is left alone, so a child in the middle of a drag or click
  // keeps its events. One held elsewhere is taken over.
  if (!capture || !capture->IsDescendantOf(this))
    SetMouseCapture(this);
}

void BaseView::ReleaseMouse() {
  // Only the view's own capture is given up; a view that took it in the meantime keeps it.
  if (GetMouseCapture() == this)
    SetMouseCapture(nullptr);
}

void BaseView::CaptureKeyboard() {
  SetKeyboardCapture(this);
}

void BaseView::CaptureKeyboardUnlessOwnedByDescendant() {
  IView *capture = GetKeyboardCapture();
  if (!capture || !capture->IsDescendantOf(this))
    SetKeyboardCapture(this);
}

void BaseView::ReleaseKeyboard() {
  // As with the mouse, another view's keyboard capture is not disturbed.
  if (GetKeyboardCapture() == this)
    SetKeyboardCapture(nullptr);
}

void BaseView::PushOntoEventHookChain() {
  if (m_pictor)
    m_pictor->GetEventSystem()->PushViewOntoEventHookChain(this);
}

void BaseView::RemoveFromEventHookChain() {
  if (m_pictor)
    m_pictor->GetEventSystem()->RemoveViewFromEventHookChain(this);
}

void BaseView::PassEventToView(const IEvent *event, IView *target) const {
  // Checked before the copy is made, since without a pictor nobody would take ownership of it.
  if (!event || !target || target->IsOrphaned() || !m_pictor)
    return;
  // The event system owns the copy from here on.
  if (IEvent *copy = event->NewEventInTermsOfAnotherView(target))
    m_pictor->GetEventSystem()->HandleNewTranslatedSystemEvent(copy, true);
}

void BaseView::SynthesizeMouseButtonDown(IView *view, const Zenth::CoordPoint &location, int button,
                                         unsigned long long modifiers) {
  if (m_pictor)
    m_pictor->SynthesizeMouseButtonDown(view, location, button, modifiers);
}

void BaseView::SynthesizeMouseButtonUp(IView *view, const Zenth::CoordPoint &location, int button,
                                       unsigned long long modifiers) {
  if (m_pictor)
    m_pictor->SynthesizeMouseButtonUp(view, location, button, modifiers);
}

void BaseView::SynthesizeMouseButtonClick(IView *view, const Zenth::CoordPoint &location,
                                          int button, unsigned long long modifiers) {
  if (m_pictor)
    m_pictor->SynthesizeMouseButtonClick(view, location, button, modifiers);
}

IView *BaseView::GetEnclosingScrollView() {
  // The base only asks upwards, so the answer is null unless an ancestor overrides this.
  return m_parent ? m_parent->GetEnclosingScrollView() : nullptr;
}

bool BaseView::OnDragSourceDataRequest(unsigned, XInternalDragReference *) {
  return false;
}

std::shared_ptr<XInternalDragReference> BaseView::CreateDragObject() {
  ITopLevelViewBackEnd *backEnd = GetTopLevelViewBackEnd();
  return backEnd ? backEnd->CreateDragObjectForView(this) : nullptr;
}

// The drag takes the pointer over: what pressed buttons and the pointer's moves started ends first.
bool BaseView::BeginDrag(const IMouseEvent *event, XInternalDragReference *&drag,
                         const Zenth::CoordPoint &point, IImage *image) {
  ITopLevelViewBackEnd *backEnd = GetTopLevelViewBackEnd();
  // Tested before the clean-up below, so that a drag that can't start leaves captures and pressed
  // buttons as they are.
  if (!backEnd)
    return false;
  CleanupEventSystem(nullptr, Pictor::GetDefaultInstance());
  return backEnd->BeginDragForView(this, event, drag, point, image);
}

void BaseView::ObserveGeometryChanges(IView *observer) {
  if (observer)
    m_geometryObservers.try_emplace(observer->ID(), observer->GetWeakSelf());
}

void BaseView::UnObserveGeometryChanges(IView *observer) {
  if (observer)
    m_geometryObservers.erase(observer->ID());
}

void BaseView::NotifyGeometryObservers() {
  // From a copy: observers may stop observing, or die, while they are told.
  std::vector<std::weak_ptr<IView>> observers;
  for (auto &[id, observer] : m_geometryObservers)
    observers.push_back(observer);
  for (const std::weak_ptr<IView> &observer : observers)
    if (std::shared_ptr<IView> alive = observer.lock())
      alive->OnObservedViewGeometryChange(this);
}

void BaseView::ScrollToVisible(bool flag) {
  ScrollRectToVisible(GetBounds(), flag);
}

void BaseView::ScrollRectToVisible(const Zenth::CoordRect &rect, bool flag) {
  // The pictor's switch is tested here, where the request starts; the climb through the parents
  // below does not test it again.
  if (m_pictor && m_pictor->IsScrollingIntoViewEnabled())
    ScrollRectOfDescendentViewToVisible(rect, this, flag);
}

void BaseView::ScrollRectOfDescendentViewToVisible(const Zenth::CoordRect &rect, IView *view,
                                                   bool flag) {
  // Rectangle and view go up unchanged, so an overriding ancestor knows whose coordinates the
  // rectangle is in. At the root the request ends without effect.
  if (m_parent)
    m_parent->ScrollRectOfDescendentViewToVisible(rect, view, flag);
}

void BaseView::AdjustScrollRectOfDescendent(Zenth::CoordRect &rect, const Zenth::CoordRect &limit,
                                            IView *view) {
  // Only a request for this very view is cut down; rectangles of its descendants pass unchanged.
  if (view != this)
    return;
  // A rectangle of 500 by 40 with a limit of 300 by 200 becomes 300 by 40. Its origin stays, so
  // the part at the top left is what is scrolled to.
  rect.width = Zenth::Min(rect.width, limit.width);
  rect.height = Zenth::Min(rect.height, limit.height);
}

void BaseView::ResizeSubviewsWithOldSize(const Zenth::CoordPoint &oldSize) {
  NotifyChildrenOfSizeDidChange(oldSize);
}

void BaseView::ResizeWithOldSuperviewSize(const Zenth::CoordPoint &oldSize) {
  if (!m_parent)
    return;
  // The parent must have its new size by now, because the change is measured against it. A parent
  // going from 300 by 200 to 350 by 180 gives a difference of (50, -20), which the mask then
  // distributes.
  Zenth::CoordRect parentRect =
      m_parent->HasExplicitBounds() ? m_parent->GetExplicitBounds() : m_parent->GetFrame();
  AdjustViewWithAutoresizingMask(GetAutoresizingMask(),
                                 Zenth::CoordPoint(parentRect.width, parentRect.height) - oldSize);
}

void BaseView::SetAutoresizingMask(unsigned mask) {
  m_autoresizingMask = mask;
}

unsigned BaseView::GetAutoresizingMask() const {
  return m_autoresizingMask;
}

// The base keeps no dirty regions and no backing store: the list is left untouched, BeginUpdate
// reports false, and the remaining calls have no effect.
void BaseView::GetDirtyRegionList(Zenth::CoordRectQuickList &) const {}
void BaseView::ClearDirtyRegions() {}

bool BaseView::BeginUpdate() {
  return false;
}

void BaseView::EndUpdate() {}
void BaseView::ScrollDirtyRegions(const Zenth::CoordRect &, const Zenth::CoordPoint &) {}
void BaseView::ScrollBackingStore(const Zenth::CoordRect &, const Zenth::CoordPoint &) {}
void BaseView::processUpdate(const Zenth::CoordRect &) {}
