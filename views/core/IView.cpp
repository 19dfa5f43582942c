// A view's life, its attachment to the view-system object, its children list, orphaning,
// traversal, autoresizing, and the registry, message and event-system functions it forwards.
#include "views/core/IView.h"

#include "views/core/EventSystem.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/Pictor.h"

#include <cmath>

// A null argument leaves the view unregistered; a later SetPictor() can still attach it.
IView::IView(Pictor *pictor) {
  SetPictor(pictor);
}

// The children leave while this view is still registered, and the native view is cleaned up last.
// The derived parts are already gone, so virtual calls made from here reach IView's own versions.
IView::~IView() {
  RemoveAllChildrenOfDyingView();
  if (m_pictor)
    m_pictor->RemoveView(this);
  CleanUpNativeView();
}

// Attachment happens once: a null argument or a second Pictor is ignored, so the id, once given,
// stays the same here.
void IView::SetPictor(Pictor *pictor) {
  if (!pictor || m_pictor)
    return;
  m_pictor = pictor;
  m_id = pictor->AddNewView(this);
  // Children added before the attachment receive the Pictor now, and pass it on to their own
  // children. A child that is already attached returns at the guard, and its subtree is not
  // walked.
  for (const std::shared_ptr<IView> &child : m_children)
    child->SetPictor(pictor);
}

void IView::RemoveAllChildren() {
  // The view has no children while the loop runs, so that a child leaving finds nothing to erase.
  ChildList formerChildren = std::move(m_children);
  // A moved-from container is only certain to be valid, not empty, so it is emptied explicitly.
  // The local list keeps the former children alive until all of them have left.
  m_children.clear();
  for (const std::shared_ptr<IView> &child : formerChildren) {
    std::shared_ptr<IView> held = child;
    held->RemoveFromParent();
  }
  SetFlags(kFlagClearedByRemoveAllChildren, false);
}

void IView::RemoveAllChildrenOfDyingView() {
  // The flag is raised before the children leave, so that whatever their leaving calls can tell
  // that this parent is dying.
  SetFlags(kFlagBeingDestroyed, true);
  RemoveAllChildren();
}

// The event view is held weakly: when none is set, or it has died, the view stands in for itself.
// The lock ends with the call, so the caller gets a bare pointer that keeps nothing alive.
IView *IView::GetEventView() {
  std::shared_ptr<IView> eventView = m_eventView.lock();
  return eventView ? eventView.get() : this;
}

const IView *IView::GetEventView() const {
  std::shared_ptr<IView> eventView = m_eventView.lock();
  return eventView ? eventView.get() : this;
}

void IView::SetEventView(const IView *view) {
  m_eventView = view ? view->GetWeakSelf() : std::weak_ptr<IView>();
}

IView::ChildList &IView::GetChildren() {
  return m_children;
}
const IView::ChildList &IView::GetChildren() const {
  return m_children;
}
IView::ChildList::iterator IView::begin() {
  return m_children.begin();
}
IView::ChildList::iterator IView::end() {
  return m_children.end();
}
IView::ChildList::const_iterator IView::begin() const {
  return m_children.begin();
}
IView::ChildList::const_iterator IView::end() const {
  return m_children.end();
}
IView::ChildList::reverse_iterator IView::rbegin() {
  return m_children.rbegin();
}
IView::ChildList::reverse_iterator IView::rend() {
  return m_children.rend();
}
IView::ChildList::const_reverse_iterator IView::rbegin() const {
  return m_children.rbegin();
}
IView::ChildList::const_reverse_iterator IView::rend() const {
  return m_children.rend();
}
bool IView::empty() const {
  return m_children.empty();
}

// A null result is not remembered as an answer: a view without a back end searches again at every
// call, and so finds one as soon as it is there.
ITopLevelViewBackEnd *IView::GetTopLevelViewBackEnd() {
  if (ITopLevelViewBackEnd *cached = CachedTopLevelViewBackEnd())
    return cached;
  CacheTopLevelViewBackEnd(GetTopMostViewBackEnd());
  return m_topLevelBackEnd;
}

