// Pasteboards and their items over the Pasteboard Manager's store.
#include <AppKit/NSPasteboard.h>

#include <AppKit/AppKitText.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/Pasteboard.h>

#include <algorithm>
#include <atomic>
#include <mutex>

// Every operation opens a short-lived Carbon reference to the store under the pasteboard's name
// and does its reading or writing there. An item starts out holding flavours of its own;
// writeObjects gives it an identifier and copies them to the store, and from then on its data is
// read from the store. Promised flavours are written with null data, and reading one leads back
// through the promise keeper to the item's provider, which answers by setting data on the written
// item. The string and property list readers decode the bytes dataForType finds, while readURLs
// goes through the items itself.
const CFStringRef NSPasteboardNameGeneral = CFSTR("Apple CFPasteboard general");
const CFStringRef NSPasteboardNameDrag = CFSTR("Apple CFPasteboard drag");

const CFStringRef NSPasteboardTypeString = CFSTR("public.utf8-plain-text");
const CFStringRef NSPasteboardTypeTIFF = CFSTR("public.tiff");
const CFStringRef NSPasteboardTypePNG = CFSTR("public.png");
const CFStringRef NSPasteboardTypePDF = CFSTR("com.adobe.pdf");
const CFStringRef NSPasteboardTypeURL = CFSTR("public.url");
const CFStringRef NSPasteboardTypeFileURL = CFSTR("public.file-url");
const CFStringRef NSFilenamesPboardType = CFSTR("NSFilenamesPboardType");

namespace {

// A Carbon reference to the store's pasteboard of a name, given up when it goes.
class StoreBoard {
public:
  explicit StoreBoard(const std::string &name) {
    NSRef<CFStringRef> text = NSRef<CFStringRef>::adopt(
        CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
    PasteboardCreate(text.get(), &board_);
  }
  ~StoreBoard() {
    if (board_ != nullptr)
      CFRelease(board_);
  }
  // Each StoreBoard releases its reference once in the destructor, so a copy would release the
  // same one twice.
  StoreBoard(const StoreBoard &) = delete;
  StoreBoard &operator=(const StoreBoard &) = delete;
  PasteboardRef get() const { return board_; }

  // The Pasteboard Manager numbers items from 1, so a count of 2 asks for indexes 1 and 2. The
  // count stays 0 when it cannot be read, which gives an empty list, and an item whose identifier
  // cannot be read is left out.
  std::vector<PasteboardItemID> items() const {
    std::vector<PasteboardItemID> identifiers;
    ItemCount count = 0;
    PasteboardGetItemCount(board_, &count);
    for (CFIndex index = 1; index <= static_cast<CFIndex>(count); ++index) {
      PasteboardItemID identifier = nullptr;
      if (PasteboardGetItemIdentifier(board_, index, &identifier) == noErr)
        identifiers.push_back(identifier);
    }
    return identifiers;
  }
  // The names are converted to std::string before the copied array is released, so nothing
  // returned depends on it. An item whose flavours cannot be read counts as having none.
  std::vector<std::string> flavorsOf(PasteboardItemID item) const {
    std::vector<std::string> types;
    CFArrayRef flavors = nullptr;
    if (PasteboardCopyItemFlavors(board_, item, &flavors) != noErr)
      return types;
    for (CFIndex index = 0; index < CFArrayGetCount(flavors); ++index)
      types.push_back(
          appkit::utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(flavors, index))));
    CFRelease(flavors);
    return types;
  }
  // Reading a promised flavour makes the Pasteboard Manager call the promise keeper, so a
  // provider's code may run before this returns.
  NSRef<CFDataRef> dataOf(PasteboardItemID item, CFStringRef type) const {
    CFDataRef data = nullptr;
    if (PasteboardCopyItemFlavorData(board_, item, type, &data) != noErr)
      return nullptr;
    return NSRef<CFDataRef>::adopt(data);
  }

private:
  PasteboardRef board_ = nullptr;
};

