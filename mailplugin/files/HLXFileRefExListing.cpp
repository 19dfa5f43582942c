// HLXFileRefEx: folder listings by name and as typed records, and the removal of folder trees.
// Both walk folders through descriptors and reach every item by the bytes its folder gave, so a
// name that is not UTF-8 is listed and removed like any other, and no name can stand for its
// own folder.
#include "mailplugin/files/HLXFileRefEx.h"

#include <CoreServices/FileNameText.h>
#include <CoreServices/FolderWalk.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HLXFileRefOperationSupport.h"
#include "mailplugin/files/HLXFileRefText.h"
#include "mailplugin/text/decodeCFDateTime.h"
#include "mailplugin/text/ucstringCFString.h"

namespace {

// An open folder, closed when it goes.
class FolderDescriptor {
public:
  explicit FolderDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FolderDescriptor() {
    if (descriptor_ >= 0)
      close(descriptor_);
  }
  FolderDescriptor(const FolderDescriptor &) = delete;
  FolderDescriptor &operator=(const FolderDescriptor &) = delete;
  int get() const { return descriptor_; }
  bool isOpen() const { return descriptor_ >= 0; }

private:
  int descriptor_;
};

// The listings' common test: the reference must name an existing folder.
bool checkFolder(HLXFileRefEx &reference) {
  ucstring &error = reference.mutableErrorString();
  switch (fileRefItemState(reference)) {
  case FileRefItemState::invalid:
    error = fileRefText("Path is invalid: ") + reference.pathAsString(pathStyleStored, true);
    return false;
  case FileRefItemState::file:
    error = fileRefText("Folder is not a folder (it's a file): ") +
            reference.getLastItem(pathStyleStored);
    return false;
  case FileRefItemState::missing:
    error = fileRefText("Folder does not exist: ") + reference.getLastItem(pathStyleStored);
    return false;
  case FileRefItemState::folder:
    break;
  }
  return true;
}

void logLine(const ucstring &text) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, __LINE__, text);
}

// True when the item at the path is itself a symbolic link.
bool isSymbolicLink(NSFileManager *manager, const ucstring &path) {
  NSRef<CFStringRef> pathString = fileRefPathString(path);
  if (!pathString)
    return false;
  NSRef<CFDictionaryRef> attributes = manager->attributesOfItemAtPath(pathString.get(), nullptr);
  return attributes && CFEqual(NSDictionary::fileType(attributes.get()), NSFileTypeSymbolicLink);
}

// The text of a name or path as the folders hold it.
ucstring textOfDiskPath(const std::string &bytes) {
  return ucstringFromUTF8String(TBXTextOfFileSystemPath(bytes));
}

// The bytes on disk of the reference's item.
std::string diskPathOf(const HLXFileRef &reference) {
  return TBXFileSystemPathOfText(
      ucstringToUTF8String(reference.pathAsString(pathStylePOSIX, true)));
}

