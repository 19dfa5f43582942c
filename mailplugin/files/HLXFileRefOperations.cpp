// HLXFileRef's file and folder operations: existence tests, creation, removal, dates, standard
// folders, file-name cleaning and sub-folder selection.
#include "mailplugin/files/HLXFileRef.h"

#include <Foundation/Foundation.h>

#include <optional>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HLXFileRefOperationSupport.h"
#include "mailplugin/files/HLXFileRefText.h"
#include "mailplugin/text/decodeCFDateTime.h"
#include "mailplugin/text/ucstringCFString.h"

namespace {

// The delegate of a folder removal: without the contents flag only the folder itself and a lone
// ".DS_Store" in it may go.
class HLXFileRefHelper_Mailvane_Plus : public NSObject, public NSFileManagerDelegate {
public:
  HLXFileRefHelper_Mailvane_Plus() = default;

  // A null path leaves no folder set, and then nothing but the contents flag or the lone .DS_Store
  // rule can permit a removal.
  virtual void setDirToDelete(CFStringRef path) {
    dirToDelete_ = path ? NSString::stringWithString(path) : NSRef<CFStringRef>();
  }
  virtual CFStringRef dirToDelete() const { return dirToDelete_.get(); }
  virtual void setRemoveDirContents(BOOL removeContents) { removeDirContents_ = removeContents; }
  virtual BOOL removeDirContents() const { return removeDirContents_; }

  // NSFileManager asks this before it removes the folder and before it removes items inside it; NO
  // keeps the item, and a folder that still holds something cannot go. For a folder with a.txt and
  // .DS_Store and no contents flag, the folder gets YES, a.txt gets NO, and .DS_Store gets NO
  // because the listing counts 2.
  BOOL fileManagerShouldRemoveItemAtPath(NSFileManager *fileManager, CFStringRef path) override {
    if (removeDirContents_)
      return YES;
    // The comparison is by exact text, so the path set must be spelled as the file manager reports
    // it. removeDir hands the same string to both.
    if (dirToDelete_ && NSString::isEqualToString(path, dirToDelete_.get()))
      return YES;
    NSRef<CFStringRef> name = NSString::lastPathComponent(path);
    if (!NSString::isEqualToString(name.get(), CFSTR(".DS_Store")))
      return NO;
    NSRef<CFStringRef> folder = NSString::stringByDeletingLastPathComponent(path);
    NSRef<CFErrorRef> error;
    // The listing includes hidden entries but not "." and "..", so a count of 1 means .DS_Store is
    // alone. A listing that fails counts as a refusal.
    NSRef<CFArrayRef> contents = fileManager->contentsOfDirectoryAtPath(folder.get(), &error);
    return contents && !error && NSArray::count(contents.get()) == 1;
  }

private:
  NSRef<CFStringRef> dirToDelete_;
  BOOL removeDirContents_ = NO;
};

// The date returned by both date operations when they cannot read a real one.
HLXDateTime epochDateTime() {
  HLXDateTime epoch;
  HLXDateTimeComponents components;
  components.year = 1970;
  components.month = 1;
  components.day = 1;
  epoch.encodeDateTime(components);
  return epoch;
}

} // namespace

// A false result comes with an error text in each case: target() writes it for failed, and the
// switch writes it for a folder or a missing item.
bool HLXFileRef::fileExists(const ucstring *childName) {
  FileRefOperation operation(*this, childName, "HLXFileRef::fileExists",
                             FileRefOperation::Tracing::lines);
  ucstring &error = mutableErrorString();
  bool result = false;
  switch (operation.target()) {
  // pathInvalid cannot occur here because target() was not asked to act on invalid paths. For
  // failed the reason is already in the error text, so it must not be overwritten.
  case FileRefTarget::pathInvalid:
  case FileRefTarget::failed:
    break;
  case FileRefTarget::folder:
    error = fileRefText("File is not a file (it's a folder): ") + operation.targetName();
    break;
  case FileRefTarget::file:
    result = true;
    break;
  case FileRefTarget::missing:
    error = fileRefText("File does not exist: ") + operation.targetName();
    break;
  }
  operation.trace(error.empty() ? fileRefText(result ? "Yes" : "No") : error);
  return result;
}

