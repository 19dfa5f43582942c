// The Pasteboard Manager over one process-wide store of named pasteboards.
#include "Pasteboard.h"

#include "MacErrors.h"

#include <CoreFoundation/CFRuntime.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Keeps pasteboards by name in a process-wide map and hands out references that share them, so two
// references made with one name see the same items. Clearing a board or putting a flavour raises
// its change count, and each reference remembers the count it last saw; PasteboardSynchronize
// compares the two. Data may be promised: copying it then calls the board's keeper, which supplies
// the bytes through PasteboardPutItemFlavor. One mutex guards the map and the contents of all
// boards.
const CFStringRef kPasteboardClipboard = CFSTR("com.apple.pasteboard.clipboard");
const CFStringRef kPasteboardFind = CFSTR("com.apple.pasteboard.find");

namespace {

// The string must not be null; callers test it first.
std::string utf8Of(CFStringRef string) {
  const CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string bytes(static_cast<size_t>(capacity), '\0');
  CFStringGetCString(string, bytes.data(), capacity, kCFStringEncodingUTF8);
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

// The type is unique within its item. Data of zero bytes is still data, which is why the bytes are
// optional rather than just empty.
struct Flavor {
  std::string type;
  PasteboardFlavorFlags flags = 0;
  std::optional<std::vector<UInt8>> data; // none while promised
};

// The identifier is the caller's own value, compared but never dereferenced here.
struct Item {
  PasteboardItemID identifier = nullptr;
  std::vector<Flavor> flavors;
};

// The keeper belongs to the board, not to an item: a promise is answered by whichever keeper is
// set when its data is copied.
struct Board {
  std::string name;
  std::vector<Item> items;
  uint64_t changeCount = 0;
  std::string pasteLocation; // a URL's text, empty when none
  PasteboardPromiseKeeperProcPtr keeper = nullptr;
  void *keeperContext = nullptr;
};

// The store; the mutex guards it, never held while a keeper runs.
std::mutex storeLock;
// Callers hold storeLock for as long as they use the returned map.
std::map<std::string, std::shared_ptr<Board>> &store() {
  static std::map<std::string, std::shared_ptr<Board>> boards;
  return boards;
}
// Atomic because PasteboardCreate raises it before taking the lock.
std::atomic<uint64_t> uniqueNames{0};

CFTypeID pasteboardTypeID() {
  static const CFTypeID id = CFRuntimeRegisterTypeID();
  return id;
}

// The pointer leads into the board's vector, so it is valid only under the lock and until an item
// is added or the board is cleared.
Item *findItem(Board &board, PasteboardItemID identifier) {
  for (Item &item : board.items)
    if (item.identifier == identifier)
      return &item;
  return nullptr;
}

Flavor *findFlavor(Item &item, const std::string &type) {
  for (Flavor &flavor : item.flavors)
    if (flavor.type == type)
      return &flavor;
  return nullptr;
}

} // namespace

// Shares ownership of the board, so a reference stays usable after TBXPasteboardResetStore. It
// then keeps the old board, while a new reference of the same name gets a fresh one.
struct OpaquePasteboardRef : CFRuntimeBase {
  explicit OpaquePasteboardRef(std::shared_ptr<Board> shared) : board(std::move(shared)) {}
  CFTypeID typeID() const override { return pasteboardTypeID(); }
  std::shared_ptr<Board> board;
  uint64_t seenChangeCount = 0;
};

OSStatus PasteboardCreate(CFStringRef name, PasteboardRef *pasteboard) {
  if (!pasteboard)
    return paramErr;
  const std::string key =
      name ? utf8Of(name) : "com.apple.pasteboard.unique." + std::to_string(++uniqueNames);
  std::lock_guard guard(storeLock);
  // Looking up a new name inserts a null pointer, which is filled in place through this reference.
  std::shared_ptr<Board> &board = store()[key];
  if (!board) {
    board = std::make_shared<Board>();
    board->name = key;
  }
  *pasteboard = new OpaquePasteboardRef(board);
  (*pasteboard)->seenChangeCount = board->changeCount;
  return noErr;
}

OSStatus PasteboardCopyName(PasteboardRef pasteboard, CFStringRef *name) {
  if (!pasteboard || !name)
    return paramErr;
  std::lock_guard guard(storeLock);
  *name =
      CFStringCreateWithCString(nullptr, pasteboard->board->name.c_str(), kCFStringEncodingUTF8);
  return noErr;
}

PasteboardSyncFlags PasteboardSynchronize(PasteboardRef pasteboard) {
  if (!pasteboard)
    return 0;
  std::lock_guard guard(storeLock);
  // If two references have both seen count 3 and one puts a flavour, the count becomes 4: the
  // other gets kPasteboardModified once, then 0.
  const bool modified = pasteboard->seenChangeCount != pasteboard->board->changeCount;
  pasteboard->seenChangeCount = pasteboard->board->changeCount;
  return modified ? PasteboardSyncFlags{kPasteboardModified} : PasteboardSyncFlags{0};
}

OSStatus PasteboardClear(PasteboardRef pasteboard) {
  if (!pasteboard)
    return paramErr;
  std::lock_guard guard(storeLock);
  // The keeper goes with the items it made promises for, so an owner has to set its keeper after
  // clearing, not before.
  pasteboard->board->items.clear();
  pasteboard->board->keeper = nullptr;
  pasteboard->board->keeperContext = nullptr;
  // The caller's own change is marked as seen, so only other references report it.
  pasteboard->seenChangeCount = ++pasteboard->board->changeCount;
  return noErr;
}

OSStatus PasteboardGetItemCount(PasteboardRef pasteboard, ItemCount *count) {
  if (!pasteboard || !count)
    return paramErr;
  std::lock_guard guard(storeLock);
  *count = static_cast<ItemCount>(pasteboard->board->items.size());
  return noErr;
}

OSStatus PasteboardGetItemIdentifier(PasteboardRef pasteboard, CFIndex index,
                                     PasteboardItemID *item) {
  if (!pasteboard || !item)
    return paramErr;
  std::lock_guard guard(storeLock);
  const std::vector<Item> &items = pasteboard->board->items;
  // The lower bound is tested first because a negative index would turn into a huge value in the
  // cast.
  if (index < 1 || static_cast<size_t>(index) > items.size())
    return badPasteboardIndexErr;
  *item = items[static_cast<size_t>(index - 1)].identifier;
  return noErr;
}

OSStatus PasteboardCopyItemFlavors(PasteboardRef pasteboard, PasteboardItemID item,
                                   CFArrayRef *flavorTypes) {
  if (!pasteboard || !flavorTypes)
    return paramErr;
  std::lock_guard guard(storeLock);
  Item *found = findItem(*pasteboard->board, item);
  if (!found)
    return badPasteboardItemErr;
  CFMutableArrayRef types = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const Flavor &flavor : found->flavors) {
    CFStringRef type =
        CFStringCreateWithCString(nullptr, flavor.type.c_str(), kCFStringEncodingUTF8);
    CFArrayAppendValue(types, type);
    // The array has retained the string, so this gives up only the local reference. The caller
    // releases the array.
    CFRelease(type);
  }
  *flavorTypes = types;
  return noErr;
}

