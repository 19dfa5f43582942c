// The native controls of a dialog window: one AppKit object (or a few) per layout node, entered
// in `controls` by object ID, and their removal when the window is taken down.
#include <Foundation/NSBundle.h>
#include <WebKit/WebKit.h>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/gui/DW_KeyFilter.h"
#include "mailplugin/gui/DW_LayoutNavigation.h"
#include "mailplugin/gui/DW_WindowSupport.h"
#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringCFString.h"

using dw_window::cfString;
using dw_window::nodeRect;

namespace {

// Turns layout nodes into AppKit controls and later takes them down again. createControls picks
// the maker for a node's type; boxes and tab controls call it again for their children, so the
// view tree follows the layout tree. A maker creates its objects, enters them under the object ID,
// sets them up from the node and puts them into the parent, mostly through finishControl. Controls
// made of two objects enter the second under the ID plus a fixed offset. disposeLayoutObjects
// walks the same tree and must use the same keys, clearing delegates and targets before the views
// go.
NSRect grown(NSRect rect, CGFloat dx, CGFloat dy) {
  return NSMakeRect(rect.origin.x - dx, rect.origin.y - dy, rect.size.width + 2 * dx,
                    rect.size.height + 2 * dy);
}

// The result is null when the bytes are not valid UTF-8, so callers have to test it.
NSRef<CFStringRef> cfString(const char *utf8) {
  return NSRef<CFStringRef>::adopt(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

std::string idText(const DWLayoutObject &node) {
  return stringFromInteger(node.objectID());
}

std::string idAndText(const DWLayoutObject &node) {
  return idText(node) + "; " + ucstringToUTF8String(node.text());
}

// A text that cannot be converted leaves the control's present value in place.
void setStringValue(NSControl *control, const ucstring &text) {
  if (NSRef<CFStringRef> string = cfString(text))
    control->setStringValue(string.get());
}

void setTitle(NSButton *button, const ucstring &text) {
  if (NSRef<CFStringRef> string = cfString(text))
    button->setTitle(string.get());
}

// A node's entries, sorted ignoring case and stored back when its feature asks for it.
const ucstringlist &entriesOf(DWLayoutIterator node, int16_t sortedFeature) {
  // Sorting changes the node itself, so the node's value is from then on an index into the sorted
  // order, and later readers of the items see that order too.
  if (node->hasFeature(sortedFeature))
    stringlistSort(&node->mutableItems(), false);
  return node->items();
}

} // namespace

// A failure is only traced: the other controls are still created, and the missing one is simply
// absent from the dictionary, which disposal allows for.
void DynamicCocoaWindow_Mailvane_Plus::createFailed(const std::string &line) {
  trace(__LINE__, line);
}

// Common last step of most makers. Enabling reaches only objects that are NSControls, so callers
// pass false for plain views. The control joins its parent last, with its hidden state and tool
// tip already set.
void DynamicCocoaWindow_Mailvane_Plus::finishControl(DWLayoutIterator node, NSView *control,
                                                     NSView *parent, bool setEnabled,
                                                     bool setToolTip) {
  if (setEnabled) {
    if (auto *asControl = dynamic_cast<NSControl *>(control))
      asControl->setEnabled(node->enabled());
  }
  if (!node->visible())
    control->setHidden(true);
  if (setToolTip && !node->hint().empty()) {
    if (NSRef<CFStringRef> hint = cfString(node->hint()))
      control->setToolTip(hint.get());
  }
  parent->addSubview(control);
}

// Creates the native objects for one node and, through createBox and createTabControl, for the
// nodes below it. The parent is the view whose coordinates the node's rectangle is given in.
void DynamicCocoaWindow_Mailvane_Plus::createControls(DWLayoutIterator node, NSView *parent) {
  dw_window::OperationTrace operation(scope_, debugMode() != debugModeOff && extraDebugInfo(),
                                      __LINE__, "createControls");

  const NSRect rect = nodeRect(*node);
  const long objectID = node->objectID();
  switch (node->type()) {
  case dwloButton:
  case dwloSmallButton: {
    const bool small = node->type() == dwloSmallButton;
    trace(__LINE__, small ? "SmallButton" : "Button");
    // A push button draws its bezel inside its frame, so the frame is made larger than the node. A
    // node of 80 by 20 at (10, 10) gets a frame of 92 by 32 at (4, 4).
    NSRect frame = small ? grown(rect, 2, 2) : grown(rect, 6, 6);
    if (small) {
      // Small buttons also move up and left by one: a node of 20 by 20 at (10, 10) ends up as 24
      // by 24 at (7, 7).
      frame.origin.x -= 1;
      frame.origin.y -= 1;
    }
    NSRef<NSButton *> button = TBXMake<NSButton>("NSButton", frame);
    if (!button) {
      createFailed((small ? "Could not create Small Button: " : "Could not create Button: ") +
                   idAndText(*node));
      return;
    }
    addControl(objectID, button.get());
    // The tag carries the object ID along with the sender of an action.
    button->setTag(objectID);
    setTitle(button.get(), node->text());
    button->setButtonType(NSMomentaryPushInButton);
    button->setBezelStyle(small ? NSSmallSquareBezelStyle : NSRoundedBezelStyle);
    // Return presses the default button and Escape the cancel button. A button with both features
    // gets Return, and small buttons get neither.
    if (!small && node->hasFeature(dwFeatureButtonDefault))
      button->setKeyEquivalent(CFSTR("\r"));
    else if (!small && node->hasFeature(dwFeatureButtonCancel))
      button->setKeyEquivalent(CFSTR("\x1b"));
    button->setTarget(this);
    button->setAction("buttonPress:");
    finishControl(node, button.get(), parent, true);
    return;
  }
  case dwloLabel:
    createLabel(node, parent);
    return;
  case dwloEdit:
    createEdit(node, parent);
    return;
  case dwloCheckBox: {
    trace(__LINE__, "CheckBox");
    NSRef<NSButton *> box = TBXMake<NSButton>("NSButton", rect);
    if (!box) {
      createFailed("Could not create CheckBox: " + idAndText(*node));
      return;
    }
    addControl(objectID, box.get());
    box->setTag(objectID);
    setTitle(box.get(), node->text());
    box->setButtonType(NSSwitchButton);
    // A value of 1 or more counts as checked; zero and negative values are unchecked.
    box->setState(node->value() >= 1 ? NSOnState : NSOffState);
    box->setTarget(this);
    box->setAction("checkBoxClick:");
    finishControl(node, box.get(), parent, true);
    return;
  }
  case dwloRadioGroup:
    createRadioGroup(node, parent);
    return;
  case dwloRadioButton:
    createRadioButton(node, parent);
    return;
  case dwloComboBox:
    createComboBox(node, parent);
    return;
  case dwloListBox:
    createListBox(node, parent);
    return;
  case dwloProgressBar: {
    trace(__LINE__, "ProgressBar");
    NSRef<NSProgressIndicator *> bar = TBXMake<NSProgressIndicator>("NSProgressIndicator", rect);
    if (!bar) {
      createFailed("Could not create ProgressBar: " + idText(*node));
      return;
    }
    addControl(objectID, bar.get());
    // The bar runs from 0 to 100 whatever the node's own minimum and maximum are. The range is set
    // before the value is shown.
    bar->setMinValue(0);
    bar->setMaxValue(100);
    dw_window::showProgressValue(bar.get(), node->value());
    bar->setDisplayedWhenStopped(true);
    bar->setStyle(NSProgressIndicatorStyleBar);
    finishControl(node, bar.get(), parent, false);
    return;
  }
  case dwloSeparator: {
    trace(__LINE__, "Separator");
    NSRef<NSBox *> separator = TBXMake<NSBox>("NSBox", rect);
    if (!separator) {
      createFailed("Could not create Separator: " + idText(*node));
      return;
    }
    addControl(objectID, separator.get());
    separator->setBoxType(NSBoxSeparator);
    finishControl(node, separator.get(), parent, false);
    return;
  }
  case dwloPicture:
    createPicture(node, parent);
    return;
  case dwloSlider: {
    trace(__LINE__, "Slider");
    NSRef<NSSlider *> slider = TBXMake<NSSlider>("NSSlider", rect);
    if (!slider) {
      createFailed("Could not create Slider: " + idText(*node));
      return;
    }
    addControl(objectID, slider.get());
    slider->setTag(objectID);
    // The range goes in before the value, because NSSlider keeps its value within the range it has
    // at that moment.
    slider->setMinValue(node->minValue());
    slider->setMaxValue(node->maxValue());
    slider->setDoubleValue(node->value());
    slider->setNumberOfTickMarks(10);
    finishControl(node, slider.get(), parent, true);
    return;
  }
  case dwloWebView:
    createWebView(node, parent);
    return;
  case dwloCameraView:
    createCameraView(node, parent);
    return;
  case dwloHBox:
  case dwloVBox:
    createBox(node, parent);
    return;
  case dwloTabControl:
    createTabControl(node, parent);
    return;
  // These nodes have no view. Space and fill matter to the layout alone, and a radio controller
  // holds the selection that createRadioButton reads.
  case dwloRadioController:
  case dwloSpace:
  case dwloFill:
    trace(__LINE__, "RadioController, Fill, or Space");
    return;
  default:
    createFailed("Unknown control type: " + stringFromInteger(node->type()) +
                 "; ID: " + idAndText(*node));
    return;
  }
}

// Makes either a link label or a plain one. The plain one is set to wrap and made read-only here;
// the link class does the latter in its constructor.
void DynamicCocoaWindow_Mailvane_Plus::createLabel(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "Label");
  const NSRect rect = nodeRect(*node);
  const bool hyperlink = node->hasFeature(dwFeatureLabelHyperlink);
  trace(__LINE__, hyperlink ? " -- hyperlink label" : " -- normal label");
  NSRef<NSTextField *> label =
      hyperlink ? NSRef<NSTextField *>(
                      TBXMake<HyperlinkLabel_Mailvane_Plus>("HyperlinkLabel_Mailvane_Plus", rect))
                : TBXMake<NSTextField>("NSTextField", rect);
  if (!label) {
    createFailed((hyperlink ? "Could not create Hyperlink Label: " : "Could not create Label: ") +
                 idAndText(*node));
    return;
  }
  addControl(node->objectID(), label.get());
  label->setTag(node->objectID());
  if (!hyperlink) {
    label->cell()->setUsesSingleLineMode(false);
    label->cell()->setWraps(true);
  }
  setStringValue(label.get(), node->text());
  if (!hyperlink)
    label->setFrameSize(rect.size);
  // Centring wins when both alignment features are set; with neither, the control's own alignment
  // stays.
  if (node->hasFeature(dwFeatureLabelCentred))
    label->setAlignment(NSCenterTextAlignment);
  else if (node->hasFeature(dwFeatureLabelRightAligned))
    label->setAlignment(NSRightTextAlignment);
  label->setBezeled(false);
  label->setDrawsBackground(false);
  if (hyperlink) {
    // The link reports its click to its delegate, so without this line a click would do nothing.
    label->setDelegate(this);
  } else {
    label->setEditable(false);
    label->setSelectable(false);
  }
  finishControl(node, label.get(), parent, true);
}

// Makes one of three controls: a text view in a scroll view, a password field, or a plain field
// with a key filter. The need for an edit menu is noted first, even if the control then cannot be
// made.
void DynamicCocoaWindow_Mailvane_Plus::createEdit(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "Edit");
  needsEditMenu_ = true;
  const NSRect rect = nodeRect(*node);
  const long objectID = node->objectID();
  if (node->hasFeature(dwFeatureEditMultiLine)) {
    trace(__LINE__, " -- multi-line");
    NSRef<FocusScrollView_Mailvane_Plus *> scroll =
        TBXMake<FocusScrollView_Mailvane_Plus>("FocusScrollView_Mailvane_Plus", rect);
    if (!scroll) {
      createFailed("Could not create ScrollView for Multi Line Edit: " + idAndText(*node));
      return;
    }
    // Both objects are made before either is registered, so a failure leaves no half-built edit in
    // the dictionary.
    NSRef<NSTextView *> text =
        TBXMake<NSTextView>("NSTextView", NSMakeRect(0, 0, rect.size.width, rect.size.height));
    if (!text) {
      createFailed("Could not create Multi Line Edit: " + idAndText(*node));
      return;
    }
    // The scroll view goes under the offset key and the text view under the plain object ID, so a
    // lookup by ID finds the object that holds the text. Disposal depends on both keys.
    addControl(objectID + kMultiLineEditScrollKeyOffset, scroll.get());
    scroll->setTag(objectID);
    scroll->setShowsFocusRing(true);
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(false);
    addControl(objectID, text.get());
    // A multi-line edit takes its text from the node's items, one per line, and not from the
    // node's text.
    if (NSRef<CFStringRef> string =
            cfString(stringlistJoinWithLineEnding(node->items(), StringLineEndingType(1))))
      text->setString(string.get());
    text->setRichText(false);
    if (node->hasFeature(dwFeatureEditReadOnly))
      text->setEditable(false);
    text->setDelegate(this);
    // Hiding and the tool tip are handled here because finishControl would add the text view to
    // the parent, while it belongs inside the scroll view.
    if (!node->visible())
      text->setHidden(true);
    if (!node->hint().empty()) {
      if (NSRef<CFStringRef> hint = cfString(node->hint()))
        text->setToolTip(hint.get());
    }
    scroll->setDocumentView(text.get());
    parent->addSubview(scroll.get());
    return;
  }
  trace(__LINE__, " -- single line");
  // The field is two points taller than its node at the top and at the bottom, with the width
  // unchanged.
  const NSRect frame = grown(rect, 0, 2);
  if (node->hasFeature(dwFeatureEditPassword)) {
    trace(__LINE__, " -- -- password");
    NSRef<NSSecureTextField *> field = TBXMake<NSSecureTextField>("NSSecureTextField", frame);
    if (!field) {
      // The text is the password: it is not written.
      createFailed("Could not create Password Edit: " + idText(*node));
      return;
    }
    // A password field gets neither the key filter nor the menu delegate that the plain field gets
    // below.
    addControl(objectID, field.get());
    field->setTag(objectID);
    setStringValue(field.get(), node->text());
    field->setDelegate(this);
    finishControl(node, field.get(), parent, true);
    return;
  }
  trace(__LINE__, " -- -- normal");
  NSRef<CustomTextField_Mailvane_Plus *> field =
      TBXMake<CustomTextField_Mailvane_Plus>("CustomTextField_Mailvane_Plus", frame);
  // The filter is tried only when there is a field; if either is missing, nothing has been
  // registered yet.
  NSRef<KeyFilter_Mailvane_Plus *> filter =
      field ? TBXMake<KeyFilter_Mailvane_Plus>("KeyFilter_Mailvane_Plus") : nullptr;
  if (!field || !filter) {
    createFailed("Could not create Single Line Edit: " + idAndText(*node));
    return;
  }
  addControl(objectID, field.get());
  field->setTag(objectID);
  setStringValue(field.get(), node->text());
  if (node->hasFeature(dwFeatureEditReadOnly)) {
    // A read-only field stays selectable, so its text can still be copied.
    field->setEditable(false);
    field->setSelectable(true);
  }
  // The field starts out selecting everything on focus; without the feature the caret goes to the
  // end instead.
  if (!node->hasFeature(dwFeatureEditSelectAllOnFocus))
    field->setAutoSelect(false);
  field->setDelegate(this);
  field->setCustomDelegate(this);
  // The filter gets the controller, the type and the ID before it becomes the field's formatter,
  // the role in which AppKit consults it about the text being edited.
  filter->setController(controller_);
  filter->setObjectType(dwloEdit);
  filter->setObjectID(objectID);
  field->setFormatter(filter.get());
  finishControl(node, field.get(), parent, true);
}

