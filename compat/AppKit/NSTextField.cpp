// Text fields: editing through the window's field editor and the keyboard order of dialogs.
#include <AppKit/NSTextField.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSWindow.h>

// Gives a control editable text by borrowing the window's field editor. becomeFirstResponder loads
// the stored value into the editor and passes the focus to it; each change comes back through
// textDidChange, which updates the stored value and tells the delegate. When the session ends,
// textDidEndEditing stores the final text, tells the delegate and then acts on the key that ended
// it. NSControl's string is the stored value, while stringUnits prefers the live editor's text.
const CFStringRef NSControlTextDidBeginEditingNotification =
    CFSTR("NSControlTextDidBeginEditingNotification");
const CFStringRef NSControlTextDidChangeNotification = CFSTR("NSControlTextDidChangeNotification");
const CFStringRef NSControlTextDidEndEditingNotification =
    CFSTR("NSControlTextDidEndEditingNotification");

NSTextField::NSTextField(NSRect frame) : NSControl(frame) {}

void NSTextField::setTextColor(NSColor *color) {
  textColor_ = NSRef<NSColor *>::retain(color);
}

std::u16string NSTextField::stringUnits() const {
  if (NSTextView *editor = currentEditor())
    return editor->units();
  return NSControl::stringUnits();
}

// A running edit is overwritten too, with the caret at the end; setUnits sends no notification, so
// the delegate isn't told.
void NSTextField::setStringUnits(const std::u16string &value) {
  NSControl::setStringUnits(value);
  if (NSTextView *editor = currentEditor())
    editor->setUnits(value);
}

bool NSTextField::becomeFirstResponder() {
  NSWindow *owner = window();
  if (owner == nullptr)
    return false;
  NSTextView *editor = owner->fieldEditor(true, this);
  // The editor may still have the previous client's setting, so it is set again for this field.
  // With it off, the text can be selected but not changed.
  editor->setEditable(isEditable());
  editor->beginEditing(this, NSControl::stringUnits(), this, isSecure());
  return owner->makeFirstResponder(editor);
}

void NSTextField::mouseDown(NSEvent *event) {
  (void)event;
  // A click in the field being edited puts the caret after its last character.
  if (NSTextView *editor = currentEditor())
    editor->setSelectedRange(NSRange{static_cast<CFIndex>(editor->units().size()), 0});
}

void NSTextField::rightMouseDown(NSEvent *event) {
  NSWindow *owner = window();
  if (owner == nullptr)
    return;
  // The menu's actions need an editor on this field, so the focus is taken first. It can be
  // refused, hence the second currentEditor check.
  if (currentEditor() == nullptr)
    owner->makeFirstResponder(this);
  if (NSTextView *editor = currentEditor()) {
    if (NSMenu *menu = editor->menuForEvent(event))
      menu->popUpMenuPositioningItem(nullptr, event->locationInWindow(), nullptr);
  }
}

void NSTextField::postToDelegate(CFStringRef name) {
  if (delegate_ == nullptr)
    return;
  NSNotification notification(name, this);
  // Names are compared by pointer, so callers pass the constants above; any other name is taken as
  // the end of editing.
  if (name == NSControlTextDidBeginEditingNotification)
    delegate_->controlTextDidBeginEditing(&notification);
  else if (name == NSControlTextDidChangeNotification)
    delegate_->controlTextDidChange(&notification);
  else
    delegate_->controlTextDidEndEditing(&notification);
}

void NSTextField::textDidBeginEditing(NSNotification *notification) {
  (void)notification;
  postToDelegate(NSControlTextDidBeginEditingNotification);
}

void NSTextField::textDidChange(NSNotification *notification) {
  auto *editor = static_cast<NSTextView *>(notification->object());
  // The base method is called because the field's own would write back through setUnits and move
  // the caret to the end at each keystroke.
  NSControl::setStringUnits(editor->units());
  postToDelegate(NSControlTextDidChangeNotification);
}

bool NSTextField::textShouldEndEditing(NSTextView *textObject) {
  return delegate_ == nullptr || delegate_->controlTextShouldEndEditing(this, textObject);
}

// Return: the notification, the action, then the default button; Tab and Backtab: the
// notification, then the key view loop.
void NSTextField::textDidEndEditing(NSNotification *notification) {
  auto *editor = static_cast<NSTextView *>(notification->object());
  NSControl::setStringUnits(editor->units());
  NSRef<NSTextField *> keep = NSRef<NSTextField *>::retain(this);
  postToDelegate(NSControlTextDidEndEditingNotification);
  NSWindow *owner = window();
  // A session that the delegate has just started on this editor resets the movement to
  // NSTextMovementOther, so then no action or key loop follows.
  switch (editor->textMovement()) {
  case NSTextMovementReturn:
    sendAction(action(), target());
    if (owner != nullptr) {
      // The focus returns only if nothing else took it and the action left the field visible in
      // the same window.
      if (owner->firstResponder() == owner && window() == owner && !isHiddenOrHasHiddenAncestor())
        owner->makeFirstResponder(this);
      owner->performButtonWithKeyEquivalent(NSCarriageReturnCharacter);
    }
    break;
  case NSTextMovementTab:
    if (owner != nullptr)
      owner->selectKeyViewFollowingView(this);
    break;
  case NSTextMovementBacktab:
    if (owner != nullptr)
      owner->selectKeyViewPrecedingView(this);
    break;
  default:
    break;
  }
}

bool NSTextField::textViewDoCommandBySelector(NSTextView *textView, const SEL &command) {
  return delegate_ != nullptr &&
         delegate_->controlTextViewDoCommandBySelector(this, textView, command);
}

bool NSTextField::locatePartTitled(const std::u16string &title, NSPoint *point) const {
  if (isEditable() || NSControl::stringUnits() != title)
    return false;
  *point = NSPoint{CGRectGetMidX(bounds()), CGRectGetMidY(bounds())};
  return true;
}
