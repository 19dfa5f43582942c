// What a view does with input it does not handle: event hooks, handlers, tool tips, tracking,
// drag and drop, and the input-method queries, which the window's top-most view answers.
#include "views/core/IView.h"

#include "views/core/IKeyEvent.h"
#include "views/core/IMouseEvent.h"

bool IView::OnHookedEvent(const IEvent *) {
  return true;
}

// The question climbs to the top-most view, which agrees only if the hooker is not null and has
// the same top-most view. Hooking thus stays within one tree unless an override decides otherwise.
bool IView::AllowEventsToBeHookedByView(const IView *hooker) {
  IView *top = GetTopMostView();
  if (top != this)
    return top->AllowEventsToBeHookedByView(hooker);
  return hooker && hooker->GetTopMostView() == this;
}

// A view that does not handle an event passes it, in its parent's coordinates, to its parent.
void IView::OnMouseMove(const IMouseMoveEvent *event) {
  // The chain ends at a view without a parent, where an unhandled event is simply dropped. The
  // handlers below follow the same pattern.
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnMouseDrag(const IMouseDragEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnMouseDragBegin(const IMouseDragBeginEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnMouseDragEnd(const IMouseDragEndEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnMouseDown(const IMouseButtonDownEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnMouseUp(const IMouseButtonUpEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnScrollWheel(const IMouseWheelEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnKeyUp(const IKeyUpEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnKeyDown(const IKeyDownEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnKeyModifiersChanged(const IKeyModifiersChangedEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

void IView::OnGesture(const IGestureEvent *event) {
  if (m_parent)
    PassEventToView(event, m_parent);
}

// Unlike the handlers above, enter and leave events are not passed on to the parent, and neither
// are the hooks that follow.
void IView::OnMouseEnter(const IMouseEnterEvent *) {}
void IView::OnMouseLeave(const IMouseLeaveEvent *) {}
void IView::OnMouseMove(const Zenth::CoordPoint &) {}
void IView::OnMouseDown(int, const Zenth::CoordPoint &) {}
void IView::OnMouseUp(int, const Zenth::CoordPoint &) {}
void IView::OnTimer(unsigned long long) {}
void IView::OnMessage(unsigned long long, const void *, unsigned long) {}
void IView::OnBeginKeyboardTracking() {}
void IView::OnEndKeyboardTracking() {}

// Each ancestor is told in turn up to the root. An override that does not call this default stops
// the notification at its own level.
void IView::OnBeginMouseTracking() {
  if (m_parent)
    m_parent->OnBeginMouseTracking();
}

void IView::OnEndMouseTracking() {
  if (m_parent)
    m_parent->OnEndMouseTracking();
}

// The nearest ancestor that overrides this supplies the text; if none does, the root answers with
// an empty string.
Zenth::unistring IView::GetToolTipUnistring(const Zenth::CoordPoint &point) const {
  return m_parent ? m_parent->GetToolTipUnistring(point) : Zenth::unistring();
}

// Asks for the text at (0, 0). A tool tip inherited from an ancestor counts as well, because the
// lookup climbs through the parents.
bool IView::HasToolTip() const {
  return !GetToolTipUnistring(Zenth::CoordPoint(0, 0)).empty();
}

// One flag, kFlagDefaultCursorEnabled, answers both this and the question of sharing with the
// parent, so by default a view does both or neither.
bool IView::IsEnterLeaveEventReceived(const Zenth::CoordPoint &) const {
  return HasFlags(kFlagDefaultCursorEnabled);
}

bool IView::IsEnterLeaveEventSharedWithParent(const Zenth::CoordPoint &) const {
  return HasFlags(kFlagDefaultCursorEnabled);
}

void IView::OnDragTargetEntered(XInternalDragReference *) {}
void IView::OnDragTargetUpdated(XInternalDragReference *) {}
void IView::OnDragTargetExited(XInternalDragReference *) {}

bool IView::OnDragTargetDrop(XInternalDragReference *) {
  return false;
}

std::vector<Zenth::unistring> IView::GetAvailableDragTypes(Zenth::unistring *) const {
  return {};
}

// Only a flag set through SetCanBeDragTarget. Setting it does not make the view accept anything,
// since OnDragTargetDrop still answers false until it is overridden.
bool IView::CanBeDragTarget() const {
  return HasFlags(kFlagCanBeDragTarget);
}

void IView::SetCanBeDragTarget(bool canBeDragTarget) {
  SetFlags(kFlagCanBeDragTarget, canBeDragTarget);
}

IImage *IView::GetExistingImageForView(int &) const {
  return nullptr;
}

// With zero degrees, SynchNativeView leaves the host view unrotated, because SetNativeRotation
// ignores angles below 1.
Zenth::Coord IView::GetRotationDegrees() const {
  return Zenth::Coord::kZero;
}

// The text input of a window lives in its top-most view: other views forward these there, and a
// top-most view that does not override them has no input method to talk to.
void IView::AbandonIMETextInput() {
  // The comparison with this keeps a top-most view that relies on the default from calling itself
  // for ever. The other forwarding methods here use the same guard.
  if (IView *top = GetTopMostView(); top != this)
    top->AbandonIMETextInput();
}

void IView::BeginForceRomanInputSourcesOnly() {
  if (IView *top = GetTopMostView(); top != this)
    top->BeginForceRomanInputSourcesOnly();
}

void IView::EndForceRomanInputSourcesOnly() {
  if (IView *top = GetTopMostView(); top != this)
    top->EndForceRomanInputSourcesOnly();
}

void IView::ResetIMEState() {
  if (IView *top = GetTopMostView(); top != this)
    top->ResetIMEState();
}

void IView::ForceCompletionOfIMEComposition() {
  if (IView *top = GetTopMostView(); top != this)
    top->ForceCompletionOfIMEComposition();
}

void IView::ForceCancelOfIMEComposition() {
  if (IView *top = GetTopMostView(); top != this)
    top->ForceCancelOfIMEComposition();
}

bool IView::IsIMEComposingString() const {
  const IView *top = GetTopMostView();
  // Short-circuits to false when this is the top-most view, so the call on top is made only on a
  // different view.
  return top != this && top->IsIMEComposingString();
}

bool IView::IsIMECandidateWindowOpen() const {
  const IView *top = GetTopMostView();
  return top != this && top->IsIMECandidateWindowOpen();
}

bool IView::WillDisplayTextInputCandidates() const {
  return false;
}

bool IView::TextEditingIsAvailable() const {
  return false;
}

void IView::OnIMECompositionStart() {}
void IView::OnIMECompositionEnd() {}
void IView::ShouldRepositionIMECompositionWindows() {}
void IView::OnPositionableIMECandidateWindowOpen(int) {}
void IView::OnPositionableIMECandidateWindowClose(int) {}

// The text is cleared even though the answer is false, so a caller that ignores the result does
// not read what the string held before.
bool IView::GetTextContentInRange(Zenth::unistring &text, int, int) const {
  text.clear();
  return false;
}

bool IView::HasMarkedText() const {
  return false;
}

// Both outputs are zeroed along with the false result, so they are defined even if the caller does
// not check it.
bool IView::GetMarkedTextRange(int &start, int &length) const {
  start = length = 0;
  return false;
}

bool IView::GetSelectedTextRange(int &start, int &length) const {
  start = length = 0;
  return false;
}

Zenth::CoordRect IView::GetRectForFirstLineInCharacterRange(int, int) const {
  return Zenth::CoordRect::kZero;
}

// Zero is also the index of the first character, so this answer alone does not tell a caller that
// the view has no text.
int IView::CharacterIndexAtPoint(const Zenth::CoordPoint &) const {
  return 0;
}

void IView::OnTextInsertion(const ITextInputInsertEvent *) {}
void IView::OnSetMarkedText(const ITextInputSetMarkedTextEvent *) {}
void IView::OnUnmarkText(const ITextInputUnmarkTextEvent *) {}
