// Stands in for AppKit's NSApplication: the one application object of the process, with its
// window list, key window, main menu, action dispatch, modal runs and modal sessions.
#pragma once

#include <AppKit/NSResponder.h>

#include <memory>
#include <vector>

class NSMenu;
class NSWindow;

typedef NSInteger NSModalResponse;
constexpr NSModalResponse NSModalResponseOK = 1;
constexpr NSModalResponse NSModalResponseCancel = 0;
constexpr NSModalResponse NSModalResponseStop = -1000;
constexpr NSModalResponse NSModalResponseAbort = -1001;
constexpr NSModalResponse NSModalResponseContinue = -1002;

// One modal run or modal session of a window.
struct NSModalSessionRecord;
typedef NSModalSessionRecord *NSModalSession;

class NSApplication : public NSResponder {
public:
  static NSApplication *sharedApplication();

  // Every window that exists, in the order they were made.
  const std::vector<NSWindow *> &windows() const { return windows_; }
  // The windows on screen, frontmost first.
  const std::vector<NSWindow *> &orderedWindows() const { return orderedWindows_; }
  NSWindow *keyWindow() const { return keyWindow_; }
  NSWindow *mainWindow() const { return keyWindow_; }
  // The window of the innermost modal run or session, or null.
  NSWindow *modalWindow() const;

  NSMenu *mainMenu() const { return mainMenu_.get(); }
  void setMainMenu(NSMenu *menu);

  // Runs the window modally: the user actions queued for it are delivered one by one, and the
  // run loop's sources are served between them, until stopModal or abortModal. A run that has no
  // action left, or meets one it cannot deliver, ends as aborted and says so on stderr.
  NSModalResponse runModalForWindow(NSWindow *window);
  // End the innermost run or session: with NSModalResponseStop, a code, NSModalResponseAbort.
  void stopModal();
  void stopModalWithCode(NSModalResponse code);
  void abortModal();
  // A modal session: each runModalSession delivers the actions at the head of the queue that are
  // for its window, leaves the rest queued, and answers NSModalResponseContinue until the session
  // is stopped.
  NSModalSession beginModalSessionForWindow(NSWindow *window);
  NSModalResponse runModalSession(NSModalSession session);
  void endModalSession(NSModalSession session);

  // Sends an action to the target, or with no target along the responder chain of the key
  // window (its first responder up to the window and its delegate) and then to this object.
  bool sendAction(const SEL &action, NSActionTarget *target, NSObject *sender);
  NSActionTarget *targetForAction(const SEL &action) const;
  NSEvent *currentEvent() const { return currentEvent_; }

  // Internal, for windows and the driver.
  void registerWindow(NSWindow *window);
  void unregisterWindow(NSWindow *window);
  void windowOrderedFront(NSWindow *window);
  void windowOrderedOut(NSWindow *window);
  void makeKey(NSWindow *window);
  void setCurrentEvent(NSEvent *event) { currentEvent_ = event; }
  // Serves the main run loop's pending sources and timers without waiting.
  void serveRunLoop();
  // Asks needsDisplay of every view of every window on screen, as after each event.
  void checkDisplay();

private:
  NSApplication() = default;
  bool runSessionOnce(NSModalSessionRecord &session);
  void endWithReport(NSModalSessionRecord &session, const std::string &reason);

  std::vector<NSWindow *> windows_;
  std::vector<NSWindow *> orderedWindows_;
  NSWindow *keyWindow_ = nullptr;
  NSRef<NSMenu *> mainMenu_;
  NSEvent *currentEvent_ = nullptr;
  std::vector<std::unique_ptr<NSModalSessionRecord>> modalStack_;
};

#define NSApp (NSApplication::sharedApplication())
