// Buttons.
#include <AppKit/NSButton.h>

#include <AppKit/AppKitText.h>

// Brings mouse clicks and key equivalents together in performClick, which updates the state
// according to the button type before NSControl handles the click, so the action sees the new
// state.
void NSButton::setState(NSControlStateValue state) {
  cell()->setState(state);
  setNeedsDisplay(true);
}

void NSButton::setKeyEquivalent(CFStringRef key) {
  keyEquivalent_ = appkit::unitsOf(key);
}

void NSButton::performClick(NSObject *sender) {
  if (!isEnabled())
    return;
  switch (buttonType()) {
  case NSButtonTypeSwitch:
  case NSButtonTypePushOnPushOff:
  case NSButtonTypeToggle:
  case NSButtonTypeOnOff:
    // On turns off; whatever other value is stored turns on.
    setState(state() == NSControlStateValueOn ? NSControlStateValueOff : NSControlStateValueOn);
    break;
  case NSButtonTypeRadio:
    setState(NSControlStateValueOn);
    break;
  default:
    break;
  }
  NSControl::performClick(sender);
}

void NSButton::mouseDown(NSEvent *event) {
  (void)event;
  // A disabled button is never highlighted here, so the matching mouseUp does nothing.
  highlighted_ = isEnabled();
  setNeedsDisplay(true);
}

void NSButton::mouseUp(NSEvent *event) {
  (void)event;
  // Clears the highlight and tests it in one step, so a release without an earlier press is no
  // click.
  if (!std::exchange(highlighted_, false))
    return;
  setNeedsDisplay(true);
  performClick(this);
}

bool NSButton::performKeyEquivalent(NSEvent *event) {
  // Other modifier bits, such as Caps Lock, are masked out; these four must match exactly, so with
  // a mask of 0 a Shift press fails.
  const NSEventModifierFlags relevant = NSEventModifierFlagShift | NSEventModifierFlagControl |
                                        NSEventModifierFlagOption | NSEventModifierFlagCommand;
  if (!keyEquivalent_.empty() && !isHiddenOrHasHiddenAncestor() && isEnabled() &&
      event->characters() == keyEquivalent_ &&
      (event->modifierFlags() & relevant) == keyEquivalentModifierMask_) {
    performClick(this);
    return true;
  }
  return NSView::performKeyEquivalent(event);
}

bool NSButton::locatePartTitled(const std::u16string &title, NSPoint *point) const {
  if (cell()->titleUnits() != title)
    return false;
  *point = NSPoint{CGRectGetMidX(bounds()), CGRectGetMidY(bounds())};
  return true;
}