// Builds a matrix of radio cells inside a flipped holder, which becomes the content of a titled
// box. All four objects are created before the first is registered, so a failure at any of them
// leaves nothing behind.
void DynamicCocoaWindow_Mailvane_Plus::createRadioGroup(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "RadioGroup");
  const NSRect rect = nodeRect(*node);
  const long objectID = node->objectID();
  NSRef<FlippedNSView_Mailvane_Plus *> holder =
      TBXMake<FlippedNSView_Mailvane_Plus>("FlippedNSView_Mailvane_Plus", rect);
  if (!holder) {
    createFailed("Could not create view for RadioGroup: " + idAndText(*node));
    return;
  }
  NSRef<NSButtonCell *> prototype = TBXMake<NSButtonCell>("NSButtonCell", CFSTR("Radio Button"));
  if (!prototype) {
    createFailed("Could not create prototype buttoncell for RadioGroup: " + idAndText(*node));
    return;
  }
  prototype->setButtonType(NSRadioButton);
  const ucstringlist &entries = node->items();
  // One row for each entry and a single column. The offset of 6 and 10 is within the holder, not
  // the window.
  NSRef<NSMatrix *> matrix =
      TBXMake<NSMatrix>("NSMatrix", NSMakeRect(6, 10, rect.size.width, rect.size.height),
                        NSRadioModeMatrix, prototype.get(), NSInteger(entries.size()), 1);
  if (!matrix) {
    createFailed("Could not create matrix for RadioGroup: " + idAndText(*node));
    return;
  }
  NSRef<NSBox *> box = TBXMake<NSBox>("NSBox", rect);
  if (!box) {
    createFailed("Could not create group box for RadioGroup: " + idAndText(*node));
    return;
  }
  matrix->setCellSize(NSMakeSize(rect.size.width, matrix->cellSize().height));
  addControl(objectID, matrix.get());
  matrix->setTag(objectID);
  for (size_t index = 0; index < entries.size(); ++index) {
    NSCell *cell = matrix->cellAtRowColumn(NSInteger(index), 0);
    if (NSRef<CFStringRef> title = cfString(entries[index]))
      cell->setTitle(title.get());
    cell->setTag(NSInteger(index));
    // The node's value is the row to select. With three entries and a value of 1, the middle cell
    // is selected; a value such as -1 matches no row, and each cell is set to off.
    if (NSInteger(index) == node->value())
      matrix->selectCellAtRowColumn(NSInteger(index), 0);
    else
      cell->setState(NSOffState);
  }
  matrix->setTarget(this);
  matrix->setAction("radioGroupClick:");
  // The enabled state, visibility and tool tip of the node go to the matrix; the box around it
  // gets just the title.
  finishControl(node, matrix.get(), holder.get(), true);
  // The box has its own key so that disposal can find it, while the object ID leads to the matrix.
  addControl(objectID + kRadioGroupBoxKeyOffset, box.get());
  if (NSRef<CFStringRef> title = cfString(node->text()))
    box->setTitle(title.get());
  box->setContentView(holder.get());
  parent->addSubview(box.get());
}

