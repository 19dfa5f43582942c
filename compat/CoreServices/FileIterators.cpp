// Catalogue iterators of the File Manager stand-in: a folder's entries in name order, flat or
// down the whole subtree, fetched in batches with their catalogue information.
#include "FileManagerInternal.h"

#include <algorithm>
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
  std::vector<FolderLevel> levels; // the container first; deeper folders of a subtree walk after
};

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
    FolderLevel &level = iterator->levels.back();
    if (!level.read) {
      level.read = true;
      struct stat folderStatus {};
      if (lstat(level.path.c_str(), &folderStatus) == 0)
        level.device = folderStatus.st_dev;
      if (int failure = readSortedEntries(level.path, &level.names); failure != 0) {
        iterator->levels.pop_back();
        if (actualObjects)
          *actualObjects = count;
        return TBXOSErrFromErrno(failure);
      }
    }
    if (level.next >= level.names.size()) {
      iterator->levels.pop_back();
      continue;
    }
    const std::string &name = level.names[level.next++];
    const std::string path = childPath(level.path, name);
    const dev_t folderDevice = level.device;
    struct stat status {};
    FSRef ref{};
    if (lstat(path.c_str(), &status) != 0 || makeRef(path, &ref) != noErr) {
      // Gone since the folder was read.
      if (containerChanged)
        *containerChanged = true;
      continue;
    }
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
    if (iterator->subtree && S_ISDIR(status.st_mode)) {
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
