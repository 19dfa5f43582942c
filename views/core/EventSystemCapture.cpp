// The mouse and keyboard captures, the keyboard view of each top-level view, keyboard focus, and
// the clean-up that ends what a pressed button started.
#include "views/core/EventSystem.h"

#include "views/core/IView.h"

// Keeps one mouse and one keyboard capture, each a raw pointer that counts only while the weak
// reference beside it is alive. Capturing for null is the release. On a change the old view's end
// callback runs before the new view is stored, and the new view's begin callback after. A separate
// map remembers a keyboard view for each top-level view, which lets lost focus end the capture and
// restored focus take it up again.
void EventSystem::CaptureMouseForView(IView *view, bool implicit) {
  // An explicit request sticks until the release: false && true stays false. This runs before the
  // early return, so the view that already holds the capture can make it explicit.
  m_implicitMouseCapture = m_implicitMouseCapture && implicit;
  std::shared_ptr<IView> current = m_mouseCaptureReference.lock();
  if (view && current.get() == view)
    return;
  if (current && m_mouseCapture)
    current->OnEndMouseTracking();
  m_mouseCapture = view;
  m_mouseCaptureReference = view ? view->GetWeakSelf() : std::weak_ptr<IView>();
  if (view)
    view->OnBeginMouseTracking();
  else
    m_implicitMouseCapture = true;
}

IView *EventSystem::GetViewWithMouseCapture() {
  if (!m_mouseCaptureReference.expired())
    return m_mouseCapture;
  m_mouseCapture = nullptr;
  m_mouseCaptureReference.reset();
  return nullptr;
}

bool EventSystem::IsMouseCaptured() const {
  return !m_mouseCaptureReference.expired();
}

void EventSystem::CaptureKeyboardForView(IView *view, bool implicit) {
  m_implicitKeyboardCapture = m_implicitKeyboardCapture && implicit;
  std::shared_ptr<IView> current = m_keyboardCaptureReference.lock();
  if (view && current.get() == view)
    return;
  // A press does not take the keyboard from the view that has it in its window.
  if (view && implicit && current && m_keyboardViews.count(view->GetTopMostView()->ID()))
    return;
  // A release erases the registration, while a move to a view in another hierarchy keeps the old
  // hierarchy's entry for its focus to return to.
  if (current && m_keyboardCapture) {
    current->OnEndKeyboardTracking();
    if (!view)
      m_keyboardViews.erase(current->GetTopMostView()->ID());
  }
  m_keyboardCapture = view;
  m_keyboardCaptureReference = view ? view->GetWeakSelf() : std::weak_ptr<IView>();
  if (view) {
    // Registered before the begin callback, so a lookup made inside it already finds this view.
    UpdateKeyboardViews(view->GetTopMostView()->ID(), view);
    view->OnBeginKeyboardTracking();
  } else {
    m_implicitKeyboardCapture = true;
  }
}

IView *EventSystem::GetViewWithKeyboardCapture() {
  if (!m_keyboardCaptureReference.expired())
    return m_keyboardCapture;
  m_keyboardCapture = nullptr;
  m_keyboardCaptureReference.reset();
  return nullptr;
}

IView *EventSystem::GetKeyboardViewForTopLevelView(unsigned long long topLevelViewID) {
  auto found = m_keyboardViews.find(topLevelViewID);
  if (found == m_keyboardViews.end())
    return nullptr;
  std::shared_ptr<IView> view = found->second.lock();
  return view && !view->IsOrphaned() ? view.get() : nullptr;
}

void EventSystem::UpdateKeyboardViews(unsigned long long topLevelViewID, IView *view) {
  if (view)
    m_keyboardViews[topLevelViewID] = view->GetWeakSelf();
  else
    m_keyboardViews.erase(topLevelViewID);
}

IView *EventSystem::GetKeyViewAccountingForKeyboardCapture(IView *view) {
  std::shared_ptr<IView> capture = m_keyboardCaptureReference.lock();
  // A capture view that is alive but orphaned is dropped too, and the keys fall back to the view
  // given.
  if (capture && !capture->IsOrphaned())
    return capture.get();
  m_keyboardCapture = nullptr;
  m_keyboardCaptureReference.reset();
  return view;
}

void EventSystem::SystemEventRelativeToView_KeyboardFocusLost(IView *view) {
  if (!view)
    return;
  IView *keyboardView = GetKeyboardViewForTopLevelView(view->GetTopMostView()->ID());
  // The registration stays, for the focus to come back to.
  if (keyboardView && keyboardView == GetViewWithKeyboardCapture()) {
    // The capture is cleared by hand here because CaptureKeyboardForView with null would also
    // erase the entry that KeyboardFocusRestored looks up. The shared pointer keeps the view alive
    // through its own callback.
    std::shared_ptr<IView> held = IView::GetSharedPtr(keyboardView);
    keyboardView->OnEndKeyboardTracking();
    m_keyboardCapture = nullptr;
    m_keyboardCaptureReference.reset();
  }
  ClearViewsWithBoundsTracking();
}

void EventSystem::SystemEventRelativeToView_KeyboardFocusRestored(IView *view) {
  if (!view)
    return;
  // Losing focus leaves the implicit flag alone, so a capture that was explicit comes back
  // explicit unless a release came between. With no view registered the argument is null, which is
  // a release.
  CaptureKeyboardForView(GetKeyboardViewForTopLevelView(view->GetTopMostView()->ID()), true);
}

void EventSystem::CleanUp(bool clearTracking, IView *topLevelView) {
  m_mouseDownRecords.clear();
  // The false passed along with null does not last, since the release sets the flag back to true.
  if (m_implicitMouseCapture)
    CaptureMouseForView(nullptr, false);
  if (m_implicitKeyboardCapture)
    CaptureKeyboardForView(nullptr, false);
  // Erased by the argument's own id, while lookups use the id of the topmost view, so the argument
  // has to be a top-level view.
  if (topLevelView)
    m_keyboardViews.erase(topLevelView->ID());
  if (clearTracking)
    ClearViewsWithBoundsTracking();
}
