// Catalogue iterators of the File Manager stand-in: a folder's entries in name order, flat or
// down the whole subtree, fetched in batches with their catalogue information. Each folder is
// held open while its entries are given, and deeper folders are opened relative to it, so that an
// iteration never follows a link out of its tree.
#include "AttributeCompanion.h"
#include "FileManagerInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace tbxfiles;

namespace {

// One folder being read: the folder held open, its sorted entries and the next one to give. A
// folder that may not be read keeps its errno until the batch that reports it.
struct FolderLevel {
  std::shared_ptr<HeldFolder> folder;
  std::vector<TBXFolderEntry> entries;
  size_t next = 0;
  bool read = false;
  int failure = 0;
};

} // namespace

struct OpaqueFSIterator {
  bool subtree = false;
  bool searching = false; // a catalogue search stays on the container's file system
  TBXCompanionListing listing = TBXCompanionListing::shown;
  std::vector<FolderLevel> levels; // the container first; deeper folders of a subtree walk after
  // The folders of the items the last batch gave, held until the next batch or the close even
  // when the walk is done with them, so that the caller reaches those items through them.
  std::vector<std::shared_ptr<HeldFolder>> givenFolders;
};

namespace {

// One entry of the innermost folder being read, with the folder that holds it.
struct IteratedEntry {
  const TBXFolderEntry *entry = nullptr;
  std::shared_ptr<HeldFolder> folder;
  struct stat status {};
  FSRef ref{};
};
enum class IterationStep { Entry, FolderDone, ReadFailed, Gone };

void holdGivenFolder(OpaqueFSIterator *iterator, const std::shared_ptr<HeldFolder> &folder) {
  if (iterator->givenFolders.empty() || iterator->givenFolders.back() != folder)
    iterator->givenFolders.push_back(folder);
}

// Opens the folder `name` of an open folder (a path with AT_FDCWD) as a level to read; false with
// errno when it cannot be, or when it is not the folder expected (ENOENT).
bool openLevel(int parent, const std::string &name, UInt32 pathIndex, const struct stat *expected,
               FolderLevel *level) {
  const int descriptor = TBXOpenFolderAt(parent, name.c_str());
  if (descriptor < 0)
    return false;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 ||
      (expected && (status.st_dev != expected->st_dev || status.st_ino != expected->st_ino))) {
    close(descriptor);
    errno = ENOENT;
    return false;
  }
  level->folder = holdFolder(descriptor, pathIndex, status);
  return true;
}

// The status of an entry: from the folder's entry where that tells enough, else from fstatat.
bool entryStatus(const HeldFolder &folder, const TBXFolderEntry &entry, bool needsStatus,
                 struct stat *status) {
  // Only a folder can be a mount point, whose device and inode the entry does not give; an entry
  // of a disk that gives no inode numbers is known by its status's.
  if (needsStatus || entry.type == DT_UNKNOWN || entry.type == DT_DIR || entry.inode == 0)
    return fstatat(folder.descriptor, entry.name.c_str(), status, AT_SYMLINK_NOFOLLOW) == 0;
  *status = {};
  status->st_dev = folder.device;
  status->st_ino = entry.inode;
  switch (entry.type) {
  case DT_REG:
    status->st_mode = S_IFREG;
    break;
  case DT_LNK:
    status->st_mode = S_IFLNK;
    break;
  case DT_FIFO:
    status->st_mode = S_IFIFO;
    break;
  case DT_SOCK:
    status->st_mode = S_IFSOCK;
    break;
  case DT_CHR:
    status->st_mode = S_IFCHR;
    break;
  default:
    status->st_mode = S_IFBLK;
    break;
  }
  return true;
}

