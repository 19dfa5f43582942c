// The event entries: each finds its control's node, stores the new value into it, calls the
// owner's handler with handlingEvent set, and does what follows the call (closing the window,
// opening a link).
#include "mailplugin/core/HostEnvironment.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"

// Passes events of the window's controls on to the owner's handler and keeps the layout nodes in
// step with what the user did. Entries that concern one control mostly look up its node by ID and
// kind first, and a failed lookup means no handler call. Where an event carries a new state, the
// node is written before deliver runs, so the handler already reads the new value from the layout.
// deliver brackets the call with the handlingEvent flag, which is raised and lowered even when
// there is no handler. The call is synchronous, so the lambdas may capture locals by reference and
// the entry can act on what the handler left in them.
template <typename Call> void DynamicWindow::deliver(Call call) {
  setHandlingEvent(true);
  if (DWEvents *handler = eventsHandler())
    call(*handler);
  setHandlingEvent(false);
}

void DynamicWindow::editKeyPress(int objectID, uint16_t character, int16_t modifiers,
                                 bool *accept) {
  // A null accept counts as true. The local gives the handler a valid pointer in either case, and
  // without a matching node the caller's value is written back unchanged.
  bool accepted = accept != nullptr ? *accept : true;
  DWLayoutIterator node;
  if (findNode(objectID, &node, {dwloEdit}))
    deliver([&](DWEvents &handler) {
      handler.editKeyPress(objectID, character, modifiers, &accepted);
    });
  if (accept != nullptr)
    *accept = accepted;
}

void DynamicWindow::comboBoxKeyPress(int objectID, uint16_t character, int16_t modifiers,
                                     bool *accept) {
  bool accepted = accept != nullptr ? *accept : true;
  DWLayoutIterator node;
  if (findNode(objectID, &node, {dwloComboBox}))
    deliver([&](DWEvents &handler) {
      handler.comboBoxKeyPress(objectID, character, modifiers, &accepted);
    });
  if (accept != nullptr)
    *accept = accepted;
}

void DynamicWindow::windowShow() {
  deliver([](DWEvents &handler) { handler.windowShow(); });
}

bool DynamicWindow::windowCloseBoxClick() {
  // A close already under way is allowed at once, without asking the handler a second time.
  if (closingWindow())
    return true;
  // Stays true when there is no handler, so a window without an owner can be closed.
  bool allowClose = true;
  deliver([&](DWEvents &handler) { handler.windowCloseBoxClick(&allowClose); });
  return allowClose;
}

void DynamicWindow::buttonClick(int objectID) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloButton, dwloSmallButton}))
    return;
  // The button's feature is only the starting value; the handler may turn closing on or off. The
  // node is not used again after the call.
  bool closeWindow = node->hasFeature(dwFeatureButtonCloses);
  deliver([&](DWEvents &handler) { handler.buttonClick(objectID, &closeWindow); });
  if (closeWindow)
    dwClose();
}

void DynamicWindow::hyperlinkClick(int objectID) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloLabel}) || !node->hasFeature(dwFeatureLabelHyperlink))
    return;
  // A copy, so the handler can redirect the link without changing the label, or clear it to keep
  // the browser from opening.
  ucstring url = node->text();
  deliver([&](DWEvents &handler) { handler.hyperlinkClick(objectID, &url); });
  if (!url.empty())
    sendURLToBrowser(url);
}

void DynamicWindow::editExit(int objectID, const ucstring &text) {
  DWLayoutIterator node;
  // Leaving a field whose text did not change raises no editChange. Multi-line fields belong to
  // the overload below, which compares and stores items() instead of text().
  if (!findNode(objectID, &node, {dwloEdit}) || node->hasFeature(dwFeatureEditMultiLine) ||
      node->text() == text)
    return;
  node->mutableText() = text;
  deliver([&](DWEvents &handler) { handler.editChange(objectID); });
}

