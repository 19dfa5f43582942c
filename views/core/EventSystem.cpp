// The common road of every event: ownership, the held queue, the hook chain and the handler of
// the event's kind, then the immediate messages.
#include "views/core/EventSystem.h"

#include "views/core/IKeyEvent.h"
#include "views/core/IMouseEvent.h"
#include "views/core/ITextInputEvent.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/IView.h"
#include "views/core/Pictor.h"

#include <algorithm>
#include <utility>

namespace {

// Sets a member for the length of a dispatch and gives it back its value afterwards, so that a
// dispatch nested in a handler leaves the outer one's value in place.
template <class T> class ScopedValue {
public:
  // Scopes must close in reverse order of opening, as nested calls do: when B is dispatched inside
  // A's handler, m_currentEvent goes null, A, B, A, null. The member is held by reference and has
  // to outlive the scope.
  ScopedValue(T &member, T value) : m_member(member), m_saved(std::exchange(member, value)) {}
  ~ScopedValue() { m_member = m_saved; }
  ScopedValue(const ScopedValue &) = delete;
  ScopedValue &operator=(const ScopedValue &) = delete;

private:
  T &m_member;
  T m_saved;
};

} // namespace

EventSystem::MouseDown::MouseDown() : view(nullptr), location(), dragStarted(false) {}

// The weak reference is taken beside the raw pointer so that a record can tell later whether its
// view still lives. downView is dereferenced here, so it must not be null.
EventSystem::MouseDown::MouseDown(IView *downView, const Zenth::CoordPoint &downLocation)
    : view(downView), viewReference(downView->GetWeakSelf()), location(downLocation),
      dragStarted(false) {}

EventSystem::EventSystem(Pictor *owner) : m_owner(owner) {}

EventSystem::~EventSystem() = default;

// The key and text entries call this before they choose a target, so whatever the back end changes
// while preparing is already in effect when the capture is read.
void EventSystem::DoPreDispatchStep(IView *view) {
  if (!view || m_holdKeyboardEvents)
    return;
  if (ITopLevelViewBackEnd *backEnd = view->GetTopMostViewBackEnd())
    backEnd->DoPreEventDispatchBehavior();
}

// Ownership passes to this call at its first line, so the caller must not touch the event
// afterwards. Each way out either frees it or moves it into the queue.
void EventSystem::HandleNewTranslatedSystemEvent(IEvent *event, bool ignoreHooks) {
  std::unique_ptr<IEvent> owned(event);
  if (!owned)
    return;
  // Only key and text-input events wait; a mouse event that arrives during the hold is dispatched
  // at once, ahead of keys queued before it.
  if (m_holdKeyboardEvents && (owned->KeyEvent() || owned->TextInputEvent())) {
    // An event without a view waits with an empty reference and is discarded at replay.
    IView *view = owned->View();
    m_heldEvents.push_back({view ? view->GetWeakSelf() : std::weak_ptr<IView>(), std::move(owned)});
    return;
  }
  {
    // The inner block closes before the event is freed, so m_currentEvent is back at its outer
    // value by then and does not point at a dead event.
    ScopedValue<IEvent *> current(m_currentEvent, owned.get());
    if (ignoreHooks)
      DispatchEventToViewIgnoringHooks(owned.get());
    else
      DispatchEventToView(owned.get());
  }
  // Freed here and not at the return, so that the owner's messages run with this event already
  // gone.
  owned.reset();
  m_owner->DispatchImmediateMessages();
}

void EventSystem::ProcessKeyboardEventQueue() {
  // The hold is tested again for each event because a handler may switch it on. With 1, 2 and 3
  // queued and the hold set during 1, events 2 and 3 stay in order; without the test, each would
  // be popped and queued again without end.
  while (!m_heldEvents.empty() && !m_holdKeyboardEvents) {
    // Taken off the queue before it is dispatched, so a handler that calls this method again goes
    // on with the next event and does not repeat this one.
    HeldEvent held = std::move(m_heldEvents.front());
    m_heldEvents.pop_front();
    // release() gives the event up to a call that takes ownership again. If the view is gone, held
    // still owns the event and frees it at the end of the pass.
    if (!held.view.expired())
      HandleNewTranslatedSystemEvent(held.event.release(), false);
  }
}

