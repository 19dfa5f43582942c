// The general pasteboard, in memory.
#include <AppKit/NSPasteboard.h>

#include <AppKit/AppKitText.h>

const CFStringRef NSPasteboardTypeString = CFSTR("public.utf8-plain-text");
const CFStringRef NSFilenamesPboardType = CFSTR("NSFilenamesPboardType");

NSPasteboard *NSPasteboard::generalPasteboard() {
  static NSRef<NSPasteboard *> pasteboard = NSObject::make<NSPasteboard>();
  return pasteboard.get();
}

void NSPasteboard::clearContents() {
  holdsText_ = false;
  text_.clear();
}

bool NSPasteboard::setString(CFStringRef string, CFStringRef type) {
  if (string == nullptr || !CFEqual(type, NSPasteboardTypeString))
    return false;
  text_ = appkit::unitsOf(string);
  holdsText_ = true;
  return true;
}

NSRef<CFStringRef> NSPasteboard::stringForType(CFStringRef type) const {
  if (!holdsText_ || !CFEqual(type, NSPasteboardTypeString))
    return nullptr;
  return appkit::stringOf(text_);
}
