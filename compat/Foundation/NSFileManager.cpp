// NSFileManager over the Linux file system.
#include <Foundation/NSFileManager.h>

#include <CoreFoundation/CFFileCreationDate.h>
#include <CoreFoundation/CFVolumes.h>
#include <CoreServices/DiskOwnership.h>
#include <CoreServices/FileNameText.h>
#include <CoreServices/FolderWalk.h>
#include <CoreServices/LaunchServices.h>
#include <CoreServices/RenameWithoutReplacing.h>
#include <Foundation/NSError.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>

#include "FileTreeOperations.h"
#include "PrefetchedResources.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

// Carries out file manager requests with Linux system calls, turning path strings into file system
// bytes on the way in and names into text on the way out. Operations that report an error build it
// through one helper; copying, removing and moves between disks go to the tree operations, which
// return an errno and the path that failed. The enumerator walks depth first over a stack of
// levels, each with an open descriptor and its list of entries. A folder it hands out is entered
// on the following call, which leaves the caller time to skip its contents.
const CFStringRef NSFileType = CFSTR("NSFileType");
const CFStringRef NSFileTypeDirectory = CFSTR("NSFileTypeDirectory");
const CFStringRef NSFileTypeRegular = CFSTR("NSFileTypeRegular");
const CFStringRef NSFileTypeSymbolicLink = CFSTR("NSFileTypeSymbolicLink");
const CFStringRef NSFileTypeSocket = CFSTR("NSFileTypeSocket");
const CFStringRef NSFileTypeCharacterSpecial = CFSTR("NSFileTypeCharacterSpecial");
const CFStringRef NSFileTypeBlockSpecial = CFSTR("NSFileTypeBlockSpecial");
const CFStringRef NSFileTypeUnknown = CFSTR("NSFileTypeUnknown");
const CFStringRef NSFileSize = CFSTR("NSFileSize");
const CFStringRef NSFileModificationDate = CFSTR("NSFileModificationDate");
const CFStringRef NSFileCreationDate = CFSTR("NSFileCreationDate");
const CFStringRef NSFilePosixPermissions = CFSTR("NSFilePosixPermissions");
const CFStringRef NSFileOwnerAccountID = CFSTR("NSFileOwnerAccountID");
const CFStringRef NSFileGroupOwnerAccountID = CFSTR("NSFileGroupOwnerAccountID");
const CFStringRef NSFileReferenceCount = CFSTR("NSFileReferenceCount");
const CFStringRef NSFileSystemNumber = CFSTR("NSFileSystemNumber");
const CFStringRef NSFileSystemFileNumber = CFSTR("NSFileSystemFileNumber");

