// Counting the entries of a tree as zip names them, depth first through an explicit stack of
// open folders.
#include "fileplugin/operations/archives/ZipSourceWalk.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <CoreServices/FolderWalk.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace varnel {

namespace {

// One open folder of the walk, its entries, the next one to look at, and the length of the
// name prefix (its own name and "/") that its entries are named under.
struct OpenFolder {
  explicit OpenFolder(int descriptor) : folder(descriptor) {}
  UniqueDescriptor folder;
  std::vector<TBXFolderEntry> entries;
  std::size_t next = 0;
  std::size_t prefixLength = 0;
};

int32_t openFolder(int parent, const char *name, std::size_t prefixLength,
                   std::vector<std::unique_ptr<OpenFolder>> &stack) {
  auto opened = std::make_unique<OpenFolder>(TBXOpenFolderAt(parent, name));
  if (!opened->folder.valid())
    return errnoToOSErr();
  if (int failure = TBXReadFolderEntries(opened->folder.get(), &opened->entries); failure != 0) {
    errno = failure;
    return errnoToOSErr();
  }
  opened->prefixLength = prefixLength;
  stack.push_back(std::move(opened));
  return 0;
}

// Counts one item named `name` in the open folder; a folder is put on the stack with its name
// and "/" as the prefix of its entries. The type its folder's entry gives (DT_UNKNOWN when there
// is none) spares a status call for each file and link: the walk stays far below zip's own.
int32_t countItem(int folder, const std::string &name, unsigned char type, std::string &zipName,
                  uint64_t *entries, std::vector<std::unique_ptr<OpenFolder>> &stack) {
  if (zipName.size() > kLongestZipName)
    return kBadNameError;
  if (type == DT_UNKNOWN) {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return errnoToOSErr();
    type = S_ISREG(status.st_mode)   ? DT_REG
           : S_ISLNK(status.st_mode) ? DT_LNK
           : S_ISDIR(status.st_mode) ? DT_DIR
                                     : DT_FIFO;
  }
  ++*entries;
  if (type == DT_REG || type == DT_LNK)
    return 0;
  if (type != DT_DIR)
    return kOpenFailedError;
  zipName += '/';
  if (zipName.size() > kLongestZipName)
    return kBadNameError;
  return openFolder(folder, name.c_str(), zipName.size(), stack);
}

} // namespace

int32_t countZipEntries(int workingFolder, const std::string &operand, uint64_t *entries) {
  *entries = 0;
  std::vector<std::unique_ptr<OpenFolder>> stack;
  std::string zipName;
  if (operand == ".") {
    if (int32_t status = openFolder(workingFolder, ".", 0, stack); status != 0)
      return status;
  } else {
    // zip names an item handed to it as "./-name" without its "./".
    zipName = operand.rfind("./", 0) == 0 ? operand.substr(2) : operand;
    if (int32_t status = countItem(workingFolder, operand, DT_UNKNOWN, zipName, entries, stack);
        status != 0)
      return status;
  }
  while (!stack.empty()) {
    OpenFolder &level = *stack.back();
    if (level.next == level.entries.size()) {
      stack.pop_back();
      continue;
    }
    const TBXFolderEntry &entry = level.entries[level.next++];
    zipName.resize(level.prefixLength);
    zipName += entry.name;
    if (int32_t status =
            countItem(level.folder.get(), entry.name, entry.type, zipName, entries, stack);
        status != 0)
      return status;
  }
  return 0;
}

} // namespace varnel
