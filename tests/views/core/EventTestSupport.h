// Views and a fixture for the event tests: a probe view that writes every event reaching it into
// a journal shared by the test's views, and a fixture that starts each test with the default
// event system at rest.
#pragma once

#include "ViewTestSupport.h"

#include "views/core/EventSystem.h"
#include "views/core/IKeyEvent.h"
#include "views/core/IMouseEvent.h"
#include "views/core/ITextInputEvent.h"
#include "views/core/Pictor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// "NAME what" for each event, in the order the views received them.
using EventJournal = std::vector<std::string>;

// What a probe received, beyond its place in the journal.
struct ReceivedEvent {
  std::string what;
  Zenth::CoordPoint location;
  double timeStamp = 0;
  unsigned long long modifiers = 0;
  int clickCount = 0;
  bool synthesized = false;
};

// Handles every event (it never passes one to its parent) and records it; enter and leave,
// tool tips and hooks answer as the test sets them.
class EventProbeView : public BaseBackedView {
public:
  static std::shared_ptr<EventProbeView> Make(const std::string &name, EventJournal &journal,
                                              const Zenth::CoordRect &frame = {0, 0, 10, 10});

  void OnMouseMove(const IMouseMoveEvent *event) override;
  void OnMouseDrag(const IMouseDragEvent *event) override;
  void OnMouseDragBegin(const IMouseDragBeginEvent *event) override;
  void OnMouseDragEnd(const IMouseDragEndEvent *event) override;
  void OnMouseDown(const IMouseButtonDownEvent *event) override;
  void OnMouseUp(const IMouseButtonUpEvent *event) override;
  void OnMouseEnter(const IMouseEnterEvent *event) override;
  void OnMouseLeave(const IMouseLeaveEvent *event) override;
  void OnScrollWheel(const IMouseWheelEvent *event) override;
  void OnKeyUp(const IKeyUpEvent *event) override;
  void OnKeyDown(const IKeyDownEvent *event) override;
  void OnKeyModifiersChanged(const IKeyModifiersChangedEvent *event) override;
  void OnTextInsertion(const ITextInputInsertEvent *event) override;
  void OnSetMarkedText(const ITextInputSetMarkedTextEvent *event) override;
  void OnUnmarkText(const ITextInputUnmarkTextEvent *event) override;
  void OnGesture(const IGestureEvent *event) override;
  void Automation_Select() override;
  void Automation_Invoke() override;
  void Automation_Confirm() override;
  void Automation_Pick() override;
  void Automation_Delete() override;
  void Automation_SetFocus() override;
  void OnBeginMouseTracking() override { ++beginMouseTracking; }
  void OnEndMouseTracking() override { ++endMouseTracking; }
  void OnBeginKeyboardTracking() override { ++beginKeyboardTracking; }
  void OnEndKeyboardTracking() override { ++endKeyboardTracking; }
  bool OnHookedEvent(const IEvent *event) override;
  bool IsEnterLeaveEventReceived(const Zenth::CoordPoint &) const override {
    return receivesEnterLeave;
  }
  bool IsEnterLeaveEventSharedWithParent(const Zenth::CoordPoint &) const override {
    return sharesEnterLeave;
  }
  Zenth::unistring GetToolTipUnistring(const Zenth::CoordPoint &point) const override;
  bool RendersOutsideOfTopLevelView() const override { return rendersOutside; }

  std::string name;
  EventJournal *journal = nullptr;
  std::vector<ReceivedEvent> received;
  int beginMouseTracking = 0;
  int endMouseTracking = 0;
  int beginKeyboardTracking = 0;
  int endKeyboardTracking = 0;
  bool receivesEnterLeave = false;
  bool sharesEnterLeave = false;
  bool rendersOutside = false;
  Zenth::unistring toolTip;
  // Runs after an event (or an automation action) was recorded; the argument is the journal's
  // word for it.
  std::function<void(EventProbeView &, const std::string &)> onEvent;
  // As a hook: the answer for each event offered (recorded as "NAME hooked what"); unset lets
  // every event pass.
  std::function<bool(const IEvent &)> onHookedEvent;

private:
  void Record(const std::string &what, const IEvent *event);
};

// The journal's word for an event's kind ("down", "drag begin", "key down", ...).
std::string DescribeEvent(const IEvent &event);

// Each test starts with no captures, no pressed buttons, no tracked views and events not held,
// and leaves them so.
class EventSystemTest : public testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  void Reset();

  std::shared_ptr<EventProbeView> Probe(const std::string &name, const Zenth::CoordRect &frame) {
    return EventProbeView::Make(name, journal, frame);
  }

  Pictor *pictor = Pictor::GetDefaultInstance();
  EventSystem *events = pictor->GetEventSystem();
  EventJournal journal;
  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
};

// Counts the calls of a release function through the object it is handed.
struct ReleaseCounter {
  static void Release(void *counter) { ++static_cast<ReleaseCounter *>(counter)->releases; }
  int releases = 0;
};
