// Reading and changing controls by object ID: the node is updated first, then the native control
// follows from it.
#include "mailplugin/gui/DynamicWindow.h"

#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringCFString.h"

// Finds a control's node by object ID, checks its kind where that matters, and passes values
// between that node and the native control. Setters change the node and then hand it to the
// window, so most of them still update the tree when no native window exists. Getters go the other
// way and ask the native control, since the user may have changed it after the node was last
// written. List box selection is read from the native control, while the item texts are kept in
// the node.
void DynamicWindow::setControlEnabled(int32_t objectID, bool enabled) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node) || node->enabled() == enabled)
    return;
  node->setEnabled(enabled);
  if (DWCocoaWindow *window = cocoaWindow())
    window->setControlEnabled(node, enabled);
}

void DynamicWindow::enableLayoutObject(int32_t objectID) {
  setControlEnabled(objectID, true);
}

void DynamicWindow::disableLayoutObject(int32_t objectID) {
  setControlEnabled(objectID, false);
}

void DynamicWindow::updateFocus(int32_t objectID) {
  DWLayoutIterator node;
  // Focus is not recorded in the tree, so without a native window the request is dropped.
  if (!findNode(objectID, &node))
    return;
  if (DWCocoaWindow *window = cocoaWindow())
    window->setKeyboardFocusToControl(node);
}

int32_t DynamicWindow::getLayoutObjectValue(int32_t objectID) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node))
    return 0;
  DWCocoaWindow *window = cocoaWindow();
  int32_t value = 0;
  if (window != nullptr) {
    // Some window calls return the value directly. For combo boxes and progress bars the call is
    // made for its effect on the node, and the value is then read back from there.
    switch (node->type()) {
    case dwloCheckBox:
      value = window->isCheckBoxChecked(node) ? 1 : 0;
      break;
    case dwloRadioGroup:
      value = static_cast<int32_t>(window->getRadioGroupValue(node));
      break;
    case dwloRadioButton:
      value = window->isRadioButtonChecked(node) ? 1 : 0;
      break;
    case dwloComboBox:
      window->getComboBoxValue(node);
      value = node->value();
      break;
    // The value of a list box is its first selected row, or -1 when nothing is selected.
    case dwloListBox:
      value = static_cast<int32_t>(window->getListBoxSelection(node, -1));
      break;
    case dwloProgressBar:
      window->getProgressBarValue(node);
      value = node->value();
      break;
    // Other kinds have no native value to fetch here, so the node's own value is returned.
    default:
      value = node->value();
      break;
    }
  }
  node->setValue(value);
  return value;
}

