// The layout node: plain field accessors, the value rules of each kind and the builders' shapes.
#include "mailplugin/gui/DW_LayoutObject.h"

#include "mailplugin/text/stringlist.h"

// The scalar members have no initialisers, so clear() gives them their first values. Virtual calls
// made from here reach this class's own setters, not those of a derived class.
DWLayoutObject::DWLayoutObject() {
  clear();
}

DWLayoutObject::~DWLayoutObject() = default;

// Changes the kind alone. Value and feature bits stay, and the same bit reads differently under
// another kind: 2 marks a tab page on a box but sorting on a combo box. clearAs resets both first.
void DWLayoutObject::setType(DWLOType value) {
  type_ = value;
}
DWLOType DWLayoutObject::type() const {
  return type_;
}

void DWLayoutObject::setObjectID(int32_t value) {
  objectID_ = value;
}
int32_t DWLayoutObject::objectID() const {
  return objectID_;
}

ucstring &DWLayoutObject::mutableUserName() {
  return userName_;
}
const ucstring &DWLayoutObject::userName() const {
  return userName_;
}

ucstring &DWLayoutObject::mutableUserData() {
  return userData_;
}
const ucstring &DWLayoutObject::userData() const {
  return userData_;
}

ucstring &DWLayoutObject::mutableText() {
  return text_;
}
const ucstring &DWLayoutObject::text() const {
  return text_;
}

// Stores without clamping; setValue applies the kind's rule and then ends here.
void DWLayoutObject::_setValue(int32_t value) {
  value_ = value;
}
int32_t DWLayoutObject::value() const {
  return value_;
}

// Stores the bound without touching the value, unlike setMinValue.
void DWLayoutObject::_setMinValue(int32_t value) {
  minValue_ = value;
}
int32_t DWLayoutObject::minValue() const {
  return minValue_;
}

void DWLayoutObject::_setMaxValue(int32_t value) {
  maxValue_ = value;
}
int32_t DWLayoutObject::maxValue() const {
  return maxValue_;
}

void DWLayoutObject::_setFeatures(int16_t value) {
  features_ = value;
}
int16_t DWLayoutObject::features() const {
  return features_;
}

// Editing the list does not clamp the value again: with value 4 and five items, removing two
// leaves 4 until setValue is next called.
ucstringlist &DWLayoutObject::mutableItems() {
  return items_;
}
const ucstringlist &DWLayoutObject::items() const {
  return items_;
}

void DWLayoutObject::setEnabled(bool value) {
  enabled_ = value;
}
bool DWLayoutObject::enabled() const {
  return enabled_;
}

// Leaves the collapsed flag alone, while setCollapsed overwrites visibility.
void DWLayoutObject::setVisible(bool value) {
  visible_ = value;
}
bool DWLayoutObject::visible() const {
  return visible_;
}

void DWLayoutObject::setTop(int32_t value) {
  top_ = value;
}
int32_t DWLayoutObject::top() const {
  return top_;
}

void DWLayoutObject::setLeft(int32_t value) {
  left_ = value;
}
int32_t DWLayoutObject::left() const {
  return left_;
}

void DWLayoutObject::setWidth(int32_t value) {
  width_ = value;
}
int32_t DWLayoutObject::width() const {
  return width_;
}

void DWLayoutObject::setHeight(int32_t value) {
  height_ = value;
}
int32_t DWLayoutObject::height() const {
  return height_;
}

void DWLayoutObject::setMinWidth(int32_t value) {
  minWidth_ = value;
}
int32_t DWLayoutObject::minWidth() const {
  return minWidth_;
}

void DWLayoutObject::setMinHeight(int32_t value) {
  minHeight_ = value;
}
int32_t DWLayoutObject::minHeight() const {
  return minHeight_;
}

void DWLayoutObject::setMaxWidth(int32_t value) {
  maxWidth_ = value;
}
int32_t DWLayoutObject::maxWidth() const {
  return maxWidth_;
}

void DWLayoutObject::setMaxHeight(int32_t value) {
  maxHeight_ = value;
}
int32_t DWLayoutObject::maxHeight() const {
  return maxHeight_;
}

void DWLayoutObject::setExpandableRight(bool value) {
  expandableRight_ = value;
}
bool DWLayoutObject::expandableRight() const {
  return expandableRight_;
}

void DWLayoutObject::setExpandableDown(bool value) {
  expandableDown_ = value;
}
bool DWLayoutObject::expandableDown() const {
  return expandableDown_;
}

void DWLayoutObject::setMoveableRight(bool value) {
  moveableRight_ = value;
}
bool DWLayoutObject::moveableRight() const {
  return moveableRight_;
}

