// Stands in for AppKit's NSResponder, selectors of action messages and the targets they go to.
#pragma once

#include <AppKit/NSEvent.h>
#include <Foundation/NSObject.h>

#include <string>

// A selector names an action message ("buttonPress:"); the empty selector is no action.
typedef std::string SEL;

// What respondsToSelector: and performSelector:withObject: do for action messages: an object
// that takes actions (a control's target, a menu item's target, a responder) derives from this.
class NSActionTarget {
public:
  virtual ~NSActionTarget() = default;
  virtual bool respondsToAction(const SEL &action) const {
    (void)action;
    return false;
  }
  virtual void performAction(const SEL &action, NSObject *sender) {
    (void)action;
    (void)sender;
  }
};

class NSResponder : public NSObject, public NSActionTarget {
public:
  NSResponder *nextResponder() const { return nextResponder_; }
  void setNextResponder(NSResponder *responder) { nextResponder_ = responder; }

  virtual bool acceptsFirstResponder() const { return false; }
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }

  virtual void mouseDown(NSEvent *event);
  virtual void mouseUp(NSEvent *event);
  virtual void rightMouseDown(NSEvent *event);
  virtual void scrollWheel(NSEvent *event);
  // The pointer entered or left a tracking area this responder owns.
  virtual void mouseEntered(NSEvent *event);
  virtual void mouseExited(NSEvent *event);
  // Whether scroll events along the axis that this responder does not use go on to the next one;
  // no responder wants them unless it says so.
  virtual bool wantsForwardedScrollEventsForAxis(NSEventGestureAxis axis) const {
    (void)axis;
    return false;
  }
  virtual void keyDown(NSEvent *event);
  // Key equivalents (Return for the default button, Command keys for menus); true when taken.
  virtual bool performKeyEquivalent(NSEvent *event);
  // Text commands a key stands for (insertNewline:, insertTab:, cancelOperation:, …).
  virtual void doCommandBySelector(const SEL &command);
  virtual void insertText(const std::u16string &text);

  // Performs the action here when this responder takes it, else passes it up the chain.
  virtual bool tryToPerform(const SEL &action, NSObject *sender);

private:
  NSResponder *nextResponder_ = nullptr;
};
