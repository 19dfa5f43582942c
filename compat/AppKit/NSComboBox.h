// Stands in for AppKit's NSComboBox: an editable field with a list from its own items or a data
// source, completion, and the pop-up list the driver chooses from.
#pragma once

#include <AppKit/NSTextField.h>

#include <vector>

class NSComboBox;

extern const CFStringRef NSComboBoxWillPopUpNotification;
extern const CFStringRef NSComboBoxSelectionDidChangeNotification;

class NSComboBoxDataSource {
public:
  virtual ~NSComboBoxDataSource() = default;
  virtual NSInteger numberOfItemsInComboBox(NSComboBox *comboBox) {
    (void)comboBox;
    return 0;
  }
  // comboBox:objectValueForItemAtIndex:
  virtual NSRef<CFStringRef> comboBoxObjectValueForItemAtIndex(NSComboBox *comboBox,
                                                               NSInteger index) {
    (void)comboBox;
    (void)index;
    return nullptr;
  }
  // comboBox:indexOfItemWithStringValue:
  virtual NSUInteger comboBoxIndexOfItemWithStringValue(NSComboBox *comboBox, CFStringRef string) {
    (void)comboBox;
    (void)string;
    return NSNotFound;
  }
  // comboBox:completedString:; null or empty for no completion.
  virtual NSRef<CFStringRef> comboBoxCompletedString(NSComboBox *comboBox, CFStringRef string) {
    (void)comboBox;
    (void)string;
    return nullptr;
  }
};

// The notifications' object is the combo box.
class NSComboBoxDelegate : public virtual NSTextFieldDelegate {
public:
  virtual void comboBoxWillPopUp(NSNotification *notification) { (void)notification; }
  virtual void comboBoxSelectionDidChange(NSNotification *notification) { (void)notification; }
};

class NSComboBox : public NSTextField {
public:
  explicit NSComboBox(NSRect frame = NSRect{}) : NSTextField(frame) {}

  bool usesDataSource() const { return usesDataSource_; }
  void setUsesDataSource(bool flag) { usesDataSource_ = flag; }
  NSComboBoxDataSource *dataSource() const { return dataSource_; }
  void setDataSource(NSComboBoxDataSource *source) { dataSource_ = source; }
  bool completes() const { return completes_; }
  void setCompletes(bool flag) { completes_ = flag; }
  NSComboBoxDelegate *comboBoxDelegate() const {
    return dynamic_cast<NSComboBoxDelegate *>(delegate());
  }

  // The own items, used without a data source.
  void addItemWithObjectValue(CFStringRef value);
  void removeAllItems();
  void removeItemAtIndex(NSInteger index);
  NSInteger numberOfItems() const;
  NSRef<CFStringRef> itemObjectValueAtIndex(NSInteger index) const;
  // The data source's answer counts once reloadData has asked it.
  void reloadData();
  NSInteger indexOfSelectedItem() const { return selectedIndex_; }
  void selectItemAtIndex(NSInteger index);
  void deselectItemAtIndex(NSInteger index);

  // The driver: the list pops up (delegate told), the item is chosen (selection notification),
  // the text becomes the item, and the action is sent. False when the list holds no such item.
  bool chooseFromListByUser(const std::u16string &item);
  // The items the list shows now.
  std::vector<std::u16string> listedItems();

  void textDidChange(NSNotification *notification) override;
  void drawRect(NSRect dirtyRect) override;

private:
  std::u16string itemAt(NSInteger index);
  void complete(NSTextView *editor);

  bool usesDataSource_ = false;
  bool completes_ = false;
  NSComboBoxDataSource *dataSource_ = nullptr;
  std::vector<std::u16string> items_;
  NSInteger selectedIndex_ = -1;
  NSInteger reloadedCount_ = 0;
  std::size_t typedLength_ = 0;
  bool completing_ = false;
};
