// The folder walk over opendir and readdir; resource forks are counted from their extended
// attribute.
#include "fileplugin/core/FolderWalk.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/TextFromBytes.h"

#include <CoreServices/Files.h>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace varnel {

namespace {

unsigned char typeOfPath(const std::string &path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0)
    return DT_UNKNOWN;
  if (S_ISREG(status.st_mode))
    return DT_REG;
  if (S_ISLNK(status.st_mode))
    return DT_LNK;
  if (S_ISDIR(status.st_mode))
    return DT_DIR;
  return DT_UNKNOWN;
}

uint64_t sizeWithResourceFork(const std::string &path) {
  uint64_t size = 0;
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0)
    size += static_cast<uint64_t>(status.st_size);
  const ssize_t fork = lgetxattr(path.c_str(), kTBXResourceForkAttributeName, nullptr, 0);
  if (fork > 0)
    size += static_cast<uint64_t>(fork);
  return size;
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

int32_t walkFolder(std::string &basePath, std::size_t rootLength, const std::string &name,
                   const FolderWalkOptions &options, tbx::Text &listing, uint64_t *total) {
  const std::size_t restoreLength = basePath.size();
  std::string folderPath = basePath + name;
  DIR *folder = opendir(folderPath.c_str());
  if (!folder) {
    const int32_t status = errnoToOSErr();
    return status == kFileBusyError ? 0 : status;
  }
  if (folderPath.empty() || folderPath.back() != '/')
    folderPath += '/';
  basePath = folderPath;
  int32_t status = 0;
  while (status == 0) {
    errno = 0;
    const dirent *entry = readdir(folder);
    if (!entry)
      break;
    status = walkFolderEntry(basePath, rootLength, entry->d_name, entry->d_type, options, listing,
                             total);
  }
  closedir(folder);
  basePath.resize(restoreLength);
  return status;
}

int32_t walkFolderEntry(const std::string &folderPath, std::size_t rootLength,
                        const std::string &name, unsigned char type,
                        const FolderWalkOptions &options, tbx::Text &listing, uint64_t *total) {
  const std::string path = folderPath + name;
  if (type == DT_UNKNOWN)
    type = typeOfPath(path);
  const bool hidden = !name.empty() && name[0] == '.';
  const bool listMode = !options.sumSizes;
  if (type == DT_DIR) {
    const bool dotEntry = name == "." || name == "..";
    if (dotEntry) {
      if (listMode && options.listFolders && options.listDotEntries)
        appendListingLine(folderPath, rootLength, name, listing);
      return 0;
    }
    if (listMode && options.listFolders && (!hidden || options.includeHidden))
      appendListingLine(folderPath, rootLength, name, listing);
    if ((hidden && !options.includeHidden) || !options.recurse)
      return 0;
    std::string base = folderPath;
    return walkFolder(base, rootLength, name, options, listing, total);
  }
  if (!options.includeFiles)
    return 0;
  const bool counts = type == DT_REG || (type == DT_LNK && options.includeLinks);
  if (!counts || (hidden && !options.includeHidden))
    return 0;
  if (listMode)
    appendListingLine(folderPath, rootLength, name, listing);
  else
    *total += sizeWithResourceFork(path);
  return 0;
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
