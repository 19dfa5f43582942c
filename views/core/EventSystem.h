// The event system of a view-system object: it turns the host's translated native input into
// events and delivers each to a view, through the hook chain and the captures, holding key events
// back while the host asks it to. It keeps what input needs across calls: the mouse and keyboard
// captures, each top-level view's keyboard view, the hook views, the pressed buttons and the views
// the pointer is inside.
#pragma once

#include "host/support/CoordPoint.h"
#include "host/support/unistring.h"
#include "views/core/IEvent.h"

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class IView;
class Pictor;

class EventSystem {
public:
  // One pressed button: the view its events go to, and where it went down (later the start of
  // the drag), in that view's event-view coordinates.
  struct MouseDown {
    MouseDown();
    MouseDown(IView *view, const Zenth::CoordPoint &location);

    IView *view;
    std::weak_ptr<IView> viewReference;
    Zenth::CoordPoint location;
    // A drag-begin event has been sent for this button.
    bool dragStarted;
  };
  using MouseDownRecords = std::map<int, MouseDown>;
  using CursorType = int;

  explicit EventSystem(Pictor *owner);
  ~EventSystem();
  EventSystem(const EventSystem &) = delete;
  EventSystem &operator=(const EventSystem &) = delete;

  // The host's entry points. Each takes the top-level view that received the native event;
  // locations are in that view's coordinates, time stamps in seconds since the system started,
  // modifiers the bits of EventModifier. Native events and user data are released through the
  // function given with them, once, whatever becomes of the event.
  void SystemEventRelativeToView_KeyDown(IView *view, unsigned long long modifiers,
                                         void *nativeEvent, void (*releaseNativeEvent)(void *),
                                         const char *characters, const char *rawCharacters,
                                         unsigned long long keyCode, double timeStamp);
  void SystemEventRelativeToView_KeyUp(IView *view, unsigned long long modifiers,
                                       const char *characters, const char *rawCharacters,
                                       unsigned long long keyCode, double timeStamp);
  void SystemEventRelativeToView_KeyModifiersChanged(IView *view, unsigned long long modifiers,
                                                     double timeStamp);
  void SystemEventRelativeToView_TextInsertion(IView *view, double timeStamp, const char *text,
                                               unsigned long long keyCode, bool fromKeyboard,
                                               void *nativeEvent,
                                               void (*releaseNativeEvent)(void *),
                                               bool shouldReplace, int replacementFirst,
                                               int replacementSecond);
  void SystemEventRelativeToView_SetMarkedText(IView *view, double timeStamp, const char *text,
                                               std::pair<int, int> replacementRange,
                                               std::pair<int, int> newMarkedTextRange,
                                               bool shouldSetNewSelection,
                                               std::pair<int, int> newSelectionRange,
                                               const std::vector<IEvent::IMEUnderline> &underlines,
                                               void *userData, void (*releaseUserData)(void *));
  void SystemEventRelativeToView_UnmarkText(IView *view, double timeStamp);
  // Actions of IAutomationEvent::Action; others dispatch nothing.
  void SystemEventRelativeToView_Automation(IView *view, double timeStamp, int action);
  void SystemEventRelativeToView_KeyboardFocusLost(IView *view);
  void SystemEventRelativeToView_KeyboardFocusRestored(IView *view);
  // With noButton set, buttons still recorded as pressed are forgotten first.
  void SystemEventRelativeToView_MouseMove(IView *view, unsigned long long modifiers,
                                           const Zenth::CoordPoint &location, double timeStamp,
                                           bool noButton);
  void SystemEventRelativeToView_MouseEnter(IView *view, unsigned long long modifiers,
                                            const Zenth::CoordPoint &location, double timeStamp);
  void SystemEventRelativeToView_MouseLeave(IView *view, unsigned long long modifiers,
                                            const Zenth::CoordPoint &location, double timeStamp);
  void SystemEventRelativeToView_MouseDown(IView *view, unsigned long long modifiers,
                                           const Zenth::CoordPoint &location, int button,
                                           double timeStamp, int clickCount, bool synthesized);
  void SystemEventRelativeToView_MouseUp(IView *view, unsigned long long modifiers,
                                         const Zenth::CoordPoint &location, int button,
                                         double timeStamp, int clickCount, bool synthesized);
  void SystemEventRelativeToView_ScrollWheel(IView *view, unsigned long long modifiers,
                                             const Zenth::CoordPoint &location, double timeStamp,
                                             const Zenth::Coord3DVector &delta, int phase,
                                             int momentumPhase);
  void SystemEventRelativeToView_Gesture(IView *view, int gestureType,
                                         const Zenth::CoordPoint &location, double timeStamp,
                                         int gestureState, const Zenth::CoordPoint &delta);