// One counter serves all pasteboards of the process. It is incremented before use, so the first
// identifier is 1: zero would be a null pointer, which marks an item as not yet written.
std::atomic<uintptr_t> nextItemIdentifier{0};

NSRef<CFStringRef> cfString(const std::string &text) {
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

// Null data gives a null string, which lets callers pass a failed lookup straight in. Bytes that
// are not valid UTF-8 also give null.
NSRef<CFStringRef> stringOfData(CFDataRef data) {
  if (data == nullptr)
    return nullptr;
  return NSRef<CFStringRef>::adopt(CFStringCreateWithBytes(
      nullptr, CFDataGetBytePtr(data), CFDataGetLength(data), kCFStringEncodingUTF8, false));
}

NSRef<CFDataRef> dataOfString(CFStringRef string) {
  const std::string bytes = appkit::utf8Of(string);
  return NSRef<CFDataRef>::adopt(CFDataCreate(
      nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size())));
}

// Bytes that do not parse as a property list give null, the same answer as missing data; the
// parser's error is not kept.
NSRef<CFTypeRef> propertyListOfData(CFDataRef data) {
  if (data == nullptr)
    return nullptr;
  return NSRef<CFTypeRef>::adopt(
      CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr));
}

// Only these three characters need replacing because the text goes between tags, not into an
// attribute. Working byte by byte does not harm UTF-8: the bytes of a multi-byte character are all
// above the ASCII range.
std::string xmlEscaped(const std::string &text) {
  std::string escaped;
  for (char character : text) {
    switch (character) {
    case '&':
      escaped += "&amp;";
      break;
    case '<':
      escaped += "&lt;";
      break;
    case '>':
      escaped += "&gt;";
      break;
    default:
      escaped += character;
    }
  }
  return escaped;
}

// The property list of file names a drag from the file manager offers.
NSRef<CFDataRef> fileNamesPropertyList(const std::vector<NSRef<CFURLRef>> &urls) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
  for (const NSRef<CFURLRef> &url : urls) {
    NSRef<CFStringRef> path =
        NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
    // A path may contain an ampersand or angle bracket, which unescaped would make the whole list
    // unreadable as XML.
    xml += "\t<string>" + xmlEscaped(appkit::utf8Of(path.get())) + "</string>\n";
  }
  xml += "</array>\n</plist>\n";
  return NSRef<CFDataRef>::adopt(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(xml.data()),
                                              static_cast<CFIndex>(xml.size())));
}

// The general pasteboard is the Carbon clipboard, as on the platform.
std::string storeNameOf(CFStringRef name) {
  // Only this name is translated; any other names the store's pasteboard directly.
  if (CFEqual(name, NSPasteboardNameGeneral))
    return appkit::utf8Of(kPasteboardClipboard);
  return appkit::utf8Of(name);
}

} // namespace

// ----- NSPasteboardItem

NSRef<CFArrayRef> NSPasteboardItem::types() const {
  // The array's callbacks retain each string, so the temporary reference made for it can go at
  // once.
  CFMutableArrayRef types = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const Flavor &flavor : flavors_)
    CFArrayAppendValue(types, cfString(flavor.type).get());
  return NSRef<CFArrayRef>::adopt(types);
}

// Serves both the owner filling a new item and a provider answering a promise on a written one.
// Null data is refused, since in a flavour it stands for a promise.
bool NSPasteboardItem::setDataForType(CFDataRef data, CFStringRef type) {
  if (data == nullptr || type == nullptr)
    return false;
  const std::string name = appkit::utf8Of(type);
  // A written item is updated in the store first, and a refusal there leaves the item's own list
  // unchanged.
  if (identifier_ != nullptr) {
    StoreBoard board(boardName_);
    if (PasteboardPutItemFlavor(board.get(), identifier_, type, data, kPasteboardFlavorNoFlags) !=
        noErr)
      return false;
  }
  // A type already present keeps its place and only has its data replaced, so setting A, B and
  // then A again leaves the order A, B. This is also how a promised flavour's null data gets
  // filled in.
  for (Flavor &flavor : flavors_) {
    if (flavor.type == name) {
      flavor.data = NSRef<CFDataRef>::retain(data);
      return true;
    }
  }
  flavors_.push_back(Flavor{name, NSRef<CFDataRef>::retain(data)});
  return true;
}