void DynamicWindow::updateLayoutObjectValue(int32_t objectID, int32_t value) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node))
    return;
  switch (node->type()) {
  case dwloCheckBox:
    // Any positive number counts as checked: 5 is stored as 1, and -3 as 0.
    node->setValue(value >= 1 ? 1 : 0);
    if (DWCocoaWindow *window = cocoaWindow())
      window->updateCheckBoxChecked(node);
    break;
  case dwloRadioGroup:
    node->setValue(value);
    if (DWCocoaWindow *window = cocoaWindow())
      window->updateRadioGroupValue(node);
    break;
  case dwloRadioController:
    node->setValue(value);
    if (DWCocoaWindow *window = cocoaWindow())
      window->setRadioButtons(node);
    break;
  // A radio button is selected through its controller, whose items list the object IDs of its
  // buttons as text and whose value is an index into that list. With items 11, 12 and 13,
  // selecting button 12 sets the controller to 1. A value of 0 is ignored, because a button is
  // switched off only by choosing another one.
  case dwloRadioButton: {
    DWLayoutIterator controller;
    if (value == 0 || node->associateID() == 0 ||
        !findNode(node->associateID(), &controller, {dwloRadioController}))
      break;
    const int32_t index = stringlistIndexOfString(
        controller->items(), ucstringFromString(stringFromInteger(node->objectID())), false);
    // The button is already the chosen one, so the native buttons need no update.
    if (index == controller->value())
      break;
    controller->setValue(index);
    if (DWCocoaWindow *window = cocoaWindow())
      window->setRadioButtons(controller);
    break;
  }
  case dwloComboBox: {
    node->setValue(value);
    // Read back from the node instead of using the argument, because setValue may have clamped it.
    // The text must match the chosen item; an index outside the list, such as -1, leaves it empty.
    const int32_t selected = node->value();
    node->mutableText() = selected >= 0 && selected < static_cast<int32_t>(node->items().size())
                              ? node->items()[selected]
                              : ucstring();
    if (DWCocoaWindow *window = cocoaWindow())
      window->updateComboBoxSelection(node);
    break;
  }
  case dwloListBox:
    node->setValue(value);
    if (DWCocoaWindow *window = cocoaWindow())
      window->setListBoxSelection(node);
    break;
  case dwloProgressBar:
    node->setValue(value);
    if (DWCocoaWindow *window = cocoaWindow())
      window->setProgressBarValue(node);
    break;
  case dwloTabControl: {
    const int32_t pages = static_cast<int32_t>(DWLayoutTree::number_of_children(node));
    // Pages count from 1. With three pages, 0 becomes 1 and 7 becomes 3.
    const int32_t page = value < 1 ? 1 : (value > pages ? pages : value);
    node->setValue(page);
    if (DWCocoaWindow *window = cocoaWindow())
      window->showTab(page, node);
    break;
  }
  default:
    node->setValue(value);
    break;
  }
}

void DynamicWindow::updateButtonLabel(int32_t objectID, const ucstring &caption) {
  DWLayoutIterator node;
  // An unchanged caption returns early, which spares the native button a needless update.
  if (!findNode(objectID, &node, {dwloButton, dwloSmallButton}) || node->text() == caption)
    return;
  node->mutableText() = caption;
  if (DWCocoaWindow *window = cocoaWindow())
    window->updateButtonLabel(node);
}

void DynamicWindow::updateLabelText(int32_t objectID, const ucstring &text) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloLabel}) || node->text() == text)
    return;
  node->mutableText() = text;
  if (DWCocoaWindow *window = cocoaWindow())
    window->updateLabelText(node);
}

void DynamicWindow::copyEditText(int32_t objectID, ucstring *text) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloEdit}))
    return;
  // Brings the node up to date with what the user has typed, and the result is then taken from the
  // node. This happens even when text is null, so a caller can use that to refresh the node alone.
  // Without a window the content last stored is returned.
  if (DWCocoaWindow *window = cocoaWindow())
    window->copyEditText(node);
  if (text == nullptr)
    return;
  *text = node->hasFeature(dwFeatureEditMultiLine)
              ? stringlistJoinWithLineEnding(node->items(), lineEndingCR)
              : node->text();
}

void DynamicWindow::updateEditText(int32_t objectID, const ucstring &text) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloEdit}))
    return;
  if (node->hasFeature(dwFeatureEditMultiLine)) {
    // The old lines are cleared first because the helper appends to the list.
    node->mutableItems().clear();
    stringlistAppendLines(&node->mutableItems(), text, false);
  } else {
    node->mutableText() = text;
  }
  if (DWCocoaWindow *window = cocoaWindow())
    window->updateEditText(node);
}

void DynamicWindow::insertEditText(int32_t objectID, const ucstring &text) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloEdit}))
    return;
  DWCocoaWindow *window = cocoaWindow();
  if (window == nullptr)
    return;
  NSRef<CFStringRef> string = NSRef<CFStringRef>::adopt(ucstringCreateCFStringRef(text));
  if (string)
    window->insertText(string.get(), node);
}

