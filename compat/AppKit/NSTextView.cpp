// Text views and the field editor.
#include <AppKit/NSTextView.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSControl.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSWindow.h>

#include <algorithm>

// Holds text as UTF-16 units with a selection, and serves either as a text view of its own or as a
// field editor working for a client. Keys go from keyDown to doCommandBySelector or insertText,
// and user edits end in change, which asks the delegate and formatter, records undo and notifies.
// A field editor needs beginEditing before its edits; endEditing closes the session, lets the
// delegate read the text and then clears it. setUnits and beginEditing set text without asking or
// notifying.
const CFStringRef NSTextDidBeginEditingNotification = CFSTR("NSTextDidBeginEditingNotification");
const CFStringRef NSTextDidChangeNotification = CFSTR("NSTextDidChangeNotification");
const CFStringRef NSTextDidEndEditingNotification = CFSTR("NSTextDidEndEditingNotification");

namespace {

// These names must match the branches of performAction: a new action needs an entry here and a
// branch there.
const SEL kEditActions[] = {"cut:",
                            "copy:",
                            "paste:",
                            "selectAll:",
                            "undo:",
                            "redo:",
                            "delete:",
                            "insertTabIgnoringFieldEditor:",
                            "insertNewlineIgnoringFieldEditor:"};

} // namespace

NSTextView::NSTextView(NSRect frame) : NSView(frame) {}

NSTextView::~NSTextView() = default;

NSRef<CFStringRef> NSTextView::string() const {
  return appkit::stringOf(text_);
}

void NSTextView::setString(CFStringRef string) {
  setUnits(appkit::unitsOf(string));
}

void NSTextView::setUnits(const std::u16string &text) {
  text_ = text;
  selection_ = NSRange{static_cast<CFIndex>(text_.size()), 0};
  setNeedsDisplay(true);
}

// The location is clamped first, so the room left for the length is never negative: in a text of 5
// units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}. performAction's substr relies on a
// location inside the text.
void NSTextView::setSelectedRange(NSRange range) {
  const CFIndex length = static_cast<CFIndex>(text_.size());
  range.location = std::clamp<CFIndex>(range.location, 0, length);
  range.length = std::clamp<CFIndex>(range.length, 0, length - range.location);
  selection_ = range;
}

NSWindow *NSTextView::owningWindow() const {
  return editorWindow_ != nullptr ? editorWindow_ : window();
}

void NSTextView::notify(CFStringRef name) {
  if (delegate_ == nullptr)
    return;
  NSNotification notification(name, this);
  if (name == NSTextDidBeginEditingNotification)
    delegate_->textDidBeginEditing(&notification);
  else if (name == NSTextDidChangeNotification)
    delegate_->textDidChange(&notification);
  else
    delegate_->textDidEndEditing(&notification);
}

// Replaces a range and returns false when the text stays as it was. In "abcd", putting "X" over
// {1, 2} gives "aXd" with the caret at 2. Nothing is stored until the delegate and the formatter
// have agreed.
bool NSTextView::change(NSRange range, const std::u16string &replacement, bool recordUndo) {
  if (!editable_)
    return false;
  const CFIndex length = static_cast<CFIndex>(text_.size());
  range.location = std::clamp<CFIndex>(range.location, 0, length);
  range.length = std::clamp<CFIndex>(range.length, 0, length - range.location);
  if (delegate_ != nullptr &&
      !delegate_->textViewShouldChangeTextInRange(this, range, appkit::stringOf(replacement).get()))
    return false;
  std::u16string proposed = text_;
  proposed.replace(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length),
                   replacement);
  NSRange selection{range.location + static_cast<CFIndex>(replacement.size()), 0};
  // The formatter belongs to the client control, so a text view on its own has none.
  auto *control = fieldEditor_ ? dynamic_cast<NSControl *>(client_) : nullptr;
  NSFormatter *formatter = control != nullptr ? control->formatter() : nullptr;
  if (formatter != nullptr) {
    NSRef<CFStringRef> partial = appkit::stringOf(proposed);
    const CFStringRef offered = partial.get();
    NSRange proposedSelection = selection;
    NSRef<CFStringRef> error;
    if (!formatter->isPartialStringValid(&partial, &proposedSelection,
                                         appkit::stringOf(text_).get(), selection_, &error)) {
      // A refusal without a replacement keeps the old text.
      if (!partial || partial.get() == offered)
        return false;
      // The formatter refused but gave a text of its own: that one is used, with the caret cut to
      // its length. When it accepts, its changes to partial and the selection aren't read.
      proposed = appkit::unitsOf(partial.get());
      const CFIndex newLength = static_cast<CFIndex>(proposed.size());
      selection = NSRange{std::min(proposedSelection.location, newLength), 0};
    }
  }
  if (proposed == text_)
    return false;
  // The state before the edit is saved. A new edit drops the redo entries, as they lead on from a
  // text that is gone; undoOrRedo passes false and moves the entries itself.
  if (recordUndo) {
    undoStack_.push_back({text_, selection_});
    redoStack_.clear();
  }
  text_ = std::move(proposed);
  selection_ = selection;
  changedSinceFocus_ = true;
  setNeedsDisplay(true);
  // The flag is set before the call, so a further edit made by the delegate doesn't announce the
  // beginning again.
  if (!std::exchange(editingBegan_, true))
    notify(NSTextDidBeginEditingNotification);
  notify(NSTextDidChangeNotification);
  return true;
}