void EventSystem::DispatchEventToView(IEvent *event) {
  IView *view = event->View();
  // An event without a view, or for an orphaned one, is dropped before a hook sees it.
  if (!view || view->IsOrphaned())
    return;
  // Hooks may change the chain, or end the event's view, while they look at the event.
  std::weak_ptr<IView> viewReference = view->GetWeakSelf();
  // The copied pointer pins the list for this walk. A hook that an earlier hook removes is
  // therefore still offered this event while it lives, and one pushed meanwhile first sees the
  // next event.
  const std::shared_ptr<const std::vector<ViewEntry>> chain = m_hookChain;
  std::vector<unsigned long long> deadHooks;
  bool offered = false;
  bool swallowed = false;
  // Pushes append, so the walk runs backwards: with A, B and C pushed in that order, C is asked
  // first, and if B then returns false neither A nor the event's view gets the event.
  for (auto entry = chain->rbegin(); entry != chain->rend(); ++entry) {
    // The lock keeps the hook alive through its own OnHookedEvent, even if it gives up its last
    // other reference there.
    std::shared_ptr<IView> hook = entry->view.lock();
    if (!hook) {
      deadHooks.push_back(entry->id);
      continue;
    }
    // The expiry test must come first, since view is a raw pointer that an earlier hook may have
    // left dangling.
    if (viewReference.expired() || !view->AllowEventsToBeHookedByView(hook.get()))
      continue;
    offered = true;
    if (!hook->OnHookedEvent(event)) {
      swallowed = true;
      break;
    }
  }
  // If no hook was offered the event, the check at the top still stands. After an offer the view
  // may have died or become orphaned, and the event is then dropped.
  if (!swallowed && (!offered || (!viewReference.expired() && !view->IsOrphaned())))
    DispatchEventToViewIgnoringHooks(event);
  // Dead hooks are removed by id because their views can no longer be asked for one. An id that a
  // handler has already removed is ignored.
  for (unsigned long long id : deadHooks)
    RemoveViewFromEventHookChain(id);
}

void EventSystem::DispatchEventToViewIgnoringHooks(IEvent *event) {
  IView *view = event->View();
  if (!view)
    return;
  // The kind picks the branch and the accessor gives the typed event; when the accessor gives
  // null, the event ends here without a handler.
  switch (event->EventType()) {
  case IEvent::kMouseEvent:
    if (IMouseEvent *mouseEvent = event->MouseEvent())
      DispatchMouseEvent(view, mouseEvent);
    break;
  case IEvent::kKeyEvent:
    if (IKeyEvent *keyEvent = event->KeyEvent())
      DispatchKeyEvent(view, keyEvent);
    break;
  case IEvent::kTextInputEvent:
    if (ITextInputEvent *textInputEvent = event->TextInputEvent())
      DispatchTextInputEvent(view, textInputEvent);
    break;
  case IEvent::kAutomationEvent:
    if (const IAutomationEvent *automationEvent = event->AutomationEvent())
      DispatchAutomationEvent(view, automationEvent);
    break;
  case IEvent::kGestureEvent:
    if (IGestureEvent *gestureEvent = event->GestureEvent())
      view->OnGesture(gestureEvent);
    break;
  default:
    break;
  }
}

void EventSystem::DispatchMouseEvent(IView *view, IMouseEvent *event) {
  switch (event->MouseEventType()) {
  case IMouseEvent::kMove:
    if (IMouseMoveEvent *move = event->MoveEvent())
      view->OnMouseMove(move);
    break;
  case IMouseEvent::kDrag:
    if (IMouseDragEvent *drag = event->DragEvent())
      view->OnMouseDrag(drag);
    break;
  case IMouseEvent::kDragBegin:
    if (IMouseDragBeginEvent *dragBegin = event->DragBeginEvent())
      view->OnMouseDragBegin(dragBegin);
    break;
  case IMouseEvent::kDragEnd:
    if (IMouseDragEndEvent *dragEnd = event->DragEndEvent())
      view->OnMouseDragEnd(dragEnd);
    break;
  case IMouseEvent::kButtonDown:
    if (IMouseButtonDownEvent *down = event->ButtonDownEvent()) {
      // A press gives its view both captures, released again at the button up.
      if (!GetViewWithMouseCapture())
        CaptureMouseForView(view, true);
      // A live keyboard capture is left alone, so pressing on another view does not by itself move
      // typing there.
      if (!GetViewWithKeyboardCapture())
        CaptureKeyboardForView(view, true);
      // Runs after the captures are taken, so a handler that captures again with implicit false
      // makes them explicit, and they outlast the button up.
      view->OnMouseDown(down);
    }
    break;
  case IMouseEvent::kButtonUp:
    if (IMouseButtonUpEvent *up = event->ButtonUpEvent()) {
      view->OnMouseUp(up);
      // The flags are read after OnMouseUp, so a capture made explicit in that handler stays. The
      // view is not used again, because the handler may have ended it.
      if (m_implicitMouseCapture)
        CaptureMouseForView(nullptr, false);
      if (m_implicitKeyboardCapture)
        CaptureKeyboardForView(nullptr, false);
    }
    break;
  case IMouseEvent::kEnter:
    if (IMouseEnterEvent *enter = event->EnterEvent())
      view->OnMouseEnter(enter);
    break;
  case IMouseEvent::kLeave:
    if (IMouseLeaveEvent *leave = event->LeaveEvent())
      view->OnMouseLeave(leave);
    break;
  case IMouseEvent::kScrollWheel:
    if (IMouseWheelEvent *wheel = event->ScrollWheelEvent())
      view->OnScrollWheel(wheel);
    break;
  default:
    // The tracking kinds are not delivered.
    break;
  }
}

