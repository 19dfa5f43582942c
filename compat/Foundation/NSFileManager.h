// Stands in for Foundation's NSFileManager over the Linux file system.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <CoreServices/FolderWalk.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSPathUtilities.h>

#include <functional>
#include <string>
#include <vector>

// Keys and values of the attribute dictionaries.
extern const CFStringRef NSFileType;
extern const CFStringRef NSFileTypeDirectory;
extern const CFStringRef NSFileTypeRegular;
extern const CFStringRef NSFileTypeSymbolicLink;
extern const CFStringRef NSFileTypeSocket;
extern const CFStringRef NSFileTypeCharacterSpecial;
extern const CFStringRef NSFileTypeBlockSpecial;
extern const CFStringRef NSFileTypeUnknown;
extern const CFStringRef NSFileSize;
extern const CFStringRef NSFileModificationDate;
extern const CFStringRef NSFileCreationDate;
extern const CFStringRef NSFilePosixPermissions;
extern const CFStringRef NSFileOwnerAccountID;
extern const CFStringRef NSFileGroupOwnerAccountID;
extern const CFStringRef NSFileReferenceCount;
extern const CFStringRef NSFileSystemNumber;
extern const CFStringRef NSFileSystemFileNumber;

typedef NSUInteger NSDirectoryEnumerationOptions;
enum : NSDirectoryEnumerationOptions {
  NSDirectoryEnumerationSkipsSubdirectoryDescendants = 1UL << 0,
  NSDirectoryEnumerationSkipsPackageDescendants = 1UL << 1,
  NSDirectoryEnumerationSkipsHiddenFiles = 1UL << 2,
};

typedef NSUInteger NSVolumeEnumerationOptions;
enum : NSVolumeEnumerationOptions {
  NSVolumeEnumerationSkipHiddenVolumes = 1UL << 1,
  NSVolumeEnumerationProduceFileReferenceURLs = 1UL << 2,
};

class NSFileManager;

// Told of every item an enumeration cannot read (a folder that may not be opened, an item gone
// since its folder was read); YES goes on with the next item, NO ends the enumeration.
using NSDirectoryEnumerationErrorHandler = std::function<BOOL(CFURLRef url, CFErrorRef error)>;

// Every item below a folder, depth first: each folder's items sorted by the bytes of their names,
// a folder's contents right after the folder. Symbolic links are given as items and never
// followed. Hidden items (a name beginning with "." or the Finder's invisible flag) are left out,
// with their contents, when asked; a package (Launch Services' rule) is given but not entered
// when asked.
class NSDirectoryEnumerator : public NSObject {
public:
  // The next item's file URL (a folder's ending in "/"), or null after the last.
  NSRef<CFURLRef> nextObject();
  // The folder just given is not entered.
  void skipDescendants();

  NSDirectoryEnumerator(std::string folder, NSDirectoryEnumerationOptions options,
                        NSDirectoryEnumerationErrorHandler errorHandler);
  ~NSDirectoryEnumerator() override;

private:
  // A folder being given: held open (deeper folders are opened relative to it, never through a
  // link), its entries as read with their types, and the next one.
  struct Level {
    int folder = -1;
    std::string path;
    NSRef<CFURLRef> url; // the URLs of its items are made from it and their names
    std::vector<TBXFolderEntry> entries;
    size_t next = 0;
  };
  bool enter(int parent, const std::string &name, const std::string &path, NSRef<CFURLRef> url);
  void popLevel();

  NSDirectoryEnumerationOptions options_;
  NSDirectoryEnumerationErrorHandler errorHandler_;
  std::vector<Level> levels_;
  std::string rootFolder_;           // entered on the first call
  std::string pendingFolder_;        // the name of the folder just given, entered on the next call
  NSRef<CFURLRef> pendingFolderURL_; // and its URL
  NSRef<CFURLRef> given_;            // the item just given, whose resources were read with it
  bool ended_ = false;
};

// How many enumerators this process has made, so that a test can tell that a walk ran.
NSUInteger TBXDirectoryEnumeratorCount();

// The questions a file manager asks while it works; every answer defaults to YES.
class NSFileManagerDelegate {
public:
  virtual ~NSFileManagerDelegate() = default;
  // Asked for every item a removal reaches, the folder itself first and then its contents.
  // A NO keeps the item: a kept item inside a folder keeps the folder too and the removal fails
  // (Directory not empty); a NO for the item itself removes nothing and the removal answers YES,
  // as on the platform.
  virtual BOOL fileManagerShouldRemoveItemAtPath(NSFileManager *fileManager, CFStringRef path) {
    (void)fileManager;
    (void)path;
    return YES;
  }
};

