// Type-ahead filtering of an editable combo box's entries.
#include "mailplugin/gui/DW_ComboBoxInfo.h"

// Offers a combo box's entries for typed text by copying matches from the full list into a second
// one, which leaves the full list and its order intact.
void ComboBoxInfo_Mailvane_Plus::reset() {
  filteredItems_.clear();
  filteredItems_.insert(filteredItems_.end(), items_.begin(), items_.end());
}

// Typing "an" keeps "Anna" and "Ivan" but not "Bob". The returned reference is to the member list,
// so the next call changes it.
const std::vector<NSRef<CFStringRef>> &
ComboBoxInfo_Mailvane_Plus::filterItemsWithString(CFStringRef typed) {
  filteredItems_.clear();
  const CFIndex length = typed == nullptr ? 0 : CFStringGetLength(typed);
  if (length == 0 || (length == 1 && CFStringGetCharacterAtIndex(typed, 0) == u' ')) {
    reset();
    return filteredItems_;
  }
  for (const NSRef<CFStringRef> &item : items_) {
    const CFRange found = CFStringFind(item.get(), typed, kCFCompareCaseInsensitive);
    if (found.location != kCFNotFound)
      filteredItems_.push_back(item);
  }
  return filteredItems_;
}
