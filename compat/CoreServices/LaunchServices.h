// Part of the Core Services stand-in: what Launch Services says about an item. Its one rule here
// is which folders are packages: a folder whose name ends in a package extension (compared
// without case) or whose Finder information carries the bundle bit.
#pragma once

#include <CoreServices/Files.h>

typedef OptionBits LSRequestedInfo;
enum : LSRequestedInfo { kLSRequestBasicFlagsOnly = 0x00000004 };

typedef OptionBits LSItemInfoFlags;
enum : LSItemInfoFlags {
  kLSItemInfoIsPlainFile = 0x00000001,
  kLSItemInfoIsPackage = 0x00000002,
  kLSItemInfoIsApplication = 0x00000004,
  kLSItemInfoIsContainer = 0x00000008,
  kLSItemInfoIsAliasFile = 0x00000010,
  kLSItemInfoIsSymlink = 0x00000020,
  kLSItemInfoIsInvisible = 0x00000040,
};

struct LSItemInfoRecord {
  LSItemInfoFlags flags;
  OSType filetype;
  OSType creator;
  CFStringRef extension;
};

// The basic flags of an item: plain file or container, package, application, alias, link,
// invisible. Only kLSRequestBasicFlagsOnly is answered; the type, creator and extension stay
// empty.
OSStatus LSCopyItemInfoForRef(const FSRef *inItemRef, LSRequestedInfo inWhichInfo,
                              LSItemInfoRecord *outItemInfo);
// The same basic flags for the item at a POSIX path, a final symbolic link described rather than
// followed; the mapped errno when the item cannot be read.
OSStatus TBXCopyItemInfoForPath(const char *path, LSItemInfoFlags *flags);
// The same of the entry `name` of an open folder whose file type (S_IFMT bits of its mode) the
// caller knows already: one read of its Finder information at most, none for a link.
void TBXCopyItemInfoAt(int folder, const char *name, unsigned int fileType, LSItemInfoFlags *flags);
// Whether a folder name ends in one of the package extensions.
bool TBXNameHasPackageExtension(const char *name);

// Opening items: the desktop's opener (the setting TBX_DESKTOP_OPENER, default "xdg-open", found
// on the search path) is run with the item's POSIX path as its one argument, without a shell, and
// waited for. noErr when it exits with 0; kLSLaunchFailedErr when it cannot be started or fails.
inline constexpr OSStatus kLSLaunchFailedErr = -10810;
OSStatus TBXOpenWithDesktopOpener(const char *posixPath);
OSStatus LSOpenFSRef(const FSRef *inRef, FSRef *outLaunchedRef);
