// Modal runs and sessions fed by the user-action driver: how they end, nest, refuse and report.
#include "AppKitTestSupport.h"

#include <CoreFoundation/CFRunLoop.h>

#include <thread>

namespace appkit_test {
namespace {

class ModalRun : public AppKitTest {};

// The click is queued before the run starts, because runModalForWindow does not return until the
// run is over. The button's handler stops it with 7, and that same number must come back.
// Afterwards no window may still count as modal.
TEST_F(ModalRun, AButtonThatStopsTheRunEndsItWithItsCode) {
  NSRef<NSWindow *> window = makeWindow("Dialog", NSMakeRect(0, 0, 300, 200));
  ActionRecorder recorder;
  recorder.onAction = [](const SEL &, NSObject *) { NSApp->stopModalWithCode(7); };
  NSRef<NSButton *> ok =
      makeButton(window->contentView(), "OK", NSMakeRect(200, 10, 80, 30), &recorder, "press:");
  TBXUIClick("Dialog", "OK");
  EXPECT_EQ(NSApp->runModalForWindow(window.get()), 7);
  ASSERT_EQ(recorder.received.size(), 1u);
  EXPECT_EQ(recorder.received[0].action, "press:");
  EXPECT_EQ(recorder.received[0].sender, ok.get());
  EXPECT_TRUE(TBXUIReports().empty());
  EXPECT_EQ(NSApp->modalWindow(), nullptr);
}

// All three clicks sit in one queue. The outer run delivers "More", whose handler starts the inner
// run and waits in it. The inner run takes "Close" and ends, and only then does the outer run go
// on to "Done".
TEST_F(ModalRun, NestedRunsEndInnermostFirst) {
  NSRef<NSWindow *> outer = makeWindow("Outer", NSMakeRect(0, 0, 300, 200));
  NSRef<NSWindow *> inner = makeWindow("Inner", NSMakeRect(50, 50, 200, 100));
  std::vector<std::string> order;
  ActionRecorder openInner, stopper;
  openInner.onAction = [&](const SEL &, NSObject *) {
    // This line holds the outer run's click handler until the inner run ends, so the "inner" entry
    // is always added before the "outer" one.
    const NSModalResponse response = NSApp->runModalForWindow(inner.get());
    order.push_back("inner " + std::to_string(response));
    inner->orderOut(nullptr);
  };
  // Both closing buttons share this handler, since stopModal ends the innermost run at that
  // moment: first the inner one, then the outer.
  stopper.onAction = [&](const SEL &, NSObject *) { NSApp->stopModal(); };
  auto more =
      makeButton(outer->contentView(), "More", NSMakeRect(10, 10, 80, 30), &openInner, "more:");
  auto done =
      makeButton(outer->contentView(), "Done", NSMakeRect(100, 10, 80, 30), &stopper, "stop:");
  auto close =
      makeButton(inner->contentView(), "Close", NSMakeRect(10, 10, 80, 30), &stopper, "stop:");
  TBXUIClick("Outer", "More");
  TBXUIClick("Inner", "Close");
  TBXUIClick("Outer", "Done");
  const NSModalResponse response = NSApp->runModalForWindow(outer.get());
  order.push_back("outer " + std::to_string(response));
  // The -1000 is the value of NSModalResponseStop, the code a run gives when stopModal ends it
  // without a code of its own.
  EXPECT_EQ(order, (std::vector<std::string>{"inner -1000", "outer -1000"}));
  EXPECT_TRUE(TBXUIReports().empty());
}

// Unlike a full run, one pump of a session does not treat an action for another window as an
// error. It delivers "Cancel" to "Status", stops at the click for "Later" and returns, leaving
// that click as the one pending action.
TEST_F(ModalRun, ASessionPumpDeliversItsWindowsActionsAndLeavesLaterOnesQueued) {
  NSRef<NSWindow *> status = makeWindow("Status", NSMakeRect(0, 0, 300, 100));
  NSRef<NSWindow *> later = makeWindow("Later", NSMakeRect(0, 0, 300, 100));
  ActionRecorder recorder;
  auto cancel =
      makeButton(status->contentView(), "Cancel", NSMakeRect(10, 10, 80, 30), &recorder, "cancel:");
  auto other = makeButton(later->contentView(), "OK", NSMakeRect(10, 10, 80, 30), &recorder, "ok:");
  TBXUIClick("Status", "Cancel");
  TBXUIClick("Later", "OK");
  NSModalSession session = NSApp->beginModalSessionForWindow(status.get());
  EXPECT_EQ(NSApp->runModalSession(session), NSModalResponseContinue);
  ASSERT_EQ(recorder.received.size(), 1u);
  EXPECT_EQ(recorder.received[0].action, "cancel:");
  EXPECT_EQ(TBXUIPendingCount(), 1u);
  // Pumping again finds nothing for the session: it goes on, the other action stays.
  EXPECT_EQ(NSApp->runModalSession(session), NSModalResponseContinue);
  EXPECT_EQ(TBXUIPendingCount(), 1u);
  NSApp->endModalSession(session);
  EXPECT_TRUE(TBXUIReports().empty());
  // The click for "Later" is never delivered in this test, so the queue is cleared here and does
  // not carry it any further.
  TBXUIReset();
}

// The first pump finds an empty queue and simply answers that the session goes on, where a
// blocking run would abort. After the click, the handler's abortModal becomes the answer of the
// second pump. endModalSession is still called after the abort.
TEST_F(ModalRun, ASessionStoppedByItsButtonAnswersTheCode) {
  NSRef<NSWindow *> status = makeWindow("Status", NSMakeRect(0, 0, 300, 100));
  ActionRecorder recorder;
  recorder.onAction = [](const SEL &, NSObject *) { NSApp->abortModal(); };
  auto cancel =
      makeButton(status->contentView(), "Cancel", NSMakeRect(10, 10, 80, 30), &recorder, "cancel:");
  NSModalSession session = NSApp->beginModalSessionForWindow(status.get());
  EXPECT_EQ(NSApp->runModalSession(session), NSModalResponseContinue);
  TBXUIClick("Status", "Cancel");
  EXPECT_EQ(NSApp->runModalSession(session), NSModalResponseAbort);
  NSApp->endModalSession(session);
}

// A blocking run with nothing queued could wait for ever, so it ends with the abort code and
// leaves one report that names the window.
TEST_F(ModalRun, AnEmptyScriptAbortsTheRunAndSaysWhichWindow) {
  NSRef<NSWindow *> window = makeWindow("Lonely", NSMakeRect(0, 0, 300, 200));
  EXPECT_EQ(NSApp->runModalForWindow(window.get()), NSModalResponseAbort);
  const auto reports = TBXUIReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("\"Lonely\""), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("no user action"), std::string::npos) << reports[0];
}

// Return would press "Delete", so an alert with no scripted answer must not fall back on its first
// button. It aborts, leaves one report, and is still listed among the shown alerts with the abort
// code as its response.
TEST_F(ModalRun, AnUnansweredAlertAbortsInsteadOfTakingItsDefault) {
  NSRef<NSAlert *> alert = NSObject::make<NSAlert>();
  alert->setMessageText(CFSTR("Delete everything?"));
  alert->addButtonWithTitle(CFSTR("Delete"));
  alert->addButtonWithTitle(CFSTR("Cancel"));
  EXPECT_EQ(alert->runModal(), NSModalResponseAbort);
  const auto reports = TBXUIReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Delete everything?"), std::string::npos) << reports[0];
  ASSERT_EQ(NSAlertShownAlerts().size(), 1u);
  EXPECT_EQ(NSAlertShownAlerts()[0].response, NSModalResponseAbort);
}

TEST_F(ModalRun, AnActionForAnotherWindowIsRefusedAndEndsTheRun) {
  NSRef<NSWindow *> modal = makeWindow("Modal", NSMakeRect(0, 0, 300, 200));
  NSRef<NSWindow *> other = makeWindow("Other", NSMakeRect(400, 0, 300, 200));
  // The other window is on screen, so the click is refused because a different window is modal and
  // not because the target cannot be seen.
  other->orderFront(nullptr);
  ActionRecorder recorder;
  auto button =
      makeButton(other->contentView(), "Go", NSMakeRect(10, 10, 80, 30), &recorder, "go:");
  TBXUIClick("Other", "Go");
  EXPECT_EQ(NSApp->runModalForWindow(modal.get()), NSModalResponseAbort);
  EXPECT_TRUE(recorder.received.empty());
  const auto reports = TBXUIReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("\"Other\" click \"Go\""), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("another window"), std::string::npos) << reports[0];
}