void EventSystem::DispatchKeyEvent(IView *view, IKeyEvent *event) {
  switch (event->KeyEventType()) {
  case IKeyEvent::kKeyUp:
    if (IKeyUpEvent *up = event->UpEvent())
      view->OnKeyUp(up);
    break;
  case IKeyEvent::kKeyDown:
    if (IKeyDownEvent *down = event->DownEvent())
      view->OnKeyDown(down);
    break;
  case IKeyEvent::kModifiersChanged:
    if (IKeyModifiersChangedEvent *changed = event->ModifiersChangedEvent())
      view->OnKeyModifiersChanged(changed);
    break;
  default:
    break;
  }
}

void EventSystem::DispatchTextInputEvent(IView *view, ITextInputEvent *event) {
  switch (event->TextInputEventType()) {
  case ITextInputEvent::kInsert:
    if (ITextInputInsertEvent *insert = event->InsertEvent())
      view->OnTextInsertion(insert);
    break;
  case ITextInputEvent::kSetMarkedText:
    if (ITextInputSetMarkedTextEvent *marked = event->SetMarkedTextEvent())
      view->OnSetMarkedText(marked);
    break;
  case ITextInputEvent::kUnmarkText:
    if (ITextInputUnmarkTextEvent *unmark = event->UnmarkTextEvent())
      view->OnUnmarkText(unmark);
    break;
  default:
    break;
  }
}

void EventSystem::DispatchAutomationEvent(IView *view, const IAutomationEvent *event) {
  // The automation handlers take no argument, so this member is how they can reach the event,
  // through GetCurrentAutomationEvent, while they run.
  ScopedValue<const IAutomationEvent *> current(m_currentAutomationEvent, event);
  switch (event->ActionType()) {
  case IAutomationEvent::kSelect:
    view->Automation_Select();
    break;
  case IAutomationEvent::kInvoke:
    view->Automation_Invoke();
    break;
  case IAutomationEvent::kConfirm:
    view->Automation_Confirm();
    break;
  case IAutomationEvent::kPick:
    view->Automation_Pick();
    break;
  case IAutomationEvent::kDelete:
    view->Automation_Delete();
    break;
  case IAutomationEvent::kSetFocus:
    view->Automation_SetFocus();
    break;
  default:
    break;
  }
}

void EventSystem::PushViewOntoEventHookChain(IView *view) {
  if (!view)
    return;
  auto chain = std::make_shared<std::vector<ViewEntry>>(*m_hookChain);
  // Erasing before appending keeps one entry per view: pushing A again onto A, B, C gives B, C, A,
  // and A is then asked first.
  std::erase_if(*chain, [id = view->ID()](const ViewEntry &entry) { return entry.id == id; });
  chain->push_back({view->ID(), view->GetWeakSelf()});
  m_hookChain = std::move(chain);
}

void EventSystem::RemoveViewFromEventHookChain(IView *view) {
  if (view)
    RemoveViewFromEventHookChain(view->ID());
}

void EventSystem::RemoveViewFromEventHookChain(unsigned long long viewID) {
  // Searching before copying means an unknown id leaves the shared list as it is.
  auto found = std::find_if(m_hookChain->begin(), m_hookChain->end(),
                            [viewID](const ViewEntry &entry) { return entry.id == viewID; });
  if (found == m_hookChain->end())
    return;
  auto chain = std::make_shared<std::vector<ViewEntry>>(*m_hookChain);
  // The iterator belongs to the old list, so its offset is carried over to the copy, which has the
  // same order: offset 1 in A, B, C leaves A, C.
  chain->erase(chain->begin() + (found - m_hookChain->begin()));
  m_hookChain = std::move(chain);
}

bool EventSystem::ViewIsInEventHookChain(IView *view) const {
  return view && ViewIsInEventHookChain(view->ID());
}

// Only ids are compared, so an entry whose view has died still counts until it is removed.
bool EventSystem::ViewIsInEventHookChain(unsigned long long viewID) const {
  return std::any_of(m_hookChain->begin(), m_hookChain->end(),
                     [viewID](const ViewEntry &entry) { return entry.id == viewID; });
}
