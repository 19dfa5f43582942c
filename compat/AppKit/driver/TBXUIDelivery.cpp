// Delivering one user action to its window: finding the control, making the mouse and key events
// a user would make, and the driver-only gestures (list choices, table cells, panels, alerts).
#include <AppKit/driver/TBXUserActions.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/AppKitText.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSComboBox.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSSavePanel.h>
#include <AppKit/NSScrollView.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSTextView.h>
#include <AppKit/NSWindow.h>
#include <AppKit/driver/TBXDragActions.h>

#include <charconv>

namespace {

// Where an action lands: resolveControl fills it in and mouseEvent turns the point into window
// coordinates.
struct Target {
  NSView *view = nullptr;
  NSPoint point{0, 0}; // in the view's coordinates
};

// While a text field is edited, the first responder is the window's field editor and not the
// field, so the editor's client is answered in its place. Passing false asks for the editor
// without having one made. The result is null when the first responder is no view, such as the
// window itself.
NSView *focusedView(NSWindow *window) {
  NSResponder *responder = window->firstResponder();
  NSTextView *editor = window->fieldEditor(false, nullptr);
  if (editor != nullptr && responder == editor && editor->editedClient() != nullptr)
    return editor->editedClient();
  return dynamic_cast<NSView *>(responder);
}

// Searches depth first and asks a view before its subviews, so the first match in that order wins
// when a title occurs twice. A hidden view ends the search of its whole branch. The view that
// matches also sets the point, which may be that of one part of it.
bool findTitled(NSView *view, const std::u16string &title, Target &target) {
  if (view == nullptr || view->isHidden())
    return false;
  if (view->locatePartTitled(title, &target.point)) {
    target.view = view;
    return true;
  }
  for (auto &subview : view->subviews()) {
    if (findTitled(subview.get(), title, target))
      return true;
  }
  return false;
}

// "#<tag>", "focus" (or nothing) for the focused control, or a title.
bool resolveControl(NSWindow *window, const std::string &control, Target &target,
                    std::string &failure) {
  if (control.empty() || control == "focus") {
    target.view = focusedView(window);
    if (target.view == nullptr) {
      failure = "no control has the focus";
      return false;
    }
  } else if (control[0] == '#') {
    // The whole rest of the word has to be a number: "#12" gives tag 12, while "#" and "#12a" are
    // refused.
    NSInteger tag = 0;
    const char *end = control.data() + control.size();
    auto [stop, error] = std::from_chars(control.data() + 1, end, tag);
    if (error != std::errc() || stop != end) {
      failure = "\"" + control + "\" is no tag";
      return false;
    }
    target.view = window->contentView()->viewWithTag(tag);
    if (target.view == nullptr) {
      failure = "the window has no control tagged " + control.substr(1);
      return false;
    }
    // A tagged scroll view stands for what it scrolls, where a click would land.
    if (auto *scroll = dynamic_cast<NSScrollView *>(target.view);
        scroll != nullptr && scroll->documentView() != nullptr)
      target.view = scroll->documentView();
  } else if (!findTitled(window->contentView(), appkit::unitsOfUtf8(control), target)) {
    failure = "the window shows no control titled \"" + control + "\"";
    return false;
  }
  // The title search passes over hidden views by itself; this check is needed for views found by
  // tag or focus, which may be hidden or sit in a hidden parent.
  if (target.view->isHiddenOrHasHiddenAncestor()) {
    failure = "the control " + control + " is hidden";
    return false;
  }
  // A title search has already set the point to the part that matched, and it must not be
  // overwritten. The other ways of naming a control give no point, so the middle of the view is
  // used: (100, 50) for bounds of 200 by 100 at the origin.
  if (control.empty() || control[0] == '#' || control == "focus")
    target.point =
        NSPoint{CGRectGetMidX(target.view->bounds()), CGRectGetMidY(target.view->bounds())};
  return true;
}

// Events carry window coordinates, so the view's point is converted each time an event is made. If
// the view moved while handling a mouse-down, the mouse-up still falls on the same point of the
// view.
NSRef<NSEvent *> mouseEvent(NSEventType type, NSWindow *window, const Target &target,
                            NSInteger clickCount) {
  return NSObject::make<NSEvent>(type, target.view->convertPointToView(target.point, nullptr),
                                 NSEvent::modifierFlagsNow(), window, clickCount, u"");
}

// Sends a key-down alone, with no key-up, and names no view, which leaves it to the window to
// route the key.
void sendKey(NSWindow *window, const std::u16string &characters) {
  NSRef<NSEvent *> event = NSObject::make<NSEvent>(
      NSEventTypeKeyDown, NSPoint{0, 0}, NSEvent::modifierFlagsNow(), window, 0, characters);
  window->sendEvent(event.get());
}

// Names match exactly, including case, and the character is left alone when none does. The names
// are repeated in the failure text of the Key action and in the script's description, so a new key
// belongs in all three.
bool keyCharacter(const std::string &name, char16_t &character) {
  static const std::pair<const char *, char16_t> keys[] = {
      {"Return", NSCarriageReturnCharacter}, {"Escape", NSEscapeCharacter}, {"Tab", NSTabCharacter},
      {"Backtab", NSBackTabCharacter},       {"Delete", NSDeleteCharacter}, {"Space", u' '}};
  for (const auto &[keyName, code] : keys) {
    if (name == keyName) {
      character = code;
      return true;
    }
  }
  return false;
}

bool modifierFlags(const std::vector<std::string> &names, NSEventModifierFlags &flags,
                   std::string &failure) {
  // Starts from no flags, so the names give the complete set: an empty list means every modifier
  // key is up, and "option" after an earlier "shift" leaves only option held.
  flags = 0;
  for (const std::string &name : names) {
    if (name == "shift")
      flags |= NSEventModifierFlagShift;
    else if (name == "control")
      flags |= NSEventModifierFlagControl;
    else if (name == "option")
      flags |= NSEventModifierFlagOption;
    else if (name == "command")
      flags |= NSEventModifierFlagCommand;
    else {
      failure = "\"" + name + "\" is no modifier key (shift, control, option, command)";
      return false;
    }
  }
  return true;
}

// A text field's contextual menu is that of its editor, which exists only while the field is
// edited. The field is therefore made first responder when it has no editor yet, and the editor is
// asked for again afterwards. Asking for the menu can thus move the focus.
NSMenu *contextMenuOf(NSView *view, NSEvent *event) {
  NSWindow *window = view->window();
  if (dynamic_cast<NSTextField *>(view) != nullptr) {
    if (static_cast<NSControl *>(view)->currentEditor() == nullptr)
      window->makeFirstResponder(view);
    NSTextView *editor = static_cast<NSControl *>(view)->currentEditor();
    return editor != nullptr ? editor->menuForEvent(event) : nullptr;
  }
  return view->menuForEvent(event);
}

// An action without texts reads as one with an empty text. The shared empty string lets this
// return a reference in both cases; otherwise the reference points into the action and lasts as
// long as it does.
const std::string &firstText(const TBXUIAction &action) {
  static const std::string empty;
  return action.texts.empty() ? empty : action.texts[0];
}

bool deliverToControl(const TBXUIAction &action, NSWindow *window, std::string &failure) {
  Target target;
  if (!resolveControl(window, action.control, target, failure))
    return false;
  NSView *view = target.view;
  // Handlers run by the events below may take the view out of its window, so it is retained until
  // the action is done.
  NSRef<NSView *> keep = NSRef<NSView *>::retain(view);
  const std::u16string text = appkit::unitsOfUtf8(firstText(action));
  switch (action.kind) {
  case TBXUIActionKind::Click:
    window->sendEvent(mouseEvent(NSEventTypeLeftMouseDown, window, target, 1).get(), view);
    window->sendEvent(mouseEvent(NSEventTypeLeftMouseUp, window, target, 1).get(), view);
    return true;
  // Sends half a click, so that a script can do something else before the matching Release.
  case TBXUIActionKind::Press:
    window->sendEvent(mouseEvent(NSEventTypeLeftMouseDown, window, target, 1).get(), view);
    return true;
  case TBXUIActionKind::Release:
    window->sendEvent(mouseEvent(NSEventTypeLeftMouseUp, window, target, 1).get(), view);
    return true;
  case TBXUIActionKind::DoubleClick:
    // On a table, `number` (when not negative) names the row.
    if (auto *table = dynamic_cast<NSTableView *>(view); table != nullptr && action.number >= 0) {
      // The row is clicked through the table itself, because the target point is the middle of the
      // table and could lie on another row.
      if (!table->clickRowByUser(action.number, 2)) {
        failure = "the table has no row " + std::to_string(action.number);
        return false;
      }
      return true;
    }
    // Plays both clicks in full with click counts 1 and 2, the way a double click arrives: down 1,
    // up 1, down 2, up 2.
    for (NSInteger count = 1; count <= 2; ++count) {
      window->sendEvent(mouseEvent(NSEventTypeLeftMouseDown, window, target, count).get(), view);
      window->sendEvent(mouseEvent(NSEventTypeLeftMouseUp, window, target, count).get(), view);
    }
    return true;
  case TBXUIActionKind::ChooseFromList:
    // A list that lacks the item leaves this chain for the failure below it, whereas a control of
    // another class fails inside it.
    if (auto *comboBox = dynamic_cast<NSComboBox *>(view)) {
      if (comboBox->chooseFromListByUser(text))
        return true;
    } else if (auto *popUp = dynamic_cast<NSPopUpButton *>(view)) {
      if (popUp->chooseByUser(text))
        return true;
    } else {
      failure = "the control " + action.control + " has no list";
      return false;
    }
    failure = "the list of " + action.control + " holds no \"" + firstText(action) + "\"";
    return false;
  case TBXUIActionKind::ContextMenu: {
    // The event only serves to ask for the menu and is not sent to the window.
    NSRef<NSEvent *> event = mouseEvent(NSEventTypeRightMouseDown, window, target, 1);
    NSMenu *menu = contextMenuOf(view, event.get());
    if (menu == nullptr) {
      failure = "the control " + action.control + " has no contextual menu";
      return false;
    }
    NSRef<NSMenu *> keepMenu = NSRef<NSMenu *>::retain(menu);
    // Without a text the menu is opened at the point; with one, the item is performed directly and
    // the menu is never shown.
    if (action.texts.empty()) {
      menu->popUpMenuPositioningItem(nullptr, target.point, view);
      return true;
    }
    NSMenuItem *item = menu->itemAtTitlePath(firstText(action));
    // An item that only opens a submenu cannot be the end of a path, nor can a disabled one.
    if (item == nullptr || item->hasSubmenu() || !item->isEnabled()) {
      failure = "the contextual menu has no enabled item \"" + firstText(action) + "\"";
      return false;
    }
    // The path may lead into a submenu, so the action goes through the menu that holds the item
    // and uses its index there.
    item->menu()->performActionForItemAtIndex(item->menu()->indexOfItem(item));
    return true;
  }
  case TBXUIActionKind::EditTableCell:
  case TBXUIActionKind::SelectRow: {
    auto *table = dynamic_cast<NSTableView *>(view);
    if (table == nullptr) {
      failure = "the control " + action.control + " is no table";
      return false;
    }
    // Both kinds take the row from the action's number; only editing uses the text.
    const bool done = action.kind == TBXUIActionKind::SelectRow
                          ? table->clickRowByUser(action.number, 1)
                          : table->editCellByUser(action.number, text);
    if (!done)
      failure = "row " + std::to_string(action.number) + " of the table cannot be " +
                (action.kind == TBXUIActionKind::SelectRow ? "clicked" : "edited");
    return done;
  }
  default:
    failure = "this action does not go to a control";
    return false;
  }
}

// Type: one character (a whole code point) at a time.
void typeText(NSWindow *window, const std::u16string &text) {
  for (std::size_t index = 0; index < text.size(); ++index) {
    std::size_t length = 1;
    // A character outside the basic plane takes two UTF-16 units and must travel in one key event:
    // U+1F600 goes as D83D DE00 together. A leading unit at the very end of the text has no
    // partner and goes alone.
    if (text[index] >= 0xD800 && text[index] <= 0xDBFF && index + 1 < text.size())
      length = 2;
    sendKey(window, text.substr(index, length));
    // The loop adds one itself, so only the extra unit is added here.
    index += length - 1;
  }
}

// Without texts the action's number is the tag of the button; otherwise the first text is its
// title. A match that is no NSButton casts to null and is reported like a missing one.
bool answerAlert(const TBXUIAction &action, NSWindow *window, std::string &failure) {
  NSButton *button = nullptr;
  if (action.texts.empty()) {
    button = dynamic_cast<NSButton *>(window->contentView()->viewWithTag(action.number));
  } else {
    Target target;
    if (findTitled(window->contentView(), appkit::unitsOfUtf8(action.texts[0]), target))
      button = dynamic_cast<NSButton *>(target.view);
  }
  // The tag search may return a hidden button, which a user could not press.
  if (button == nullptr || button->isHiddenOrHasHiddenAncestor()) {
    failure = "the window has no such button";
    return false;
  }
  button->performClick(nullptr);
  return true;
}

} // namespace