TEST_F(ModalRun, APanelThatWorksWhenModalTakesActionsDuringAnotherRun) {
  NSRef<NSWindow *> modal = makeWindow("Modal", NSMakeRect(0, 0, 300, 200));
  NSRef<NSPanel *> palette = NSObject::make<NSPanel>(
      NSMakeRect(400, 0, 200, 100), NSWindowStyleMaskTitled | NSWindowStyleMaskUtilityWindow,
      NSBackingStoreBuffered, false);
  // The title is what the queued click uses to find this panel.
  palette->setTitle(CFSTR("Palette"));
  // This is the one thing that sets the panel apart from the refused window in the test before:
  // its click is delivered, and the run goes on until "Done" stops it.
  palette->setWorksWhenModal(true);
  palette->orderFront(nullptr);
  ActionRecorder recorder, stopper;
  stopper.onAction = [](const SEL &, NSObject *) { NSApp->stopModal(); };
  auto tool =
      makeButton(palette->contentView(), "Tool", NSMakeRect(10, 10, 80, 30), &recorder, "tool:");
  auto done =
      makeButton(modal->contentView(), "Done", NSMakeRect(10, 10, 80, 30), &stopper, "done:");
  TBXUIClick("Palette", "Tool");
  TBXUIClick("Modal", "Done");
  EXPECT_EQ(NSApp->runModalForWindow(modal.get()), NSModalResponseStop);
  EXPECT_EQ(recorder.received.size(), 1u);
}

