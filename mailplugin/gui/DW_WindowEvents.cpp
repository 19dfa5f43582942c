// Every AppKit action, delegate question and data-source request of a dialog window, routed to
// the controller's event entries, with what the window adds on its own: its main menu while key,
// quick and contextual menus, the Tab and Return rules of edits and combo boxes, combo-box
// completion and the rows of list boxes.
#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/gui/DW_WindowSupport.h"
#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringCFString.h"

using dw_window::cfString;
using dw_window::textOf;

namespace {

// Gives -1 for null and for objects that are not views, such as menu items. The combo-box
// functions look that -1 up like any other tag.
NSInteger tagOf(const NSObject *object) {
  if (auto *view = dynamic_cast<const NSView *>(object))
    return view->tag();
  return -1;
}

// Each name here needs its own branch in performAction: this list decides what the window says it
// answers to, and that chain decides what happens. The hyperlink action is in neither list nor
// literal, but is compared through its own constant in both places.
constexpr const char *kActions[] = {
    "buttonPress:",      "menuItemClick:",  "checkBoxClick:", "radioGroupClick:",
    "radioButtonClick:", "comboBoxChange:", "listBoxClick:",  "listBoxDoubleClick:"};

} // namespace

// Finding nodes.

bool DynamicCocoaWindow_Mailvane_Plus::findNodeByID(long objectID, DWLayoutIterator *node) const {
  // Without a layout, *node stays as the caller left it. With one, *node is overwritten even when
  // the search fails, so callers must test the result before they use the node.
  if (layout_ == nullptr)
    return false;
  bool found = false;
  *node = layout_->findLayoutObjectWithID(static_cast<int32_t>(objectID), &found);
  return found;
}

// A control's tag is its object ID in the layout, which is why the tag can go straight into the ID
// search.
bool DynamicCocoaWindow_Mailvane_Plus::nodeForTag(NSInteger tag, DWLayoutIterator *node) const {
  return findNodeByID(tag, node);
}

// Searches the control map backwards, from object to key, for objects whose tag can't be used,
// such as text views, whose tag is fixed at -1 in AppKit. The result 0 means not found, so callers
// treat key 0 as no control.
long DynamicCocoaWindow_Mailvane_Plus::keyOfControl(const NSObject *object) const {
  // Of all the keys for the object, the last.
  long key = 0;
  for (const auto &[candidate, held] : controls_) {
    if (held.get() == object)
      key = candidate;
  }
  return key;
}

// The map keeps ownership. The returned pointer is valid as long as the entry stays in
// comboBoxes_, and is null for a combo box without an entry.
ComboBoxInfo_Mailvane_Plus *
DynamicCocoaWindow_Mailvane_Plus::infoOf(const NSObject *comboBox) const {
  auto found = comboBoxes_.find(tagOf(comboBox));
  return found == comboBoxes_.end() ? nullptr : found->second.get();
}

// The three data-source answers below all read their rows here, so count, value and index refer to
// the same list. A completing combo box shows its filtered rows and any other the full list; null
// means the box has no entry.
const std::vector<NSRef<CFStringRef>> *
DynamicCocoaWindow_Mailvane_Plus::shownItems(const NSObject *comboBox) const {
  ComboBoxInfo_Mailvane_Plus *info = infoOf(comboBox);
  if (info == nullptr)
    return nullptr;
  return info->autoCompletes() ? &info->filteredItems() : &info->items();
}

// Actions.

bool DynamicCocoaWindow_Mailvane_Plus::respondsToAction(const SEL &action) const {
  if (action == kHyperlinkLabelClickAction)
    return true;
  for (const char *known : kActions) {
    if (action == known)
      return true;
  }
  return false;
}

// Matches the action name and hands the sender to its handler. A name without a branch does
// nothing.
void DynamicCocoaWindow_Mailvane_Plus::performAction(const SEL &action, NSObject *sender) {
  // Holds this object while a handler may let the dialog go.
  NSRef<DynamicCocoaWindow_Mailvane_Plus *> keep =
      NSRef<DynamicCocoaWindow_Mailvane_Plus *>::retain(this);
  if (action == "buttonPress:")
    buttonPress(sender);
  else if (action == kHyperlinkLabelClickAction)
    hyperlinkLabelClick(sender);
  else if (action == "menuItemClick:")
    menuItemClick(sender);
  else if (action == "checkBoxClick:")
    checkBoxClick(sender);
  else if (action == "radioGroupClick:")
    radioGroupClick(sender);
  else if (action == "radioButtonClick:")
    radioButtonClick(sender);
  else if (action == "comboBoxChange:")
    comboBoxChange(sender);
  else if (action == "listBoxClick:")
    listBoxClick(sender);
  else if (action == "listBoxDoubleClick:")
    listBoxDoubleClick(sender);
}

