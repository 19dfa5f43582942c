// Part of the Core Services stand-in: the Pasteboard Manager. One process-wide store of named
// pasteboards, each a list of items (an identifier and flavours: a type, flags and data, or a
// promise of data that the pasteboard's promise keeper is asked for when the flavour is copied),
// with a paste location for promised files. Tests and the drag stand-ins fill the store through
// the same calls that read it.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/MacTypes.h>

struct OpaquePasteboardRef;
typedef OpaquePasteboardRef *PasteboardRef;
typedef void *PasteboardItemID;
typedef OptionBits PasteboardFlavorFlags;
typedef OptionBits PasteboardSyncFlags;

enum : PasteboardFlavorFlags {
  kPasteboardFlavorNoFlags = 0,
  kPasteboardFlavorSenderOnly = 1 << 0,
  kPasteboardFlavorSenderTranslated = 1 << 1,
  kPasteboardFlavorNotSaved = 1 << 2,
  kPasteboardFlavorRequestOnly = 1 << 3,
  kPasteboardFlavorSystemTranslated = 1 << 8,
  kPasteboardFlavorPromised = 1 << 9,
};
enum : PasteboardSyncFlags { kPasteboardModified = 1 << 0, kPasteboardClientIsOwner = 1 << 1 };

inline constexpr OSStatus badPasteboardSyncErr = -25130;
inline constexpr OSStatus badPasteboardIndexErr = -25131;
inline constexpr OSStatus badPasteboardItemErr = -25132;
inline constexpr OSStatus badPasteboardFlavorErr = -25133;
inline constexpr OSStatus duplicatePasteboardFlavorErr = -25134;
inline constexpr OSStatus notPasteboardOwnerErr = -25135;
inline constexpr OSStatus noPasteboardPromiseKeeperErr = -25136;

extern const CFStringRef kPasteboardClipboard;
extern const CFStringRef kPasteboardFind;

// Asked for the data of a promised flavour; it answers by putting the flavour's data.
typedef OSStatus (*PasteboardPromiseKeeperProcPtr)(PasteboardRef pasteboard, PasteboardItemID item,
                                                   CFStringRef flavorType, void *context);

// A reference to the pasteboard of that name (created empty when new; a null name makes a new
// uniquely named one). Release with CFRelease; the named pasteboard stays in the store.
OSStatus PasteboardCreate(CFStringRef name, PasteboardRef *pasteboard);
OSStatus PasteboardCopyName(PasteboardRef pasteboard, CFStringRef *name);
// Nothing to fetch in one process: reports kPasteboardModified once after every change seen by
// another reference.
PasteboardSyncFlags PasteboardSynchronize(PasteboardRef pasteboard);
OSStatus PasteboardClear(PasteboardRef pasteboard);
OSStatus PasteboardGetItemCount(PasteboardRef pasteboard, ItemCount *count);
// Items are numbered from 1; badPasteboardIndexErr outside.
OSStatus PasteboardGetItemIdentifier(PasteboardRef pasteboard, CFIndex index,
                                     PasteboardItemID *item);
// The item's flavour types in the order they were put.
OSStatus PasteboardCopyItemFlavors(PasteboardRef pasteboard, PasteboardItemID item,
                                   CFArrayRef *flavorTypes);
OSStatus PasteboardGetItemFlavorFlags(PasteboardRef pasteboard, PasteboardItemID item,
                                      CFStringRef flavorType, PasteboardFlavorFlags *flags);
// The flavour's data; a promised flavour asks the keeper first. badPasteboardFlavorErr when the
// flavour is missing or has no data (a promise without a keeper, or one the keeper did not keep).
OSStatus PasteboardCopyItemFlavorData(PasteboardRef pasteboard, PasteboardItemID item,
                                      CFStringRef flavorType, CFDataRef *data);
// Adds an item (a new identifier) or a flavour to it; null data promises the flavour.
// duplicatePasteboardFlavorErr when the item has that flavour already, except when a promise is
// kept: the data then fulfils it.
OSStatus PasteboardPutItemFlavor(PasteboardRef pasteboard, PasteboardItemID item,
                                 CFStringRef flavorType, CFDataRef data,
                                 PasteboardFlavorFlags flags);
OSStatus PasteboardSetPromiseKeeper(PasteboardRef pasteboard, PasteboardPromiseKeeperProcPtr keeper,
                                    void *context);
// Where promised files are to be written.
OSStatus PasteboardSetPasteLocation(PasteboardRef pasteboard, CFURLRef location);
OSStatus PasteboardCopyPasteLocation(PasteboardRef pasteboard, CFURLRef *location);
// Forgets every pasteboard of the store (between tests).
void TBXPasteboardResetStore();