// The token is checked before the pointer is handed out, since the bare pointer alone cannot show
// that the back end has died.
ITopLevelViewBackEnd *IView::CachedTopLevelViewBackEnd() const {
  return m_topLevelBackEnd && !m_topLevelBackEndLifetime.expired() ? m_topLevelBackEnd : nullptr;
}

void IView::CacheTopLevelViewBackEnd(ITopLevelViewBackEnd *backEnd) {
  m_topLevelBackEnd = backEnd;
  m_topLevelBackEndLifetime = backEnd ? backEnd->GetLifetime() : std::weak_ptr<const void>();
}

// Setting the state it already has does nothing, so the notification comes once per change to
// orphaned and never on the way back. The flag is set first, so the handler already sees the new
// state. Descendants are not touched here.
void IView::SetOrphaned(bool orphaned) {
  if (IsOrphaned() == orphaned)
    return;
  SetFlags(kFlagOrphaned, orphaned);
  if (orphaned)
    OnViewOrphanedFromTopLevelHierarchy();
}

void IView::SetAutomation_IsIgnored(bool ignored) {
  SetFlags(kFlagIgnoredByAccessibility, ignored);
}

void IView::NotifyWhenVisible() {
  if (m_pictor)
    m_pictor->AddViewVisibleNotification(this);
}

// The children list is walked directly, so a child must not join or leave this view from within
// its resize.
void IView::NotifyChildrenOfSizeDidChange(const Zenth::CoordPoint &oldSize) {
  for (const std::shared_ptr<IView> &child : m_children)
    child->ResizeWithOldSuperviewSize(oldSize);
}

namespace {

// Applies one axis of an autoresizing mask: bit 1 a flexible low margin, bit 2 a flexible size,
// bit 4 a flexible high margin; the flexible parts share the change equally.
void AdjustPositionAndExtentWithAutoresizingMask(unsigned bits, Zenth::Coord delta,
                                                 Zenth::Coord &position, Zenth::Coord &extent) {
  if (delta == 0.0)
    return;
  bool lowMargin = bits & 1, size = bits & 2, highMargin = bits & 4;
  int flexibleParts = lowMargin + size + highMargin;
  // With no flexible part the view keeps its position and size, and the division below is kept
  // from dividing by zero.
  if (flexibleParts == 0)
    return;
  // The high margin is counted but never written, because it is simply the space left over. With
  // bits 5 and a delta of 30 there are two parts of 15: the position moves by 15, the extent
  // stays, and the other 15 falls to the high margin.
  Zenth::Coord share = delta.Value() / flexibleParts;
  if (lowMargin)
    position += share;
  if (size)
    extent += share;
}

} // namespace