// Carries out one action at once and answers whether it succeeded. On false, the failure holds a
// text for the user of the driver.
bool TBXUIDeliver(const TBXUIAction &action, NSWindow *window, std::string &failure) {
  if (window == nullptr) {
    failure = "no window on screen matches";
    return false;
  }
  // An action can close the window, so it is retained until the end.
  NSRef<NSWindow *> keep = NSRef<NSWindow *>::retain(window);
  switch (action.kind) {
  case TBXUIActionKind::Click:
  case TBXUIActionKind::Press:
  case TBXUIActionKind::Release:
  case TBXUIActionKind::DoubleClick:
  case TBXUIActionKind::ChooseFromList:
  case TBXUIActionKind::ContextMenu:
  case TBXUIActionKind::EditTableCell:
  case TBXUIActionKind::SelectRow:
    return deliverToControl(action, window, failure);
  case TBXUIActionKind::Type:
    // Succeeds whether or not anything in the window takes the keys.
    typeText(window, appkit::unitsOfUtf8(firstText(action)));
    return true;
  case TBXUIActionKind::Paste: {
    NSPasteboard *pasteboard = NSPasteboard::generalPasteboard();
    // Replaces what the general pasteboard held, and the text stays there after the paste, even
    // when nothing takes it.
    pasteboard->clearContents();
    pasteboard->setString(appkit::stringOf(appkit::unitsOfUtf8(firstText(action))).get(),
                          NSPasteboardTypeString);
    // The command starts at the first responder and may be taken further up the responder chain.
    if (!window->firstResponder()->tryToPerform("paste:", nullptr)) {
      failure = "nothing with the focus takes a paste";
      return false;
    }
    return true;
  }
  case TBXUIActionKind::Key: {
    char16_t character = 0;
    if (!keyCharacter(firstText(action), character)) {
      failure =
          "\"" + firstText(action) + "\" is no key (Return, Escape, Tab, Backtab, Delete, Space)";
      return false;
    }
    sendKey(window, std::u16string(1, character));
    return true;
  }
  case TBXUIActionKind::Hold: {
    NSEventModifierFlags flags = 0;
    // All names are checked before any key is held, so a wrong one leaves the held keys as they
    // were.
    if (!modifierFlags(action.texts, flags, failure))
      return false;
    TBXUIHoldModifiers(flags);
    return true;
  }
  case TBXUIActionKind::ChooseMenuItem: {
    // The main menu belongs to the application, so the window plays no part in this action beyond
    // having to exist.
    NSMenu *menu = NSApp->mainMenu();
    NSMenuItem *item = menu != nullptr ? menu->itemAtTitlePath(firstText(action)) : nullptr;
    if (item == nullptr || item->hasSubmenu() || !item->isEnabled()) {
      failure = "the main menu has no enabled item \"" + firstText(action) + "\"";
      return false;
    }
    item->menu()->performActionForItemAtIndex(item->menu()->indexOfItem(item));
    return true;
  }
  case TBXUIActionKind::DismissMenu:
    failure = "no menu is open";
    return false;
  case TBXUIActionKind::CloseBox:
    if (!window->performClose(nullptr)) {
      failure = "the window has no close box";
      return false;
    }
    return true;
  case TBXUIActionKind::Resize:
    // The number is the width and the second number the height. The views get no live-resize
    // notices from here; TBXLiveResize sends those around this same call.
    if (!window->resizeByUser(
            NSSize{static_cast<CGFloat>(action.number), static_cast<CGFloat>(action.number2)})) {
      failure = "the window cannot be resized";
      return false;
    }
    return true;
  case TBXUIActionKind::MakeKey:
    window->makeKeyAndOrderFront(nullptr);
    return true;
  case TBXUIActionKind::ChooseFiles:
  case TBXUIActionKind::BrowseFolder:
  case TBXUIActionKind::CancelPanel: {
    auto *panel = dynamic_cast<NSSavePanel *>(window);
    if (panel == nullptr) {
      failure = "the window is no open or save panel";
      return false;
    }
    // Cancelling counts as done without an answer from the panel, while browsing and choosing can
    // fail and then fill in the failure themselves.
    if (action.kind == TBXUIActionKind::CancelPanel)
      panel->cancelByUser();
    else if (action.kind == TBXUIActionKind::BrowseFolder)
      return panel->browseByUser(firstText(action), failure);
    else if (!panel->chooseByUser(action.texts, failure))
      return false;
    return true;
  }
  case TBXUIActionKind::AnswerAlert:
    return answerAlert(action, window, failure);
  case TBXUIActionKind::Snapshot:
    return appkit::writeWindowSnapshot(window, firstText(action), failure);
  case TBXUIActionKind::DropFiles:
    // The drop counts only if the destination performed it; a drag that was merely entered or
    // prepared is a failure.
    if (!TBXDragDrop(window, TBXDragCentreOf(window), TBXDragOfFiles(action.texts)).performed) {
      failure = "nothing in the middle of the window takes the drop";
      return false;
    }
    return true;
  case TBXUIActionKind::DropMail: {
    // The first text is the mailbox path and the others are message ids, so the texts must not be
    // empty. The script form asks for at least two.
    const std::vector<std::string> ids(action.texts.begin() + 1, action.texts.end());
    if (!TBXDragDrop(window, TBXDragCentreOf(window), TBXDragOfMailMessages(action.texts[0], ids))
             .performed) {
      failure = "nothing in the middle of the window takes the drop";
      return false;
    }
    return true;
  }
  case TBXUIActionKind::Callback:
    // An action with no function set does nothing and still succeeds.
    if (action.callback)
      action.callback();
    return true;
  }
  // Reached only by a kind with no case above. The switch has no default, which lets compilers
  // warn when a new kind is not handled.
  failure = "unknown action";
  return false;
}