// Mirrors fileExists with folder and file exchanged. It clears the error text on entry, so a
// caller making several checks sees only the last one's reason.
bool HLXFileRef::dirExists(const ucstring *childName) {
  FileRefOperation operation(*this, childName, "HLXFileRef::dirExists",
                             FileRefOperation::Tracing::lines);
  ucstring &error = mutableErrorString();
  bool result = false;
  switch (operation.target()) {
  case FileRefTarget::pathInvalid:
  case FileRefTarget::failed:
    break;
  case FileRefTarget::folder:
    result = true;
    break;
  case FileRefTarget::file:
    error = fileRefText("Folder is not a folder (it's a file): ") + operation.targetName();
    break;
  case FileRefTarget::missing:
    error = fileRefText("Folder does not exist: ") + operation.targetName();
    break;
  }
  operation.trace(error.empty() ? fileRefText(result ? "Yes" : "No") : error);
  return result;
}

bool HLXFileRef::createFile(const ucstring *childName, bool acceptExisting) {
  FileRefOperation operation(*this, childName, "HLXFileRef::createFile");
  ucstring &error = mutableErrorString();
  bool result = false;
  // createFileAtPath would replace the contents of an existing file, so this runs only for a
  // missing target. It supplies no error object, which is why the message carries no system
  // reason, unlike the one in createDir.
  auto create = [&](const ucstring &path, const ucstring &message) {
    NSRef<CFStringRef> pathString = operation.pathString(path);
    // pathString has already written the conversion error, and result is still false.
    if (!pathString)
      return;
    NSRef<CFDataRef> empty = NSData::data();
    result = operation.manager()->createFileAtPath(pathString.get(), empty.get(), nullptr);
    if (!result)
      error = message;
  };
  switch (operation.target()) {
  case FileRefTarget::pathInvalid:
  case FileRefTarget::failed:
    break;
  case FileRefTarget::folder:
    error = fileRefText("A folder with that name already exists: ") + operation.targetName();
    break;
  case FileRefTarget::file:
    // An accepted file is left as it is: its contents are not emptied and the error text stays
    // empty.
    if (acceptExisting)
      result = true;
    else
      error = fileRefText("File already exists: ") + operation.targetName();
    break;
  case FileRefTarget::missing:
    create(operation.targetPath(), operation.hasChild()
                                       ? fileRefText("Could not create File: ") + operation.child()
                                       : fileRefText("Could not create file: "));
    break;
  }
  operation.finish(result);
  return result;
}

// An existing folder counts as a failure here, with no counterpart to createFile's acceptExisting.
// Callers that only need the folder to be there must test with dirExists first or read the error
// text.
bool HLXFileRef::createDir(const ucstring *childName) {
  FileRefOperation operation(*this, childName, "HLXFileRef::createDir");
  ucstring &error = mutableErrorString();
  bool result = false;
  auto create = [&](const ucstring &path, const ucstring &message) {
    NSRef<CFStringRef> pathString = operation.pathString(path);
    if (!pathString)
      return;
    NSRef<CFErrorRef> failure;
    // YES makes missing parent folders too, which the invalid-path case depends on; with NO it
    // would fail at the first absent parent.
    result = operation.manager()->createDirectoryAtPath(pathString.get(), YES, nullptr, &failure);
    if (!result)
      error = message + fileRefFailureTail(failure.get());
  };
  // Passing true lets an invalid path through instead of failing. If only /a exists, the reference
  // is /a/b/c and the child is d, the state is invalid and the call makes b, c and d in one go.
  switch (operation.target(true)) {
  case FileRefTarget::pathInvalid:
    // The whole chain is made, the named child included: callers expect it to exist afterwards.
    if (operation.hasChild()) {
      // target() returned before building the child's path, so it is built here. If that fails,
      // the error text is already set and result stays false.
      if (operation.buildChildPath())
        create(operation.childPath(),
               fileRefText("Could not create multiple folders: ") + operation.child());
    } else {
      create(operation.path(), fileRefText("Could not create multiple folders: "));
    }
    break;
  case FileRefTarget::failed:
    break;
  case FileRefTarget::folder:
    error = fileRefText("Folder already exists: ") + operation.targetName();
    break;
  case FileRefTarget::file:
    error = fileRefText("A file with that name already exists: ") + operation.targetName();
    break;
  case FileRefTarget::missing:
    create(operation.targetPath(), fileRefText("Could not create folder: ") +
                                       (operation.hasChild() ? operation.child() : ucstring()));
    break;
  }
  operation.finish(result);
  return result;
}