  // Takes over the event and delivers it (through the hooks unless ignoreHooks), then drains
  // the owner's immediate messages; while events are held, key and text-input events wait in
  // the queue instead.
  void HandleNewTranslatedSystemEvent(IEvent *event, bool ignoreHooks);
  // The hook chain, most recently pushed first, then the event's view.
  void DispatchEventToView(IEvent *event);
  // The event's view's handler for its kind, and nothing else.
  void DispatchEventToViewIgnoringHooks(IEvent *event);
  // Replays the held events, through the hooks, until the queue is empty or events are held
  // again.
  void ProcessKeyboardEventQueue();

  // The host holds key and text-input events back while it sets this.
  void SetHoldKeyboardEvents(bool hold) { m_holdKeyboardEvents = hold; }
  bool IsHoldingKeyboardEvents() const { return m_holdKeyboardEvents; }
  // The event being dispatched, null outside a dispatch.
  IEvent *GetCurrentEvent() const { return m_currentEvent; }
  const IAutomationEvent *GetCurrentAutomationEvent() const { return m_currentAutomationEvent; }

  // Hook views see every event of their top-level hierarchy before its view; a view is in the
  // chain once, and pushing it again moves it to the end.
  void PushViewOntoEventHookChain(IView *view);
  void RemoveViewFromEventHookChain(IView *view);
  void RemoveViewFromEventHookChain(unsigned long long viewID);
  bool ViewIsInEventHookChain(IView *view) const;
  bool ViewIsInEventHookChain(unsigned long long viewID) const;

  // An implicit capture is released at the button up and at every clean-up; an explicit one
  // stays until released.
  void CaptureMouseForView(IView *view, bool implicit);
  IView *GetViewWithMouseCapture();
  bool IsMouseCaptured() const;
  void CaptureKeyboardForView(IView *view, bool implicit);
  IView *GetViewWithKeyboardCapture();

  // The view that takes keyboard focus in each top-level view, by the top-level view's id.
  IView *GetKeyboardViewForTopLevelView(unsigned long long topLevelViewID);
  void UpdateKeyboardViews(unsigned long long topLevelViewID, IView *view);
  // The keyboard-capture view while it lives in a top-level hierarchy, else the view given.
  IView *GetKeyViewAccountingForKeyboardCapture(IView *view);

  // Forgets the pressed buttons and releases implicit captures; forgets the keyboard view of the
  // top-level view; with clearTracking, the views the pointer was inside get leave events.
  void CleanUp(bool clearTracking, IView *topLevelView);
  bool AnyMouseButtonDown() const { return !m_mouseDownRecords.empty(); }