void DynamicWindow::editExit(int objectID, const ucstringlist &lines) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloEdit}) || !node->hasFeature(dwFeatureEditMultiLine) ||
      node->items() == lines)
    return;
  node->mutableItems() = lines;
  deliver([&](DWEvents &handler) { handler.editChange(objectID); });
}

void DynamicWindow::contextualMenuClick(int objectID, const ucstring &itemName,
                                        const ucstring &itemValue) {
  // Nothing is looked up or stored here, so the handler gets the object ID as it came in.
  deliver([&](DWEvents &handler) { handler.contextualMenuClick(objectID, itemName, itemValue); });
}

void DynamicWindow::checkBoxClick(int objectID, bool checked) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloCheckBox}))
    return;
  node->setValue(checked ? 1 : 0);
  deliver([&](DWEvents &handler) { handler.checkBoxChange(objectID); });
}

void DynamicWindow::radioGroupClick(int objectID, int selectedIndex) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloRadioGroup}))
    return;
  node->setValue(selectedIndex);
  deliver([&](DWEvents &handler) { handler.radioGroupChange(objectID); });
}

void DynamicWindow::radioButtonClick(int objectID) {
  DWLayoutIterator button, controller;
  // An associate ID of 0 means the button belongs to no controller.
  if (!findNode(objectID, &button, {dwloRadioButton}) || button->associateID() == 0 ||
      !findNode(button->associateID(), &controller, {dwloRadioController}))
    return;
  // The controller lists its buttons' object IDs as decimal text, and its value is a position in
  // that list: with items "201", "202" and "203", a click on button 202 gives 1.
  const int32_t index = stringlistIndexOfString(
      controller->items(), ucstringFromString(stringFromInteger(objectID)), false);
  if (index == controller->value())
    return;
  controller->setValue(index);
  const int controllerID = controller->objectID();
  deliver([&](DWEvents &handler) { handler.radioControllerChange(controllerID); });
}

void DynamicWindow::comboBoxChange(int objectID, const ucstring &text) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloComboBox}))
    return;
  node->mutableText() = text;
  node->setValue(stringlistIndexOfString(node->items(), text, false));
  deliver([&](DWEvents &handler) { handler.comboBoxChange(objectID); });
}

void DynamicWindow::comboBoxChange(int objectID, int index) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloComboBox}))
    return;
  node->setValue(index);
  const int32_t count = static_cast<int32_t>(node->items().size());
  // Only an index from 0 to count - 1 may read items(). With three items, 2 copies the third one's
  // text and -1 empties the text; 3 stores the value but leaves the text as it was.
  if (index < 0)
    node->mutableText().clear();
  else if (index < count)
    node->mutableText() = node->items()[index];
  deliver([&](DWEvents &handler) { handler.comboBoxChange(objectID); });
}

void DynamicWindow::listBoxChange(int objectID, int row, bool severalRows) {
  DWLayoutIterator node;
  // The lookup only checks that the ID names a list box; the row is handed on without being stored
  // in the node.
  if (!findNode(objectID, &node, {dwloListBox}))
    return;
  deliver([&](DWEvents &handler) { handler.listBoxChange(objectID, row, severalRows); });
}

void DynamicWindow::listBoxDoubleClick(int objectID, int row, bool severalRows) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloListBox}))
    return;
  deliver([&](DWEvents &handler) { handler.listBoxDoubleClick(objectID, row, severalRows); });
}

void DynamicWindow::cameraViewDevicesChanged(int objectID) {
  DWLayoutIterator node;
  if (!findNode(objectID, &node, {dwloCameraView}))
    return;
  deliver([&](DWEvents &handler) { handler.cameraViewDevicesChanged(objectID); });
}

void DynamicWindow::cameraViewNewFrame(int objectID, int width, int height, unsigned char *pixels) {
  if (layout() == nullptr)
    return;
  deliver([&](DWEvents &handler) { handler.cameraViewNewFrame(objectID, width, height, pixels); });
}