// The window.

void DynamicCocoaWindow_Mailvane_Plus::windowDidBecomeKey(NSNotification *notification) {
  (void)notification;
  // Stands before the early return below because the menu has to be swapped each time the window
  // becomes key, while the show event is reported once.
  if (needsEditMenu_ && mainMenu_)
    NSApp->setMainMenu(mainMenu_.get());
  if (windowShown_ || windowClosing_)
    return;
  // Set before the handler runs: if the handler opens another window and this one becomes key
  // again, the check above stops a second show event.
  windowShown_ = true;
  if (controller_ != nullptr)
    controller_->windowShow();
}

void DynamicCocoaWindow_Mailvane_Plus::windowDidResignKey(NSNotification *notification) {
  (void)notification;
  // Undoes the swap made in windowDidBecomeKey, so the other windows get their own main menu back.
  if (needsEditMenu_ && tabrixMainMenu_)
    NSApp->setMainMenu(tabrixMainMenu_.get());
}

// Answers true on every path. A close request for a window that was not shown, or is already
// closing, passes without telling the controller.
bool DynamicCocoaWindow_Mailvane_Plus::windowShouldClose(NSWindow *sender) {
  (void)sender;
  if (!windowShown_ || windowClosing_)
    return true;
  // Cleared before the handler is called, so a further close request made from inside it returns
  // at the check above and is not reported twice.
  windowShown_ = false;
  // The close box closes the window whatever the handler answers.
  if (controller_ != nullptr)
    controller_->windowCloseBoxClick();
  endModalSession();
  // A dialog run with its own modal loop also has to stop that loop, or the code waiting on it
  // would not continue. Clearing the flag keeps stopModal from being called again for the same
  // run.
  if (isRunningModal_) {
    NSApp->stopModal();
    isRunningModal_ = false;
  }
  return true;
}

// Buttons and their quick menus.

void DynamicCocoaWindow_Mailvane_Plus::buttonPress(NSObject *sender) {
  // An edit being changed ends its editing, and reports it, before the button acts.
  if (window_)
    window_->makeFirstResponder(nullptr);
  // Looked up after editing has ended, because the edit's exit handler runs during that step and
  // may change the layout.
  DWLayoutIterator node;
  if (!nodeForTag(tagOf(sender), &node) ||
      (node->type() != dwloButton && node->type() != dwloSmallButton))
    return;
  // A button with menu entries opens its quick menu and reports no click of its own; the
  // controller then hears of the chosen entry through menuItemClick.
  if (stringlistIsBlank(node->contextualMenu())) {
    if (controller_ != nullptr)
      controller_->buttonClick(node->objectID());
    return;
  }
  if (auto *button = dynamic_cast<NSButton *>(sender))
    popUpQuickMenu(button, node);
}

// Works in the superview's coordinates, since the frame is given in them and the menu is opened
// there. For a frame at 20,100 that is 90 wide and 32 high, the start is 20,132. A normal button
// moves it to 26,129 and asks for a menu at least 76 wide; a small one moves it to 19,135.
void DynamicCocoaWindow_Mailvane_Plus::popUpQuickMenu(NSButton *button, DWLayoutIterator node) {
  NSRef<NSMenu *> menu = NSObject::make<NSMenu>(CFSTR(""));
  addMenuItems(node->contextualMenu(), menu.get(), node->objectID(), true);
  const NSRect frame = button->frame();
  NSPoint location = NSMakePoint(frame.origin.x, frame.origin.y + frame.size.height);
  if (node->type() == dwloButton) {
    location.x += 6;
    location.y -= 3;
    menu->setMinimumWidth(frame.size.width - 14);
  } else {
    location.x -= 1;
    location.y += 3;
  }
  // Returns once the menu has been dismissed, so the local reference keeps the menu alive for as
  // long as it is open.
  menu->popUpMenuPositioningItem(nullptr, location, button->superview());
}

