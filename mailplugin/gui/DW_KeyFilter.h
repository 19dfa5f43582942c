// The formatter of single-line edits and editable combo boxes: hands every character of the text
// being edited to the dialog's owner, which may refuse it, and shows the text without the
// refused characters.
#pragma once

#include <AppKit/AppKit.h>

#include <cstdint>

#include "mailplugin/gui/DW_LayoutObject.h"

class DynamicWindow;

class KeyFilter_Mailvane_Plus : public NSFormatter {
public:
  // Not owned; none, or an object ID of 0, switches the filter off.
  DynamicWindow *controller() const { return controller_; }
  void setController(DynamicWindow *controller) { controller_ = controller; }
  // Edit or ComboBox: which key-press entry of the controller is called.
  int32_t objectType() const { return objectType_; }
  void setObjectType(int32_t type) { objectType_ = type; }
  int32_t objectID() const { return objectID_; }
  void setObjectID(int32_t objectID) { objectID_ = objectID; }

  NSRef<CFStringRef> stringForObjectValue(CFTypeRef value) override;
  bool getObjectValue(NSRef<CFTypeRef> *value, CFStringRef string,
                      NSRef<CFStringRef> *errorDescription) override;
  // The whole proposed text is offered to the owner one code unit at a time, at every change.
  bool isPartialStringValid(NSRef<CFStringRef> *partialString, NSRange *proposedSelectedRange,
                            CFStringRef originalString, NSRange originalSelectedRange,
                            NSRef<CFStringRef> *errorDescription) override;

private:
  DynamicWindow *controller_ = nullptr;
  int32_t objectType_ = dwloEdit;
  int32_t objectID_ = 0;
};