OSStatus PasteboardGetItemFlavorFlags(PasteboardRef pasteboard, PasteboardItemID item,
                                      CFStringRef flavorType, PasteboardFlavorFlags *flags) {
  if (!pasteboard || !flavorType || !flags)
    return paramErr;
  std::lock_guard guard(storeLock);
  Item *found = findItem(*pasteboard->board, item);
  if (!found)
    return badPasteboardItemErr;
  Flavor *flavor = findFlavor(*found, utf8Of(flavorType));
  if (!flavor)
    return badPasteboardFlavorErr;
  *flags = flavor->flags;
  return noErr;
}

OSStatus PasteboardCopyItemFlavorData(PasteboardRef pasteboard, PasteboardItemID item,
                                      CFStringRef flavorType, CFDataRef *data) {
  if (!pasteboard || !flavorType || !data)
    return paramErr;
  *data = nullptr;
  const std::string type = utf8Of(flavorType);
  PasteboardPromiseKeeperProcPtr keeper = nullptr;
  void *context = nullptr;
  {
    std::lock_guard guard(storeLock);
    Item *found = findItem(*pasteboard->board, item);
    if (!found)
      return badPasteboardItemErr;
    Flavor *flavor = findFlavor(*found, type);
    if (!flavor)
      return badPasteboardFlavorErr;
    // Data that is present is returned without asking the keeper, so a promise once kept is not
    // asked for again.
    if (flavor->data) {
      *data =
          CFDataCreate(nullptr, flavor->data->data(), static_cast<CFIndex>(flavor->data->size()));
      return noErr;
    }
    if (!(flavor->flags & kPasteboardFlavorPromised))
      return badPasteboardFlavorErr;
    keeper = pasteboard->board->keeper;
    context = pasteboard->board->keeperContext;
  }
  // A promise nobody keeps has no data, as a promise whose keeper did not deliver.
  if (!keeper)
    return badPasteboardFlavorErr;
  // The keeper has to run unlocked, because it answers through PasteboardPutItemFlavor, which
  // takes the same non-recursive mutex. Its result is ignored; what counts is whether the data has
  // arrived.
  keeper(pasteboard, item, flavorType, context);
  std::lock_guard guard(storeLock);
  // Looked up afresh, since the keeper may have added items or cleared the board, leaving earlier
  // pointers invalid.
  Item *found = findItem(*pasteboard->board, item);
  Flavor *flavor = found ? findFlavor(*found, type) : nullptr;
  if (!flavor || !flavor->data)
    return badPasteboardFlavorErr;
  *data = CFDataCreate(nullptr, flavor->data->data(), static_cast<CFIndex>(flavor->data->size()));
  return noErr;
}