void DWLayoutObject::setMoveableDown(bool value) {
  moveableDown_ = value;
}
bool DWLayoutObject::moveableDown() const {
  return moveableDown_;
}

void DWLayoutObject::setAssociateID(int32_t value) {
  associateID_ = value;
}
int32_t DWLayoutObject::associateID() const {
  return associateID_;
}

ucstringlist &DWLayoutObject::mutableContextualMenu() {
  return contextualMenu_;
}
const ucstringlist &DWLayoutObject::contextualMenu() const {
  return contextualMenu_;
}

ucstring &DWLayoutObject::mutableHint() {
  return hint_;
}
const ucstring &DWLayoutObject::hint() const {
  return hint_;
}

// freezeLargeChildren sets this and passes over children that already have it, so a flag left set
// keeps a child out of a later run.
void DWLayoutObject::setSkipExpand(bool value) {
  skipExpand_ = value;
}
bool DWLayoutObject::skipExpand() const {
  return skipExpand_;
}

void DWLayoutObject::setRTop(int32_t value) {
  rTop_ = value;
}
int32_t DWLayoutObject::rTop() const {
  return rTop_;
}

void DWLayoutObject::setRLeft(int32_t value) {
  rLeft_ = value;
}
int32_t DWLayoutObject::rLeft() const {
  return rLeft_;
}

void DWLayoutObject::setRWidth(int32_t value) {
  rWidth_ = value;
}
int32_t DWLayoutObject::rWidth() const {
  return rWidth_;
}

void DWLayoutObject::setRHeight(int32_t value) {
  rHeight_ = value;
}
int32_t DWLayoutObject::rHeight() const {
  return rHeight_;
}

// Stores the flag only; setCollapsed keeps visibility in step with it.
void DWLayoutObject::_setCollapsed(bool value) {
  collapsed_ = value;
}
bool DWLayoutObject::collapsed() const {
  return collapsed_;
}

void DWLayoutObject::setAWidth(int32_t value) {
  aWidth_ = value;
}
int32_t DWLayoutObject::aWidth() const {
  return aWidth_;
}

void DWLayoutObject::setAHeight(int32_t value) {
  aHeight_ = value;
}
int32_t DWLayoutObject::aHeight() const {
  return aHeight_;
}

// The order matters. The kind becomes dwloNone first, so that setValue applies no kind's clamp to
// the old items. The value must be set before the bounds, because setMinValue and setMaxValue read
// it: -1 is below the minimum 0 and is raised to 0, which the maximum of 100 then leaves alone.
void DWLayoutObject::clear() {
  setType(dwloNone);
  setObjectID(-1);
  mutableUserName().clear();
  mutableUserData().clear();
  mutableText().clear();
  _setValue(-1);
  setMinValue(0);
  setMaxValue(100);
  _setFeatures(0);
  mutableItems().clear();
  setEnabled(true);
  setVisible(true);
  setTop(0);
  setLeft(0);
  setWidth(0);
  setHeight(0);
  setMinWidth(0);
  setMinHeight(0);
  setMaxWidth(0);
  setMaxHeight(0);
  setExpandableRight(false);
  setExpandableDown(false);
  setMoveableRight(false);
  setMoveableDown(false);
  setAssociateID(-1);
  mutableContextualMenu().clear();
  mutableHint().clear();
  setSkipExpand(false);
  setRTop(0);
  setRLeft(0);
  setRWidth(0);
  setRHeight(0);
  _setCollapsed(false);
  // Must follow the reset of the collapsed flag, from which visibility is derived.
  setVisible(!collapsed());
  setAWidth(0);
  setAHeight(0);
}

// Shared start of the setAs builders. Everything is wiped first, so a reused node keeps nothing
// from its former kind, and limits or flags must be set after the builder. The cast is needed
// because the OR of two int16_t values is an int.
void DWLayoutObject::clearAs(DWLOType kind, int32_t objectID, int16_t featureBits) {
  clear();
  setType(kind);
  setObjectID(objectID);
  _setFeatures(static_cast<int16_t>(features() | featureBits));
}

