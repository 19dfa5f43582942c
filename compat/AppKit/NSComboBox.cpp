// Combo boxes.
#include <AppKit/NSComboBox.h>

#include <AppKit/AppKitText.h>

#include <algorithm>
#include <cwctype>

const CFStringRef NSComboBoxWillPopUpNotification = CFSTR("NSComboBoxWillPopUpNotification");
const CFStringRef NSComboBoxSelectionDidChangeNotification =
    CFSTR("NSComboBoxSelectionDidChangeNotification");

namespace {

// Compares one UTF-16 unit at a time after lowercasing, so "ma" matches "Maroon". An empty prefix
// matches every text.
bool startsWithIgnoringCase(const std::u16string &text, const std::u16string &prefix) {
  if (prefix.size() > text.size())
    return false;
  for (std::size_t index = 0; index < prefix.size(); ++index) {
    if (std::towlower(text[index]) != std::towlower(prefix[index]))
      return false;
  }
  return true;
}

} // namespace

void NSComboBox::addItemWithObjectValue(CFStringRef value) {
  items_.push_back(appkit::unitsOf(value));
}

void NSComboBox::removeAllItems() {
  items_.clear();
  // An index into the old list means nothing once it is empty; -1 stands for no selection.
  selectedIndex_ = -1;
}

void NSComboBox::removeItemAtIndex(NSInteger index) {
  if (index >= 0 && index < static_cast<NSInteger>(items_.size()))
    items_.erase(items_.begin() + index);
}

NSInteger NSComboBox::numberOfItems() const {
  // With a data source this is the count from the last reloadData or listedItems call, and 0
  // before either; the source is not asked here.
  return usesDataSource_ ? reloadedCount_ : static_cast<NSInteger>(items_.size());
}

NSRef<CFStringRef> NSComboBox::itemObjectValueAtIndex(NSInteger index) const {
  // Only the box's own items can be read here: with a data source the answer is null for every
  // index.
  if (usesDataSource_ || index < 0 || index >= static_cast<NSInteger>(items_.size()))
    return nullptr;
  return appkit::stringOf(items_[static_cast<std::size_t>(index)]);
}

void NSComboBox::reloadData() {
  reloadedCount_ = dataSource_ != nullptr ? dataSource_->numberOfItemsInComboBox(this) : 0;
  setNeedsDisplay(true);
}

void NSComboBox::selectItemAtIndex(NSInteger index) {
  selectedIndex_ = index;
  // Takes the item's text into the field without telling the delegate or sending the action,
  // unlike chooseFromListByUser. With own items, index -1 clears both the selection and the text.
  const std::u16string item = itemAt(index);
  setStringUnits(item);
}

void NSComboBox::deselectItemAtIndex(NSInteger index) {
  // Deselecting any other index changes nothing, and the field keeps its text either way.
  if (selectedIndex_ == index)
    selectedIndex_ = -1;
}

std::u16string NSComboBox::itemAt(NSInteger index) {
  if (!usesDataSource_) {
    if (index < 0 || index >= static_cast<NSInteger>(items_.size()))
      return {};
    return items_[static_cast<std::size_t>(index)];
  }
  if (dataSource_ == nullptr)
    return {};
  return appkit::unitsOf(dataSource_->comboBoxObjectValueForItemAtIndex(this, index).get());
}

std::vector<std::u16string> NSComboBox::listedItems() {
  if (!usesDataSource_)
    return items_;
  // Asks the source afresh, which also brings numberOfItems up to date without a reloadData.
  reloadedCount_ = dataSource_ != nullptr ? dataSource_->numberOfItemsInComboBox(this) : 0;
  std::vector<std::u16string> items;
  for (NSInteger index = 0; index < reloadedCount_; ++index)
    items.push_back(itemAt(index));
  return items;
}

bool NSComboBox::chooseFromListByUser(const std::u16string &item) {
  if (!isEnabled())
    return false;
  // The delegate or the action's target may drop the last outside reference to this box, so it
  // holds itself until the method returns.
  NSRef<NSComboBox *> keep = NSRef<NSComboBox *>::retain(this);
  if (NSComboBoxDelegate *listener = comboBoxDelegate()) {
    NSNotification notification(NSComboBoxWillPopUpNotification, this);
    // Told before the list is read, so a delegate can fill or change the items at this moment and
    // the choice below sees them.
    listener->comboBoxWillPopUp(&notification);
  }
  const std::vector<std::u16string> items = listedItems();
  const auto found = std::find(items.begin(), items.end(), item);
  if (found == items.end())
    return false;
  // The first equal item wins: choosing "b" from "a", "b", "b" selects index 1.
  selectedIndex_ = found - items.begin();
  if (NSComboBoxDelegate *listener = comboBoxDelegate()) {
    NSNotification notification(NSComboBoxSelectionDidChangeNotification, this);
    // Sent before the text changes: a delegate that reads indexOfSelectedItem here gets the new
    // index, while the field's text has not yet been set to the item. The action comes last, when
    // both agree.
    listener->comboBoxSelectionDidChange(&notification);
  }
  setStringUnits(item);
  sendAction(action(), target());
  return true;
}

void NSComboBox::textDidChange(NSNotification *notification) {
  auto *editor = static_cast<NSTextView *>(notification->object());
  // The old length is kept to tell typing from deleting: going from "ma" to "mar" grows 2 to 3 and
  // may complete, while going back to "ma" does not, so a deletion isn't undone by a new
  // completion.
  const std::size_t previousLength = typedLength_;
  typedLength_ = editor->units().size();
  // Completion follows typing that grew the text with the caret at its end.
  if (completes_ && !completing_ && typedLength_ > previousLength &&
      editor->selectedRange().location == static_cast<CFIndex>(typedLength_))
    complete(editor);
  NSTextField::textDidChange(notification);
}

void NSComboBox::complete(NSTextView *editor) {
  const std::u16string typed = editor->units();
  std::u16string completion;
  if (usesDataSource_) {
    if (dataSource_ != nullptr)
      completion = appkit::unitsOf(
          dataSource_->comboBoxCompletedString(this, appkit::stringOf(typed).get()).get());
  } else {
    // The first match in list order is used, so the order of the items decides between several
    // candidates.
    for (const auto &item : items_) {
      if (startsWithIgnoringCase(item, typed)) {
        completion = item;
        break;
      }
    }
  }
  // A data source's answer is checked as well: it must be longer than the typed text and begin
  // with it, ignoring case.
  if (completion.size() <= typed.size() || !startsWithIgnoringCase(completion, typed))
    return;
  // The rest of the completion is added and selected, so that typing on replaces it.
  completing_ = true;
  // The user's own letters are kept: "ma" with the item "Maroon" gives "maroon", with location 2
  // and length 4 selected. While completing_ is set, a change reported back to textDidChange
  // cannot start another completion.
  editor->setUnits(typed + completion.substr(typed.size()));
  editor->setSelectedRange(NSRange{static_cast<CFIndex>(typed.size()),
                                   static_cast<CFIndex>(completion.size() - typed.size())});
  completing_ = false;
}