void DynamicCocoaWindow_Mailvane_Plus::hyperlinkLabelClick(NSObject *sender) {
  if (controller_ != nullptr)
    controller_->hyperlinkClick(static_cast<int>(tagOf(sender)));
}

// Menus.

void DynamicCocoaWindow_Mailvane_Plus::addMenuItems(const ucstringlist &entries, NSMenu *menu,
                                                    int32_t objectID, bool quickMenu) {
  // With quickMenu false, an entry is used whole as the item's name. With it true, each title
  // before a submenu marker opens one level, and the last part is split into name and value. An
  // entry with titles A and B before markers and then "C; 7" puts item C with value 7 into submenu
  // B of submenu A.
  for (const ucstring &entry : entries) {
    ucstring name = entry;
    ucstring value;
    NSMenu *current = menu;
    if (quickMenu) {
      ucstring rest = entry;
      for (size_t marker = findSubMenuMarker(rest); marker != ucstring::npos;
           marker = findSubMenuMarker(rest)) {
        // The marker takes up one character, so the title ends before it and the rest begins after
        // it. Each pass shortens the rest, which is what ends the loop.
        const ucstring title = stringTrim(rest.substr(0, marker));
        rest.erase(0, marker + 1);
        // Two markers in a row, or one at the start, add no level.
        if (title.empty())
          continue;
        NSRef<CFStringRef> titleString = cfString(title);
        if (!titleString)
          continue;
        // Entries that share a path share its submenus: the second entry under A finds the holder
        // made by the first. An item with the same title but no submenu does not count, and a new
        // holder is added.
        NSMenuItem *holder = current->itemWithTitle(titleString.get());
        if (holder != nullptr && holder->hasSubmenu()) {
          current = holder->submenu();
          continue;
        }
        NSRef<NSMenu *> submenu = NSObject::make<NSMenu>(titleString.get());
        // The holder gets the common action but no record in menuItems_, so menuItemClick ignores
        // it.
        NSRef<NSMenuItem *> item =
            NSObject::make<NSMenuItem>(titleString.get(), "menuItemClick:", CFSTR(""));
        current->addItem(item.get());
        current->setSubmenuForItem(submenu.get(), item.get());
        // A plain pointer is enough: the holder item keeps the submenu alive after the local
        // reference ends with this pass.
        current = submenu.get();
      }
      name = stringTrim(rest);
      // Splits at the first semicolon, so "Sign; 1;2" gives the name "Sign" and the value "1;2".
      // With nothing after the semicolon the value stays empty, but the semicolon is still cut
      // from the name.
      const size_t semicolon = name.find(u';');
      if (!name.empty() && semicolon != ucstring::npos) {
        const ucstring after = stringTrim(name.substr(semicolon + 1));
        if (!after.empty())
          value = after;
        name = stringTrim(name.substr(0, semicolon));
      }
    }
    // Tested after the split and the submenu steps, so a separator can stand inside a submenu. It
    // gets no record, as it can't be chosen.
    if (name == ucstringFromString("-")) {
      current->addItem(NSMenuItem::separatorItem().get());
      continue;
    }
    // If the name can't be converted, the item gets an empty title, while its record still holds
    // the real name for the controller.
    NSRef<CFStringRef> title = cfString(name);
    NSRef<NSMenuItem *> item =
        NSObject::make<NSMenuItem>(title ? title.get() : CFSTR(""), "menuItemClick:", CFSTR(""));
    current->addItem(item.get());
    NSRef<DWMenuItemInfo_Mailvane_Plus *> info = NSObject::make<DWMenuItemInfo_Mailvane_Plus>();
    info->setObjectID(objectID);
    info->setItemName(name);
    info->setItemValue(value);
    // The hash is that of the menu directly holding the item, not the one passed in.
    // removeMenuItemsForMenu finds the records by it.
    info->setParentMenuHash(current->hash());
    menuItems_[item->hash()] = info;
  }
}

void DynamicCocoaWindow_Mailvane_Plus::menuItemClick(NSObject *sender) {
  auto *item = dynamic_cast<NSMenuItem *>(sender);
  if (item == nullptr)
    return;
  auto found = menuItems_.find(item->hash());
  if (found == menuItems_.end())
    return;
  // Holds its own reference, so the record outlives any removal from the map while the controller
  // handles the click.
  NSRef<DWMenuItemInfo_Mailvane_Plus *> info = found->second;
  if (controller_ != nullptr)
    controller_->contextualMenuClick(info->objectID(), info->getItemName(), info->getItemValue());
  // Done after the controller call, once the record has served its purpose; a menu opened later
  // registers its items anew.
  removeMenuItemsForMenu(item->menu());
}