// Reads the innermost folder when it has not been read yet (ReadFailed pops it and gives the
// errno), pops it once exhausted (FolderDone), and otherwise gives its next entry (Gone when the
// entry vanished since the folder was read).
IterationStep nextIteratedEntry(OpaqueFSIterator *iterator, bool needsStatus, IteratedEntry *entry,
                                int *failure) {
  FolderLevel &level = iterator->levels.back();
  if (!level.read) {
    level.read = true;
    if (level.failure == 0)
      level.failure = TBXReadFolderEntries(level.folder->descriptor, &level.entries);
    if (level.failure == 0)
      TBXLeaveOutCompanions(level.folder->descriptor, level.entries, iterator->listing);
    if (level.failure != 0) {
      *failure = level.failure;
      iterator->levels.pop_back();
      return IterationStep::ReadFailed;
    }
  }
  if (level.next >= level.entries.size()) {
    iterator->levels.pop_back();
    return IterationStep::FolderDone;
  }
  entry->entry = &level.entries[level.next++];
  entry->folder = level.folder;
  if (!entryStatus(*level.folder, *entry->entry, needsStatus, &entry->status))
    return IterationStep::Gone;
  makeEntryRef(*level.folder, entry->entry->name, entry->status, &entry->ref);
  return IterationStep::Entry;
}

// A deeper level of a subtree walk for an entry that is a folder; false when it may not be
// opened (it is then given, but not entered).
bool openDeeperLevel(const IteratedEntry &entry, FolderLevel *deeper) {
  const UInt32 pathIndex = indexOfChild(entry.folder->pathIndex, entry.entry->name);
  return pathIndex != 0 &&
         openLevel(entry.folder->descriptor, entry.entry->name, pathIndex, &entry.status, deeper);
}

} // namespace

namespace tbxfiles {

int readSortedEntries(const std::string &folder, std::vector<std::string> *names) {
  names->clear();
  const int descriptor = TBXOpenFolderAt(AT_FDCWD, folder.c_str());
  if (descriptor < 0)
    return errno;
  std::vector<TBXFolderEntry> entries;
  const int failure = TBXReadFolderEntries(descriptor, &entries);
  close(descriptor);
  for (TBXFolderEntry &entry : entries)
    names->push_back(std::move(entry.name));
  return failure;
}

} // namespace tbxfiles

OSErr FSOpenIterator(const FSRef *container, FSIteratorFlags iteratorFlags, FSIterator *iterator) {
  if (!iterator)
    return paramErr;
  *iterator = nullptr;
  if (iteratorFlags & ~static_cast<FSIteratorFlags>(kFSIterateSubtree | kFSIterateDelete |
                                                    kTBXIterateForCopyWithoutAttributes))
    return paramErr;
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(container, &access, nullptr, &status); error != noErr)
    return error;
  if (!S_ISDIR(status.st_mode))
    return errFSNotAFolder;
  auto opened = std::make_unique<OpaqueFSIterator>();
  opened->subtree = (iteratorFlags & kFSIterateSubtree) != 0;
  if (iteratorFlags & kTBXIterateForCopyWithoutAttributes)
    opened->listing = TBXCompanionListing::copiedToDiskWithoutAttributes;
  FolderLevel top;
  if (!openLevel(access.folder(), access.name(), access.pathIndex(), &status, &top)) {
    // A folder that may not be read is reported by the first batch.
    if (errno != EACCES)
      return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? fnfErr
                                                                   : TBXOSErrFromErrno(errno);
    top.failure = EACCES;
  }
  opened->levels.push_back(std::move(top));
  *iterator = opened.release();
  return noErr;
}

struct OpaqueTBXFolderHold {
  std::shared_ptr<HeldFolder> folder;
};

OSErr TBXHoldFolder(const FSRef *folder, TBXFolderHold *hold) {
  if (!hold)
    return paramErr;
  *hold = nullptr;
  std::shared_ptr<HeldFolder> held;
  if (OSErr error = openFolderOfRef(folder, &held, nullptr); error != noErr)
    return error;
  *hold = tbxfiles::holdOf(std::move(held));
  return noErr;
}

