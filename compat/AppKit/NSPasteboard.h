// Stands in for AppKit's NSPasteboard and NSPasteboardItem over the Pasteboard Manager's store
// (compat/CoreServices): a pasteboard of a name is the Carbon pasteboard of that name, so what a
// drag puts through one is read through the other. Items with a data provider promise their
// flavours; the provider is asked when the data is first read.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <map>
#include <string>
#include <vector>

extern const CFStringRef NSPasteboardNameGeneral;
extern const CFStringRef NSPasteboardNameDrag;

extern const CFStringRef NSPasteboardTypeString;
extern const CFStringRef NSPasteboardTypeTIFF;
extern const CFStringRef NSPasteboardTypePNG;
extern const CFStringRef NSPasteboardTypePDF;
extern const CFStringRef NSPasteboardTypeURL;
extern const CFStringRef NSPasteboardTypeFileURL;
// The file names of a drag from the file manager: a property list of POSIX paths, offered
// whenever the pasteboard holds file URLs.
extern const CFStringRef NSFilenamesPboardType;

class NSPasteboard;
class NSPasteboardItem;

// Supplies the data of promised flavours (setDataProvider:forTypes:).
class NSPasteboardItemDataProvider {
public:
  virtual ~NSPasteboardItemDataProvider() = default;
  // Answers by setting the item's data for the type.
  virtual void pasteboardProvideDataForType(NSPasteboard *pasteboard, NSPasteboardItem *item,
                                            CFStringRef type) = 0;
};

class NSPasteboardItem : public NSObject {
public:
  NSPasteboardItem() = default;

  // The item's types in the order they were set.
  NSRef<CFArrayRef> types() const;
  bool setDataForType(CFDataRef data, CFStringRef type);
  bool setStringForType(CFStringRef string, CFStringRef type);
  // The provider (not retained, as AppKit keeps it weakly) promises the types.
  bool setDataProviderForTypes(NSPasteboardItemDataProvider *provider, CFArrayRef types);
  // Null when the item has no data of the type (or its provider gave none).
  NSRef<CFDataRef> dataForType(CFStringRef type);
  NSRef<CFStringRef> stringForType(CFStringRef type);
  // The type's data read as a property list.
  NSRef<CFTypeRef> propertyListForType(CFStringRef type);

private:
  friend class NSPasteboard;
  friend struct NSPasteboardPromises;
  struct Flavor {
    std::string type;
    NSRef<CFDataRef> data; // null while promised
  };
  // Written items live in the store under their pasteboard's name and identifier.
  std::string boardName_;
  void *identifier_ = nullptr;
  std::vector<Flavor> flavors_;
  NSPasteboardItemDataProvider *provider_ = nullptr;
};

class NSPasteboard : public NSObject {
public:
  static NSPasteboard *generalPasteboard();
  // The pasteboard of that name: one object a name for the process.
  static NSPasteboard *pasteboardWithName(CFStringRef name);

  NSRef<CFStringRef> name() const;
  // Empties the pasteboard; answers its new change count.
  NSInteger clearContents();
  // Appends the items (each written once); false when one cannot be written.
  bool writeObjects(const std::vector<NSPasteboardItem *> &items);
  std::vector<NSRef<NSPasteboardItem *>> pasteboardItems();

  // Every type of the items, in first-seen order; NSFilenamesPboardType with file URLs.
  NSRef<CFArrayRef> types();
  // The first of the types the pasteboard offers, or null.
  NSRef<CFStringRef> availableTypeFromArray(CFArrayRef types);

  // The general pasteboard's text: replaces the contents by one item of that string.
  bool setString(CFStringRef string, CFStringRef type);
  // The first item's data of the type (NSFilenamesPboardType: a property list of the file
  // URLs' paths); null when no item has it.
  NSRef<CFDataRef> dataForType(CFStringRef type);
  NSRef<CFStringRef> stringForType(CFStringRef type);
  NSRef<CFTypeRef> propertyListForType(CFStringRef type);

  // readObjectsForClasses:@[NSURL] options: the items' URLs (public.file-url, else public.url),
  // with fileURLsOnly (NSPasteboardURLReadingFileURLsOnlyKey) only those of files.
  std::vector<NSRef<CFURLRef>> readURLs(bool fileURLsOnly);
  // canReadObjectForClasses:@[NSURL] options:
  bool canReadURLs(bool fileURLsOnly) { return !readURLs(fileURLsOnly).empty(); }

private:
  explicit NSPasteboard(std::string storeName) : storeName_(std::move(storeName)) {}
  friend class NSObject;
  friend struct NSPasteboardPromises;
  // Written items with a data provider, by identifier, for the promise keeper.
  std::map<void *, NSRef<NSPasteboardItem *>> providedItems_;
  std::string storeName_;
  NSInteger changeCount_ = 0;
};