// Starts at the given menu and climbs through its parents, so a choice in a nested submenu also
// clears the records of the levels above it. The items themselves are not touched.
void DynamicCocoaWindow_Mailvane_Plus::removeMenuItemsForMenu(NSMenu *menu) {
  for (; menu != nullptr; menu = menu->supermenu()) {
    const uint64_t hash = menu->hash();
    for (auto entry = menuItems_.begin(); entry != menuItems_.end();) {
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
      // advances by itself only when the record is kept.
      if (entry->second->parentMenuHash() == hash)
        entry = menuItems_.erase(entry);
      else
        ++entry;
    }
  }
}

// Adds to a menu that already has entries, hence the separator first. A blank list returns before
// it, so no separator is left dangling at the end.
void DynamicCocoaWindow_Mailvane_Plus::appendContextualMenu(DWLayoutIterator node, NSMenu *menu) {
  if (menu == nullptr || stringlistIsBlank(node->contextualMenu()))
    return;
  menu->addItem(NSMenuItem::separatorItem().get());
  addMenuItems(node->contextualMenu(), menu, node->objectID(), true);
}

NSMenu *DynamicCocoaWindow_Mailvane_Plus::textViewMenuForEvent(NSTextView *textView, NSMenu *menu,
                                                               NSEvent *event,
                                                               NSUInteger charIndex) {
  (void)event;
  (void)charIndex;
  DWLayoutIterator node;
  // Goes by key, not tag, as the sender is a text view. If no object is found, the menu goes back
  // unchanged.
  if (findNodeByID(keyOfControl(textView), &node))
    appendContextualMenu(node, menu);
  return menu;
}

void DynamicCocoaWindow_Mailvane_Plus::customTextFieldUpdateContextualMenu(
    CustomTextField_Mailvane_Plus *field, NSMenu *menu) {
  DWLayoutIterator node;
  if (nodeForTag(field->tag(), &node))
    appendContextualMenu(node, menu);
}

// Edits.

void DynamicCocoaWindow_Mailvane_Plus::controlTextDidEndEditing(NSNotification *notification) {
  NSObject *object = notification->object();
  if (controller_ == nullptr)
    return;
  // A text field, and with it a combo box, reports its text as one string under its tag. A text
  // view reports a list of lines under its map key, and an unknown one reports nothing.
  if (auto *field = dynamic_cast<NSTextField *>(object)) {
    controller_->editExit(static_cast<int>(field->tag()), textOf(field->stringValue().get()));
  } else if (auto *text = dynamic_cast<NSTextView *>(object)) {
    const long key = keyOfControl(text);
    if (key == 0)
      return;
    ucstringlist lines;
    stringlistAppendLines(&lines, textOf(text->string().get()), false);
    controller_->editExit(static_cast<int>(key), lines);
  }
}

// Text views announce the end of editing by this separate notification; both kinds share one path
// to the controller.
void DynamicCocoaWindow_Mailvane_Plus::textDidEndEditing(NSNotification *notification) {
  controlTextDidEndEditing(notification);
}

bool DynamicCocoaWindow_Mailvane_Plus::textViewShouldChangeTextInRange(
    NSTextView *textView, NSRange range, CFStringRef replacementString) {
  (void)range;
  (void)replacementString;
  const long key = keyOfControl(textView);
  if (key == 0 || controller_ == nullptr)
    return true;
  // Starts as true, so a handler that leaves it alone lets the change through. Without a handler
  // or a known key the change is accepted too.
  bool accept = true;
  // The space and the 0 are fixed and say nothing about the text being typed, pasted or deleted.
  // The handler can use the call to allow or refuse a change, not to learn which key was pressed.
  controller_->editKeyPress(static_cast<int>(key), u' ', 0, &accept);
  return accept;
}

