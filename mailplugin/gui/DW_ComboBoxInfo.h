// What the dialog window keeps for each editable combo box (its entries and the entries its list
// offers for the typed text) and for each item of a contextual or quick menu.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <cstdint>
#include <vector>

#include "mailplugin/text/ucstring.h"

class ComboBoxInfo_Mailvane_Plus : public NSObject {
public:
  // Every entry, in display order.
  std::vector<NSRef<CFStringRef>> &items() { return items_; }
  void setItems(std::vector<NSRef<CFStringRef>> items) { items_ = std::move(items); }
  // The entries the list offers now.
  const std::vector<NSRef<CFStringRef>> &filteredItems() const { return filteredItems_; }
  void setFilteredItems(std::vector<NSRef<CFStringRef>> items) {
    filteredItems_ = std::move(items);
  }
  // Completes typed text from the entries; the list then offers only the filtered entries.
  bool autoCompletes() const { return autoCompletes_; }
  void setAutoCompletes(bool completes) { autoCompletes_ = completes; }

  // The list offers every entry again.
  void reset();
  // The entries that hold the typed text anywhere, ignoring case; every entry for an empty text
  // or a single space.
  const std::vector<NSRef<CFStringRef>> &filterItemsWithString(CFStringRef typed);

private:
  std::vector<NSRef<CFStringRef>> items_;
  std::vector<NSRef<CFStringRef>> filteredItems_;
  bool autoCompletes_ = false;
};

class DWMenuItemInfo_Mailvane_Plus : public NSObject {
public:
  // The control the menu belongs to.
  int32_t objectID() const { return objectID_; }
  void setObjectID(int32_t objectID) { objectID_ = objectID; }
  const ucstring &getItemName() const { return itemName_; }
  void setItemName(const ucstring &name) { itemName_ = name; }
  // Reported when the item is chosen.
  const ucstring &getItemValue() const { return itemValue_; }
  void setItemValue(const ucstring &value) { itemValue_ = value; }
  // The menu that holds the item, so that a menu's records can be dropped together.
  uint64_t parentMenuHash() const { return parentMenuHash_; }
  void setParentMenuHash(uint64_t hash) { parentMenuHash_ = hash; }

private:
  int32_t objectID_ = 0;
  ucstring itemName_;
  ucstring itemValue_;
  uint64_t parentMenuHash_ = 0;
};