TEST_F(ModalRun, AnUndeliverableActionEndsTheRunAndNamesTheAction) {
  NSRef<NSWindow *> window = makeWindow("Dialog", NSMakeRect(0, 0, 300, 200));
  // No control in the window has the tag 42. The run has to end with the abort code here instead
  // of skipping the action, and the report repeats the target as written.
  TBXUIClick("Dialog", "#42");
  EXPECT_EQ(NSApp->runModalForWindow(window.get()), NSModalResponseAbort);
  const auto reports = TBXUIReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("#42"), std::string::npos) << reports[0];
}

TEST_F(ModalRun, TheMainRunLoopIsServedDuringTheRun) {
  NSRef<NSWindow *> window = makeWindow("Dialog", NSMakeRect(0, 0, 300, 200));
  bool served = false;
  CFRunLoopSourceContext context{};
  // The source keeps a bare pointer to the local flag, so it has to be removed from the run loop
  // before this function returns.
  context.info = &served;
  context.perform = [](void *info) { *static_cast<bool *>(info) = true; };
  CFRunLoopSourceRef source = CFRunLoopSourceCreate(nullptr, 0, &context);
  CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopDefaultMode);
  // Signalling only marks the source as ready. Its perform function runs when the main run loop is
  // next served, which here has to happen inside the modal run.
  CFRunLoopSourceSignal(source);
  bool seenDuringRun = false;
  TBXUICallback("Dialog", [&] {
    // The flag is copied while the run is still going. Reading it only afterwards would not show
    // when the source was served.
    seenDuringRun = served;
    NSApp->stopModal();
  });
  EXPECT_EQ(NSApp->runModalForWindow(window.get()), NSModalResponseStop);
  EXPECT_TRUE(seenDuringRun);
  CFRunLoopRemoveSource(CFRunLoopGetMain(), source, kCFRunLoopDefaultMode);
  // The source came from a Create call, so this function owns a reference and gives it back after
  // the removal.
  CFRelease(source);
}

TEST_F(ModalRun, EveryViewIsAskedNeedsDisplayAfterEachEvent) {
  class CountingView : public NSView {
  public:
    using NSView::NSView;
    // Counts the question and passes it on, so drawing is decided just as for a plain view.
    bool needsDisplay() override {
      ++asked;
      return NSView::needsDisplay();
    }
    int asked = 0;
  };
  NSRef<NSWindow *> window = makeWindow("Dialog", NSMakeRect(0, 0, 300, 200));
  NSRef<CountingView *> view = NSObject::make<CountingView>(NSMakeRect(0, 0, 10, 10));
  window->contentView()->addSubview(view.get());
  // A callback that does nothing still counts as an event, and the views must be asked again after
  // it. With the showing and the stop, that makes at least three times; more are allowed.
  TBXUICallback("Dialog", [] {});
  TBXUICallback("Dialog", [] { NSApp->stopModal(); });
  NSApp->runModalForWindow(window.get());
  EXPECT_GE(view->asked, 3); // once when shown, once after each action
}

TEST_F(ModalRun, CallsOffTheMainThreadAreReported) {
  // The count runs on across calls, so it is set to zero first and the checks can expect exact
  // numbers.
  TBXMainThreadViolationResetCount();
  // The thread is joined before the count is read, so the one call off the main thread has been
  // counted by then. Making the same kind of view on the main thread must leave the count at 1.
  std::thread([] { NSRef<NSView *> view = NSObject::make<NSView>(NSMakeRect(0, 0, 1, 1)); }).join();
  EXPECT_EQ(TBXMainThreadViolationCount(), 1u);
  NSRef<NSView *> onMain = NSObject::make<NSView>(NSMakeRect(0, 0, 1, 1));
  EXPECT_EQ(TBXMainThreadViolationCount(), 1u);
}

} // namespace
} // namespace appkit_test