bool NSPasteboardItem::setStringForType(CFStringRef string, CFStringRef type) {
  return string != nullptr && setDataForType(dataOfString(string).get(), type);
}

// Promises can only be made before writing: writeObjects is what posts the flavours and registers
// the promise keeper, and it accepts an item once.
bool NSPasteboardItem::setDataProviderForTypes(NSPasteboardItemDataProvider *provider,
                                               CFArrayRef types) {
  if (provider == nullptr || types == nullptr || identifier_ != nullptr)
    return false;
  provider_ = provider;
  // Null data marks the flavour as promised. writeObjects hands that null to the store, where it
  // means the same.
  for (CFIndex index = 0; index < CFArrayGetCount(types); ++index)
    flavors_.push_back(Flavor{
        appkit::utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(types, index))), nullptr});
  return true;
}

// Before writing, the answer comes from the item's own list, so a promised type gives null without
// the provider being asked. After writing, the list is passed over and the store is read, which
// can fulfil the promise.
NSRef<CFDataRef> NSPasteboardItem::dataForType(CFStringRef type) {
  if (type == nullptr)
    return nullptr;
  if (identifier_ != nullptr)
    return StoreBoard(boardName_).dataOf(identifier_, type);
  const std::string name = appkit::utf8Of(type);
  for (Flavor &flavor : flavors_)
    if (flavor.type == name)
      return flavor.data;
  return nullptr;
}

NSRef<CFStringRef> NSPasteboardItem::stringForType(CFStringRef type) {
  return stringOfData(dataForType(type).get());
}

NSRef<CFTypeRef> NSPasteboardItem::propertyListForType(CFStringRef type) {
  return propertyListOfData(dataForType(type).get());
}

// ----- NSPasteboard

NSPasteboard *NSPasteboard::generalPasteboard() {
  return pasteboardWithName(NSPasteboardNameGeneral);
}

NSPasteboard *NSPasteboard::pasteboardWithName(CFStringRef name) {
  static std::mutex lock;
  static std::map<std::string, NSRef<NSPasteboard *>> pasteboards;
  // The key is the store's name, not the one asked for, so the general pasteboard's name and the
  // Carbon clipboard's name lead to one object.
  const std::string storeName = storeNameOf(name);
  std::lock_guard guard(lock);
  // The map is static and its entries are not removed, which keeps the bare pointer returned here
  // valid for the life of the process. A first lookup inserts an empty reference, filled just
  // below under the same lock.
  NSRef<NSPasteboard *> &pasteboard = pasteboards[storeName];
  if (!pasteboard)
    pasteboard = NSObject::make<NSPasteboard>(storeName);
  return pasteboard.get();
}

NSRef<CFStringRef> NSPasteboard::name() const {
  return cfString(storeName_);
}

NSInteger NSPasteboard::clearContents() {
  StoreBoard board(storeName_);
  PasteboardClear(board.get());
  // The identifiers of the cleared items no longer count, so the references kept for their
  // promises are given up too.
  providedItems_.clear();
  PasteboardSynchronize(board.get());
  // The count follows clears and writes made through this object, one for each call however many
  // items it has. A successful setString therefore raises it by two: from 0 to 1 for the clear,
  // then to 2 for the write.
  return ++changeCount_;
}