bool IView::AdjustViewWithAutoresizingMask(unsigned mask, const Zenth::CoordPoint &sizeDelta) {
  // False means that the frame was not set. True means that it was, even if the mask has no
  // flexible part on the axis that changed.
  if (mask == 0 || (sizeDelta.x == 0.0 && sizeDelta.y == 0.0) || !HasExplicitBounds())
    return false;
  Zenth::CoordPoint position = GetAffineTransform().affineTranslation();
  Zenth::CoordRect bounds = GetExplicitBounds();
  Zenth::Coord x = position.x, y = position.y, width = bounds.width, height = bounds.height;
  // The low three bits of the mask govern the horizontal axis and the next three the vertical one.
  // Mask 18 gives 18 & 7 = 2 and (18 >> 3) & 7 = 2, so width and height each take their whole
  // delta.
  AdjustPositionAndExtentWithAutoresizingMask(mask & 7, sizeDelta.x, x, width);
  AdjustPositionAndExtentWithAutoresizingMask((mask >> 3) & 7, sizeDelta.y, y, height);
  SetFrame(Zenth::CoordRect(x, y, width, height), Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  return true;
}

// The walk is breadth-first, and the visitor's answer decides whether a view's children are
// queued. For a root with children A and B, where A has a child C, the order is root, A, B, C;
// answering false for A skips only C.
void IView::TraverseViewAndDescendants(const std::function<bool(std::shared_ptr<IView>)> &visit) {
  // A view that no shared pointer owns is visited through a pointer that owns nothing; its
  // descendants are owned by their parents.
  std::shared_ptr<IView> self = weak_from_this().lock();
  if (!self)
    self = std::shared_ptr<IView>(std::shared_ptr<IView>(), this);
  std::deque<std::shared_ptr<IView>> pending{std::move(self)};
  while (!pending.empty()) {
    // The copy keeps the view alive during its visit. Its children are read only after the visit,
    // so those the visitor adds or removes there are taken into account.
    std::shared_ptr<IView> view = pending.front();
    if (visit(view))
      pending.insert(pending.end(), view->m_children.begin(), view->m_children.end());
    pending.pop_front();
  }
}

void IView::PostMessageTo(void *data, unsigned long length, unsigned long long messageID,
                          double delaySeconds) {
  if (m_pictor)
    m_pictor->PostMessageToView(this, data, length, messageID, delaySeconds);
}

// Without a Pictor there is no timer and the answer is 0.
unsigned long long IView::AcquireTimer(float intervalSeconds) {
  return m_pictor ? m_pictor->AcquireTimer(this, intervalSeconds) : 0;
}

void IView::ReleaseTimer(unsigned long long timerID) {
  if (m_pictor)
    m_pictor->ReleaseTimer(this, timerID);
}

// The static functions from here on that take a Pictor use it unchecked, so it must not be null;
// the member functions above do nothing without one.
bool IView::Exists(unsigned long long id, Pictor *pictor) {
  return pictor->ViewExists(id);
}

IView *IView::ViewByIDIfExists(unsigned long long id, Pictor *pictor) {
  return pictor->ViewIfExists(id);
}

IView *IView::ViewByIDIfExistsAndIsNotInOrphanedHierarchy(unsigned long long id, Pictor *pictor) {
  return pictor->ViewIfExistsAndIsNotInOrphanedHierarchy(id);
}

bool IView::ViewExistsAndIsNotInOrphanedHierarchy(unsigned long long id, Pictor *pictor) {
  return pictor->ViewExistsAndIsNotInOrphanedHierarchy(id);
}

void IView::PostMessage(IView *view, void *data, unsigned long length, unsigned long long messageID,
                        double delaySeconds, Pictor *pictor) {
  pictor->PostMessageToView(view, data, length, messageID, delaySeconds);
}

void IView::PostMessage(const std::weak_ptr<IView> &view, void *data, unsigned long length,
                        unsigned long long messageID, double delaySeconds, Pictor *pictor) {
  pictor->PostMessageToView(view, data, length, messageID, delaySeconds);
}

void IView::SendMessage(IView *view, void *data, unsigned long length, unsigned long long messageID,
                        bool onlyIfNotOrphaned, Pictor *pictor) {
  pictor->SendMessageToView(view, data, length, messageID, onlyIfNotOrphaned);
}

void IView::SendMessage(const std::weak_ptr<IView> &view, void *data, unsigned long length,
                        unsigned long long messageID, bool onlyIfNotOrphaned, Pictor *pictor) {
  pictor->SendMessageToView(view, data, length, messageID, onlyIfNotOrphaned);
}

void IView::DumpViews(const IViewDumpFormat &format, Pictor *pictor) {
  pictor->DumpViews(format);
}

bool IView::AnyMouseButtonDown(Pictor *pictor) {
  return pictor->GetEventSystem()->AnyMouseButtonDown();
}

// The clean-up is given the top-most view of the hierarchy, not the view passed in; a null view is
// handed on as null.
void IView::CleanupEventSystem(IView *view, Pictor *pictor) {
  pictor->GetEventSystem()->CleanUp(true, view ? view->GetTopMostView() : nullptr);
}

// The four capture functions take no Pictor and go to the default instance's event system,
// whichever Pictor the view itself is attached to.
void IView::SetMouseCapture(IView *view) {
  Pictor::GetDefaultInstance()->GetEventSystem()->CaptureMouseForView(view, false);
}

IView *IView::GetMouseCapture() {
  return Pictor::GetDefaultInstance()->GetEventSystem()->GetViewWithMouseCapture();
}

void IView::SetKeyboardCapture(IView *view) {
  Pictor::GetDefaultInstance()->GetEventSystem()->CaptureKeyboardForView(view, false);
}

IView *IView::GetKeyboardCapture() {
  return Pictor::GetDefaultInstance()->GetEventSystem()->GetViewWithKeyboardCapture();
}