// A single radio button whose state is kept not in its own node but in the radio controller node
// it refers to.
void DynamicCocoaWindow_Mailvane_Plus::createRadioButton(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "RadioButton");
  NSRef<NSButton *> button = TBXMake<NSButton>("NSButton", nodeRect(*node));
  if (!button) {
    createFailed("Could not create Radio Button: " + idAndText(*node));
    return;
  }
  addControl(node->objectID(), button.get());
  button->setTag(node->objectID());
  bool on = false;
  if (node->associateID() != 0 && layout_ != nullptr) {
    bool found = false;
    DWLayoutIterator radioController = layout_->findLayoutObjectWithID(node->associateID(), &found);
    if (found && radioController->type() == dwloRadioController) {
      // The controller's items are object IDs written as text, and its value is the position of
      // the chosen one. With items 101 and 102 and a value of 1, button 102 is on. An ID not in
      // the list gives a negative index, which must not match a negative value.
      const int32_t index = stringlistIndexOfString(
          radioController->items(), ucstringFromString(stringFromInteger(node->objectID())), false);
      on = index >= 0 && index == radioController->value();
    }
  }
  button->setState(on ? NSOnState : NSOffState);
  setTitle(button.get(), node->text());
  button->setButtonType(NSRadioButton);
  button->setTarget(this);
  button->setAction("radioButtonClick:");
  finishControl(node, button.get(), parent, true);
}