void DWLayoutObject::setAsHBox(int32_t objectID) {
  clearAs(dwloHBox, objectID);
}
void DWLayoutObject::setAsVBox(int32_t objectID) {
  clearAs(dwloVBox, objectID);
}
void DWLayoutObject::setAsFill(int32_t objectID, bool vertical) {
  clearAs(dwloFill, objectID, vertical ? dwFeatureFillVertical : 0);
}
void DWLayoutObject::setAsSpace(int32_t objectID) {
  clearAs(dwloSpace, objectID);
}
void DWLayoutObject::setAsTabControl(int32_t objectID) {
  clearAs(dwloTabControl, objectID);
}
// The page bit is separate from the border bit, so isBorderedBox() is false for a new page and its
// label adds no title inset.
void DWLayoutObject::setAsTab(int32_t objectID, const ucstring &label, bool vertical) {
  clearAs(vertical ? dwloVBox : dwloHBox, objectID, dwFeatureBoxTabPage);
  mutableText() = label;
}
// The caption must not be a reference to this node's own text, since clearAs empties that before
// the copy. The same holds for the other builders that take a text.
void DWLayoutObject::setAsButton(int32_t objectID, const ucstring &caption) {
  clearAs(dwloButton, objectID);
  mutableText() = caption;
}
void DWLayoutObject::setAsSmallButton(int32_t objectID, const ucstring &caption) {
  clearAs(dwloSmallButton, objectID);
  mutableText() = caption;
}
// Splitting and rejoining brings the text to one line ending, so " Name \n Address " is stored as
// "Name", CR, "Address".
void DWLayoutObject::setAsLabel(int32_t objectID, const ucstring &text) {
  clearAs(dwloLabel, objectID);
  ucstringlist lines;
  stringlistSplitStringByLines(&lines, text, lineEndingNone, trimLineBoth);
  mutableText() = stringlistJoinWithLineEnding(lines, lineEndingCR);
}
void DWLayoutObject::setAsEdit(int32_t objectID) {
  clearAs(dwloEdit, objectID, dwFeatureEditSelectAllOnFocus);
}
// Starts from its own bits, 1 | 16 = 17, so select-all-on-focus, which setAsEdit turns on, is off
// here.
void DWLayoutObject::setAsMultiLineEdit(int32_t objectID) {
  clearAs(dwloEdit, objectID, dwFeatureEditMultiLine | dwFeatureEditTabKeyTypesTab);
}
void DWLayoutObject::setAsCheckBox(int32_t objectID, const ucstring &caption) {
  clearAs(dwloCheckBox, objectID);
  mutableText() = caption;
}
void DWLayoutObject::setAsComboBox(int32_t objectID) {
  clearAs(dwloComboBox, objectID, dwFeatureComboBoxSorted);
}
// Multiple selection and sorting are both on at first, 1 | 2 = 3; a caller wanting a plain list
// has to remove the bits afterwards.
void DWLayoutObject::setAsListBox(int32_t objectID) {
  clearAs(dwloListBox, objectID, dwFeatureListBoxMultipleSelection | dwFeatureListBoxSorted);
}
void DWLayoutObject::setAsProgressBar(int32_t objectID) {
  clearAs(dwloProgressBar, objectID);
}
void DWLayoutObject::setAsSeparator(int32_t objectID) {
  clearAs(dwloSeparator, objectID);
}
void DWLayoutObject::setAsPicture(int32_t objectID) {
  clearAs(dwloPicture, objectID);
}

// The stored minimum and maximum are not consulted here; they act only when a bound is set. A
// slider with maximum 100 therefore keeps a value of 150 given to this method.
void DWLayoutObject::setValue(int32_t value) {
  const int32_t count = static_cast<int32_t>(items().size());
  switch (type()) {
  case dwloCheckBox:
    value = value > 0 ? 1 : 0;
    break;
  case dwloRadioGroup:
  case dwloRadioController:
    // Values are item indexes from 0: with three items, 7 becomes 2 and -4 becomes 0, so a
    // negative never means no selection.
    value = value <= 0 ? 0 : (value >= count ? count - 1 : value);
    break;
  case dwloComboBox:
  case dwloListBox:
    // Here -1 stands for no selection, and any negative becomes -1. With three items 7 becomes 2;
    // with an empty list 0 becomes -1, so items should be filled in before the value is set.
    value = value < 0 ? -1 : (value >= count ? count - 1 : value);
    break;
  case dwloProgressBar:
    // Uses a fixed 0 to 100 range whatever bounds are stored, and keeps -1 as a separate value
    // below it.
    value = value < 0 ? -1 : (value > 100 ? 100 : value);
    break;
  default:
    break;
  }
  _setValue(value);
}

// Goes through setValue, so the kind's clamp has the last word. The maximum is not adjusted to
// fit.
void DWLayoutObject::setMinValue(int32_t minValue) {
  _setMinValue(minValue);
  if (value() < minValue)
    setValue(minValue);
}

void DWLayoutObject::setMaxValue(int32_t maxValue) {
  _setMaxValue(maxValue);
  if (value() > maxValue)
    setValue(maxValue);
}

// Expanding makes the node visible even if setVisible(false) had hidden it earlier.
void DWLayoutObject::setCollapsed(bool collapsed) {
  _setCollapsed(collapsed);
  setVisible(!collapsed);
}
