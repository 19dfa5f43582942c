// HLXFileRefEx: folder listings by name and as typed records, and the removal of folder trees.
#include "mailplugin/files/HLXFileRefEx.h"

#include <memory>
#include <new>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HLXFileRefOperationSupport.h"
#include "mailplugin/files/HLXFileRefText.h"
#include "mailplugin/text/decodeCFDateTime.h"
#include "mailplugin/text/ucstringCFString.h"

namespace {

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

// Reads one resource; a failure is only logged.
NSRef<CFTypeRef> resourceValue(CFURLRef url, CFStringRef key, bool *failed = nullptr) {
  NSRef<CFTypeRef> value;
  NSRef<CFErrorRef> error;
  const bool read = NSURL::getResourceValue(url, &value, key, &error);
  if (!read) {
    logLine(fileRefText("HLXFileRefEx::listItems: Could not read ") + ucstringFromCFStringRef(key) +
            fileRefFailureTail(error.get()));
    value.reset();
  }
  if (failed != nullptr)
    *failed = !read;
  return value;
}

HLXDateTime dateTimeFrom(CFTypeRef date) {
  HLXDateTime value;
  value.encodeDateTime(decodeCFDateTime(static_cast<CFDateRef>(date)));
  return value;
}

// True when the item at the path is itself a symbolic link.
bool isSymbolicLink(NSFileManager *manager, const ucstring &path) {
  NSRef<CFStringRef> pathString = fileRefPathString(path);
  if (!pathString)
    return false;
  NSRef<CFDictionaryRef> attributes = manager->attributesOfItemAtPath(pathString.get(), nullptr);
  return attributes && CFEqual(NSDictionary::fileType(attributes.get()), NSFileTypeSymbolicLink);
}

// The item form of a name as the file system holds it: every "%" escaped, so that a name that
// looks like an escape still reaches the same entry, and ":" as the escaped "/" it stands for.
ucstring itemFromDiskName(const ucstring &name) {
  ucstring item = name;
  stringReplaceAllInPlace(&item, fileRefText("%"), fileRefText("%25"));
  stringReplaceAllInPlace(&item, fileRefText("\\"), fileRefText("%5C"));
  stringReplaceAllInPlace(&item, fileRefText(":"), fileRefText("%2F"));
  return item;
}

} // namespace

bool HLXFileRefEx::listItems(ucstringlist *names, HLXFileRefPathStyle) {
  ucstring &error = mutableErrorString();
  error.clear();
  if (names == nullptr) {
    error = fileRefText("Output item name list is NULL.");
    return false;
  }
  names->clear();
  if (!checkFolder(*this))
    return false;
  NSRef<CFStringRef> path = fileRefPathString(pathAsString(pathStylePOSIX, true));
  if (!path) {
    error = fileRefText("Could not convert path to CFStringRef.");
    return false;
  }
  NSRef<CFErrorRef> failure;
  NSRef<CFArrayRef> contents =
      NSFileManager::defaultManager()->contentsOfDirectoryAtPath(path.get(), &failure);
  if (!contents) {
    error = fileRefText("Could not list items") + fileRefFailureTail(failure.get());
    return false;
  }
  const NSUInteger count = NSArray::count(contents.get());
  names->reserve(count);
  for (NSUInteger index = 0; index < count; ++index)
    names->push_back(ucstringFromCFStringRef(
        static_cast<CFStringRef>(NSArray::objectAtIndex(contents.get(), index))));
  return true;
}

bool HLXFileRefEx::listItems(HLXVariableArray *items, bool recursive, int fieldMask,
                             HLXFileRefPathStyle style) {
  ucstring &error = mutableErrorString();
  error.clear();
  if (items == nullptr) {
    error = fileRefText("Output item list is NULL.");
    return false;
  }
  items->mutableVariableArray().clear();
  if (!checkFolder(*this))
    return false;
  NSRef<CFStringRef> path = fileRefPathString(pathAsString(pathStylePOSIX, true));
  if (!path) {
    error = fileRefText("Could not convert path to CFStringRef.");
    return false;
  }
  HLXFileRefListItemsContext context;
  context.fieldMask = static_cast<uint16_t>(fieldMask & 0xFFFF);
  CFMutableArrayRef keys = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  context.propertyKeys = NSRef<CFArrayRef>::adopt(keys);
  if (context.fieldMask & listFieldType)
    CFArrayAppendValue(keys, NSURLIsDirectoryKey);
  if (context.fieldMask & listFieldSize)
    CFArrayAppendValue(keys, NSURLFileSizeKey);
  if (context.fieldMask & listFieldCreationDate)
    CFArrayAppendValue(keys, NSURLCreationDateKey);
  if (context.fieldMask & listFieldModificationDate)
    CFArrayAppendValue(keys, NSURLContentModificationDateKey);
  context.itemList = items;
  context.pathStyle = style;
  context.folderURL = NSURL::fileURLWithPath(path.get());
  context.maxDepth = recursive ? 0 : 1;
  context.currentDepth = 0;
  listItemsHelper(&context);
  if (!context.errorText.empty()) {
    error = fileRefText("Error during recursion: ") + context.errorText;
    return false;
  }
  return true;
}