TBXFolderHold tbxfiles::holdOf(std::shared_ptr<HeldFolder> folder) {
  return new OpaqueTBXFolderHold{std::move(folder)};
}

void TBXReleaseFolder(TBXFolderHold hold) {
  delete hold;
}

int TBXDescriptorOfFolderHold(TBXFolderHold hold) {
  return hold && hold->folder ? hold->folder->descriptor : -1;
}

OSErr FSCloseIterator(FSIterator iterator) {
  if (!iterator)
    return paramErr;
  delete iterator;
  return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maxObjects, ItemCount *actualObjects,
                           Boolean *containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo *catalogInfos, FSRef *refs, void *, HFSUniStr255 *names) {
  if (actualObjects)
    *actualObjects = 0;
  if (containerChanged)
    *containerChanged = false;
  if (!iterator || maxObjects == 0)
    return paramErr;
  const bool needsStatus = catalogInfos && catalogInfoNeedsStatus(whichInfo);
  iterator->givenFolders.clear();
  ItemCount count = 0;
  while (count < maxObjects) {
    if (iterator->levels.empty())
      break;
    IteratedEntry entry;
    int failure = 0;
    const IterationStep step = nextIteratedEntry(iterator, needsStatus, &entry, &failure);
    if (step == IterationStep::ReadFailed) {
      if (actualObjects)
        *actualObjects = count;
      return TBXOSErrFromErrno(failure);
    }
    if (step == IterationStep::FolderDone)
      continue;
    if (step == IterationStep::Gone) {
      // Gone since the folder was read.
      if (containerChanged)
        *containerChanged = true;
      continue;
    }
    const std::string &name = entry.entry->name;
    // Only a mount point can be a volume's root, named by the volume; any other entry is named
    // by itself without a look at the volume list.
    const bool mountPoint = entry.status.st_dev != entry.folder->device;
    if (catalogInfos)
      fillCatalogInfo(entry.folder->descriptor, name, &entry.ref, entry.status, whichInfo,
                      &catalogInfos[count]);
    if (names && mountPoint &&
        FSGetCatalogInfo(&entry.ref, kFSCatInfoNone, nullptr, &names[count], nullptr, nullptr) !=
            noErr)
      continue;
    if (names && !mountPoint)
      uniNameOf(name, &names[count]);
    if (refs)
      refs[count] = entry.ref;
    ++count;
    holdGivenFolder(iterator, entry.folder);
    if (iterator->subtree && S_ISDIR(entry.status.st_mode) && !iterator->searching) {
      // A subfolder that may not be read is given, but not entered.
      FolderLevel deeper;
      if (openDeeperLevel(entry, &deeper))
        iterator->levels.push_back(std::move(deeper));
    }
  }
  if (actualObjects)
    *actualObjects = count;
  return iterator->levels.empty() ? errFSNoMoreItems : noErr;
}