std::string childDiskPath(const std::string &folder, const std::string &name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

// "; System Error: " and the system's description of a failure on the item at the path.
ucstring systemFailureTail(int failure, const std::string &path, const char *operation,
                           bool writing) {
  NSRef<CFStringRef> pathString = fileRefPathString(textOfDiskPath(path));
  return fileRefFailureTail(
      NSError::fileErrorWithErrno(failure, pathString.get(), operation, writing).get());
}

HLXDateTime dateTimeAt(CFAbsoluteTime time) {
  NSRef<CFDateRef> date = NSRef<CFDateRef>::adopt(CFDateCreate(nullptr, time));
  HLXDateTime value;
  value.encodeDateTime(decodeCFDateTime(date.get()));
  return value;
}

// One item of the open folder, read without following a final link; false when it has gone.
bool readEntry(int folder, const TBXFolderEntry &item, uint16_t fieldMask,
               HLXFileRefListEntry *entry) {
  struct stat status {};
  if (fstatat(folder, item.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  entry->name = textOfDiskPath(item.name);
  entry->diskName = item.name;
  entry->isFolder = S_ISDIR(status.st_mode);
  if ((fieldMask & listFieldSize) && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
    entry->hasSize = true;
    entry->size = static_cast<int64_t>(status.st_size);
  }
  if (fieldMask & listFieldModificationDate) {
    entry->hasModificationDate = true;
    entry->modificationDate =
        dateTimeAt(static_cast<double>(status.st_mtim.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
                   static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
  }
  CFAbsoluteTime created = 0;
  // A file system without birth times gives no creation date.
  if ((fieldMask & listFieldCreationDate) &&
      CFFileGetCreationDate(folder, item.name.c_str(), false, &created) == 0) {
    entry->hasCreationDate = true;
    entry->creationDate = dateTimeAt(created);
  }
  return true;
}

// The items of the open folder in the order the file system gives them; 0 or the errno of the
// failed read. The folder's descriptor stays open.
int readEntries(int folder, uint16_t fieldMask, std::vector<HLXFileRefListEntry> *entries) {
  entries->clear();
  const int listing = TBXOpenFolderToList(folder);
  DIR *stream = listing < 0 ? nullptr : fdopendir(listing);
  if (stream == nullptr) {
    const int failure = errno;
    if (listing >= 0)
      close(listing);
    return failure;
  }
  int failure = 0;
  for (;;) {
    errno = 0;
    const dirent *record = readdir(stream);
    if (record == nullptr) {
      failure = errno;
      break;
    }
    const char *name = record->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
      continue;
    HLXFileRefListEntry entry;
    if (readEntry(folder, TBXFolderEntry{name, record->d_type, record->d_ino}, fieldMask, &entry))
      entries->push_back(std::move(entry));
  }
  closedir(stream);
  return failure;
}

// Opens the referenced folder for a listing: a link the reference itself names is followed, as
// a path given by the user is.
int openListedFolder(const std::string &path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Lists the open folder into records, descending into sub-folders when asked; the first failure
// ends the walk with its text.
bool listRecords(int folder, const std::string &folderPath, bool recursive, uint16_t fieldMask,
                 HLXVariableArray *target, ucstring *error) {
  std::vector<HLXFileRefListEntry> entries;
  if (int failure = readEntries(folder, fieldMask, &entries); failure != 0) {
    *error = fileRefText("Could not get contents of folder: ") + textOfDiskPath(folderPath) +
             systemFailureTail(failure, folderPath, "opened", false);
    return false;
  }
  for (const HLXFileRefListEntry &entry : entries) {
    HLXVariableArray record;
    if (fieldMask & listFieldType)
      record.addStringVariable(fileRefText("Type"), fileRefText(entry.isFolder ? "dir" : "file"),
                               true);
    if (entry.hasSize)
      record.addIntegerVariable(fileRefText("Size"), entry.size, true);
    if (entry.hasCreationDate)
      record.addTimestampVariable(fileRefText("CreationDate"), entry.creationDate, true);
    if (entry.hasModificationDate)
      record.addTimestampVariable(fileRefText("ModDate"), entry.modificationDate, true);
    if (entry.isFolder && recursive) {
      const std::string subPath = childDiskPath(folderPath, entry.diskName);
      FolderDescriptor sub(TBXOpenFolderAt(folder, entry.diskName.c_str()));
      if (!sub.isOpen()) {
        *error = fileRefText("Could not get contents of folder: ") + textOfDiskPath(subPath) +
                 systemFailureTail(errno, subPath, "opened", false);
        return false;
      }
      HLXVariableArray subList;
      if (!listRecords(sub.get(), subPath, recursive, fieldMask, &subList, error))
        return false;
      record.addArrayVariable(fileRefText("Items"), subList, true);
    }
    target->addArrayVariable(entry.name, record, true);
  }
  return true;
}

// Removes what the open folder holds, depth first, each item by the bytes the folder gave; with
// keepFolders the folders stay. The first item that cannot be removed ends the removal.
bool removeContents(int folder, const std::string &folderPath, bool keepFolders, ucstring *error) {
  std::vector<TBXFolderEntry> items;
  if (int failure = TBXReadFolderEntries(folder, &items); failure != 0) {
    *error = fileRefText("Could not list files in directory: Could not list items") +
             systemFailureTail(failure, folderPath, "opened", false);
    return false;
  }
  for (const TBXFolderEntry &item : items) {
    const char *name = item.name.c_str();
    const std::string itemPath = childDiskPath(folderPath, item.name);
    struct stat status {};
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    // A link, file, pipe, device or socket goes itself; a folder is opened without following a
    // link, so one swapped in since it was looked at goes as the link it is.
    FolderDescriptor sub(S_ISDIR(status.st_mode) ? TBXOpenFolderAt(folder, name) : -1);
    if (!sub.isOpen() && S_ISDIR(status.st_mode) && errno != ELOOP && errno != ENOTDIR) {
      *error = fileRefText("Could not remove subdirectory: Could not list files in directory: "
                           "Could not list items") +
               systemFailureTail(errno, itemPath, "opened", false);
      return false;
    }
    if (!sub.isOpen()) {
      if (unlinkat(folder, name, 0) != 0 && errno != ENOENT) {
        *error = fileRefText("Could not remove file from directory: Could not delete file: ") +
                 systemFailureTail(errno, itemPath, "removed", true);
        return false;
      }
      continue;
    }
    ucstring inner;
    if (!removeContents(sub.get(), itemPath, keepFolders, &inner)) {
      *error = fileRefText("Could not remove subdirectory: ") + inner;
      return false;
    }
    if (!keepFolders && unlinkat(folder, name, AT_REMOVEDIR) != 0) {
      *error = fileRefText("Could not remove subdirectory: Could not remove direcory: Could not "
                           "delete folder (possibly not empty?): ") +
               textOfDiskPath(item.name) + systemFailureTail(errno, itemPath, "removed", true);
      return false;
    }
  }
  return true;
}

} // namespace

bool HLXFileRefEx::listItems(ucstringlist *names, HLXFileRefPathStyle) {
  if (names == nullptr) {
    mutableErrorString() = fileRefText("Output item name list is NULL.");
    return false;
  }
  names->clear();
  std::vector<HLXFileRefListEntry> entries;
  if (!listEntries(&entries, listFieldName))
    return false;
  names->reserve(entries.size());
  for (const HLXFileRefListEntry &entry : entries)
    names->push_back(entry.name);
  return true;
}

bool HLXFileRefEx::listEntries(std::vector<HLXFileRefListEntry> *entries, int fieldMask) {
  ucstring &error = mutableErrorString();
  error.clear();
  if (entries == nullptr) {
    error = fileRefText("Output item list is NULL.");
    return false;
  }
  entries->clear();
  if (!checkFolder(*this))
    return false;
  const std::string path = diskPathOf(*this);
  FolderDescriptor folder(openListedFolder(path));
  const int failure = !folder.isOpen()
                          ? errno
                          : readEntries(folder.get(), static_cast<uint16_t>(fieldMask), entries);
  if (failure != 0) {
    error = fileRefText("Could not list items") + systemFailureTail(failure, path, "opened", false);
    return false;
  }
  return true;
}

bool HLXFileRefEx::listItems(HLXVariableArray *items, bool recursive, int fieldMask,
                             HLXFileRefPathStyle) {
  ucstring &error = mutableErrorString();
  error.clear();
  if (items == nullptr) {
    error = fileRefText("Output item list is NULL.");
    return false;
  }
  items->mutableVariableArray().clear();
  if (!checkFolder(*this))
    return false;
  const std::string path = diskPathOf(*this);
  FolderDescriptor folder(openListedFolder(path));
  ucstring failure;
  if (!folder.isOpen())
    failure = fileRefText("Could not get contents of folder: ") + textOfDiskPath(path) +
              systemFailureTail(errno, path, "opened", false);
  else
    listRecords(folder.get(), path, recursive, static_cast<uint16_t>(fieldMask & 0xFFFF), items,
                &failure);
  if (!failure.empty()) {
    items->mutableVariableArray().clear();
    error = fileRefText("Error during recursion: ") + failure;
    return false;
  }
  return true;
}

bool HLXFileRefEx::removeDirAndFiles(const ucstring *subFolderName, bool keepFolders) {
  ucstring &error = mutableErrorString();
  error.clear();
  const bool hasName = subFolderName != nullptr && !subFolderName->empty();
  const bool result = [&]() -> bool {
    switch (fileRefItemState(*this)) {
    case FileRefItemState::invalid:
      error = fileRefText("Path is invalid.");
      return false;
    case FileRefItemState::missing:
      error = fileRefText(hasName ? "Parent Folder does not exist: " : "Folder does not exist: ") +
              getLastItem(pathStyleStored);
      return false;
    case FileRefItemState::file:
      error = fileRefText(hasName ? "Parent Folder is not a Folder (it's a File): "
                                  : "Folder is not a Folder (it's a File): ") +
              getLastItem(pathStyleStored);
      return false;
    case FileRefItemState::folder:
      break;
    }
    HLXFileRefEx working;
    working.assign(*this);
    if (hasName) {
      ucstring escaped = *subFolderName;
      encodeSlashes(&escaped);
      working.addItem(escaped);
      if (!working.dirExists()) {
        error = fileRefText("Folder does not exist: ") + escaped;
        return false;
      }
    }
    NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
    const ucstring workingPath = working.pathAsString(pathStylePOSIX, true);
    // A link that stands for the folder is removed as a link; nothing behind it is touched.
    if (isSymbolicLink(manager.get(), workingPath)) {
      if (keepFolders)
        return true;
      NSRef<CFStringRef> linkPath = fileRefPathString(workingPath);
      NSRef<CFErrorRef> failure;
      if (!linkPath || !manager->removeItemAtPath(linkPath.get(), &failure)) {
        error = fileRefText("Could not remove direcory: Could not delete folder: ") +
                working.getLastItem(pathStyleStored) + fileRefFailureTail(failure.get());
        return false;
      }
      return true;
    }
    const std::string path = diskPathOf(working);
    FolderDescriptor folder(TBXOpenFolderAt(AT_FDCWD, path.c_str()));
    if (!folder.isOpen()) {
      error = fileRefText("Could not list files in directory: Could not list items") +
              systemFailureTail(errno, path, "opened", false);
      return false;
    }
    if (!removeContents(folder.get(), path, keepFolders, &error))
      return false;
    if (!keepFolders && !working.removeDir(nullptr, false)) {
      error = fileRefText("Could not remove direcory: ") + working.errorString();
      return false;
    }
    return true;
  }();
  logLine(fileRefText("HLXFileRefEx::removeDirAndFiles: ") +
          (error.empty() ? fileRefText(result ? "Success" : "Failed") : error));
  return result;
}