// An editable combo box becomes an NSComboBox fed by a data source; otherwise a pop-up button
// holds the entries itself. Sorting, when asked for, comes first, so the value is read against the
// sorted entries in both cases.
void DynamicCocoaWindow_Mailvane_Plus::createComboBox(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "ComboBox");
  const NSRect rect = nodeRect(*node);
  const long objectID = node->objectID();
  const ucstringlist &entries = entriesOf(node, dwFeatureComboBoxSorted);
  if (node->hasFeature(dwFeatureComboBoxEditable)) {
    trace(__LINE__, " -- with an editable field");
    needsEditMenu_ = true;
    NSRef<NSComboBox *> comboBox = TBXMake<NSComboBox>("NSComboBox", grown(rect, 0, 2));
    // Each step needs the one before it, so the test below covers all three, and none is
    // registered until they exist.
    NSRef<ComboBoxInfo_Mailvane_Plus *> info =
        comboBox ? TBXMake<ComboBoxInfo_Mailvane_Plus>("ComboBoxInfo_Mailvane_Plus") : nullptr;
    NSRef<KeyFilter_Mailvane_Plus *> filter =
        info ? TBXMake<KeyFilter_Mailvane_Plus>("KeyFilter_Mailvane_Plus") : nullptr;
    if (!comboBox || !info || !filter) {
      createFailed("Could not create ComboBox: " + idAndText(*node));
      return;
    }
    addControl(objectID, comboBox.get());
    comboBox->setTag(objectID);
    comboBoxes_[objectID] = info;
    // The entries are converted once and kept in the info object, which has to be filled before
    // the combo box reloads.
    for (const ucstring &entry : entries) {
      if (NSRef<CFStringRef> string = cfString(entry))
        info->items().push_back(std::move(string));
    }
    info->reset();
    if (node->hasFeature(dwFeatureComboBoxAutocomplete)) {
      comboBox->setCompletes(true);
      info->setAutoCompletes(true);
    }
    // NSComboBox expects to be told that it uses a data source before one is set; disposal undoes
    // the two in the opposite order.
    comboBox->setUsesDataSource(true);
    comboBox->setDataSource(this);
    comboBox->setDelegate(this);
    comboBox->setTarget(this);
    comboBox->setAction("comboBoxChange:");
    filter->setController(controller_);
    filter->setObjectType(dwloComboBox);
    filter->setObjectID(objectID);
    comboBox->setFormatter(filter.get());
    comboBox->reloadData();
    // The node's text comes first, then the entry its value points to; with no text and a value
    // outside the entries the field starts empty.
    ucstring initial;
    if (!node->text().empty())
      initial = node->text();
    else if (node->value() >= 0 && size_t(node->value()) < entries.size())
      initial = entries[size_t(node->value())];
    // A box held to its items may not start with other text. With entries Red and Blue and the
    // text Green, it starts with Red. An empty list has nothing to fall back on, so the text
    // stays.
    if (node->hasFeature(dwFeatureComboBoxHoldToItems) && !entries.empty() &&
        (initial.empty() || stringlistIterOfString(entries, initial, false) == entries.end()))
      initial = entries.front();
    setStringValue(comboBox.get(), initial);
    finishControl(node, comboBox.get(), parent, true);
    return;
  }
  trace(__LINE__, " -- normal");
  NSRef<NSPopUpButton *> popUp = TBXMake<NSPopUpButton>("NSPopUpButton", grown(rect, 3, 3), false);
  if (!popUp) {
    createFailed("Could not create ComboBox: " + idAndText(*node));
    return;
  }
  addControl(objectID, popUp.get());
  popUp->setTag(objectID);
  for (const ucstring &entry : entries) {
    if (NSRef<CFStringRef> title = cfString(entry))
      popUp->addItemWithTitle(title.get());
  }
  // The value is a zero-based position, and NSPopUpButton takes -1 as no selection.
  popUp->selectItemAtIndex(node->value());
  popUp->setTarget(this);
  popUp->setAction("comboBoxChange:");
  finishControl(node, popUp.get(), parent, true);
}

