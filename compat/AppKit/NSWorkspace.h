// Stands in for AppKit's NSWorkspace: the icon the desktop shows for an item, taken from the
// freedesktop icon theme (Adwaita) by the item's MIME type from the shared MIME database.
#pragma once

#include <AppKit/NSImage.h>
#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <string>

class NSWorkspace : public NSObject {
public:
  // The one shared workspace of the process.
  static NSRef<NSWorkspace *> sharedWorkspace();

  // The item's icon at 512 x 512 pixels: the folder icon for a folder, else the icon of the MIME
  // type its name matches in the shared MIME database's globs (the type's own icon, its generic
  // icon, the icon of its media type's "-x-generic" kind), else the generic document icon. A
  // missing item gets the icon its name gives. Null when the path is null or the theme has none
  // of these icons.
  NSRef<NSImage *> iconForFile(CFStringRef fullPath) const;

  // The MIME type the shared MIME database gives the name by its globs: the heaviest matching
  // pattern, the longest among equals; letters are compared without case unless the pattern asks
  // otherwise. Empty when none matches.
  static std::string mimeTypeOfFileName(const std::string &fileName);
  // The path of the 512-pixel icon of that name in the theme, or empty.
  static std::string themeIconPath(const std::string &iconName);
  // The path of the icon iconForFile shows for the item at the POSIX path, or empty.
  static std::string themeIconPathForFile(const std::string &path);
};
