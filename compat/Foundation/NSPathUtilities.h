// Stands in for Foundation's standard folders, mapped onto the XDG folders of the user.
#pragma once

#include <CoreFoundation/CFString.h>
#include <Foundation/NSObject.h>

typedef NSUInteger NSSearchPathDirectory;
enum : NSSearchPathDirectory {
  NSApplicationDirectory = 1,
  NSLibraryDirectory = 5,
  NSDocumentDirectory = 9,
  NSDesktopDirectory = 12,
  NSCachesDirectory = 13,
  NSApplicationSupportDirectory = 14,
};

typedef NSUInteger NSSearchPathDomainMask;
enum : NSSearchPathDomainMask {
  NSUserDomainMask = 1,
  NSLocalDomainMask = 2,
  NSNetworkDomainMask = 4,
  NSSystemDomainMask = 8,
  NSAllDomainsMask = 0x0ffff,
};

// $HOME, else the home folder of the user in the password database.
NSRef<CFStringRef> NSHomeDirectory();
// $TMPDIR when set; otherwise tbx-<uid>, a folder of this user only, created with mode 0700 under
// /tmp ($TBX_USER_TEMPORARY_BASE for tests) and checked to be a real folder owned by the user and
// closed to others; when that name is taken by someone else, a fresh private folder beside it
// (TBXUserPrivateFolder). Ends in "/". Null when no such folder can be had.
NSRef<CFStringRef> NSTemporaryDirectory();
// The folder of a standard directory in a domain (the first domain of the mask that has one):
//   Desktop, Documents (user):  $XDG_DESKTOP_DIR, $XDG_DOCUMENTS_DIR, else ~/Desktop, ~/Documents
//   Library (user):             $XDG_CONFIG_HOME (~/.config), so Library/Preferences lies there
//   Application Support (user): $XDG_DATA_HOME (~/.local/share)
//   Caches (user):              $XDG_CACHE_HOME (~/.cache)
//   Applications (local):       $TBX_APPLICATIONS_DIR, else /usr/share/applications
// Null for a directory and domain with no folder.
NSRef<CFStringRef> NSStandardDirectoryPath(NSSearchPathDirectory directory,
                                           NSSearchPathDomainMask domain);