// Makes a one-column table inside a scroll view. Both objects must exist before either is
// registered, and they take the same pair of keys as a multi-line edit, with the list box's own
// offset.
void DynamicCocoaWindow_Mailvane_Plus::createListBox(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "ListBox");
  const NSRect rect = nodeRect(*node);
  const long objectID = node->objectID();
  NSRef<FocusScrollView_Mailvane_Plus *> scroll =
      TBXMake<FocusScrollView_Mailvane_Plus>("FocusScrollView_Mailvane_Plus", rect);
  if (!scroll) {
    createFailed("Could not create ScrollView for ListBox: " + idText(*node));
    return;
  }
  NSRef<NSTableView *> table =
      TBXMake<NSTableView>("NSTableView", NSMakeRect(0, 0, rect.size.width, rect.size.height));
  if (!table) {
    createFailed("Could not create ListBox: " + idText(*node));
    return;
  }
  addControl(objectID + kListBoxScrollKeyOffset, scroll.get());
  scroll->setTag(objectID);
  scroll->setShowsFocusRing(true);
  addControl(objectID, table.get());
  table->setTag(objectID);
  NSRef<NSTableColumn *> column = NSObject::make<NSTableColumn>(CFSTR("column1"));
  column->setWidth(rect.size.width);
  table->addTableColumn(column.get());
  table->setHeaderViewHidden(true);
  scroll->setBackgroundColor(NSColor::whiteColor());
  scroll->setDrawsBackground(true);
  table->setBackgroundColor(NSColor::whiteColor());
  table->setUsesAlternatingRowBackgroundColors(false);
  table->setDelegate(this);
  table->setDataSource(this);
  // Called for its sorting; the result is not needed, because the window is the table's data
  // source. It must come before the reload, so that the rows are not shown in the old order.
  entriesOf(node, dwFeatureListBoxSorted);
  table->reloadData();
  table->setAllowsMultipleSelection(node->hasFeature(dwFeatureListBoxMultipleSelection));
  table->setAllowsEmptySelection(true);
  table->setSelectionHighlightStyle(NSTableViewSelectionHighlightStyleSourceList);
  table->setTarget(this);
  table->setAction("listBoxClick:");
  table->setDoubleAction("listBoxDoubleClick:");
  // Enabling, hiding and the tool tip are set on the table directly, since the view added to the
  // parent is the scroll view and finishControl is not used.
  table->setEnabled(node->enabled());
  if (!node->visible())
    table->setHidden(true);
  if (!node->hint().empty()) {
    if (NSRef<CFStringRef> hint = cfString(node->hint()))
      table->setToolTip(hint.get());
  }
  scroll->setDocumentView(table.get());
  scroll->setHasVerticalScroller(true);
  parent->addSubview(scroll.get());
}

