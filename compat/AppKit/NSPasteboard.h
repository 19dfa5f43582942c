// Stands in for AppKit's NSPasteboard: one in-process general pasteboard holding text.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <string>

extern const CFStringRef NSPasteboardTypeString;
// The file names of a drag from the file manager.
extern const CFStringRef NSFilenamesPboardType;

class NSPasteboard : public NSObject {
public:
  static NSPasteboard *generalPasteboard();

  void clearContents();
  bool setString(CFStringRef string, CFStringRef type);
  // Null when the pasteboard holds no text.
  NSRef<CFStringRef> stringForType(CFStringRef type) const;

private:
  NSPasteboard() = default;
  friend class NSObject;
  bool holdsText_ = false;
  std::u16string text_;
};