// Asks the provider of a written item for a promised flavour.
struct NSPasteboardPromises {
  // The context is the pasteboard that writeObjects registered. The item is looked up by
  // identifier, and its provider is expected to call setDataForType on it, which puts the bytes in
  // the store because the item is already written. The result is noErr even if the provider sets
  // nothing.
  static OSStatus keep(PasteboardRef, PasteboardItemID item, CFStringRef type, void *context) {
    auto *pasteboard = static_cast<NSPasteboard *>(context);
    auto found = pasteboard->providedItems_.find(item);
    if (found == pasteboard->providedItems_.end() || found->second->provider_ == nullptr)
      return noPasteboardPromiseKeeperErr;
    // A reference of its own keeps the item alive through the call, since a provider that clears
    // the pasteboard would drop the one in the map.
    NSRef<NSPasteboardItem *> written = found->second;
    written->provider_->pasteboardProvideDataForType(pasteboard, written.get(), type);
    return noErr;
  }
};

// One bad item does not stop the rest: the others are still written, and false tells that at least
// one item or flavour failed.
bool NSPasteboard::writeObjects(const std::vector<NSPasteboardItem *> &items) {
  StoreBoard board(storeName_);
  bool written = true;
  for (NSPasteboardItem *item : items) {
    // An item with an identifier is already in a store, and a second write would cut it off from
    // its first entry.
    if (item == nullptr || item->identifier_ != nullptr) {
      written = false;
      continue;
    }
    item->boardName_ = storeName_;
    item->identifier_ = reinterpret_cast<void *>(++nextItemIdentifier);
    // The earlier result comes last in the condition so that the put is made for each flavour,
    // even after one has failed.
    for (const NSPasteboardItem::Flavor &flavor : item->flavors_)
      written = PasteboardPutItemFlavor(board.get(), item->identifier_, cfString(flavor.type).get(),
                                        flavor.data.get(), kPasteboardFlavorNoFlags) == noErr &&
                written;
    if (item->provider_ != nullptr) {
      // The store knows just the identifier, so the pasteboard holds the item until the next
      // clearContents for the promise keeper to find.
      providedItems_[item->identifier_] = NSRef<NSPasteboardItem *>::retain(item);
      PasteboardSetPromiseKeeper(board.get(), NSPasteboardPromises::keep, this);
    }
  }
  ++changeCount_;
  return written;
}

std::vector<NSRef<NSPasteboardItem *>> NSPasteboard::pasteboardItems() {
  StoreBoard board(storeName_);
  std::vector<NSRef<NSPasteboardItem *>> items;
  for (PasteboardItemID identifier : board.items()) {
    // An item with a provider written through this object is returned as the same object. Others
    // are rebuilt with their type names alone; their null data is no obstacle, because an item
    // with an identifier reads from the store.
    auto provided = providedItems_.find(identifier);
    if (provided != providedItems_.end()) {
      items.push_back(provided->second);
      continue;
    }
    NSRef<NSPasteboardItem *> item = NSObject::make<NSPasteboardItem>();
    item->boardName_ = storeName_;
    item->identifier_ = identifier;
    for (const std::string &type : board.flavorsOf(identifier))
      item->flavors_.push_back(NSPasteboardItem::Flavor{type, nullptr});
    items.push_back(std::move(item));
  }
  return items;
}

NSRef<CFArrayRef> NSPasteboard::types() {
  StoreBoard board(storeName_);
  // A searched vector rather than a set keeps the first-seen order. Items offering file URL and
  // text, then text and PNG, give file URL, text, PNG and finally the file names type.
  std::vector<std::string> seen;
  for (PasteboardItemID identifier : board.items())
    for (const std::string &type : board.flavorsOf(identifier))
      if (std::find(seen.begin(), seen.end(), type) == seen.end())
        seen.push_back(type);
  const std::string fileURL = appkit::utf8Of(NSPasteboardTypeFileURL);
  if (std::find(seen.begin(), seen.end(), fileURL) != seen.end())
    seen.push_back(appkit::utf8Of(NSFilenamesPboardType));
  CFMutableArrayRef types = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string &type : seen)
    CFArrayAppendValue(types, cfString(type).get());
  return NSRef<CFArrayRef>::adopt(types);
}