namespace {

std::atomic<ItemCount> catalogueSearches{0};

bool nameMatches(const HFSUniStr255 &name, const FSSearchParams &search) {
  if (!(search.searchBits & (fsSBPartialName | fsSBFullName)))
    return true;
  CFStringRef entry = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
  CFStringRef wanted = CFStringCreateWithCharacters(nullptr, search.searchName,
                                                    static_cast<CFIndex>(search.searchNameLength));
  bool matched = false;
  if (entry && wanted) {
    if (search.searchBits & fsSBFullName)
      matched = CFStringCompare(entry, wanted, kCFCompareCaseInsensitive) == kCFCompareEqualTo;
    else
      matched = CFStringFind(entry, wanted, kCFCompareCaseInsensitive).location != kCFNotFound;
  }
  if (entry)
    CFRelease(entry);
  if (wanted)
    CFRelease(wanted);
  return matched;
}

bool maskedEqual(UInt32 value, UInt32 wanted, UInt32 mask) {
  return (value & mask) == (wanted & mask);
}

bool informationMatches(const FSCatalogInfo &info, const FSSearchParams &search) {
  const FSCatalogInfo *values = search.searchInfo1;
  const FSCatalogInfo *masks = search.searchInfo2;
  if (!values || !masks)
    return true;
  if ((search.searchBits & fsSBFlAttrib) &&
      !maskedEqual(info.nodeFlags, values->nodeFlags, masks->nodeFlags))
    return false;
  if (search.searchBits & fsSBFlFndrInfo) {
    FileInfo item{}, value{}, mask{};
    std::memcpy(&item, info.finderInfo, sizeof item);
    std::memcpy(&value, values->finderInfo, sizeof value);
    std::memcpy(&mask, masks->finderInfo, sizeof mask);
    if (!maskedEqual(item.fileType, value.fileType, mask.fileType) ||
        !maskedEqual(item.fileCreator, value.fileCreator, mask.fileCreator) ||
        !maskedEqual(item.finderFlags, value.finderFlags, mask.finderFlags))
      return false;
  }
  return true;
}

} // namespace

ItemCount TBXCatalogSearchCount() {
  return catalogueSearches.load();
}

OSErr PBCatalogSearchSync(FSCatalogBulkParam *paramBlock) {
  if (!paramBlock)
    return paramErr;
  paramBlock->actualItems = 0;
  paramBlock->containerChanged = false;
  FSIterator iterator = paramBlock->iterator;
  const FSSearchParams *search = paramBlock->searchParams;
  if (!iterator || !iterator->subtree || !search || paramBlock->maximumItems == 0 ||
      (search->searchNameLength > 0 && !search->searchName))
    return paramBlock->ioResult = paramErr;
  ++catalogueSearches;
  iterator->searching = true;
  iterator->givenFolders.clear();
  ItemCount count = 0;
  while (count < paramBlock->maximumItems && !iterator->levels.empty()) {
    IteratedEntry entry;
    int failure = 0;
    // A folder that cannot be read holds nothing the search can see.
    const IterationStep step = nextIteratedEntry(iterator, false, &entry, &failure);
    if (step == IterationStep::ReadFailed || step == IterationStep::FolderDone)
      continue;
    if (step == IterationStep::Gone) {
      paramBlock->containerChanged = true;
      continue;
    }
    const std::string &name = entry.entry->name;
    const FSRef &ref = entry.ref;
    // Another file system mounted inside is another volume's catalogue.
    if (entry.status.st_dev != entry.folder->device)
      continue;
    HFSUniStr255 entryName{};
    uniNameOf(name, &entryName);
    bool wanted = nameMatches(entryName, *search);
    if (wanted) {
      FSCatalogInfo info{};
      fillCatalogInfo(entry.folder->descriptor, name, &ref, entry.status,
                      kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info);
      wanted = informationMatches(info, *search);
    }
    if (S_ISDIR(entry.status.st_mode)) {
      FolderLevel deeper;
      if (openDeeperLevel(entry, &deeper))
        iterator->levels.push_back(std::move(deeper));
    }
    if (!wanted)
      continue;
    if (paramBlock->catalogInfo) {
      struct stat status = entry.status;
      if (catalogInfoNeedsStatus(paramBlock->whichInfo) &&
          fstatat(entry.folder->descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      fillCatalogInfo(entry.folder->descriptor, name, &ref, status, paramBlock->whichInfo,
                      &paramBlock->catalogInfo[count]);
    }
    if (paramBlock->refs)
      paramBlock->refs[count] = ref;
    if (paramBlock->names)
      paramBlock->names[count] = entryName;
    ++count;
    holdGivenFolder(iterator, entry.folder);
  }
  paramBlock->actualItems = count;
  return paramBlock->ioResult = iterator->levels.empty() ? errFSNoMoreItems : noErr;
}