// Loads an image from the plug-in's bundle and shows it. The steps form one chain: each runs only
// if those before it succeeded, and the first failure leaves its reason in error for the single
// trace line below.
void DynamicCocoaWindow_Mailvane_Plus::createPicture(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "Picture");
  const char *error = nullptr;
  NSRef<NSImage *> image;
  if (!node->hasFeature(dwFeaturePictureFromResource)) {
    error = "Non-resource picture loading is not implemented";
  } else if (NSRef<CFStringRef> identifier = cfString(kPluginBundleIdentifier); !identifier) {
    error = "Error generating bundle ID";
  } else if (NSRef<NSBundle *> bundle = NSBundle::bundleWithIdentifier(identifier.get()); !bundle) {
    error = "Could not find bundle";
  } else if (NSRef<CFStringRef> name = cfString(node->text()); !name) {
    error = "Error generating resource name";
  } else if (NSRef<CFStringRef> path = bundle->pathForImageResource(name.get()); !path) {
    error = "Resource not found";
  } else if (!(image = NSImage::imageWithContentsOfFile(path.get()))) {
    // With the image loaded, creating the view is the one step left that can fail; until it
    // succeeds nothing is registered.
    error = "Could not load image";
  }
  NSRef<NSImageView *> view;
  if (error == nullptr) {
    view = TBXMake<NSImageView>("NSImageView", nodeRect(*node));
    if (!view)
      error = "Could not create Picture View";
  }
  if (error != nullptr) {
    createFailed("Could not create Picture: " + idAndText(*node) + "; " + error);
    return;
  }
  addControl(node->objectID(), view.get());
  view->setTag(node->objectID());
  view->setImage(image.get());
  // Lets the image fill the node in both directions without keeping its proportions; otherwise the
  // view's own scaling stays.
  if (node->hasFeature(dwFeaturePictureStretched))
    view->setImageScaling(NSImageScaleAxesIndependently);
  finishControl(node, view.get(), parent, true);
}

void DynamicCocoaWindow_Mailvane_Plus::createWebView(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "WebView");
  needsEditMenu_ = true;
  NSRef<WebView *> web = TBXMake<WebView>("WebView", nodeRect(*node));
  if (!web) {
    createFailed("Could not create WebView: " + idText(*node));
    return;
  }
  addControl(node->objectID(), web.get());
  // A text on the node is taken as the address to load. Without one, the node's items are loaded
  // as the lines of the page.
  if (!node->text().empty()) {
    if (NSRef<CFStringRef> url = cfString(node->text()))
      web->setMainFrameURL(url.get());
  } else {
    dw_window::loadWebViewLines(web.get(), node->items());
  }
  finishControl(node, web.get(), parent, false);
}

// A box without a border has no view of its own: its children go straight into the parent. A box
// without children creates nothing, even when it has a border.
void DynamicCocoaWindow_Mailvane_Plus::createBox(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "HBox or VBox");
  if (!dw_layout::hasChildren(node))
    return;
  NSView *childParent = parent;
  if (node->hasFeature(dwFeatureBoxBorder)) {
    trace(__LINE__, " -- with a border");
    const NSRect rect = nodeRect(*node);
    // The content view is flipped so that the children's top-left coordinates fit, and it is made
    // before the box so that one test can tell which of the two failed.
    NSRef<FlippedNSView_Mailvane_Plus *> content =
        TBXMake<FlippedNSView_Mailvane_Plus>("FlippedNSView_Mailvane_Plus", rect);
    NSRef<NSBox *> box = content ? TBXMake<NSBox>("NSBox", rect) : nullptr;
    if (!content) {
      createFailed("Could not create Group Box View: " + idAndText(*node));
    } else if (!box) {
      createFailed("Could not create Group Box: " + idAndText(*node));
    } else {
      // Only a bordered box is entered under its ID, which is why disposal looks for the view
      // under the same condition.
      addControl(node->objectID(), box.get());
      if (!node->text().empty()) {
        if (NSRef<CFStringRef> title = cfString(node->text()))
          box->setTitle(title.get());
      } else {
        box->setTitlePosition(NSNoTitle);
      }
      box->setContentView(content.get());
      finishControl(node, box.get(), parent, false);
      // The children's positions in a bordered box are relative to it, so they go into its content
      // view. If the box could not be made, they are still created, in the outer parent.
      childParent = content.get();
    }
  }
  for (DWLayoutIterator child : dw_layout::Children(node))
    createControls(child, childParent);
}