// Every method that fails returns NO or null and, when error is not null, sets *error to an
// NSCocoaErrorDomain error (underlying POSIX error with its macOS number) naming the item.
class NSFileManager : public NSObject {
public:
  // The one shared manager of the process.
  static NSRef<NSFileManager *> defaultManager();

  // Not owned: the caller keeps the delegate alive while it is set.
  void setDelegate(NSFileManagerDelegate *delegate) { delegate_ = delegate; }
  NSFileManagerDelegate *delegate() const { return delegate_; }

  // Follows symbolic links, as the platform does; a dangling link does not exist.
  BOOL fileExistsAtPath(CFStringRef path) const;
  BOOL fileExistsAtPath(CFStringRef path, BOOL *isDirectory) const;
  // Creates the file only when nothing exists at the path (an existing item is left untouched
  // and the call answers NO); contents may be null for an empty file.
  BOOL createFileAtPath(CFStringRef path, CFDataRef contents, CFDictionaryRef attributes);
  BOOL createDirectoryAtPath(CFStringRef path, BOOL withIntermediateDirectories,
                             CFDictionaryRef attributes, NSRef<CFErrorRef> *error);
  // Removes a file, a link (never what it points to) or a folder with everything in it, asking
  // the delegate for every item. Works below the folder through descriptors opened without
  // following links, so an item replaced by a link during the walk cannot lead outside it.
  BOOL removeItemAtPath(CFStringRef path, NSRef<CFErrorRef> *error);
  // Copies a file, link or folder tree; fails with NSFileWriteFileExistsError when anything
  // exists at the target, also when it appears while the copy runs, and at once, with nothing
  // made, for a folder whose target lies inside it by what the paths lead to.
  BOOL copyItemAtPath(CFStringRef sourcePath, CFStringRef targetPath, NSRef<CFErrorRef> *error);
  // Renames without ever replacing an existing target (TBXRenameWithoutReplacing, also on disks
  // that refuse rename flags; a folder never into itself); across file systems copies (refusing
  // an existing target, and a folder into itself) and then removes the source.
  BOOL moveItemAtPath(CFStringRef sourcePath, CFStringRef targetPath, NSRef<CFErrorRef> *error);
  // The attributes of the item itself (a link is described, not followed). NSFileCreationDate is
  // present only where the file system keeps one.
  NSRef<CFDictionaryRef> attributesOfItemAtPath(CFStringRef path, NSRef<CFErrorRef> *error) const;
  // The names in a folder, without "." and "..", sorted by their bytes so that listings repeat.
  NSRef<CFArrayRef> contentsOfDirectoryAtPath(CFStringRef path, NSRef<CFErrorRef> *error) const;
  // File URLs of the items in a folder (folders end in "/"), in the file system's order; keys
  // are the resources the caller will read, accepted for the shape of the call.
  NSRef<CFArrayRef> contentsOfDirectoryAtURL(CFURLRef url, CFArrayRef keys,
                                             NSDirectoryEnumerationOptions options,
                                             NSRef<CFErrorRef> *error) const;
  // An enumerator of everything below the folder the URL names. Keys are the resources the caller
  // will read, accepted for the shape of the call; the error handler may be empty (go on after
  // every error). Null when the URL names no file.
  NSRef<NSDirectoryEnumerator *>
  enumeratorAtURL(CFURLRef url, CFArrayRef keys, NSDirectoryEnumerationOptions options,
                  NSDirectoryEnumerationErrorHandler errorHandler) const;
  // The standard folder as NSStandardDirectoryPath maps it, as a folder URL; with create the
  // folder is made (mode 0700) when missing.
  NSRef<CFURLRef> URLForDirectory(NSSearchPathDirectory directory, NSSearchPathDomainMask domain,
                                  CFURLRef appropriateForURL, BOOL create,
                                  NSRef<CFErrorRef> *error) const;
  // The volumes a user would see: the root, then the mounts below /media, /mnt and /run/media,
  // in mount order. Read from /proc/self/mountinfo, or from the file $TBX_MOUNTINFO names (so
  // tests can give their own list).
  NSRef<CFArrayRef>
  mountedVolumeURLsIncludingResourceValuesForKeys(CFArrayRef keys,
                                                  NSVolumeEnumerationOptions options) const;
  // The name to show for an item: a volume's name for a mount point ($TBX_ROOT_VOLUME_NAME, by
  // default "Macintosh HD", for the root), else the last path component.
  NSRef<CFStringRef> displayNameAtPath(CFStringRef path) const;

  NSFileManager() = default;

private:
  NSFileManagerDelegate *delegate_ = nullptr;
};