int32_t DynamicWindow::addListBoxItem(int32_t objectID, const ucstring &text) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloListBox}))
    return -1;
  ucstringlist &items = node->mutableItems();
  // An unsorted list box takes the new item at the end.
  size_t position = items.size();
  if (node->hasFeature(dwFeatureListBoxSorted)) {
    // After the last item that is not greater than the text, in code-unit order.
    position = 0;
    // Searching from the end puts the text after its equals: adding c to a, c, c, d stops at the
    // second c and gives position 3. If every item is greater, the position stays 0. The index
    // runs one ahead of the item it tests, so the unsigned counter never drops below zero.
    for (size_t index = items.size(); index > 0; --index) {
      if (items[index - 1] <= text) {
        position = index;
        break;
      }
    }
  }
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), text);
  if (DWCocoaWindow *window = cocoaWindow())
    window->reloadListBox(node);
  return static_cast<int32_t>(position);
}

int32_t DynamicWindow::getListBoxItemCount(int32_t objectID, bool selectedOnly) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloListBox}))
    return 0;
  if (!selectedOnly)
    return static_cast<int32_t>(node->items().size());
  // The selection is known only to the native control, so without a window the count is 0.
  DWCocoaWindow *window = cocoaWindow();
  return window != nullptr ? static_cast<int32_t>(window->getListBoxSelectedItemCount(node)) : 0;
}

int32_t DynamicWindow::copyListBoxItems(int32_t objectID, ucstringlist *items, bool selectedOnly) {
  if (items == nullptr)
    return 0;
  // Cleared before the lookup, so the caller gets an empty list and not stale items when there is
  // no such list box.
  items->clear();
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloListBox}))
    return 0;
  if (!selectedOnly) {
    *items = node->items();
  } else if (DWCocoaWindow *window = cocoaWindow()) {
    // The array must stay alive through the loop, because CFArrayGetValueAtIndex returns strings
    // it does not retain. A null array counts as no selection.
    const NSRef<CFArrayRef> selected = window->getListBoxSelectedItems(node);
    const CFIndex count = selected ? CFArrayGetCount(selected.get()) : 0;
    for (CFIndex index = 0; index < count; ++index)
      items->push_back(ucstringFromCFStringRef(
          static_cast<CFStringRef>(CFArrayGetValueAtIndex(selected.get(), index))));
  }
  return static_cast<int32_t>(items->size());
}

int32_t DynamicWindow::getListBoxSelection(int32_t objectID, int32_t from) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloListBox}))
    return -1;
  DWCocoaWindow *window = cocoaWindow();
  return window != nullptr ? static_cast<int32_t>(window->getListBoxSelection(node, from)) : -1;
}

void DynamicWindow::copyListBoxSelectedItemText(int32_t objectID, ucstring *text) {
  if (text == nullptr)
    return;
  text->clear();
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloListBox}))
    return;
  // The row comes from the native control and the text from the node, so the row is checked
  // against the node's list before it is used as an index. With no selection the text stays empty.
  const int32_t row = getListBoxSelection(objectID, -1);
  if (row >= 0 && row < static_cast<int32_t>(node->items().size()))
    *text = node->items()[row];
}

void DynamicWindow::removeListBoxSelectedItem(int32_t objectID, bool all) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloListBox}))
    return;
  DWCocoaWindow *window = cocoaWindow();
  // Removing every selected row is left entirely to the native window, which is given the node.
  // Removing one is done here: with rows 2 and 4 selected, only row 2 goes.
  if (all) {
    if (window != nullptr)
      window->removeSelectedItemsFromListBox(node);
    return;
  }
  const long row = window != nullptr ? window->getListBoxSelection(node, -1) : -1;
  ucstringlist &items = node->mutableItems();
  // A row of -1, from no selection or no window, erases nothing.
  if (row >= 0 && row < static_cast<long>(items.size()))
    items.erase(items.begin() + row);
  if (window != nullptr)
    window->reloadListBox(node);
}

void DynamicWindow::clearListBox(int32_t objectID) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloListBox}))
    return;
  // The node is emptied before the reload, which works from the node it is given.
  node->mutableItems().clear();
  if (DWCocoaWindow *window = cocoaWindow())
    window->reloadListBox(node);
}