bool NSTextView::replaceSelectionByUser(const std::u16string &text) {
  return change(selection_, text, true);
}

void NSTextView::insertText(const std::u16string &text) {
  replaceSelectionByUser(text);
}

bool NSTextView::insertString(CFStringRef string) {
  return replaceSelectionByUser(appkit::unitsOf(string));
}

void NSTextView::insertTabIgnoringFieldEditor(NSObject *sender) {
  (void)sender;
  replaceSelectionByUser(u"\t");
}

void NSTextView::insertNewlineIgnoringFieldEditor(NSObject *sender) {
  (void)sender;
  replaceSelectionByUser(u"\n");
}

void NSTextView::deleteBackward(NSObject *sender) {
  (void)sender;
  NSRange range = selection_;
  // With only a caret, the unit before it goes: caret 2 in "abc" deletes {1, 1} and leaves "ac".
  // At the start there is nothing to delete.
  if (range.length == 0) {
    if (range.location == 0)
      return;
    range = NSRange{range.location - 1, 1};
  }
  change(range, u"", true);
}

void NSTextView::keyDown(NSEvent *event) {
  const std::u16string &characters = event->characters();
  if (characters.size() == 1) {
    switch (characters[0]) {
    case NSCarriageReturnCharacter:
      doCommandBySelector("insertNewline:");
      return;
    case NSTabCharacter:
      doCommandBySelector("insertTab:");
      return;
    case NSBackTabCharacter:
      doCommandBySelector("insertBacktab:");
      return;
    case NSEscapeCharacter:
      doCommandBySelector("cancelOperation:");
      return;
    case NSDeleteCharacter:
      doCommandBySelector("deleteBackward:");
      return;
    default:
      break;
    }
  }
  insertText(characters);
}

void NSTextView::doCommandBySelector(const SEL &command) {
  // The delegate comes first; when it returns true, the default below, such as ending the session
  // on Return, doesn't happen.
  if (delegate_ != nullptr && delegate_->textViewDoCommandBySelector(this, command))
    return;
  NSWindow *owner = owningWindow();
  if (command == "insertNewline:") {
    if (fieldEditor_)
      endEditing(NSTextMovementReturn);
    else
      replaceSelectionByUser(u"\n");
  } else if (command == "insertTab:") {
    if (fieldEditor_)
      endEditing(NSTextMovementTab);
    else
      replaceSelectionByUser(u"\t");
  } else if (command == "insertBacktab:") {
    if (fieldEditor_)
      endEditing(NSTextMovementBacktab);
    else if (owner != nullptr)
      owner->selectPreviousKeyView(this);
  } else if (command == "cancelOperation:") {
    // Escape presses the matching button and doesn't itself end the session.
    if (owner != nullptr)
      owner->performButtonWithKeyEquivalent(NSEscapeCharacter);
  } else if (command == "deleteBackward:") {
    deleteBackward(this);
  } else if (respondsToAction(command)) {
    performAction(command, this);
  }
}

bool NSTextView::respondsToAction(const SEL &action) const {
  return std::find(std::begin(kEditActions), std::end(kEditActions), action) !=
         std::end(kEditActions);
}

void NSTextView::performAction(const SEL &action, NSObject *sender) {
  const std::u16string selected = text_.substr(static_cast<std::size_t>(selection_.location),
                                               static_cast<std::size_t>(selection_.length));
  NSPasteboard *pasteboard = NSPasteboard::generalPasteboard();
  if (action == "copy:" || action == "cut:") {
    // A password leaves its field by no way.
    if (secure_ || selected.empty())
      return;
    pasteboard->clearContents();
    pasteboard->setString(appkit::stringOf(selected).get(), NSPasteboardTypeString);
    if (action == "cut:")
      change(selection_, u"", true);
  } else if (action == "paste:") {
    NSRef<CFStringRef> pasted = pasteboard->stringForType(NSPasteboardTypeString);
    if (pasted)
      replaceSelectionByUser(appkit::unitsOf(pasted.get()));
  } else if (action == "delete:") {
    change(selection_, u"", true);
  } else if (action == "selectAll:") {
    selection_ = NSRange{0, static_cast<CFIndex>(text_.size())};
  } else if (action == "undo:") {
    undoOrRedo(undoStack_, redoStack_);
  } else if (action == "redo:") {
    undoOrRedo(redoStack_, undoStack_);
  } else if (action == "insertTabIgnoringFieldEditor:") {
    insertTabIgnoringFieldEditor(sender);
  } else if (action == "insertNewlineIgnoringFieldEditor:") {
    insertNewlineIgnoringFieldEditor(sender);
  }
}