// True tells AppKit the command is dealt with; false leaves it to the usual behaviour. This serves
// single-line edits and combo boxes, while multi-line text views go through
// textViewDoCommandBySelector.
bool DynamicCocoaWindow_Mailvane_Plus::controlTextViewDoCommandBySelector(NSControl *control,
                                                                          NSTextView *textView,
                                                                          const SEL &command) {
  DWLayoutIterator node;
  const long key = keyOfControl(control);
  if (key == 0 || !findNodeByID(key, &node))
    return false;
  if (node->type() == dwloEdit) {
    // Tab in a field normally moves the focus, so the tab character has to be put into the field
    // editor by hand.
    if (command == "insertTab:" && node->hasFeature(dwFeatureEditTabKeyTypesTab)) {
      textView->insertTabIgnoringFieldEditor(nullptr);
      return true;
    }
    // Shift-Tab is swallowed without effect in such an edit, so the focus stays there.
    return command == "insertBacktab:" && node->hasFeature(dwFeatureEditTabKeyTypesTab);
  }
  if (node->type() == dwloComboBox && node->hasFeature(dwFeatureComboBoxAutocomplete) &&
      node->hasFeature(dwFeatureComboBoxHoldToItems) &&
      (command == "insertNewline:" || command == "insertTab:" || command == "insertBacktab:")) {
    ComboBoxInfo_Mailvane_Plus *info = infoOf(control);
    // Without entries there is no first entry to take: the text stays.
    if (info == nullptr || info->items().empty())
      return false;
    auto *field = dynamic_cast<NSTextField *>(control);
    if (field == nullptr)
      return false;
    // Text that matches no entry, or that rules none out, is replaced by the first entry. With
    // five entries, a count of 0 or 5 takes the first and a count of 2 keeps the text. With a
    // single entry, both possible counts take it.
    const size_t kept = info->filterItemsWithString(field->stringValue().get()).size();
    if (kept == 0 || kept == info->items().size())
      field->setStringValue(info->items().front().get());
  }
  // Also reached after the text was replaced, so Return or Tab still does its normal work, now
  // with the new text.
  return false;
}

bool DynamicCocoaWindow_Mailvane_Plus::textViewDoCommandBySelector(NSTextView *textView,
                                                                   const SEL &command) {
  DWLayoutIterator node;
  const long key = keyOfControl(textView);
  if (key == 0 || !findNodeByID(key, &node))
    return false;
  if (command != "insertTab:" && command != "insertBacktab:")
    return false;
  // The reverse of the single-line case: a text view inserts a tab by itself, so returning false
  // is what lets Tab type one. Without the feature, the code below moves the focus and reports the
  // command as handled.
  if (node->hasFeature(dwFeatureEditTabKeyTypesTab))
    return false;
  if (window_) {
    if (command == "insertTab:")
      window_->selectNextKeyView(nullptr);
    else
      window_->selectPreviousKeyView(nullptr);
  }
  return true;
}

// Check boxes and radio buttons.

void DynamicCocoaWindow_Mailvane_Plus::checkBoxClick(NSObject *sender) {
  auto *button = dynamic_cast<NSButton *>(sender);
  // A check box in the mixed state is reported as not checked.
  if (button != nullptr && controller_ != nullptr)
    controller_->checkBoxClick(static_cast<int>(button->tag()), button->state() == NSOnState);
}

void DynamicCocoaWindow_Mailvane_Plus::radioGroupClick(NSObject *sender) {
  auto *matrix = dynamic_cast<NSMatrix *>(sender);
  if (matrix == nullptr || controller_ == nullptr)
    return;
  // The matrix tag names the group and the cell tag the choice within it; -1 stands for no
  // selected cell.
  NSCell *selected = matrix->selectedCell();
  controller_->radioGroupClick(static_cast<int>(matrix->tag()),
                               selected != nullptr ? static_cast<int>(selected->tag()) : -1);
}

void DynamicCocoaWindow_Mailvane_Plus::radioButtonClick(NSObject *sender) {
  const NSInteger tag = tagOf(sender);
  if (controller_ == nullptr)
    return;
  controller_->radioButtonClick(static_cast<int>(tag));
  // The group is updated after the controller has heard of the click, and the nodes are looked up
  // only then, so they reflect what the handler left. An associate ID of 0 means the button has no
  // controlling object, and nothing is updated.
  DWLayoutIterator node;
  DWLayoutIterator radioController;
  if (nodeForTag(tag, &node) && node->associateID() != 0 &&
      findNodeByID(node->associateID(), &radioController))
    setRadioButtons(radioController);
}

// Combo boxes.

