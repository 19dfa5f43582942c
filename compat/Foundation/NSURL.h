// Stands in for Foundation's NSURL methods and resource keys on Core Foundation URLs.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSObject.h>

// Resource keys read by NSURL::getResourceValue and asked for by NSFileManager's listings.
extern const CFStringRef NSURLNameKey;
extern const CFStringRef NSURLPathKey;
extern const CFStringRef NSURLIsDirectoryKey;
extern const CFStringRef NSURLIsRegularFileKey;
extern const CFStringRef NSURLIsSymbolicLinkKey;
extern const CFStringRef NSURLIsPackageKey;
extern const CFStringRef NSURLIsAliasFileKey;
// A name beginning with "." or the Finder's invisible flag.
extern const CFStringRef NSURLIsHiddenKey;
extern const CFStringRef NSURLFileSizeKey;
extern const CFStringRef NSURLCreationDateKey;
extern const CFStringRef NSURLContentModificationDateKey;
extern const CFStringRef NSURLVolumeNameKey;
extern const CFStringRef NSURLVolumeLocalizedNameKey;
// The item's uniform type identifier: "public.folder" for a folder, "public.symlink" for a
// symbolic link, else the identifier of the name's extension ("public.data" without one).
extern const CFStringRef NSURLTypeIdentifierKey;

// NSURL * is CFURLRef; its selectors are the static methods of this class.
class NSURL {
public:
  NSURL() = delete;

  // A file URL; a path of an existing folder gets the trailing "/" of a folder URL.
  static NSRef<CFURLRef> fileURLWithPath(CFStringRef path);
  static NSRef<CFURLRef> fileURLWithPath(CFStringRef path, BOOL isDirectory);
  // Null when the text is not a valid URL (a space, for instance).
  static NSRef<CFURLRef> URLWithString(CFStringRef text);
  static NSRef<CFStringRef> path(CFURLRef self);
  static NSRef<CFStringRef> lastPathComponent(CFURLRef self);
  static NSRef<CFURLRef> URLByDeletingLastPathComponent(CFURLRef self);
  static NSRef<CFURLRef> URLByAppendingPathComponent(CFURLRef self, CFStringRef component);
  static NSRef<CFURLRef> absoluteURL(CFURLRef self);
  static BOOL isFileURL(CFURLRef self);
  // Reads one resource of the item the file URL names, without following a final symbolic
  // link. YES with a null value when the file system does not keep that resource (a creation
  // date on some file systems); NO with an error when the item cannot be read.
  static BOOL getResourceValue(CFURLRef self, NSRef<CFTypeRef> *value, CFStringRef key,
                               NSRef<CFErrorRef> *error);

  // Bookmarks, in the stand-in's own form (CoreServices/BookmarkFormat.h): the item's absolute path
  // and whether it is a folder. Making one needs the item to exist. A bookmark file is written
  // whole or not at all and carries the Finder alias flag. Reading a file that is not a bookmark
  // fails with NSFileReadUnknownError (256); one that cannot be read with the Cocoa error of its
  // errno (257 for a refused permission). Resolving gives the item at the stored path when one
  // exists there (a folder URL for a folder), else NSFileReadNoSuchFileError; data that is no
  // bookmark gives NSFileReadCorruptFileError. The options, keys and relative URLs are accepted
  // and not used; resolving never shows anything.
  static NSRef<CFDataRef> bookmarkDataWithOptions(CFURLRef self, NSUInteger options,
                                                  CFArrayRef resourceKeys, CFURLRef relativeURL,
                                                  NSRef<CFErrorRef> *error);
  static BOOL writeBookmarkData(CFDataRef bookmark, CFURLRef bookmarkFileURL, NSUInteger options,
                                NSRef<CFErrorRef> *error);
  static NSRef<CFDataRef> bookmarkDataWithContentsOfURL(CFURLRef bookmarkFileURL,
                                                        NSRef<CFErrorRef> *error);
  static NSRef<CFURLRef> URLByResolvingBookmarkData(CFDataRef bookmark, NSUInteger options,
                                                    CFURLRef relativeURL, BOOL *isStale,
                                                    NSRef<CFErrorRef> *error);
  // Of the keys only NSURLPathKey has a value: the stored path. Null for data that is no bookmark.
  static NSRef<CFDictionaryRef> resourceValuesForKeysFromBookmarkData(CFArrayRef keys,
                                                                      CFDataRef bookmark);
};

enum : NSUInteger {
  NSURLBookmarkResolutionWithoutUI = 1UL << 8,
  NSURLBookmarkCreationSuitableForBookmarkFile = 1UL << 10,
};
