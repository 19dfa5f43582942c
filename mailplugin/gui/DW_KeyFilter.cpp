// The keystroke filter of edit fields and editable combo boxes.
#include "mailplugin/gui/DW_KeyFilter.h"

#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/ucstringCFString.h"

// A null value or one of another Core Foundation type gives an empty reference, so the cast to
// CFStringRef below is reached with a real string alone.
NSRef<CFStringRef> KeyFilter_Mailvane_Plus::stringForObjectValue(CFTypeRef value) {
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID())
    return nullptr;
  return NSRef<CFStringRef>::adopt(CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value)));
}

bool KeyFilter_Mailvane_Plus::getObjectValue(NSRef<CFTypeRef> *value, CFStringRef string,
                                             NSRef<CFStringRef> *errorDescription) {
  (void)errorDescription;
  // The caller may pass null to ask just whether the string is valid.
  if (value != nullptr)
    *value = NSRef<CFTypeRef>::adopt(CFStringCreateCopy(nullptr, string));
  return true;
}

// Returning true keeps the proposed text. Returning false makes the field show what partialString
// now holds.
bool KeyFilter_Mailvane_Plus::isPartialStringValid(NSRef<CFStringRef> *partialString,
                                                   NSRange *proposedSelectedRange,
                                                   CFStringRef originalString,
                                                   NSRange originalSelectedRange,
                                                   NSRef<CFStringRef> *errorDescription) {
  (void)proposedSelectedRange;
  (void)originalString;
  (void)originalSelectedRange;
  (void)errorDescription;
  if (controller_ == nullptr || objectID_ == 0 || partialString == nullptr || !*partialString)
    return true;
  ucstring text = ucstringFromCFStringRef(partialString->get());
  if (text.empty())
    return true;
  // Once the owner refuses a character, the ones after it stay refused unless the owner
  // accepts them again.
  bool accept = true;
  bool changed = false;
  size_t index = 0;
  // Each pass either moves the index on or shortens the text, so the loop ends. After an erase the
  // index stays, because the next character has slid into its place: if the owner refuses just the
  // digit in "a1b", the erase at 1 leaves "ab" and 'b' is offered next at 1.
  while (index < text.size()) {
    const uint16_t character = text[index];
    // For an object type other than these two nobody is asked and accept stays true.
    if (objectType_ == dwloEdit)
      controller_->editKeyPress(objectID_, character, 0, &accept);
    else if (objectType_ == dwloComboBox)
      controller_->comboBoxKeyPress(objectID_, character, 0, &accept);
    if (accept) {
      ++index;
    } else {
      text.erase(index, 1);
      changed = true;
    }
  }
  if (!changed)
    return true;
  CFStringRef shortened = ucstringCreateCFStringRef(text);
  if (shortened != nullptr)
    *partialString = NSRef<CFStringRef>::adopt(shortened);
  return false;
}