void NSTextView::undoOrRedo(std::vector<Snapshot> &from, std::vector<Snapshot> &to) {
  if (from.empty())
    return;
  const Snapshot target = from.back();
  const Snapshot current{text_, selection_};
  // After "b" is typed behind "a", undo puts "a" back and moves "ab" to the redo stack. If the
  // delegate or formatter refuses, both stacks stay as they are. change leaves the caret at the
  // end, so the saved selection is restored last.
  if (change(NSRange{0, static_cast<CFIndex>(text_.size())}, target.text, false)) {
    from.pop_back();
    to.push_back(current);
    setSelectedRange(target.selection);
  }
}

bool NSTextView::becomeFirstResponder() {
  changedSinceFocus_ = false;
  // For a field editor beginEditing resets this flag, so taking the focus again in mid-session
  // doesn't announce a second beginning.
  if (!fieldEditor_)
    editingBegan_ = false;
  return true;
}

bool NSTextView::resignFirstResponder() {
  // With a session still open, the focus is leaving by another way than Return or Tab; a refusal
  // by the delegate keeps it here.
  if (fieldEditor_)
    return endEditing(NSTextMovementOther);
  // An untouched text view gives up the focus without asking or telling the delegate.
  if (changedSinceFocus_) {
    if (delegate_ != nullptr && !delegate_->textShouldEndEditing(this))
      return false;
    editingBegan_ = false;
    notify(NSTextDidEndEditingNotification);
  }
  return true;
}

NSMenu *NSTextView::menuForEvent(NSEvent *event) {
  NSRef<NSMenu *> menu = NSObject::make<NSMenu>(CFSTR(""));
  menu->addItemWithTitle(CFSTR("Cut"), "cut:", CFSTR(""));
  menu->addItemWithTitle(CFSTR("Copy"), "copy:", CFSTR(""));
  menu->addItemWithTitle(CFSTR("Paste"), "paste:", CFSTR(""));
  // The menu lives while the text view does: the last one shown is kept.
  setMenu(menu.get());
  if (delegate_ == nullptr)
    return menu.get();
  return delegate_->textViewMenuForEvent(this, menu.get(), event,
                                         static_cast<NSUInteger>(selection_.location));
}

void NSTextView::beginEditing(NSView *client, const std::u16string &text,
                              NSTextViewDelegate *delegate, bool secure) {
  // Overwrites the last session's state without a notification, so that session must have ended.
  client_ = client;
  delegate_ = delegate;
  secure_ = secure;
  editingBegan_ = false;
  movement_ = NSTextMovementOther;
  text_ = text;
  selection_ = NSRange{0, static_cast<CFIndex>(text_.size())};
  // Otherwise undo could bring the last client's text into this one.
  undoStack_.clear();
  redoStack_.clear();
  setNextResponder(client);
}

bool NSTextView::endEditing(NSTextMovement movement) {
  // Without a session there is nothing to end. This also stops the nested call made through
  // resignFirstResponder below.
  if (client_ == nullptr)
    return true;
  if (delegate_ != nullptr && !delegate_->textShouldEndEditing(this))
    return false;
  movement_ = movement;
  NSTextViewDelegate *delegate = delegate_;
  // Cleared before the focus moves, because makeFirstResponder leads to resignFirstResponder and
  // so back here.
  client_ = nullptr;
  // The focus goes to the window before the notification, since the table and the text field test
  // for it there to decide whether to take it back.
  NSWindow *owner = owningWindow();
  if (owner != nullptr && owner->firstResponder() == this)
    owner->makeFirstResponder(owner);
  if (delegate != nullptr) {
    NSNotification notification(NSTextDidEndEditingNotification, this);
    delegate->textDidEndEditing(&notification);
  }
  if (client_ == nullptr) {
    // Nobody started a new editing session from the notification.
    delegate_ = nullptr;
    secure_ = false;
    text_.clear();
    setNextResponder(nullptr);
  }
  return true;
}

// Drops the session at once: the delegate is neither asked nor told, and the text is lost unless
// textDidChange has stored it.
void NSTextView::abandonEditing() {
  client_ = nullptr;
  delegate_ = nullptr;
  secure_ = false;
  text_.clear();
  setNextResponder(nullptr);
}