NSInteger DynamicCocoaWindow_Mailvane_Plus::numberOfItemsInComboBox(NSComboBox *comboBox) {
  const auto *items = shownItems(comboBox);
  return items == nullptr ? 0 : static_cast<NSInteger>(items->size());
}

NSRef<CFStringRef>
DynamicCocoaWindow_Mailvane_Plus::comboBoxObjectValueForItemAtIndex(NSComboBox *comboBox,
                                                                    NSInteger index) {
  const auto *items = shownItems(comboBox);
  // The list can shrink when a filter is applied, so an index from an earlier count may be past
  // its end; such a row yields null.
  if (items == nullptr || index < 0 || size_t(index) >= items->size())
    return nullptr;
  return (*items)[size_t(index)];
}

NSUInteger
DynamicCocoaWindow_Mailvane_Plus::comboBoxIndexOfItemWithStringValue(NSComboBox *comboBox,
                                                                     CFStringRef string) {
  const auto *items = shownItems(comboBox);
  if (items == nullptr)
    return 0;
  for (size_t index = 0; index < items->size(); ++index) {
    // An exact comparison with upper and lower case kept apart, unlike the completion below.
    if (CFEqual((*items)[index].get(), string))
      return index;
  }
  return NSNotFound;
}

// Takes the first item, in list order, that begins with the typed text regardless of case. With
// "Berlin" before "Bern", typing "be" gives "Berlin". Empty text matches the first item, and no
// match gives an empty string instead of null.
NSRef<CFStringRef> DynamicCocoaWindow_Mailvane_Plus::comboBoxCompletedString(NSComboBox *comboBox,
                                                                             CFStringRef string) {
  ComboBoxInfo_Mailvane_Plus *info = infoOf(comboBox);
  if (info == nullptr || !info->autoCompletes())
    return NSRef<CFStringRef>::adopt(CFStringCreateCopy(nullptr, CFSTR("")));
  const ucstring typed = stringUpperCase(textOf(string));
  NSRef<CFStringRef> completion;
  const std::vector<NSRef<CFStringRef>> items = info->items();
  for (const NSRef<CFStringRef> &item : items) {
    if (stringUpperCase(textOf(item.get())).compare(0, typed.size(), typed) == 0 &&
        textOf(item.get()).size() >= typed.size()) {
      completion = item;
      break;
    }
  }
  // Filtering and reloading belong together: the data source reads the filtered items, so without
  // the reload an open list would keep showing the old rows.
  info->filterItemsWithString(string);
  comboBox->reloadData();
  if (!completion)
    completion = NSRef<CFStringRef>::adopt(CFStringCreateCopy(nullptr, CFSTR("")));
  return completion;
}

void DynamicCocoaWindow_Mailvane_Plus::comboBoxWillPopUp(NSNotification *notification) {
  auto *comboBox = dynamic_cast<NSComboBox *>(notification->object());
  ComboBoxInfo_Mailvane_Plus *info = infoOf(comboBox);
  if (comboBox == nullptr || info == nullptr || !info->autoCompletes())
    return;
  // Filters again on opening, since the text may have been set in code since the last completion,
  // which would leave the rows out of step with it.
  info->filterItemsWithString(comboBox->stringValue().get());
  comboBox->reloadData();
}

void DynamicCocoaWindow_Mailvane_Plus::comboBoxChange(NSObject *sender) {
  if (controller_ == nullptr)
    return;
  // A pop-up button offers fixed choices and reports an index. A combo box accepts free text that
  // may match no row, so its text is reported.
  if (auto *popUp = dynamic_cast<NSPopUpButton *>(sender))
    controller_->comboBoxChange(static_cast<int>(popUp->tag()),
                                static_cast<int>(popUp->indexOfSelectedItem()));
  else if (auto *comboBox = dynamic_cast<NSComboBox *>(sender))
    controller_->comboBoxChange(static_cast<int>(comboBox->tag()),
                                textOf(comboBox->stringValue().get()));
}

// Choosing a row from the list goes to the controller as an index, through the same overload the
// pop-up button uses.
void DynamicCocoaWindow_Mailvane_Plus::comboBoxSelectionDidChange(NSNotification *notification) {
  auto *comboBox = dynamic_cast<NSComboBox *>(notification->object());
  if (comboBox != nullptr && controller_ != nullptr)
    controller_->comboBoxChange(static_cast<int>(comboBox->tag()),
                                static_cast<int>(comboBox->indexOfSelectedItem()));
}

