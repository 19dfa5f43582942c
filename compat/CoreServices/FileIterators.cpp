// Catalogue iterators of the File Manager stand-in: a folder's entries in name order, flat or
// down the whole subtree, fetched in batches with their catalogue information.
#include "FileManagerInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>

using namespace tbxfiles;

namespace {

// One folder being read: its path, its sorted entry names and the next one to give.
struct FolderLevel {
  std::string path;
  std::vector<std::string> names;
  size_t next = 0;
  bool read = false;
  dev_t device = 0;
};

} // namespace

struct OpaqueFSIterator {
  bool subtree = false;
  bool searching = false;          // a catalogue search stays on the container's file system
  std::vector<FolderLevel> levels; // the container first; deeper folders of a subtree walk after
};

namespace {

// One entry of the innermost folder being read.
struct IteratedEntry {
  std::string name;
  std::string path;
  struct stat status {};
  FSRef ref{};
  dev_t folderDevice = 0;
};
enum class IterationStep { Entry, FolderDone, ReadFailed, Gone };

// Reads the innermost folder when it has not been read yet (ReadFailed pops it and gives the
// errno), pops it once exhausted (FolderDone), and otherwise gives its next entry (Gone when the
// entry vanished since the folder was read).
IterationStep nextIteratedEntry(OpaqueFSIterator *iterator, IteratedEntry *entry, int *failure) {
  FolderLevel &level = iterator->levels.back();
  if (!level.read) {
    level.read = true;
    struct stat folderStatus {};
    if (lstat(level.path.c_str(), &folderStatus) == 0)
      level.device = folderStatus.st_dev;
    if (*failure = tbxfiles::readSortedEntries(level.path, &level.names); *failure != 0) {
      iterator->levels.pop_back();
      return IterationStep::ReadFailed;
    }
  }
  if (level.next >= level.names.size()) {
    iterator->levels.pop_back();
    return IterationStep::FolderDone;
  }
  entry->name = level.names[level.next++];
  entry->path = tbxfiles::childPath(level.path, entry->name);
  entry->folderDevice = level.device;
  if (lstat(entry->path.c_str(), &entry->status) != 0 ||
      tbxfiles::makeRef(entry->path, &entry->ref) != noErr)
    return IterationStep::Gone;
  return IterationStep::Entry;
}

} // namespace

namespace tbxfiles {

int readSortedEntries(const std::string &folder, std::vector<std::string> *names) {
  names->clear();
  DIR *stream = opendir(folder.c_str());
  if (!stream)
    return errno;
  errno = 0;
  while (const dirent *entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names->emplace_back(entry->d_name);
    errno = 0;
  }
  const int failure = errno;
  closedir(stream);
  // std::string compares as unsigned bytes, the order of the names' UTF-8 form.
  std::sort(names->begin(), names->end());
  return failure;
}

} // namespace tbxfiles

OSErr FSOpenIterator(const FSRef *container, FSIteratorFlags iteratorFlags, FSIterator *iterator) {
  if (!iterator)
    return paramErr;
  *iterator = nullptr;
  if (iteratorFlags & ~static_cast<FSIteratorFlags>(kFSIterateSubtree | kFSIterateDelete))
    return paramErr;
  std::string path;
  struct stat status {};
  if (OSErr error = pathOfRef(container, &path, &status); error != noErr)
    return error;
  if (!S_ISDIR(status.st_mode))
    return errFSNotAFolder;
  auto opened = std::make_unique<OpaqueFSIterator>();
  opened->subtree = (iteratorFlags & kFSIterateSubtree) != 0;
  // The folder is read by the first batch, which reports a refusal.
  FolderLevel top;
  top.path = path;
  opened->levels.push_back(std::move(top));
  *iterator = opened.release();
  return noErr;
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
  ItemCount count = 0;
  while (count < maxObjects) {
    if (iterator->levels.empty())
      break;
    IteratedEntry entry;
    int failure = 0;
    const IterationStep step = nextIteratedEntry(iterator, &entry, &failure);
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
    const std::string &name = entry.name;
    const std::string &path = entry.path;
    const dev_t folderDevice = entry.folderDevice;
    const struct stat &status = entry.status;
    const FSRef &ref = entry.ref;
    // Only a mount point can be a volume's root, named by the volume; any other entry is named
    // by itself without a look at the volume list.
    const bool mountPoint = status.st_dev != folderDevice;
    if (catalogInfos || (names && mountPoint))
      if (FSGetCatalogInfo(&ref, catalogInfos ? whichInfo : kFSCatInfoNone,
                           catalogInfos ? &catalogInfos[count] : nullptr,
                           names && mountPoint ? &names[count] : nullptr, nullptr,
                           nullptr) != noErr)
        continue;
    if (names && !mountPoint)
      uniNameOf(name, &names[count]);
    if (refs)
      refs[count] = ref;
    ++count;
    if (iterator->subtree && S_ISDIR(status.st_mode) && !iterator->searching) {
      // A subfolder that may not be read is given, but not entered.
      FolderLevel deeper;
      deeper.path = path;
      deeper.read = true;
      deeper.device = status.st_dev;
      if (readSortedEntries(path, &deeper.names) == 0)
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
  ItemCount count = 0;
  while (count < paramBlock->maximumItems && !iterator->levels.empty()) {
    IteratedEntry entry;
    int failure = 0;
    // A folder that cannot be read holds nothing the search can see.
    const IterationStep step = nextIteratedEntry(iterator, &entry, &failure);
    if (step == IterationStep::ReadFailed || step == IterationStep::FolderDone)
      continue;
    if (step == IterationStep::Gone) {
      paramBlock->containerChanged = true;
      continue;
    }
    const std::string &path = entry.path;
    const struct stat &status = entry.status;
    const FSRef &ref = entry.ref;
    // Another file system mounted inside is another volume's catalogue.
    if (status.st_dev != entry.folderDevice)
      continue;
    HFSUniStr255 entryName{};
    uniNameOf(entry.name, &entryName);
    FSCatalogInfo info{};
    const bool wanted = nameMatches(entryName, *search) &&
                        FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info,
                                         nullptr, nullptr, nullptr) == noErr &&
                        informationMatches(info, *search);
    if (S_ISDIR(status.st_mode)) {
      FolderLevel deeper;
      deeper.path = path;
      deeper.device = status.st_dev;
      iterator->levels.push_back(std::move(deeper));
    }
    if (!wanted)
      continue;
    if (paramBlock->catalogInfo &&
        FSGetCatalogInfo(&ref, paramBlock->whichInfo, &paramBlock->catalogInfo[count], nullptr,
                         nullptr, nullptr) != noErr)
      continue;
    if (paramBlock->refs)
      paramBlock->refs[count] = ref;
    if (paramBlock->names)
      paramBlock->names[count] = entryName;
    ++count;
  }
  paramBlock->actualItems = count;
  return paramBlock->ioResult = iterator->levels.empty() ? errFSNoMoreItems : noErr;
}