bool HLXFileRef::removeFile(const ucstring *childName) {
  FileRefOperation operation(*this, childName, "HLXFileRef::removeFile");
  ucstring &error = mutableErrorString();
  bool result = false;
  // removeItemAtPath deletes a folder with everything in it as readily as a file, so the switch
  // below must let only a file target reach this.
  auto remove = [&](const ucstring &path, const ucstring &name) {
    NSRef<CFStringRef> pathString = operation.pathString(path);
    if (!pathString)
      return;
    NSRef<CFErrorRef> failure;
    result = operation.manager()->removeItemAtPath(pathString.get(), &failure);
    if (!result)
      error = fileRefText("Could not delete file: ") + name + fileRefFailureTail(failure.get());
  };
  switch (operation.target()) {
  case FileRefTarget::pathInvalid:
  case FileRefTarget::failed:
    break;
  case FileRefTarget::folder:
    error = fileRefText("File is not a file (it's a folder): ") + operation.targetName();
    break;
  // The check on a named child follows links, but the removal does not: for a link to a file, the
  // link goes and the file it points to stays.
  case FileRefTarget::file:
    remove(operation.targetPath(), operation.hasChild() ? operation.child() : ucstring());
    break;
  case FileRefTarget::missing:
    error = fileRefText("File does not exist: ") + operation.targetName();
    break;
  }
  operation.finish(result);
  return result;
}

// With removeContents false the delegate lets the folder go only if it is empty or holds nothing
// but .DS_Store; with true it permits everything inside.
bool HLXFileRef::removeDir(const ucstring *childName, bool removeContents) {
  FileRefOperation operation(*this, childName, "HLXFileRef::removeDir");
  ucstring &error = mutableErrorString();
  bool result = false;
  auto remove = [&](const ucstring &path) {
    NSRef<CFStringRef> pathString = operation.pathString(path);
    if (!pathString)
      return;
    NSRef<HLXFileRefHelper_Mailvane_Plus *> helper =
        NSObject::make<HLXFileRefHelper_Mailvane_Plus>();
    helper->setDirToDelete(pathString.get());
    helper->setRemoveDirContents(removeContents);
    NSFileManager *manager = operation.manager();
    // The helper must be fully set up before this point, since the file manager consults it during
    // the removal call that follows.
    manager->setDelegate(helper.get());
    NSRef<CFErrorRef> failure;
    result = manager->removeItemAtPath(pathString.get(), &failure);
    // The file manager does not own its delegate, and helper is released when this lambda ends, so
    // the pointer has to be cleared first, whether or not the removal worked.
    manager->setDelegate(nullptr);
    if (!result) {
      // A failure can arrive without an error object, so the second message is worded without one.
      if (failure)
        error = fileRefText("Could not delete folder (possibly not empty?): ") + operation.last() +
                fileRefFailureTail(failure.get());
      else
        error = fileRefText("Could not delete folder: ") + operation.last() +
                fileRefText("; Unknown error. (Not empty?)");
    }
  };
  switch (operation.target()) {
  case FileRefTarget::pathInvalid:
  case FileRefTarget::failed:
    break;
  case FileRefTarget::folder:
    remove(operation.targetPath());
    break;
  case FileRefTarget::file:
    error = fileRefText("Folder is not a folder (it's a file): ") + operation.targetName();
    break;
  case FileRefTarget::missing:
    error = fileRefText("Folder does not exist: ") + operation.targetName();
    break;
  }
  operation.finish(result);
  return result;
}