// Makes the tab view, then a page view and a tab item for each child node, and fills each page
// with that child's own children. The page node itself does not pass through createControls.
void DynamicCocoaWindow_Mailvane_Plus::createTabControl(DWLayoutIterator node, NSView *parent) {
  trace(__LINE__, "TabControl");
  if (!dw_layout::hasChildren(node))
    return;
  NSRef<CustomTabView_Mailvane_Plus *> tabView = TBXMake<CustomTabView_Mailvane_Plus>(
      "CustomTabView_Mailvane_Plus", grown(nodeRect(*node), 6, 6));
  if (!tabView) {
    createFailed("Could not create Tab View: " + idText(*node));
    return;
  }
  addControl(node->objectID(), tabView.get());
  const NSSize size = tabView->frame().size;
  for (DWLayoutIterator page : dw_layout::Children(node)) {
    NSRef<FlippedNSView_Mailvane_Plus *> pageView = TBXMake<FlippedNSView_Mailvane_Plus>(
        "FlippedNSView_Mailvane_Plus", NSMakeRect(0, 0, size.width, size.height));
    if (!pageView) {
      createFailed("Could not create Tab View Item View: " + idAndText(*page));
      // A page that cannot be made is left out together with its controls, and the remaining pages
      // are still built.
      continue;
    }
    // A 32-bit copy, because CFNumberCreate reads through the pointer as many bytes as the number
    // type names.
    int32_t pageID = page->objectID();
    NSRef<CFNumberRef> identifier =
        NSRef<CFNumberRef>::adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &pageID));
    NSRef<CustomTabViewItem_Mailvane_Plus *> item = TBXMake<CustomTabViewItem_Mailvane_Plus>(
        "CustomTabViewItem_Mailvane_Plus", identifier.get());
    if (!item) {
      createFailed("Could not create Tab View Item: " + idAndText(*page));
      continue;
    }
    // The tab item, not the page view, is entered under the page's ID; disposal looks it up there
    // to remove the page.
    addControl(pageID, item.get());
    if (NSRef<CFStringRef> label = cfString(page->text()))
      item->setLabel(label.get());
    item->setView(pageView.get());
    tabView->addTabViewItem(item.get());
    for (DWLayoutIterator child : dw_layout::Children(page))
      createControls(child, pageView.get());
  }
  // The node counts tabs from 1: a value of 3 selects index 2, while 1, 0 and negative values
  // select the first tab.
  tabView->selectTabViewItemAtIndex(node->value() >= 1 ? node->value() - 1 : 0);
  // Set after the first selection, so that this selection is not reported to the window as a
  // change.
  tabView->setDelegate(this);
  // Comes after the pages are filled, because it works by passing the state to the controls
  // already on them.
  tabView->setEnabled(node->enabled());
  finishControl(node, tabView.get(), parent, false, false);
}

// Disposal.

void DynamicCocoaWindow_Mailvane_Plus::disposeChildren(DWLayoutIterator node) {
  for (DWLayoutIterator child : dw_layout::Children(node))
    disposeLayoutObjects(child);
}

