// The responder chain: events nobody takes travel up nextResponder.
#include <AppKit/NSResponder.h>

// Passes mouse, scroll and key events and inserted text to the next responder, so an override ends
// the climb unless it calls the base, and whatever reaches the end of the chain is dropped.
// Actions climb the same chain through tryToPerform, which reports whether one was taken.
void NSResponder::mouseDown(NSEvent *event) {
  if (nextResponder_)
    nextResponder_->mouseDown(event);
}

void NSResponder::mouseUp(NSEvent *event) {
  if (nextResponder_)
    nextResponder_->mouseUp(event);
}

void NSResponder::rightMouseDown(NSEvent *event) {
  if (nextResponder_)
    nextResponder_->rightMouseDown(event);
}

void NSResponder::scrollWheel(NSEvent *event) {
  if (nextResponder_)
    nextResponder_->scrollWheel(event);
}

void NSResponder::mouseEntered(NSEvent *event) {
  if (nextResponder_)
    nextResponder_->mouseEntered(event);
}

void NSResponder::mouseExited(NSEvent *event) {
  if (nextResponder_)
    nextResponder_->mouseExited(event);
}

void NSResponder::keyDown(NSEvent *event) {
  if (nextResponder_)
    nextResponder_->keyDown(event);
}

// Answers false without asking nextResponder_, so a key equivalent does not climb the chain.
bool NSResponder::performKeyEquivalent(NSEvent *event) {
  (void)event;
  return false;
}

// The result is dropped, so a command nobody takes has no effect.
void NSResponder::doCommandBySelector(const SEL &command) {
  tryToPerform(command, this);
}

void NSResponder::insertText(const std::u16string &text) {
  if (nextResponder_)
    nextResponder_->insertText(text);
}

bool NSResponder::tryToPerform(const SEL &action, NSObject *sender) {
  if (respondsToAction(action)) {
    performAction(action, sender);
    return true;
  }
  return nextResponder_ != nullptr && nextResponder_->tryToPerform(action, sender);
}
