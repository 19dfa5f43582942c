// The folder walk by directory descriptor, never through a link; resource forks are counted from
// their extended attribute.
#include "fileplugin/core/FolderWalk.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileSizeAdder.h"
#include "fileplugin/core/TextFromBytes.h"

#include <CoreServices/FolderWalk.h>

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace varnel {

namespace {

// One folder of the walk: held open (also by the file size adder while it has the folder's files)
// while it is among the deepest levels, its entries as read, the next one, and where its path
// ends in the walk's path text. A level let go of keeps its identity, to be checked when the walk
// comes back to it through ".." of the level below.
struct WalkLevel {
  explicit WalkLevel(int descriptor) : folder(std::make_shared<UniqueDescriptor>(descriptor)) {}
  std::shared_ptr<const UniqueDescriptor> folder;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<TBXFolderEntry> entries;
  std::size_t next = 0;
  std::size_t pathLength = 0;
};

// The levels a walk holds open, the deepest ones: as fts does, a tree of any depth costs the walk
// a bounded number of descriptors (far under the usual limit of 1,024), and a level let go of is
// opened again from the one below it.
constexpr std::size_t kOpenLevels = 32;

// Lets go of the level that fell out of the deepest kOpenLevels once `levels` grew by one,
// recording its identity first; the errno of a failed look at it.
int letGoOfShallowLevel(std::vector<std::unique_ptr<WalkLevel>> &levels) {
  if (levels.size() <= kOpenLevels)
    return 0;
  WalkLevel &level = *levels[levels.size() - kOpenLevels - 1];
  if (!level.folder)
    return 0;
  struct stat status {};
  if (fstat(level.folder->get(), &status) != 0)
    return errno;
  level.device = status.st_dev;
  level.inode = status.st_ino;
  level.folder.reset();
  return 0;
}

// Opens a level let go of again, through ".." of the level below it, and only while that is the
// folder the walk left (-43 where the level below was moved elsewhere meanwhile).
int32_t reopenLevel(const WalkLevel &below, WalkLevel &level) {
  const int descriptor = TBXOpenFolderAt(below.folder->get(), "..");
  if (descriptor < 0)
    return errnoToOSErr();
  auto reopened = std::make_shared<UniqueDescriptor>(descriptor);
  struct stat status {};
  if (fstat(descriptor, &status) != 0)
    return errnoToOSErr();
  if (status.st_dev != level.device || status.st_ino != level.inode)
    return kFileNotFoundError;
  level.folder = std::move(reopened);
  return 0;
}

unsigned char typeAt(int folder, const std::string &name, struct stat *status) {
  if (fstatat(folder, name.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0)
    return DT_UNKNOWN;
  if (S_ISREG(status->st_mode))
    return DT_REG;
  if (S_ISLNK(status->st_mode))
    return DT_LNK;
  if (S_ISDIR(status->st_mode))
    return DT_DIR;
  return DT_UNKNOWN;
}

bool countsAsFile(unsigned char type, const std::string &name, const FolderWalkOptions &options) {
  const bool hidden = name[0] == '.';
  return options.includeFiles && (type == DT_REG || (type == DT_LNK && options.includeLinks)) &&
         (!hidden || options.includeHidden);
}

// A folder size hands a folder's files to the adder as soon as the folder is read; its subfolders,
// and entries whose type the folder did not give, stay for the walk.
FolderFiles takeCountedFiles(WalkLevel &level, const FolderWalkOptions &options) {
  FolderFiles counted{level.folder, {}};
  std::vector<TBXFolderEntry> rest;
  for (TBXFolderEntry &entry : level.entries) {
    if (entry.type == DT_UNKNOWN || entry.type == DT_DIR)
      rest.push_back(std::move(entry));
    else if (countsAsFile(entry.type, entry.name, options))
      counted.files.push_back(std::move(entry));
  }
  level.entries = std::move(rest);
  return counted;
}

// Opens a folder of the walk and reads its entries; a folder that may not be read (or is busy)
// is passed over (a null level with 0), and so is one that stopped being a folder since its
// parent was read (a link in its place is never followed).
int32_t openWalkLevel(int parent, const std::string &name, std::unique_ptr<WalkLevel> *level) {
  level->reset();
  const int descriptor = TBXOpenFolderAt(parent, name.c_str());
  if (descriptor < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      return 0;
    const int32_t status = errnoToOSErr();
    return status == kFileBusyError ? 0 : status;
  }
  auto opened = std::make_unique<WalkLevel>(descriptor);
  if (int failure = TBXReadFolderEntries(descriptor, &opened->entries); failure != 0) {
    errno = failure;
    const int32_t status = errnoToOSErr();
    return status == kFileBusyError ? 0 : status;
  }
  *level = std::move(opened);
  return 0;
}

void appendDotEntries(const std::string &folderPath, std::size_t rootLength,
                      const FolderWalkOptions &options, tbx::Text &listing) {
  if (!options.sumSizes && options.listFolders && options.listDotEntries) {
    appendListingLine(folderPath, rootLength, ".", listing);
    appendListingLine(folderPath, rootLength, "..", listing);
  }
}

} // namespace

int32_t getFolderSizeOfSpec(const FileSpecRecord *record, const FolderWalkOptions &options,
                            tbx::Text &listing, uint64_t *total) {
  if (!record || !record->posixPathText)
    return kParameterError;
  std::string base = record->posixPathText;
  const std::size_t rootLength = base.size();
  return walkFolder(base, rootLength, "", options, listing, total);
}

// Depth first through an explicit stack of folders, each entered relative to its parent.
int32_t walkFolder(std::string &basePath, std::size_t rootLength, const std::string &name,
                   const FolderWalkOptions &options, tbx::Text &listing, uint64_t *total) {
  const std::size_t restoreLength = basePath.size();
  std::string path = basePath + name;
  std::vector<std::unique_ptr<WalkLevel>> levels;
  std::unique_ptr<WalkLevel> top;
  if (int32_t status = openWalkLevel(AT_FDCWD, path, &top); status != 0 || !top)
    return status;
  if (path.empty() || path.back() != '/')
    path += '/';
  top->pathLength = path.size();
  const bool listMode = !options.sumSizes;
  FileSizeAdder adder;
  if (!listMode)
    adder.add(takeCountedFiles(*top, options));
  levels.push_back(std::move(top));
  appendDotEntries(path, rootLength, options, listing);
  int32_t status = 0;
  while (!levels.empty() && status == 0) {
    WalkLevel &level = *levels.back();
    if (level.next == level.entries.size()) {
      const std::unique_ptr<WalkLevel> done = std::move(levels.back());
      levels.pop_back();
      if (levels.empty())
        continue;
      path.resize(levels.back()->pathLength);
      if (!levels.back()->folder)
        status = reopenLevel(*done, *levels.back());
      continue;
    }
    const TBXFolderEntry &entry = level.entries[level.next++];
    const int folder = level.folder->get();
    unsigned char type = entry.type;
    struct stat entryStatus {};
    if (type == DT_UNKNOWN)
      type = typeAt(folder, entry.name, &entryStatus);
    const bool hidden = entry.name[0] == '.';
    if (type == DT_DIR) {
      if (listMode && options.listFolders && (!hidden || options.includeHidden))
        appendListingLine(path, rootLength, entry.name, listing);
      if ((hidden && !options.includeHidden) || !options.recurse)
        continue;
      std::unique_ptr<WalkLevel> deeper;
      status = openWalkLevel(folder, entry.name, &deeper);
      if (!deeper)
        continue;
      path += entry.name;
      path += '/';
      deeper->pathLength = path.size();
      if (!listMode)
        adder.add(takeCountedFiles(*deeper, options));
      levels.push_back(std::move(deeper));
      if (int failure = letGoOfShallowLevel(levels); failure != 0) {
        errno = failure;
        status = errnoToOSErr();
      }
      appendDotEntries(path, rootLength, options, listing);
      continue;
    }
    if (!countsAsFile(type, entry.name, options))
      continue;
    if (listMode)
      appendListingLine(path, rootLength, entry.name, listing);
    else
      *total += sizeWithResourceFork(folder, entry.name, type);
  }
  if (status == 0 && !listMode)
    *total += adder.total();
  basePath.resize(restoreLength);
  return status;
}

void appendListingLine(const std::string &folderPath, std::size_t rootLength,
                       const std::string &name, tbx::Text &listing) {
  if (folderPath.size() > rootLength + 1) {
    std::string relative = folderPath.substr(rootLength);
    if (!relative.empty() && relative[0] == '/')
      relative.erase(0, 1);
    appendCString(relative.c_str(), listing, 4);
  }
  appendCString((name + "\r").c_str(), listing, 4);
}

int32_t findRegularFileInFolder(std::string &folderPath, std::string *name, bool skipHidden) {
  DIR *folder = opendir(folderPath.c_str());
  if (!folder) {
    const int32_t status = errnoToOSErr();
    return status == kFileBusyError ? 0 : status;
  }
  folderPath += '/';
  int32_t status = kFileNotFoundError;
  while (const dirent *entry = readdir(folder)) {
    if (entry->d_type != DT_REG || (skipHidden && entry->d_name[0] == '.'))
      continue;
    *name = entry->d_name;
    status = 0;
    break;
  }
  closedir(folder);
  return status;
}

} // namespace varnel