namespace {

// Both date operations: the item's (or child's) date from its attributes, links resolved.
HLXDateTime itemDate(HLXFileRef &reference, const ucstring *childName, bool creation) {
  FileRefOperation operation(
      reference, childName, creation ? "HLXFileRef::creationDate" : "HLXFileRef::modificationDate");
  ucstring &error = reference.mutableErrorString();
  // Starts as the epoch and is replaced only once a date has been read, so each failure returns 1
  // January 1970. A real item can carry that date too; callers must look at the error text to tell
  // the two apart.
  HLXDateTime result = epochDateTime();
  ucstring path;
  switch (operation.target()) {
  case FileRefTarget::pathInvalid:
  case FileRefTarget::failed:
    break;
  case FileRefTarget::folder:
  case FileRefTarget::file:
    path = operation.targetPath();
    break;
  case FileRefTarget::missing:
    error = operation.hasChild()
                ? fileRefText("Item does not exist: ") + operation.child()
                : fileRefText("File or folder does not exist: ") + operation.last();
    break;
  }
  // The path is filled only for an existing folder or file, so in the other cases the error text
  // already set is left alone.
  if (!path.empty()) {
    NSRef<CFStringRef> pathString = operation.pathString(path);
    if (pathString) {
      // attributesOfItemAtPath describes a link itself rather than what it points to, so without
      // this step the date would be the link's own.
      NSRef<CFStringRef> resolved = NSString::stringByResolvingSymlinksInPath(pathString.get());
      NSRef<CFErrorRef> failure;
      NSRef<CFDictionaryRef> attributes =
          operation.manager()->attributesOfItemAtPath(resolved.get(), &failure);
      // A file system without birth times gives attributes without a creation date.
      CFDateRef date = nullptr;
      if (attributes)
        date = creation ? NSDictionary::fileCreationDate(attributes.get())
                        : NSDictionary::fileModificationDate(attributes.get());
      // A null date has two causes. If the attributes could not be read, failure normally says
      // why; if they lack the date, failure is null and the message ends in "; Unknown error.".
      // The date is a plain pointer taken from attributes, which must stay alive until it is
      // decoded.
      if (date != nullptr) {
        result.encodeDateTime(decodeCFDateTime(date));
      } else {
        error = fileRefText(creation ? "Could not get creation date: "
                                     : "Could not get modification date: ") +
                operation.last() + fileRefFailureTail(failure.get());
      }
    }
  }
  // Writes the date or the error in place of finish(), and checks debug mode first so the date is
  // not formatted for nothing.
  if (debugMode() != debugModeOff)
    operation.trace(error.empty() ? ucstringFromUTF8String(
                                        result.dateTimeString(false, dateTimeStringFormatMDY))
                                  : error);
  return result;
}

} // namespace

HLXDateTime HLXFileRef::creationDate(const ucstring *childName) {
  return itemDate(*this, childName, true);
}

HLXDateTime HLXFileRef::modificationDate(const ucstring *childName) {
  return itemDate(*this, childName, false);
}