OSStatus PasteboardPutItemFlavor(PasteboardRef pasteboard, PasteboardItemID item,
                                 CFStringRef flavorType, CFDataRef data,
                                 PasteboardFlavorFlags flags) {
  if (!pasteboard || !flavorType)
    return paramErr;
  std::lock_guard guard(storeLock);
  Board &board = *pasteboard->board;
  Item *found = findItem(board, item);
  if (!found) {
    // An unknown identifier is not an error here: it starts a new item at the end of the list.
    board.items.push_back(Item{item, {}});
    found = &board.items.back();
  }
  const std::string type = utf8Of(flavorType);
  std::optional<std::vector<UInt8>> bytes;
  // Empty data still fills the optional, so it does not count as a promise.
  if (data)
    bytes.emplace(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  if (Flavor *flavor = findFlavor(*found, type)) {
    // Only data for a flavour still without any is accepted; promising a flavour twice is a
    // duplicate too.
    if (flavor->data || !bytes)
      return duplicatePasteboardFlavorErr;
    // The flags of the promise stay, kPasteboardFlavorPromised included, and the flags passed now
    // are ignored.
    flavor->data = std::move(bytes);
  } else {
    // Null data adds the promise bit: flags of 1 are stored as 0x201.
    found->flavors.push_back(
        Flavor{type, data ? flags : (flags | kPasteboardFlavorPromised), std::move(bytes)});
  }
  pasteboard->seenChangeCount = ++board.changeCount;
  return noErr;
}

OSStatus PasteboardSetPromiseKeeper(PasteboardRef pasteboard, PasteboardPromiseKeeperProcPtr keeper,
                                    void *context) {
  if (!pasteboard)
    return paramErr;
  std::lock_guard guard(storeLock);
  // Replaces any earlier keeper without raising the change count. The context is handed back as
  // given, so it must stay valid while the keeper can be called.
  pasteboard->board->keeper = keeper;
  pasteboard->board->keeperContext = context;
  return noErr;
}

OSStatus PasteboardSetPasteLocation(PasteboardRef pasteboard, CFURLRef location) {
  if (!pasteboard)
    return paramErr;
  std::string text;
  // A null location leaves the text empty, which removes the stored one.
  if (location)
    text = utf8Of(CFURLGetString(location));
  std::lock_guard guard(storeLock);
  pasteboard->board->pasteLocation = text;
  return noErr;
}

OSStatus PasteboardCopyPasteLocation(PasteboardRef pasteboard, CFURLRef *location) {
  if (!pasteboard || !location)
    return paramErr;
  *location = nullptr;
  std::lock_guard guard(storeLock);
  // Having no location is not an error: the caller gets noErr and a null URL.
  if (pasteboard->board->pasteLocation.empty())
    return noErr;
  CFStringRef text = CFStringCreateWithCString(nullptr, pasteboard->board->pasteLocation.c_str(),
                                               kCFStringEncodingUTF8);
  *location = CFURLCreateWithString(nullptr, text, nullptr);
  CFRelease(text);
  return noErr;
}

void TBXPasteboardResetStore() {
  // The counter for unique names is not reset, so names generated later do not repeat earlier
  // ones.
  std::lock_guard guard(storeLock);
  store().clear();
}