// List boxes.

NSInteger DynamicCocoaWindow_Mailvane_Plus::numberOfRowsInTableView(NSTableView *tableView) {
  DWLayoutIterator node;
  if (!nodeForTag(tableView->tag(), &node))
    return 0;
  // The layout object's items are the table's data. No second copy is kept, so edits written to
  // the node show up at the next read.
  return static_cast<NSInteger>(node->items().size());
}

NSRef<CFTypeRef> DynamicCocoaWindow_Mailvane_Plus::tableViewObjectValueForTableColumnRow(
    NSTableView *tableView, NSTableColumn *column, NSInteger row) {
  (void)column;
  DWLayoutIterator node;
  if (!nodeForTag(tableView->tag(), &node) || row < 0 || size_t(row) >= node->items().size())
    return nullptr;
  return cfString(node->items()[size_t(row)]);
}

void DynamicCocoaWindow_Mailvane_Plus::tableViewSetObjectValueForTableColumnRow(
    NSTableView *tableView, CFTypeRef value, NSTableColumn *column, NSInteger row) {
  (void)column;
  DWLayoutIterator node;
  if (!nodeForTag(tableView->tag(), &node) || row < 0)
    return;
  // A value that is null or not a string is stored as empty text.
  const ucstring text = value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()
                            ? textOf(static_cast<CFStringRef>(value))
                            : ucstring();
  ucstringlist &items = node->mutableItems();
  // A row past the end is appended, not placed at its number: with 3 items, row 7 becomes the item
  // at index 3. This lets a new last row be filled in without gaps.
  if (size_t(row) < items.size())
    items[size_t(row)] = text;
  else
    items.push_back(text);
}

bool DynamicCocoaWindow_Mailvane_Plus::tableViewShouldEditTableColumnRow(NSTableView *tableView,
                                                                         NSTableColumn *column,
                                                                         NSInteger row) {
  (void)column;
  (void)row;
  DWLayoutIterator node;
  return nodeForTag(tableView->tag(), &node) && node->hasFeature(dwFeatureListBoxEditableRows);
}

// Writes the field editor's text into the layout's items as editing ends, and lets it end in every
// case. Tables without editable rows are left alone.
bool DynamicCocoaWindow_Mailvane_Plus::controlTextShouldEndEditing(NSControl *control,
                                                                   NSTextView *fieldEditor) {
  auto *table = dynamic_cast<NSTableView *>(control);
  DWLayoutIterator node;
  if (table == nullptr || fieldEditor == nullptr || !nodeForTag(table->tag(), &node) ||
      !node->hasFeature(dwFeatureListBoxEditableRows))
    return true;
  // The row is the one last clicked, which is -1 when the click was outside the rows, so both
  // bounds are checked before the write.
  const NSInteger row = table->clickedRow();
  if (row >= 0 && size_t(row) < node->items().size())
    node->mutableItems()[size_t(row)] = textOf(fieldEditor->string().get());
  return true;
}

void DynamicCocoaWindow_Mailvane_Plus::listBoxClick(NSObject *sender) {
  auto *table = dynamic_cast<NSTableView *>(sender);
  if (table == nullptr || controller_ == nullptr)
    return;
  NSRef<NSIndexSet *> rows = table->selectedRowIndexes();
  // A multiple selection is reduced to its lowest row plus a flag: rows 2 and 5 give 2 and true,
  // no selection gives -1 and false.
  const int row = rows->count() == 0 ? -1 : static_cast<int>(rows->firstIndex());
  controller_->listBoxChange(static_cast<int>(table->tag()), row, rows->count() > 1);
}

void DynamicCocoaWindow_Mailvane_Plus::listBoxDoubleClick(NSObject *sender) {
  auto *table = dynamic_cast<NSTableView *>(sender);
  if (table == nullptr || controller_ == nullptr)
    return;
  // Reports the selection as listBoxClick does, not the row under the pointer, so a double click
  // with nothing selected arrives as -1.
  NSRef<NSIndexSet *> rows = table->selectedRowIndexes();
  const int row = rows->count() == 0 ? -1 : static_cast<int>(rows->firstIndex());
  controller_->listBoxDoubleClick(static_cast<int>(table->tag()), row, rows->count() > 1);
}