// The caller's order decides, not the pasteboard's: asked for PNG then text where text comes first
// on the pasteboard, it answers PNG. A null array ends the loop at once and gives null.
NSRef<CFStringRef> NSPasteboard::availableTypeFromArray(CFArrayRef wanted) {
  NSRef<CFArrayRef> offered = types();
  for (CFIndex index = 0; wanted != nullptr && index < CFArrayGetCount(wanted); ++index) {
    const void *type = CFArrayGetValueAtIndex(wanted, index);
    if (CFArrayContainsValue(offered.get(), CFRangeMake(0, CFArrayGetCount(offered.get())), type))
      return NSRef<CFStringRef>::retain(static_cast<CFStringRef>(type));
  }
  return nullptr;
}

bool NSPasteboard::setString(CFStringRef string, CFStringRef type) {
  if (string == nullptr || type == nullptr)
    return false;
  // The arguments are checked before this point, so a null string or type leaves the old contents
  // in place.
  clearContents();
  NSRef<NSPasteboardItem *> item = NSObject::make<NSPasteboardItem>();
  return item->setStringForType(string, type) && writeObjects({item.get()});
}

NSRef<CFDataRef> NSPasteboard::dataForType(CFStringRef type) {
  if (type == nullptr)
    return nullptr;
  // This type is made up from the items' file URLs on each read instead of being fetched from the
  // store. With no file URLs it counts as absent, not as an empty list.
  if (CFEqual(type, NSFilenamesPboardType)) {
    std::vector<NSRef<CFURLRef>> urls = readURLs(true);
    return urls.empty() ? nullptr : fileNamesPropertyList(urls);
  }
  StoreBoard board(storeName_);
  const std::string name = appkit::utf8Of(type);
  for (PasteboardItemID identifier : board.items()) {
    const std::vector<std::string> flavors = board.flavorsOf(identifier);
    // The first item that lists the type settles the answer: if its data cannot be read the result
    // is null, and later items are not tried.
    if (std::find(flavors.begin(), flavors.end(), name) != flavors.end())
      return board.dataOf(identifier, type);
  }
  return nullptr;
}

NSRef<CFStringRef> NSPasteboard::stringForType(CFStringRef type) {
  return stringOfData(dataForType(type).get());
}

NSRef<CFTypeRef> NSPasteboard::propertyListForType(CFStringRef type) {
  return propertyListOfData(dataForType(type).get());
}

// Gives at most one URL for an item, in item order. Items without URL text, or whose text does not
// form a URL, are left out, so positions need not match those of pasteboardItems.
std::vector<NSRef<CFURLRef>> NSPasteboard::readURLs(bool fileURLsOnly) {
  std::vector<NSRef<CFURLRef>> urls;
  StoreBoard board(storeName_);
  for (PasteboardItemID identifier : board.items()) {
    NSRef<CFStringRef> text = stringOfData(board.dataOf(identifier, NSPasteboardTypeFileURL).get());
    if (!text)
      text = stringOfData(board.dataOf(identifier, NSPasteboardTypeURL).get());
    if (!text)
      continue;
    NSRef<CFURLRef> url =
        NSRef<CFURLRef>::adopt(CFURLCreateWithString(nullptr, text.get(), nullptr));
    if (!url)
      continue;
    if (fileURLsOnly) {
      // URL schemes ignore case, so FILE counts as file. A relative URL has no scheme and is not
      // taken for a file.
      NSRef<CFStringRef> scheme = NSRef<CFStringRef>::adopt(CFURLCopyScheme(url.get()));
      if (!scheme || CFStringCompare(scheme.get(), CFSTR("file"), kCFCompareCaseInsensitive) != 0)
        continue;
    }
    urls.push_back(std::move(url));
  }
  return urls;
}
