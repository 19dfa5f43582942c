// The application object: windows, key status, actions, and modal runs fed by the driver.
#include <AppKit/NSApplication.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSMainThreadChecker.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSPanel.h>
#include <AppKit/driver/TBXUserActions.h>
#include <CoreFoundation/CFRunLoop.h>

#include <algorithm>

// Holds the application's window lists, key window and stack of modal records, and runs modal
// windows from a queue of user actions. Both runModalForWindow and runModalSession go through
// runSessionOnce, which takes the action at the head of the queue, finds its window and delivers
// it. Code reached by that delivery ends the run through stopModalWithCode, which only marks a
// record; the loop sees the mark and returns. A record therefore stays on the stack after it has
// ended, until the call that owns it removes it.
struct NSModalSessionRecord {
  NSWindow *window;
  bool isSession;
  bool ended = false;
  // Stays at this value until the record is ended, so polling a live session can answer it.
  NSModalResponse response = NSModalResponseContinue;
};

namespace {

std::string titleOf(NSWindow *window) {
  return "\"" + appkit::utf8Of(window->titleUnits()) + "\"";
}

// A panel that works when modal takes actions during another window's modal run.
bool worksWhenModal(NSWindow *window) {
  auto *panel = dynamic_cast<NSPanel *>(window);
  return panel != nullptr && panel->worksWhenModal();
}

// Cursor rectangles are rebuilt when a window comes on screen, as AppKit does.
void resetCursorRects(NSView *view) {
  if (view == nullptr)
    return;
  view->discardCursorRects();
  view->resetCursorRects();
  for (auto &subview : view->subviews())
    resetCursorRects(subview.get());
}

void checkViews(NSView *view) {
  if (view == nullptr)
    return;
  // The answer is dropped; what matters is that each view is asked, parents before their subviews.
  view->needsDisplay();
  for (auto &subview : view->subviews())
    checkViews(subview.get());
}

} // namespace

NSApplication *NSApplication::sharedApplication() {
  // Never destroyed: windows may outlive static destruction order.
  static NSApplication *application = new NSApplication();
  return application;
}

NSWindow *NSApplication::modalWindow() const {
  // Walks from the innermost record outwards and passes over ended ones still waiting to be
  // removed. With a live run A below an ended run B, the answer is A's window.
  for (auto record = modalStack_.rbegin(); record != modalStack_.rend(); ++record) {
    if (!(*record)->ended)
      return (*record)->window;
  }
  return nullptr;
}

void NSApplication::setMainMenu(NSMenu *menu) {
  appkit::checkMainThread("-[NSApplication setMainMenu:]");
  mainMenu_ = NSRef<NSMenu *>::retain(menu);
}

void NSApplication::serveRunLoop() {
  if (CFRunLoopGetCurrent() != CFRunLoopGetMain())
    return;
  // Bounded, so that a source that signals itself again cannot hold the run.
  for (int pass = 0; pass < 64; ++pass) {
    // A zero timeout polls without waiting, and the true flag returns after one source, so each
    // pass handles one source and the loop stops at the first pass that finds none.
    if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) != kCFRunLoopRunHandledSource)
      break;
  }
}

void NSApplication::checkDisplay() {
  // Walks the live list, so a view must not order windows in or out while answering needsDisplay.
  for (NSWindow *window : orderedWindows_)
    checkViews(window->contentView());
}

void NSApplication::endWithReport(NSModalSessionRecord &session, const std::string &reason) {
  TBXUIReport("the modal run of the window " + titleOf(session.window) +
              " ended aborted: " + reason);
  // Marks the record it was given, not the innermost live one as abortModal does; a run or session
  // begun inside it may still be live.
  session.ended = true;
  session.response = NSModalResponseAbort;
}

