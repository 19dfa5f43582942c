// The action queue, reports, held modifier keys, pop-up menu tracking and first-show snapshots.
#include <AppKit/driver/TBXUserActions.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/AppKitText.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSWindow.h>
#include <CoreServices/OSServices.h>

#include <cstdio>
#include <deque>
#include <filesystem>

namespace {

// Keeps one queue of simulated user actions for the whole process and hands them out in order. The
// shorthands append to it. A consumer peeks at the front action, finds its window and pops it only
// once it decides to take it, so an action that does not fit stays queued. Menu tracking and drop
// delivery both work this way, and their failures go to the shared report list. Held modifier keys
// and the numbering of first-show snapshots live in the same state object.
struct DriverState {
  std::deque<TBXUIAction> queue;
  std::vector<std::string> reports;
  // Changes together with the key map in TBXUIHoldModifiers and TBXUIReset, so both give the same
  // answer about a held key.
  NSEventModifierFlags heldModifiers = 0;
  std::string snapshotFolder;
  // Neither this count nor the folder is cleared by TBXUIReset, so file numbers keep rising across
  // resets.
  unsigned snapshotCount = 0;
};

// The function-local static is built on the first call, so the queue can be used even while other
// globals are still being initialized.
DriverState &state() {
  static DriverState driver;
  return driver;
}

// Puts a backslash before each quote and backslash, so a"b comes out as "a\"b" and the end of the
// argument stays unambiguous.
std::string quoted(const std::string &text) {
  std::string result = "\"";
  for (char character : text) {
    if (character == '"' || character == '\\')
      result += '\\';
    result += character;
  }
  return result + "\"";
}

const char *verbOf(TBXUIActionKind kind) {
  switch (kind) {
  case TBXUIActionKind::Click:
    return "click";
  case TBXUIActionKind::Press:
    return "press";
  case TBXUIActionKind::Release:
    return "release";
  case TBXUIActionKind::DoubleClick:
    return "double-click";
  case TBXUIActionKind::Type:
    return "type";
  case TBXUIActionKind::Paste:
    return "paste";
  case TBXUIActionKind::Key:
    return "key";
  case TBXUIActionKind::Hold:
    return "hold";
  case TBXUIActionKind::ChooseFromList:
    return "choose";
  case TBXUIActionKind::ContextMenu:
    return "context-menu";
  case TBXUIActionKind::ChooseMenuItem:
    return "menu";
  case TBXUIActionKind::DismissMenu:
    return "dismiss-menu";
  case TBXUIActionKind::EditTableCell:
    return "edit-cell";
  case TBXUIActionKind::SelectRow:
    return "select-row";
  case TBXUIActionKind::CloseBox:
    return "close";
  case TBXUIActionKind::Resize:
    return "resize";
  case TBXUIActionKind::MakeKey:
    return "make-key";
  case TBXUIActionKind::ChooseFiles:
    return "choose-files";
  case TBXUIActionKind::BrowseFolder:
    return "browse";
  case TBXUIActionKind::CancelPanel:
    return "cancel";
  case TBXUIActionKind::AnswerAlert:
    return "answer";
  case TBXUIActionKind::Snapshot:
    return "snapshot";
  case TBXUIActionKind::DropFiles:
    return "drop-files";
  case TBXUIActionKind::DropMail:
    return "drop-mail";
  case TBXUIActionKind::Callback:
    return "callback";
  }
  // Reached only for a value outside the enumeration. A new kind needs its own case above, or
  // describe() prints a question mark for it.
  return "?";
}

// Virtual key codes of the modifier keys in the key map.
struct ModifierKey {
  NSEventModifierFlags flag;
  UInt16 keyCode;
};
// Holding and resetting both walk this table. A flag that has no row here is still stored in
// heldModifiers but moves no key.
constexpr ModifierKey kModifierKeys[] = {{NSEventModifierFlagCommand, 55},
                                         {NSEventModifierFlagShift, 56},
                                         {NSEventModifierFlagOption, 58},
                                         {NSEventModifierFlagControl, 59}};

// Works on UTF-8 bytes, so a character of several bytes gives several underscores: "Été" becomes
// "__t__". Path separators and dots are replaced too, which keeps the title a single path
// component.
std::string fileNameOf(const std::u16string &title) {
  std::string name;
  for (char character : appkit::utf8Of(title)) {
    const bool plain =
        (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9') || character == '-' || character == '_';
    name += plain ? character : '_';
  }
  return name.empty() ? "untitled" : name;
}

} // namespace

std::string TBXUIAction::describe() const {
  std::string text = (window.empty() ? std::string("key") : quoted(window)) + " " + verbOf(kind);
  // Tags such as #12 and the word focus stay bare, which tells them apart from a control's title,
  // printed in quotes.
  if (!control.empty())
    text += " " + (control[0] == '#' || control == "focus" ? control : quoted(control));
  switch (kind) {
  case TBXUIActionKind::Type:
  case TBXUIActionKind::Paste:
    // Counts UTF-16 units, not bytes, and returns before the loop below could print the text.
    // Typing "héllo" is shown as <5 characters>.
    return text + " <" + std::to_string(texts.empty() ? 0 : appkit::unitsOfUtf8(texts[0]).size()) +
           " characters>";
  // Returns early so that the new cell text is replaced by a placeholder.
  case TBXUIActionKind::EditTableCell:
    return text + " " + std::to_string(number) + " <text>";
  case TBXUIActionKind::SelectRow:
    return text + " " + std::to_string(number);
  // A negative number means no row. Zero is printed as a row, and it is also the field's default.
  case TBXUIActionKind::DoubleClick:
    return number >= 0 ? text + " " + std::to_string(number) : text;
  case TBXUIActionKind::Resize:
    return text + " " + std::to_string(number) + " " + std::to_string(number2);
  // Without a button title the response number identifies the answer; with one, the loop below
  // prints the title in quotes.
  case TBXUIActionKind::AnswerAlert:
    if (texts.empty())
      return text + " " + std::to_string(number);
    break;
  default:
    break;
  }
  for (const std::string &argument : texts)
    text += kind == TBXUIActionKind::Key || kind == TBXUIActionKind::Hold ? " " + argument
                                                                          : " " + quoted(argument);
  return text;
}

void TBXUIQueue(TBXUIAction action) {
  state().queue.push_back(std::move(action));
}

// Returns a copy, so the caller can go on using the action after TBXUIPop has removed it from the
// queue.
std::optional<TBXUIAction> TBXUIPeek() {
  if (state().queue.empty())
    return std::nullopt;
  return state().queue.front();
}

void TBXUIPop() {
  if (!state().queue.empty())
    state().queue.pop_front();
}

std::size_t TBXUIPendingCount() {
  return state().queue.size();
}

void TBXUIReset() {
  state().queue.clear();
  state().reports.clear();
  // Lifts every key in the table, whatever was held, so the key map agrees with the zeroed flags.
  for (const ModifierKey &key : kModifierKeys)
    TBXSetKeyDown(key.keyCode, false);
  state().heldModifiers = 0;
}

void TBXUIClick(const std::string &window, const std::string &control) {
  // The braces fill TBXUIAction's fields by position: kind, window, control, texts, number,
  // number2, callback. Reordering those fields means changing all the shorthands.
  TBXUIQueue({TBXUIActionKind::Click, window, control, {}, 0, 0, {}});
}

void TBXUIType(const std::string &window, const std::string &text) {
  TBXUIQueue({TBXUIActionKind::Type, window, "", {text}, 0, 0, {}});
}

void TBXUIPaste(const std::string &window, const std::string &text) {
  TBXUIQueue({TBXUIActionKind::Paste, window, "", {text}, 0, 0, {}});
}

void TBXUIKey(const std::string &window, const std::string &key) {
  TBXUIQueue({TBXUIActionKind::Key, window, "", {key}, 0, 0, {}});
}

void TBXUICallback(const std::string &window, std::function<void()> callback) {
  TBXUIQueue({TBXUIActionKind::Callback, window, "", {}, 0, 0, std::move(callback)});
}

// Titles must match exactly. When several windows share a title, the first in orderedWindows()
// wins. An empty title means the key window, so a window without a title cannot be addressed by
// name.
NSWindow *TBXUIWindowFor(const TBXUIAction &action) {
  if (action.window.empty())
    return NSApp->keyWindow();
  const std::u16string wanted = appkit::unitsOfUtf8(action.window);
  for (NSWindow *window : NSApp->orderedWindows()) {
    if (window->titleUnits() == wanted)
      return window;
  }
  return nullptr;
}

void TBXUIReport(const std::string &line) {
  state().reports.push_back(line);
  std::fprintf(stderr, "AppKit: %s\n", line.c_str());
}

std::vector<std::string> TBXUIReports() {
  return state().reports;
}

NSEventModifierFlags NSEvent::modifierFlagsNow() {
  return state().heldModifiers;
}

void TBXUIHoldModifiers(NSEventModifierFlags flags) {
  state().heldModifiers = flags;
  // Sets each key down or up, so the new flags replace the old ones: going from Shift to Option
  // lifts 56 and presses 58.
  for (const ModifierKey &key : kModifierKeys)
    TBXSetKeyDown(key.keyCode, (flags & key.flag) != 0);
}

bool TBXUITrackMenu(NSMenu *menu, NSWindow *window) {
  std::optional<TBXUIAction> action = TBXUIPeek();
  const bool isChoice = action && (action->kind == TBXUIActionKind::ChooseMenuItem ||
                                   action->kind == TBXUIActionKind::DismissMenu);
  // The isChoice test comes first because it is false for an empty queue, which keeps *action from
  // being read when there is none.
  if (!isChoice || TBXUIWindowFor(*action) != window) {
    TBXUIReport("the menu \"" + appkit::utf8Of(menu->titleUnits()) + "\" was dismissed: " +
                (action ? "the next action, " + action->describe() + ", chooses nothing in it"
                        : "no user action is left to choose from it"));
    return false;
  }
  // Popped before the item's action runs, so that if the action takes from the queue itself, it
  // finds the next entry and not this one.
  TBXUIPop();
  if (action->kind == TBXUIActionKind::DismissMenu)
    return false;
  const std::string path = action->texts.empty() ? std::string() : action->texts[0];
  NSMenuItem *item = menu->itemAtTitlePath(path);
  // The choice has already left the queue here, so a wrong path is reported once and not tried on
  // the next menu.
  if (item == nullptr || item->hasSubmenu() || !item->isEnabled()) {
    TBXUIReport("the menu was dismissed: it has no enabled item " + quoted(path));
    return false;
  }
  // The item may sit in a submenu, so the index is looked up in the menu that owns it, not in the
  // one being tracked.
  item->menu()->performActionForItemAtIndex(item->menu()->indexOfItem(item));
  return true;
}

void TBXUISetSnapshotFolder(const std::string &folder) {
  state().snapshotFolder = folder;
}

void TBXUIWindowFirstShown(NSWindow *window) {
  DriverState &driver = state();
  if (driver.snapshotFolder.empty())
    return;
  char number[16];
  // Counts before printing, so the first window titled "Save As" gives 001-Save_As.png. The width
  // is a minimum: number 1000 prints all four digits.
  std::snprintf(number, sizeof number, "%03u-", ++driver.snapshotCount);
  const std::string path = (std::filesystem::path(driver.snapshotFolder) /
                            (number + fileNameOf(window->titleUnits()) + ".png"))
                               .string();
  std::string failure;
  if (!appkit::writeWindowSnapshot(window, path, failure))
    TBXUIReport(failure);
}

void TBXUIDeliverQueuedDrops() {
  for (std::optional<TBXUIAction> action = TBXUIPeek();
       action &&
       (action->kind == TBXUIActionKind::DropFiles || action->kind == TBXUIActionKind::DropMail);
       action = TBXUIPeek()) {
    NSWindow *window = TBXUIWindowFor(*action);
    // The drop stays at the head for a later call, when its window may be on screen. Drops queued
    // behind it wait too, which keeps the order.
    if (window == nullptr)
      return;
    // Removed before delivery, so a failing drop is reported once and the loop moves on.
    TBXUIPop();
    std::string failure;
    if (!TBXUIDeliver(*action, window, failure))
      TBXUIReport(action->describe() + ": " + failure);
  }
}