void listItemsHelper(HLXFileRefListItemsContext *context) {
  HLXVariableArray *target = context->itemList;
  context->itemList = nullptr;
  std::unique_ptr<HLXVariableArray> subList;
  bool raised = false;
  const bool mayRead = context->maxDepth == 0 || context->currentDepth < context->maxDepth;
  NSRef<CFArrayRef> contents;
  if (mayRead) {
    NSRef<CFErrorRef> failure;
    contents = NSFileManager::defaultManager()->contentsOfDirectoryAtURL(
        context->folderURL.get(), context->propertyKeys.get(), 0, &failure);
    if (!contents) {
      context->errorText = fileRefText("Could not get contents of folder: ") +
                           ucstringFromCFStringRef(NSURL::path(context->folderURL.get()).get()) +
                           fileRefFailureTail(failure.get());
    } else {
      ++context->currentDepth;
      raised = true;
    }
  }
  const NSUInteger count = contents ? NSArray::count(contents.get()) : 0;
  for (NSUInteger index = 0; index < count && context->errorText.empty(); ++index) {
    CFURLRef item = static_cast<CFURLRef>(NSArray::objectAtIndex(contents.get(), index));
    HLXVariableArray record;
    bool failed = false;
    NSRef<CFTypeRef> name = resourceValue(item, NSURLNameKey, &failed);
    if (failed || !name)
      continue;
    // Read without following a final link, so a link to a folder is listed as a file and
    // never descended into.
    NSRef<CFTypeRef> directory = resourceValue(item, NSURLIsDirectoryKey, &failed);
    if (failed)
      continue;
    const bool isDirectory = directory && NSNumber::boolValue(directory.get());
    if (context->fieldMask & listFieldType)
      record.addStringVariable(fileRefText("Type"), fileRefText(isDirectory ? "dir" : "file"),
                               true);
    if (context->fieldMask & listFieldSize) {
      NSRef<CFTypeRef> size = resourceValue(item, NSURLFileSizeKey);
      if (size)
        record.addIntegerVariable(fileRefText("Size"),
                                  static_cast<int64_t>(NSNumber::longLongValue(size.get())), true);
    }
    if (context->fieldMask & listFieldCreationDate) {
      NSRef<CFTypeRef> created = resourceValue(item, NSURLCreationDateKey);
      if (created)
        record.addTimestampVariable(fileRefText("CreationDate"), dateTimeFrom(created.get()), true);
    }
    if (context->fieldMask & listFieldModificationDate) {
      NSRef<CFTypeRef> modified = resourceValue(item, NSURLContentModificationDateKey);
      if (modified)
        record.addTimestampVariable(fileRefText("ModDate"), dateTimeFrom(modified.get()), true);
    }
    if (isDirectory && (context->maxDepth == 0 || context->currentDepth < context->maxDepth)) {
      if (!subList) {
        subList.reset(new (std::nothrow) HLXVariableArray());
        if (!subList) {
          context->errorText = fileRefText("Could not allocate memory for item list.");
          break;
        }
      }
      subList->mutableVariableArray().clear();
      context->itemList = subList.get();
      context->folderURL = NSRef<CFURLRef>::retain(item);
      listItemsHelper(context);
      if (!context->errorText.empty())
        break;
      record.addArrayVariable(fileRefText("Items"), *subList, true);
    }
    target->addArrayVariable(ucstringFromCFStringRef(static_cast<CFStringRef>(name.get())), record,
                             true);
  }
  if (raised)
    --context->currentDepth;
  context->itemList = target;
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
    // A link that stands for the folder is removed as a link; nothing behind it is touched.
    if (isSymbolicLink(manager.get(), working.pathAsString(pathStylePOSIX, true))) {
      if (keepFolders)
        return true;
      NSRef<CFStringRef> linkPath = fileRefPathString(working.pathAsString(pathStylePOSIX, true));
      NSRef<CFErrorRef> failure;
      if (!linkPath || !manager->removeItemAtPath(linkPath.get(), &failure)) {
        error = fileRefText("Could not remove direcory: Could not delete folder: ") +
                working.getLastItem(pathStyleStored) + fileRefFailureTail(failure.get());
        return false;
      }
      return true;
    }
    ucstringlist names;
    if (!working.listItems(&names, pathStyleStored)) {
      error = fileRefText("Could not list files in directory: ") + working.errorString();
      return false;
    }
    for (const ucstring &name : names) {
      HLXFileRefEx item;
      item.assign(working);
      item.mutablePathList().push_back(itemFromDiskName(name));
      const ucstring itemPath = item.pathAsString(pathStylePOSIX, true);
      if (isSymbolicLink(manager.get(), itemPath)) {
        NSRef<CFStringRef> linkPath = fileRefPathString(itemPath);
        NSRef<CFErrorRef> failure;
        if (!linkPath || !manager->removeItemAtPath(linkPath.get(), &failure)) {
          error = fileRefText("Could not remove file from directory: Could not delete file: ") +
                  item.getLastItem(pathStyleStored) + fileRefFailureTail(failure.get());
          return false;
        }
        continue;
      }
      bool isDir = false;
      bool isFile = false;
      if (!item.isValid(&isDir, &isFile) || (!isDir && !isFile))
        continue;
      if (isFile) {
        if (!item.removeFile()) {
          error = fileRefText("Could not remove file from directory: ") + item.errorString();
          return false;
        }
      } else if (!item.removeDirAndFiles(nullptr, keepFolders)) {
        error = fileRefText("Could not remove subdirectory: ") + item.errorString();
        return false;
      }
    }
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