  // Pointer tracking.
  // The view a pointer event at the point goes to: the capture view, else the view hit.
  IView *GetViewHitAccountingForMouseCapture(IView *topLevelView, const Zenth::CoordPoint &point);
  // Sends drag begin (first) and drag for a move with the button of the record down; false
  // when the drag event was not sent.
  bool SpawnDragEventFromMouseMove(IView *view, const Zenth::CoordPoint &location, double timeStamp,
                                   unsigned long long modifiers, MouseDownRecords::iterator record);
  // Sends leave and enter events as the pointer moves among views; false without a top-level
  // view.
  bool UpdateViewsWithBoundsTracking(IView *topLevelView, const Zenth::CoordPoint &location,
                                     double timeStamp, unsigned long long modifiers);
  // Leave events for every view the pointer was inside.
  void ClearViewsWithBoundsTracking(double timeStamp, unsigned long long modifiers,
                                    IView *topLevelView, const Zenth::CoordPoint &location);
  void ClearViewsWithBoundsTracking();
  // Shows the cursor through the view's window; false when the view expresses none, another view
  // holds the mouse capture, or the view has no window.
  bool SetCurrentCursor(IView *view, CursorType cursor);
  void SetCursorForOutsideTopLevelView(IView *view);

private:
  // One entry of the hook chain or of the tracking list.
  struct ViewEntry {
    unsigned long long id;
    std::weak_ptr<IView> view;
  };
  // A held event with the view it was built for.
  struct HeldEvent {
    std::weak_ptr<IView> view;
    std::unique_ptr<IEvent> event;
  };
  // A top-level view the host handed in. Handlers may destroy it while its events are
  // dispatched, so what follows a dispatch asks first whether it still exists: whether its
  // view-system object still knows it by its id.
  class TopLevelViewWatch {
  public:
    explicit TopLevelViewWatch(IView *view);
    bool Exists() const;

  private:
    IView *m_view;
    unsigned long long m_id;
    Pictor *m_pictor;
  };

  // Lets the top-level view's window prepare, unless events are held.
  void DoPreDispatchStep(IView *view);
  // The event's view's handler, chosen by the event's kind.
  void DispatchMouseEvent(IView *view, IMouseEvent *event);
  void DispatchKeyEvent(IView *view, IKeyEvent *event);
  void DispatchTextInputEvent(IView *view, ITextInputEvent *event);
  void DispatchAutomationEvent(IView *view, const IAutomationEvent *event);
  // The location in the top-level view's coordinates in terms of the view's event view.
  static Zenth::CoordPoint LocationForView(IView *topLevelView, IView *view,
                                           const Zenth::CoordPoint &location);
  void SetToolTipOfTopLevelView(IView *topLevelView, const Zenth::unistring &toolTip);
  // The tool tip of the view under the location (or of the top-level view), asked at point.
  void UpdateToolTip(IView *topLevelView, const Zenth::CoordPoint &location,
                     const Zenth::CoordPoint &point);
  // The cursor of the view the button went up on, or of the view now under the pointer.
  void SetCursorAfterButtonUp(IView *topLevelView, const TopLevelViewWatch &topLevelViewWatch,
                              const std::weak_ptr<IView> &hitView,
                              const Zenth::CoordPoint &location);

  Pictor *m_owner;
  MouseDownRecords m_mouseDownRecords;
  std::weak_ptr<IView> m_mouseCaptureReference;
  IView *m_mouseCapture = nullptr;
  // The views the pointer is inside, innermost first.
  std::vector<ViewEntry> m_viewsWithBoundsTracking;
  std::weak_ptr<IView> m_keyboardCaptureReference;
  IView *m_keyboardCapture = nullptr;
  bool m_implicitMouseCapture = true;
  bool m_implicitKeyboardCapture = true;
  std::map<unsigned long long, std::weak_ptr<IView>> m_keyboardViews;
  // The most recently pushed last. Changes replace the whole list, so that a dispatch walks the
  // list it started with at the cost of one reference, however handlers change the chain.
  std::shared_ptr<const std::vector<ViewEntry>> m_hookChain =
      std::make_shared<const std::vector<ViewEntry>>();
  const IAutomationEvent *m_currentAutomationEvent = nullptr;
  bool m_holdKeyboardEvents = false;
  std::deque<HeldEvent> m_heldEvents;
  IEvent *m_currentEvent = nullptr;
};