// The reference keeps its old path when no URL is obtained; only its error text changes. NO in the
// lookups means a folder that does not exist is not created.
bool HLXFileRef::setToSystemFolder(HLXFileRefSystemFolder folder) {
  mutableErrorString().clear();
  NSRef<NSFileManager *> manager = NSFileManager::defaultManager();
  NSRef<CFErrorRef> failure;
  NSRef<CFURLRef> url;
  // Carries the reason in cases where the file manager gives none. While it is empty, the error
  // block below takes the reason from failure.
  ucstring failureText;
  switch (folder) {
  case systemFolderDesktop:
    url = manager->URLForDirectory(NSDesktopDirectory, NSUserDomainMask, nullptr, NO, &failure);
    break;
  case systemFolderPreferences:
    // Finds the user's Library folder; "Preferences" is appended after the reference has been set.
    url = manager->URLForDirectory(NSLibraryDirectory, NSUserDomainMask, nullptr, NO, &failure);
    break;
  case systemFolderApplicationSupport:
    url = manager->URLForDirectory(NSApplicationSupportDirectory, NSUserDomainMask, nullptr, NO,
                                   &failure);
    break;
  case systemFolderTemporary: {
    NSRef<CFStringRef> temporary = NSTemporaryDirectory();
    if (!temporary) {
      failureText = fileRefText("No temporary folder is available.");
      break;
    }
    url = NSURL::URLWithString(temporary.get());
    if (!url)
      failureText = fileRefText("The temporary folder's path is not a valid URL: ") +
                    ucstringFromCFStringRef(temporary.get());
    break;
  }
  case systemFolderLocalApplications:
    // The local domain gives the machine's shared applications folder, not one in the user's home.
    url =
        manager->URLForDirectory(NSApplicationDirectory, NSLocalDomainMask, nullptr, NO, &failure);
    break;
  case systemFolderDocuments:
    url = manager->URLForDirectory(NSDocumentDirectory, NSUserDomainMask, nullptr, NO, &failure);
    break;
  // Leaves url null, so the shared error block reports it. A value of 42 outside the listed cases
  // gives "Error getting system folder: Unknown system folder: 42".
  default:
    failureText = fileRefText("Unknown system folder: ") +
                  ucstringFromString(std::to_string(static_cast<int>(folder)));
    break;
  }
  if (!url) {
    if (failureText.empty())
      failureText =
          failure ? ucstringFromCFStringRef(NSError::localizedDescription(failure.get()).get())
                  : fileRefText("Unknown error.");
    mutableErrorString() = fileRefText("Error getting system folder: ") + failureText;
    if (debugMode() != debugModeOff)
      debugOutput(__FILE__, __LINE__,
                  fileRefText("HLXFileRef::setToSystemFolder: ") + errorString());
    return false;
  }
  set(url.get());
  bool result = true;
  // Turns ~/Library into ~/Library/Preferences. If append fails the result is false, although the
  // reference has by then been set to the Library folder.
  if (folder == systemFolderPreferences)
    result = append(fileRefText("Preferences"));
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, __LINE__,
                fileRefText("HLXFileRef::setToSystemFolder: ") +
                    (result ? pathAsString(pathStyleStored, true) : errorString()));
  return result;
}

void HLXFileRef::stripSpecialFileNameChars(ucstring *name) {
  if (name == nullptr)
    return;
  // Only a hint to save reallocations: a name of 10 slashes grows to 30 characters, and the string
  // enlarges itself beyond the 20 reserved.
  name->reserve(name->size() * 2);
  stringReplaceAllInPlace(name, fileRefText(":"), fileRefText("-"));
  // Percent signs must be escaped before the slashes, or the % of a new %2F would itself become
  // %252F. In this order "a:b/c%d" becomes "a-b/c%d", then "a-b/c%25d", then "a-b%2Fc%25d".
  // Running it twice on one name does change it again, as %25 turns into %2525.
  stringReplaceAllInPlace(name, fileRefText("%"), fileRefText("%25"));
  stringReplaceAllInPlace(name, fileRefText("/"), fileRefText("%2F"));
  stringReplaceAllInPlace(name, fileRefText("\\"), fileRefText("%5C"));
}

bool HLXFileRef::selectDirName(const ucstring &name) {
  ucstring escaped = name;
  encodeSlashes(&escaped);
  // The reference itself must be a folder before the child is looked at. Stopping at the first
  // failure also keeps its error text, which the second call would clear.
  const bool result = dirExists(nullptr) && dirExists(&escaped);
  if (result)
    mutablePathList().push_back(escaped);
  // A failed selection leaves the path list as it was but marks the reference undefined, so
  // callers cannot go on using the parent folder without defining it again.
  setDefined(result);
  return result;
}