namespace {

using foundation_internal::TreeResult;

// A name that is not UTF-8 is shown as Mac Roman text, and that text finds it again.
std::string pathOf(CFStringRef path) {
  return TBXFileSystemPathOfText(NSString::UTF8String(path));
}

// Goes the opposite way from pathOf, so a name listed from disk can be handed back in as a path.
NSRef<CFStringRef> stringOf(const std::string &bytes) {
  return NSString::stringWithUTF8String(TBXTextOfFileSystemPath(bytes).c_str());
}

// Sets *error when the caller asked for it; always answers NO so failures read as one line.
BOOL fail(NSRef<CFErrorRef> *error, int linuxErrno, const std::string &path, const char *operation,
          bool writing) {
  // linuxErrno was copied when fail was called, so calls made while the error is built cannot
  // change it.
  if (error)
    *error = NSError::fileErrorWithErrno(linuxErrno, stringOf(path).get(), operation, writing);
  return NO;
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops file type bits. The
// result is a creation mode, so the process umask still applies: 0666 under umask 022 makes a 0644
// file.
mode_t permissionsFrom(CFDictionaryRef attributes, mode_t fallback) {
  if (!attributes)
    return fallback;
  CFTypeRef value = CFDictionaryGetValue(attributes, NSFilePosixPermissions);
  return value ? static_cast<mode_t>(NSNumber::longLongValue(value)) & 07777 : fallback;
}

// The dictionary's callbacks retain the value, so the local reference may go when this returns.
void setNumber(CFMutableDictionaryRef dictionary, CFStringRef key, long long value) {
  NSRef<CFNumberRef> number = NSNumber::numberWithLongLong(value);
  CFDictionarySetValue(dictionary, key, number.get());
}

void setDate(CFMutableDictionaryRef dictionary, CFStringRef key, CFAbsoluteTime at) {
  NSRef<CFDateRef> date = NSRef<CFDateRef>::adopt(CFDateCreate(nullptr, at));
  CFDictionarySetValue(dictionary, key, date.get());
}

// A FIFO has no constant of its own here and comes out as NSFileTypeUnknown.
CFStringRef fileTypeOf(mode_t mode) {
  if (S_ISDIR(mode))
    return NSFileTypeDirectory;
  if (S_ISREG(mode))
    return NSFileTypeRegular;
  if (S_ISLNK(mode))
    return NSFileTypeSymbolicLink;
  if (S_ISSOCK(mode))
    return NSFileTypeSocket;
  if (S_ISCHR(mode))
    return NSFileTypeCharacterSpecial;
  if (S_ISBLK(mode))
    return NSFileTypeBlockSpecial;
  return NSFileTypeUnknown;
}

// The names in the folder, in the file system's order, or sorted by name when asked.
bool folderNames(const std::string &folder, std::vector<std::string> &names, int &failure,
                 bool sorted) {
  DIR *directory = opendir(folder.c_str());
  if (!directory) {
    failure = errno;
    return false;
  }
  while (dirent *entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  closedir(directory);
  // The order is by bytes, not by language rules: "B" comes before "a".
  if (sorted)
    std::sort(names.begin(), names.end());
  return true;
}

} // namespace

NSRef<NSFileManager *> NSFileManager::defaultManager() {
  // The static pointer keeps the first reference for the life of the process, so callers releasing
  // theirs do not destroy the manager. Its state, such as the delegate, is shared by all who ask
  // for it.
  static NSFileManager *const shared = NSObject::make<NSFileManager>().release();
  return NSRef<NSFileManager *>::retain(shared);
}

BOOL NSFileManager::fileExistsAtPath(CFStringRef path) const {
  return fileExistsAtPath(path, nullptr);
}

BOOL NSFileManager::fileExistsAtPath(CFStringRef path, BOOL *isDirectory) const {
  std::string itemPath = pathOf(path);
  struct stat status {};
  // stat follows links, so a link whose target is gone counts as absent. On NO, isDirectory is
  // left as the caller set it.
  if (itemPath.empty() || stat(itemPath.c_str(), &status) != 0)
    return NO;
  if (isDirectory)
    *isDirectory = S_ISDIR(status.st_mode);
  return YES;
}

BOOL NSFileManager::createFileAtPath(CFStringRef path, CFDataRef contents,
                                     CFDictionaryRef attributes) {
  std::string itemPath = pathOf(path);
  if (itemPath.empty())
    return NO;
  // O_EXCL makes an existing item a failure instead of overwriting it, and a link under that name
  // is not followed.
  int file = open(itemPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  permissionsFrom(attributes, 0666));
  if (file < 0)
    return NO;
  TBXRunNewItemHook(AT_FDCWD, itemPath.c_str());
  struct stat made {};
  // Records which file was made, for the removal below. If this fails nothing is written, and the
  // inode number stays 0, which also keeps the removal from running.
  bool written = fstat(file, &made) == 0;
  const UInt8 *bytes = CFDataGetBytePtr(contents);
  size_t length = static_cast<size_t>(CFDataGetLength(contents));
  // A write may take part of the data: if 4 of 10 bytes go out, the next round starts at byte 4.
  // An interrupted write is repeated, and a step of zero counts as failure so the loop cannot run
  // on without progress.
  for (size_t done = 0; written && done < length;) {
    ssize_t step = write(file, bytes + done, length - done);
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0) {
      written = false;
      break;
    }
    done += static_cast<size_t>(step);
  }
  // Some file systems report a failed write at close, so its result counts too.
  if (close(file) != 0)
    written = false;
  // A file that did not receive all its contents must not stay behind looking complete. It goes
  // only while its name still leads to it: in a folder that others may change, someone may have
  // renamed it away and put an item of the caller's under its name.
  if (!written && made.st_ino != 0) {
    // Splits the path for removal relative to its folder: "/tmp/a" gives "/tmp/" and "a". A bare
    // "a" has no slash, so the folder is empty and "." is opened instead.
    const std::string folder = itemPath.substr(0, itemPath.find_last_of('/') + 1);
    const int parent =
        open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
      TBXRemoveOwnTreeAt(parent, itemPath.c_str() + folder.size(), made);
      close(parent);
    }
  }
  return written;
}