// Takes down what createControls made for a node, children before their container. Targets,
// delegates and data sources are cleared because AppKit controls do not own them and may outlive
// the window. A control that was never created gives a null object, and the casts then skip its
// steps.
void DynamicCocoaWindow_Mailvane_Plus::disposeLayoutObjects(DWLayoutIterator node) {
  const long objectID = node->objectID();
  // Holds the object while it leaves the dictionary and its superview.
  NSRef<NSObject *> keep = NSRef<NSObject *>::retain(control(objectID));
  NSObject *object = keep.get();
  // Drops the key even when the object is missing or is not a view; only the removal from the
  // superview needs a view.
  auto removeView = [&](NSObject *viewObject, long key) {
    removeControl(key);
    if (auto *view = dynamic_cast<NSView *>(viewObject))
      view->removeFromSuperviewWithoutNeedingDisplay();
  };
  switch (node->type()) {
  case dwloButton:
  case dwloSmallButton:
  case dwloCheckBox:
  case dwloRadioButton:
    if (auto *button = dynamic_cast<NSControl *>(object)) {
      button->setTarget(nullptr);
      button->setAction(SEL());
    }
    removeView(object, objectID);
    return;
  case dwloLabel:
    // Only link labels were given a delegate, so a plain label needs no more than its removal.
    if (auto *link = dynamic_cast<HyperlinkLabel_Mailvane_Plus *>(object))
      link->setDelegate(nullptr);
    removeView(object, objectID);
    return;
  case dwloEdit:
    if (node->hasFeature(dwFeatureEditMultiLine)) {
      // Held separately, because removing the key may drop the dictionary's reference while the
      // scroll view is still used below.
      NSRef<NSObject *> scrollObject =
          NSRef<NSObject *>::retain(control(objectID + kMultiLineEditScrollKeyOffset));
      auto *scroll = dynamic_cast<NSScrollView *>(scrollObject.get());
      if (scrollObject)
        removeControl(objectID + kMultiLineEditScrollKeyOffset);
      if (auto *text = dynamic_cast<NSTextView *>(object)) {
        removeControl(objectID);
        text->setDelegate(nullptr);
        // The text view is taken out of the scroll view before the scroll view leaves the window.
        if (scroll != nullptr)
          scroll->setDocumentView(nullptr);
      }
      if (scroll != nullptr)
        scroll->removeFromSuperviewWithoutNeedingDisplay();
      return;
    }
    // Covers the password field as well, which is also an NSTextField; the menu delegate exists on
    // the custom field alone.
    if (auto *field = dynamic_cast<NSTextField *>(object))
      field->setDelegate(nullptr);
    if (auto *custom = dynamic_cast<CustomTextField_Mailvane_Plus *>(object))
      custom->setCustomDelegate(nullptr);
    removeView(object, objectID);
    return;
  case dwloRadioGroup: {
    // The box is found under its offset key. The matrix is unhooked first, then the box gives up
    // its content view and leaves the window.
    NSRef<NSObject *> boxObject =
        NSRef<NSObject *>::retain(control(objectID + kRadioGroupBoxKeyOffset));
    auto *box = dynamic_cast<NSBox *>(boxObject.get());
    if (boxObject)
      removeControl(objectID + kRadioGroupBoxKeyOffset);
    if (auto *matrix = dynamic_cast<NSMatrix *>(object)) {
      removeControl(objectID);
      matrix->setTarget(nullptr);
      matrix->setAction(SEL());
      matrix->removeFromSuperviewWithoutNeedingDisplay();
    }
    if (box != nullptr) {
      box->setContentView(nullptr);
      box->removeFromSuperviewWithoutNeedingDisplay();
    }
    return;
  }
  case dwloComboBox:
    if (object == nullptr)
      return;
    removeControl(objectID);
    // Only the editable kind has a data source and a delegate; the pop-up button goes through the
    // part for controls in general.
    if (auto *comboBox = dynamic_cast<NSComboBox *>(object)) {
      comboBox->setDataSource(nullptr);
      comboBox->setUsesDataSource(false);
      comboBox->setDelegate(nullptr);
    }
    if (auto *asControl = dynamic_cast<NSControl *>(object)) {
      asControl->setTarget(nullptr);
      asControl->setAction(SEL());
      asControl->removeFromSuperviewWithoutNeedingDisplay();
    }
    return;
  case dwloListBox: {
    NSRef<NSObject *> scrollObject =
        NSRef<NSObject *>::retain(control(objectID + kListBoxScrollKeyOffset));
    auto *scroll = dynamic_cast<NSScrollView *>(scrollObject.get());
    if (scrollObject)
      removeControl(objectID + kListBoxScrollKeyOffset);
    if (auto *table = dynamic_cast<NSTableView *>(object)) {
      removeControl(objectID);
      // The window serves the table as delegate, data source and target, with two actions, so each
      // of these links is cut before the table is detached.
      table->setDelegate(nullptr);
      table->setDataSource(nullptr);
      table->setTarget(nullptr);
      table->setAction(SEL());
      table->setDoubleAction(SEL());
      if (scroll != nullptr)
        scroll->setDocumentView(nullptr);
    }
    if (scroll != nullptr)
      scroll->removeFromSuperviewWithoutNeedingDisplay();
    return;
  }
  case dwloProgressBar:
  case dwloSeparator:
  case dwloPicture:
  case dwloSlider:
  case dwloWebView:
    if (object != nullptr)
      removeView(object, objectID);
    return;
  case dwloCameraView:
    if (auto *view = dynamic_cast<NSView *>(object))
      disposeCameraView(view, objectID);
    return;
  case dwloTabControl: {
    // A tab control without children was never created, so there is nothing to remove.
    if (!dw_layout::hasChildren(node))
      return;
    auto *tabView = dynamic_cast<NSTabView *>(object);
    // Cleared before the pages go, since removing tab items can change the selection and would
    // otherwise call back into the window.
    if (tabView != nullptr)
      tabView->setDelegate(nullptr);
    for (DWLayoutIterator page : dw_layout::Children(node)) {
      // The controls on a page are disposed of while its tab item still exists; the item is then
      // removed from the tab view.
      disposeChildren(page);
      NSRef<NSObject *> itemObject = NSRef<NSObject *>::retain(control(page->objectID()));
      if (auto *item = dynamic_cast<NSTabViewItem *>(itemObject.get())) {
        removeControl(page->objectID());
        if (tabView != nullptr)
          tabView->removeTabViewItem(item);
      }
    }
    if (tabView != nullptr)
      removeView(tabView, objectID);
    return;
  }
  case dwloHBox:
  case dwloVBox:
    if (!dw_layout::hasChildren(node))
      return;
    // Runs for boxes with and without a border, because the children were created in either case;
    // what follows concerns the border's own view.
    disposeChildren(node);
    if (node->hasFeature(dwFeatureBoxBorder)) {
      if (auto *box = dynamic_cast<NSBox *>(object)) {
        removeControl(objectID);
        box->setContentView(nullptr);
        box->removeFromSuperviewWithoutNeedingDisplay();
      }
    }
    return;
  // Nodes that only take part in the layout, and unknown types, have no native object to remove.
  default:
    return;
  }
}