// Delivers the actions at the head of the queue that are for the session's window. A modal run
// treats an action for another window as a fault; a session leaves it for later.
bool NSApplication::runSessionOnce(NSModalSessionRecord &session) {
  serveRunLoop();
  while (!session.ended) {
    std::optional<TBXUIAction> action = TBXUIPeek();
    if (!action) {
      // A run would have nothing left to wait for, so it ends; a session merely returns and can be
      // polled again once more actions are queued.
      if (!session.isSession)
        endWithReport(session, "no user action is left for it");
      return false;
    }
    NSWindow *target = TBXUIWindowFor(*action);
    if (target != session.window && !(target != nullptr && worksWhenModal(target))) {
      if (!session.isSession) {
        // The refused action is removed here, so that it does not also end the next run. In a
        // session it stays at the head of the queue.
        TBXUIPop();
        endWithReport(session, "the action " + action->describe() +
                                   (target == nullptr ? " names no window on screen"
                                                      : " is for another window"));
      }
      return false;
    }
    // Popped before delivery, because the delivery may start a nested modal run that reads the
    // same queue and must find the next action at its head.
    TBXUIPop();
    std::string failure;
    if (!TBXUIDeliver(*action, target, failure)) {
      endWithReport(session,
                    "the action " + action->describe() + " cannot be delivered: " + failure);
      return false;
    }
    checkDisplay();
    serveRunLoop();
  }
  return true;
}

NSModalResponse NSApplication::runModalForWindow(NSWindow *window) {
  appkit::checkMainThread("-[NSApplication runModalForWindow:]");
  if (window == nullptr)
    return NSModalResponseAbort;
  // Records are held by pointer so that their addresses survive growth of the vector: the
  // reference below and the session handles given out rely on that.
  modalStack_.push_back(
      std::make_unique<NSModalSessionRecord>(NSModalSessionRecord{window, false}));
  NSModalSessionRecord &run = *modalStack_.back();
  // Comes after the push, so modalWindow already names this window while it is being shown, and a
  // stop made at that moment ends this run before an action is delivered.
  window->makeKeyAndOrderFront(nullptr);
  checkDisplay();
  runSessionOnce(run);
  // Copied out first, since the erase destroys the record that run refers to.
  const NSModalResponse response = run.response;
  // Searches by address instead of popping the last entry, because a session begun during this run
  // may still lie above it.
  modalStack_.erase(std::find_if(modalStack_.begin(), modalStack_.end(),
                                 [&run](const auto &entry) { return entry.get() == &run; }));
  return response;
}

void NSApplication::stopModalWithCode(NSModalResponse code) {
  appkit::checkMainThread("-[NSApplication stopModalWithCode:]");
  // Ends one record per call, the innermost that is live: with one run nested in another, the
  // first call ends the inner and a second call the outer. With none live, nothing happens.
  for (auto record = modalStack_.rbegin(); record != modalStack_.rend(); ++record) {
    if (!(*record)->ended) {
      (*record)->ended = true;
      (*record)->response = code;
      return;
    }
  }
}

void NSApplication::stopModal() {
  stopModalWithCode(NSModalResponseStop);
}

void NSApplication::abortModal() {
  stopModalWithCode(NSModalResponseAbort);
}

NSModalSession NSApplication::beginModalSessionForWindow(NSWindow *window) {
  appkit::checkMainThread("-[NSApplication beginModalSessionForWindow:]");
  if (window == nullptr)
    return nullptr;
  modalStack_.push_back(std::make_unique<NSModalSessionRecord>(NSModalSessionRecord{window, true}));
  window->makeKeyAndOrderFront(nullptr);
  checkDisplay();
  return modalStack_.back().get();
}

NSModalResponse NSApplication::runModalSession(NSModalSession session) {
  appkit::checkMainThread("-[NSApplication runModalSession:]");
  // Compares addresses without reading through the handle, so a null handle or one already passed
  // to endModalSession answers NSModalResponseAbort.
  const bool known = std::any_of(modalStack_.begin(), modalStack_.end(),
                                 [session](const auto &entry) { return entry.get() == session; });
  if (!known)
    return NSModalResponseAbort;
  if (!session->ended)
    runSessionOnce(*session);
  return session->ended ? session->response : NSModalResponseContinue;
}