BOOL NSFileManager::createDirectoryAtPath(CFStringRef path, BOOL withIntermediateDirectories,
                                          CFDictionaryRef attributes, NSRef<CFErrorRef> *error) {
  std::string folder = pathOf(path);
  mode_t mode = permissionsFrom(attributes, 0777);
  if (folder.empty())
    return fail(error, ENOENT, folder, "created", true);
  // In this mode the parent must exist, and a folder already there is a failure (EEXIST).
  if (!withIntermediateDirectories) {
    if (mkdir(folder.c_str(), mode) != 0)
      return fail(error, errno, folder, "created", true);
    return YES;
  }
  std::string built;
  size_t start = 0;
  // Makes one prefix per round: "/a/b" gives "", which is skipped, then "/a" and "/a/b". For
  // "a//b" the prefix "a/" ends in a slash and is skipped, as "a" was handled the round before.
  while (start <= folder.size()) {
    size_t slash = folder.find('/', start);
    if (slash == std::string::npos)
      slash = folder.size();
    built = folder.substr(0, slash);
    start = slash + 1;
    if (built.empty() || built.back() == '/')
      continue;
    // The requested mode goes to the prefix that spans the whole path; folders made on the way get
    // 0777 less the umask.
    if (mkdir(built.c_str(), slash == folder.size() ? mode : 0777) != 0) {
      int failure = errno;
      struct stat status {};
      // A folder already there is accepted, also one that another process made in the meantime or
      // one reached through a link. Another kind of item in the way is reported as ENOTDIR.
      if (failure == EEXIST && stat(built.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        continue;
      return fail(error, failure == EEXIST ? ENOTDIR : failure, built, "created", true);
    }
  }
  return YES;
}

BOOL NSFileManager::removeItemAtPath(CFStringRef path, NSRef<CFErrorRef> *error) {
  std::string itemPath = pathOf(path);
  // With a trailing slash the system would resolve a link to its target, but the link itself is to
  // be removed. A lone "/" is kept.
  while (itemPath.size() > 1 && itemPath.back() == '/')
    itemPath.pop_back();
  struct stat status {};
  if (itemPath.empty() || lstat(itemPath.c_str(), &status) != 0)
    return fail(error, itemPath.empty() ? ENOENT : errno, itemPath, "removed", true);
  NSFileManagerDelegate *asked = delegate_;
  foundation_internal::RemovalQuestion question;
  // With no delegate the question stays empty. Otherwise each item's path is turned back into text
  // before the delegate is asked.
  if (asked) {
    question = [this, asked](const std::string &item) {
      return asked->fileManagerShouldRemoveItemAtPath(this, stringOf(item).get());
    };
  }
  TreeResult result = foundation_internal::removeTree(itemPath, question);
  if (result.error)
    return fail(error, result.error, result.failedPath, "removed", true);
  return YES;
}

BOOL NSFileManager::copyItemAtPath(CFStringRef sourcePath, CFStringRef targetPath,
                                   NSRef<CFErrorRef> *error) {
  // A disk's kind is learned once for the whole tree.
  const TBXDiskFactsScope diskFacts;
  std::string source = pathOf(sourcePath);
  std::string target = pathOf(targetPath);
  TreeResult result = foundation_internal::copyTree(source, target);
  // For EEXIST the error names the source, because the sentence says that an item with the same
  // name already exists.
  if (result.error)
    return fail(error, result.error, result.error == EEXIST ? source : result.failedPath, "copied",
                true);
  return YES;
}

BOOL NSFileManager::moveItemAtPath(CFStringRef sourcePath, CFStringRef targetPath,
                                   NSRef<CFErrorRef> *error) {
  const TBXDiskFactsScope diskFacts;
  std::string source = pathOf(sourcePath);
  std::string target = pathOf(targetPath);
  if (source.empty() || target.empty())
    return fail(error, ENOENT, source, "moved", true);
  // Within one file system a rename moves the whole tree in one step, and an existing target makes
  // it fail instead of being replaced.
  if (TBXRenameWithoutReplacing(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str()) == 0)
    return YES;
  // EXDEV means that source and target are on different file systems, the one case where a copy
  // followed by a removal takes the rename's place.
  if (errno != EXDEV)
    return fail(error, errno, source, "moved", true);
  TreeResult copied = foundation_internal::copyTree(source, target);
  if (copied.error)
    return fail(error, copied.error, copied.error == EEXIST ? source : copied.failedPath, "moved",
                true);
  // The source goes after the copy is complete, so a failed copy leaves it alone. If the removal
  // fails, the finished copy stays at the target. The delegate is not asked about items removed by
  // a move.
  TreeResult removed = foundation_internal::removeTree(source, nullptr);
  if (removed.error)
    return fail(error, removed.error, removed.failedPath, "moved", true);
  return YES;
}

NSRef<CFDictionaryRef> NSFileManager::attributesOfItemAtPath(CFStringRef path,
                                                             NSRef<CFErrorRef> *error) const {
  std::string itemPath = pathOf(path);
  struct stat status {};
  // lstat describes a link itself, so its type is NSFileTypeSymbolicLink and its size is not that
  // of the target.
  if (itemPath.empty() || lstat(itemPath.c_str(), &status) != 0) {
    fail(error, itemPath.empty() ? ENOENT : errno, itemPath, "opened", false);
    return nullptr;
  }
  CFMutableDictionaryRef attributes = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(attributes, NSFileType, fileTypeOf(status.st_mode));
  setNumber(attributes, NSFileSize, static_cast<long long>(status.st_size));
  // Unix time counts from 1970 and absolute time from 2001, 978307200 seconds later: 978307201.5
  // becomes 1.5. The fraction is added after the subtraction, when the number is smaller and a
  // double holds more of it.
  setDate(attributes, NSFileModificationDate,
          static_cast<double>(status.st_mtim.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
              static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
  CFAbsoluteTime created = 0;
  // When the creation date cannot be had, the key is left out and the other attributes are still
  // returned.
  if (CFFileGetCreationDate(AT_FDCWD, itemPath.c_str(), false, &created) == 0)
    setDate(attributes, NSFileCreationDate, created);
  setNumber(attributes, NSFilePosixPermissions, status.st_mode & 07777);
  setNumber(attributes, NSFileOwnerAccountID, status.st_uid);
  setNumber(attributes, NSFileGroupOwnerAccountID, status.st_gid);
  setNumber(attributes, NSFileReferenceCount, static_cast<long long>(status.st_nlink));
  setNumber(attributes, NSFileSystemNumber, static_cast<long long>(status.st_dev));
  setNumber(attributes, NSFileSystemFileNumber, static_cast<long long>(status.st_ino));
  return NSRef<CFDictionaryRef>::adopt(attributes);
}

NSRef<CFArrayRef> NSFileManager::contentsOfDirectoryAtPath(CFStringRef path,
                                                           NSRef<CFErrorRef> *error) const {
  std::string folder = pathOf(path);
  std::vector<std::string> names;
  int failure = 0;
  if (folder.empty() || !folderNames(folder, names, failure, true)) {
    fail(error, folder.empty() ? ENOENT : failure, folder, "opened", false);
    return nullptr;
  }
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string &name : names)
    CFArrayAppendValue(array, stringOf(name).get());
  return NSRef<CFArrayRef>::adopt(array);
}

NSRef<CFArrayRef> NSFileManager::contentsOfDirectoryAtURL(CFURLRef url, CFArrayRef,
                                                          NSDirectoryEnumerationOptions options,
                                                          NSRef<CFErrorRef> *error) const {
  NSRef<CFStringRef> folderPath = NSURL::path(url);
  std::string folder = pathOf(folderPath.get());
  std::vector<std::string> names;
  int failure = 0;
  // The platform leaves the order open; the file system's own order is kept.
  if (folder.empty() || !folderNames(folder, names, failure, false)) {
    fail(error, folder.empty() ? ENOENT : failure, folder, "opened", false);
    return nullptr;
  }
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string &name : names) {
    // Hidden means a leading dot in this listing; the enumerator below goes by the item's flags
    // instead.
    if ((options & NSDirectoryEnumerationSkipsHiddenFiles) && name[0] == '.')
      continue;
    // The root already ends in a slash, so joining it the usual way would give "//name".
    std::string itemPath = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat status {};
    // A link to a folder is not marked as a folder in its URL, and neither is an item that
    // vanished after the listing.
    bool isDirectory = lstat(itemPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    NSRef<CFURLRef> item = NSURL::fileURLWithPath(stringOf(itemPath).get(), isDirectory);
    CFArrayAppendValue(array, item.get());
  }
  return NSRef<CFArrayRef>::adopt(array);
}

NSRef<CFURLRef> NSFileManager::URLForDirectory(NSSearchPathDirectory directory,
                                               NSSearchPathDomainMask domain, CFURLRef, BOOL create,
                                               NSRef<CFErrorRef> *error) const {
  NSRef<CFStringRef> folder = NSStandardDirectoryPath(directory, domain);
  if (!folder) {
    if (error)
      *error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadUnknownError, nullptr);
    return nullptr;
  }
  // The last folder is made with mode 0700, for its owner alone. One that already exists is
  // accepted and keeps its permissions.
  if (create) {
    NSRef<CFMutableDictionaryRef> attributes =
        NSRef<CFMutableDictionaryRef>::adopt(CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    setNumber(attributes.get(), NSFilePosixPermissions, 0700);
    // This method is const and createDirectoryAtPath is not, though it changes no member of the
    // manager.
    if (!const_cast<NSFileManager *>(this)->createDirectoryAtPath(folder.get(), YES,
                                                                  attributes.get(), error))
      return nullptr;
  }
  return NSURL::fileURLWithPath(folder.get(), YES);
}

NSRef<CFArrayRef>
NSFileManager::mountedVolumeURLsIncludingResourceValuesForKeys(CFArrayRef,
                                                               NSVolumeEnumerationOptions) const {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const CFVisibleVolume &volume : CFCopyVisibleVolumes()) {
    NSRef<CFURLRef> url = NSURL::fileURLWithPath(stringOf(volume.mountPoint).get(), YES);
    CFArrayAppendValue(array, url.get());
  }
  return NSRef<CFArrayRef>::adopt(array);
}

NSRef<CFStringRef> NSFileManager::displayNameAtPath(CFStringRef path) const {
  std::string itemPath = pathOf(path);
  // Mount points are compared as plain text, so "/media/disk/" must lose its slash to match
  // "/media/disk". A match shows the volume's name in place of the last path component.
  while (itemPath.size() > 1 && itemPath.back() == '/')
    itemPath.pop_back();
  for (const CFVisibleVolume &volume : CFCopyVisibleVolumes())
    if (volume.mountPoint == itemPath)
      return stringOf(volume.name);
  return NSString::lastPathComponent(path);
}

namespace {

// Counts the enumerators constructed so far. It does not go down when one is destroyed, and being
// atomic it can be raised from several threads.
std::atomic<NSUInteger> enumeratorCount{0};

} // namespace

NSUInteger TBXDirectoryEnumeratorCount() {
  return enumeratorCount.load();
}

// The folder is noted but not opened here, so a folder that cannot be read shows up at the first
// nextObject, where the error handler is told.
NSDirectoryEnumerator::NSDirectoryEnumerator(std::string folder,
                                             NSDirectoryEnumerationOptions options,
                                             NSDirectoryEnumerationErrorHandler errorHandler)
    : options_(options), errorHandler_(std::move(errorHandler)) {
  ++enumeratorCount;
  rootFolder_ = std::move(folder);
}

// An enumerator may be dropped in mid-walk, so the resources remembered for its last URL are
// forgotten and the descriptors still on the stack are closed.
NSDirectoryEnumerator::~NSDirectoryEnumerator() {
  if (given_)
    foundation_internal::forgetResources(given_.get());
  while (!levels_.empty())
    popLevel();
}

void NSDirectoryEnumerator::popLevel() {
  close(levels_.back().folder);
  levels_.pop_back();
}

// Opens a folder to give its items: the root as its path names it, a deeper one relative to its
// parent and never through a link.
bool NSDirectoryEnumerator::enter(int parent, const std::string &name, const std::string &path,
                                  NSRef<CFURLRef> url) {
  // True means the walk goes on, which includes a folder that failed to open when there is no
  // handler or the handler agrees; no level is pushed then. False means the handler asked to stop.
  Level level;
  level.path = path;
  level.url = std::move(url);
  level.folder = parent == AT_FDCWD ? open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : TBXOpenFolderAt(parent, name.c_str());
  // The entries are read in one go, so a level works from a list taken on entry. The descriptor
  // stays open because items and subfolders are looked up relative to it.
  int failure = level.folder < 0 ? errno : TBXReadFolderEntries(level.folder, &level.entries);
  if (failure != 0) {
    if (level.folder >= 0)
      close(level.folder);
    NSRef<CFStringRef> pathString = stringOf(path);
    NSRef<CFErrorRef> error =
        NSError::fileErrorWithErrno(failure, pathString.get(), "opened", false);
    NSRef<CFURLRef> url = NSURL::fileURLWithPath(pathString.get(), YES);
    return !errorHandler_ || errorHandler_(url.get(), error.get());
  }
  levels_.push_back(std::move(level));
  return true;
}

// Takes effect for the folder given last, and must be called before the next nextObject, which
// would enter it. After an item that is not to be entered there is nothing pending and this does
// nothing.
void NSDirectoryEnumerator::skipDescendants() {
  pendingFolder_.clear();
  pendingFolderURL_ = nullptr;
}

namespace {

// Some file systems leave the type out of their folder entries; the 0 returned then tells
// nextObject to ask for the item's status.
unsigned int fileTypeOfEntry(unsigned char type) {
  switch (type) {
  case DT_DIR:
    return S_IFDIR;
  case DT_REG:
    return S_IFREG;
  case DT_LNK:
    return S_IFLNK;
  case DT_FIFO:
    return S_IFIFO;
  case DT_SOCK:
    return S_IFSOCK;
  case DT_CHR:
    return S_IFCHR;
  case DT_BLK:
    return S_IFBLK;
  default:
    return 0;
  }
}

} // namespace

NSRef<CFURLRef> NSDirectoryEnumerator::nextObject() {
  // Prefetched resources are kept for the current item, so those of the previous URL are dropped
  // before moving on.
  if (given_) {
    foundation_internal::forgetResources(given_.get());
    given_ = nullptr;
  }
  if (ended_)
    return nullptr;
  if (!rootFolder_.empty()) {
    // Emptying the field makes this first step happen once, even when the folder fails to open.
    const std::string root = std::exchange(rootFolder_, std::string());
    if (!enter(AT_FDCWD, root, root, NSURL::fileURLWithPath(stringOf(root).get(), YES))) {
      ended_ = true;
      return nullptr;
    }
  }
  // Enters the folder given by the previous call, unless skipDescendants cleared it. Its items
  // therefore come before its remaining siblings: a folder a holding x, next to b, gives a, a/x,
  // b.
  if (!pendingFolder_.empty() && !levels_.empty()) {
    const std::string name = std::exchange(pendingFolder_, std::string());
    // enter may push a level and so move the stack's storage; the name and path are local copies,
    // and this reference is not used after the call.
    const Level &parent = levels_.back();
    const std::string path = parent.path == "/" ? "/" + name : parent.path + "/" + name;
    if (!enter(parent.folder, name, path, std::move(pendingFolderURL_))) {
      ended_ = true;
      return nullptr;
    }
  }
  while (!levels_.empty()) {
    Level &level = levels_.back();
    // A finished level is closed and the loop carries on in its parent, whose own next index still
    // marks where it left off.
    if (level.next >= level.entries.size()) {
      popLevel();
      continue;
    }
    const TBXFolderEntry &entry = level.entries[level.next++];
    unsigned int fileType = fileTypeOfEntry(entry.type);
    if (fileType == 0) {
      struct stat status {};
      // An item whose status cannot be read is reported to the handler and left out; the walk ends
      // if the handler refuses to go on.
      if (fstatat(level.folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        const std::string itemPath =
            level.path == "/" ? "/" + entry.name : level.path + "/" + entry.name;
        NSRef<CFStringRef> path = stringOf(itemPath);
        NSRef<CFErrorRef> error = NSError::fileErrorWithErrno(errno, path.get(), "opened", false);
        NSRef<CFURLRef> url = NSURL::fileURLWithPath(path.get(), NO);
        if (errorHandler_ && !errorHandler_(url.get(), error.get())) {
          ended_ = true;
          return nullptr;
        }
        continue;
      }
      fileType = status.st_mode & S_IFMT;
    }
    const bool isFolder = S_ISDIR(fileType);
    foundation_internal::PrefetchedResources resources;
    resources.fileType = fileType;
    // Flags are looked up when an option depends on them: for each item if hidden ones are
    // skipped, and for folders if packages are not to be entered. haveFlags records whether that
    // was done.
    resources.haveFlags = (options_ & NSDirectoryEnumerationSkipsHiddenFiles) ||
                          (isFolder && (options_ & NSDirectoryEnumerationSkipsPackageDescendants));
    if (resources.haveFlags)
      TBXCopyItemInfoAt(level.folder, entry.name.c_str(), fileType, &resources.flags);
    // Leaving here, before a folder is made pending, also keeps the contents of a hidden folder
    // out of the walk.
    if ((options_ & NSDirectoryEnumerationSkipsHiddenFiles) &&
        (resources.flags & kLSItemInfoIsInvisible))
      continue;
    // The URL is built from the raw name bytes, so a name that is not UTF-8 reaches it without
    // passing through text.
    given_ = NSRef<CFURLRef>::adopt(
        TBXCFURLCreateCopyAppendingPathBytes(nullptr, level.url.get(), entry.name.data(),
                                             static_cast<CFIndex>(entry.name.size()), isFolder));
    // A package is still given as an item; the option just keeps its contents from being walked.
    if (isFolder && !(options_ & NSDirectoryEnumerationSkipsSubdirectoryDescendants) &&
        !((options_ & NSDirectoryEnumerationSkipsPackageDescendants) &&
          (resources.flags & kLSItemInfoIsPackage))) {
      pendingFolder_ = entry.name;
      // This URL becomes the base for the folder's own items once it is entered.
      pendingFolderURL_ = given_;
    }
    foundation_internal::rememberResources(given_.get(), resources);
    return given_;
  }
  // Later calls return null at once.
  ended_ = true;
  return nullptr;
}

NSRef<NSDirectoryEnumerator *>
NSFileManager::enumeratorAtURL(CFURLRef url, CFArrayRef, NSDirectoryEnumerationOptions options,
                               NSDirectoryEnumerationErrorHandler errorHandler) const {
  // Null is returned for a missing URL, one that is not a file URL, or one with an empty path. A
  // folder that does not exist still gets an enumerator.
  if (!url || !NSURL::isFileURL(url))
    return nullptr;
  NSRef<CFStringRef> folderPath = NSURL::path(url);
  std::string folder = pathOf(folderPath.get());
  if (folder.empty())
    return nullptr;
  return NSObject::make<NSDirectoryEnumerator>(std::move(folder), options, std::move(errorHandler));
}