void NSApplication::endModalSession(NSModalSession session) {
  appkit::checkMainThread("-[NSApplication endModalSession:]");
  // Only forgets the record: the window stays on screen, and an unknown handle removes nothing.
  modalStack_.erase(std::remove_if(modalStack_.begin(), modalStack_.end(),
                                   [session](const auto &entry) { return entry.get() == session; }),
                    modalStack_.end());
}

NSActionTarget *NSApplication::targetForAction(const SEL &action) const {
  if (keyWindow_ != nullptr) {
    for (NSResponder *responder = keyWindow_->firstResponder(); responder != nullptr;
         responder = responder->nextResponder()) {
      if (responder->respondsToAction(action))
        return responder;
    }
    if (keyWindow_->respondsToAction(action))
      return keyWindow_;
    // A delegate that is not an NSActionTarget gives null here and is passed over.
    auto *delegate = dynamic_cast<NSActionTarget *>(keyWindow_->delegate());
    if (delegate != nullptr && delegate->respondsToAction(action))
      return delegate;
  }
  if (respondsToAction(action))
    return const_cast<NSApplication *>(this);
  return nullptr;
}

bool NSApplication::sendAction(const SEL &action, NSActionTarget *target, NSObject *sender) {
  appkit::checkMainThread("-[NSApplication sendAction:to:from:]");
  if (action.empty())
    return false;
  if (target == nullptr)
    target = targetForAction(action);
  // An explicit target that does not respond makes the send fail; the responder chain is not tried
  // in its place.
  if (target == nullptr || !target->respondsToAction(action))
    return false;
  target->performAction(action, sender);
  return true;
}

void NSApplication::registerWindow(NSWindow *window) {
  windows_.push_back(window);
}

void NSApplication::unregisterWindow(NSWindow *window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  orderedWindows_.erase(std::remove(orderedWindows_.begin(), orderedWindows_.end(), window),
                        orderedWindows_.end());
  if (keyWindow_ == window)
    keyWindow_ = nullptr;
  // Live records of this window end as aborted, which stops their loop before it uses the window
  // again. Records already ended keep their response.
  for (auto &record : modalStack_) {
    if (record->window == window && !record->ended) {
      record->ended = true;
      record->response = NSModalResponseAbort;
    }
  }
}

void NSApplication::windowOrderedFront(NSWindow *window) {
  // Removed before it is inserted at the front, so a window is listed once however often it is
  // ordered front.
  orderedWindows_.erase(std::remove(orderedWindows_.begin(), orderedWindows_.end(), window),
                        orderedWindows_.end());
  orderedWindows_.insert(orderedWindows_.begin(), window);
  resetCursorRects(window->contentView());
  if (window->markShown())
    TBXUIWindowFirstShown(window);
}

void NSApplication::windowOrderedOut(NSWindow *window) {
  orderedWindows_.erase(std::remove(orderedWindows_.begin(), orderedWindows_.end(), window),
                        orderedWindows_.end());
  if (keyWindow_ != window)
    return;
  // Cleared before the window resigns, so that makeKey below finds no previous key window and does
  // not make it resign a second time.
  keyWindow_ = nullptr;
  window->resignKeyWindow();
  for (NSWindow *candidate : orderedWindows_) {
    if (candidate->canBecomeKeyWindow()) {
      makeKey(candidate);
      break;
    }
  }
}

void NSApplication::makeKey(NSWindow *window) {
  if (keyWindow_ == window || !window->isVisible())
    return;
  // The new key window is in place before either window is told, so both callbacks already see it
  // through keyWindow.
  NSWindow *previous = std::exchange(keyWindow_, window);
  if (previous != nullptr)
    previous->resignKeyWindow();
  window->becomeKeyWindow();
}
