// The frame shared by the file operations of HLXFileRef and HLXFileRefEx.
#include "mailplugin/files/HLXFileRefOperationSupport.h"

#include "mailplugin/files/HLXFileRefText.h"
#include "mailplugin/text/ucstringCFString.h"

// Works out whether a reference, or a child named under it, is a folder, a file or missing on
// disk, and gives the file operations one target value to switch on. Constructing a
// FileRefOperation clears the reference's error text and then takes its path and state once, so
// target() judges the reference by that snapshot. For a named child, target() first requires the
// parent to be a folder, then builds the child's path and tests that. Reasons for failure go into
// the reference's own error string, which the calling operation shares and adds to.
FileRefItemState fileRefItemState(const HLXFileRef &reference) {
  return fileRefItemStateOfPath(reference.pathAsString(pathStylePOSIX, true));
}

FileRefItemState fileRefItemStateOfPath(const ucstring &path) {
  bool isDir = false;
  bool isFile = false;
  if (!HLXFileRef::isValidPath(path, &isDir, &isFile))
    return FileRefItemState::invalid;
  if (isDir)
    return FileRefItemState::folder;
  return isFile ? FileRefItemState::file : FileRefItemState::missing;
}

FileRefItemState fileRefPathState(NSFileManager *manager, CFStringRef path) {
  BOOL isDirectory = NO;
  if (path == nullptr || !manager->fileExistsAtPath(path, &isDirectory))
    return FileRefItemState::missing;
  return isDirectory ? FileRefItemState::folder : FileRefItemState::file;
}

ucstring fileRefFailureTail(CFErrorRef error) {
  if (error == nullptr)
    return fileRefText("; Unknown error.");
  return fileRefText("; System Error: ") +
         ucstringFromCFStringRef(NSError::localizedDescription(error).get());
}

ucstring fileRefPOSIXName(const ucstring &name) {
  ucstring item = name;
  HLXFileRef::encodeSlashes(&item);
  HLXFileRef::decodeSlashes(&item, pathStylePOSIX);
  return item;
}

NSRef<CFStringRef> fileRefPathString(const ucstring &path) {
  if (path.empty())
    return nullptr;
  return NSRef<CFStringRef>::adopt(ucstringCreateCFStringRef(path));
}

FileRefOperation::FileRefOperation(HLXFileRef &reference, const ucstring *childName,
                                   const char *traceName, Tracing tracing)
    : reference_(reference), manager_(NSFileManager::defaultManager()) {
  if (traceName != nullptr && debugMode() != debugModeOff) {
    if (tracing == Tracing::scope)
      trace_.emplace(__FILE__, __LINE__, traceName);
    else
      lineTraceName_ = traceName;
  }
  reference_.mutableErrorString().clear();
  path_ = reference_.pathAsString(pathStylePOSIX, true);
  state_ = fileRefItemStateOfPath(path_);
  // An empty child name counts as none: hasChild_ stays false and the operation acts on the
  // reference's own item, just as for a null pointer.
  if (childName != nullptr && !childName->empty()) {
    hasChild_ = true;
    child_ = *childName;
    HLXFileRef::encodeSlashes(&child_);
  }
}

ucstring FileRefOperation::last() const {
  return reference_.getLastItem(pathStyleStored);
}

bool FileRefOperation::buildChildPath() {
  // Decodes child_ in place, so this should run once per operation; from here on child() and
  // targetName() give the POSIX form. target() calls it only when the parent is a folder, so an
  // operation that acts on an invalid path has to call it itself.
  HLXFileRef::decodeSlashes(&child_, pathStylePOSIX);
  childPath_ = path_;
  HLXFileRef::addEndingPathDelimiter(&childPath_, pathStylePOSIX);
  childPath_ += child_;
  childPathString_ = pathString(childPath_);
  return static_cast<bool>(childPathString_);
}

// Needs buildChildPath first: until then childPathString_ is null and the answer is missing.
FileRefItemState FileRefOperation::childState() {
  return fileRefPathState(manager_.get(), childPathString_.get());
}

NSRef<CFStringRef> FileRefOperation::pathString(const ucstring &path) {
  NSRef<CFStringRef> string = fileRefPathString(path);
  if (!string)
    reference_.mutableErrorString() = fileRefText("Could not convert path to CFStringRef.");
  return string;
}

FileRefTarget FileRefOperation::target(bool actsOnInvalidPath) {
  ucstring &error = reference_.mutableErrorString();
  switch (state_) {
  case FileRefItemState::invalid:
    if (actsOnInvalidPath)
      return FileRefTarget::pathInvalid;
    error = fileRefText("Path is invalid.");
    return FileRefTarget::failed;
  case FileRefItemState::file:
    if (!hasChild_)
      return FileRefTarget::file;
    error = fileRefText("Parent folder is not a folder (it's a file): ") + last();
    return FileRefTarget::failed;
  case FileRefItemState::missing:
    if (!hasChild_)
      return FileRefTarget::missing;
    error = fileRefText("Parent folder does not exist: ") + last();
    return FileRefTarget::failed;
  case FileRefItemState::folder:
    break;
  }
  if (!hasChild_)
    return FileRefTarget::folder;
  if (!buildChildPath())
    return FileRefTarget::failed;
  trace(fileRefText("Checking ") + childPath_);
  switch (childState()) {
  case FileRefItemState::folder:
    return FileRefTarget::folder;
  case FileRefItemState::file:
    return FileRefTarget::file;
  // Only missing arrives here, because fileRefPathState does not return invalid.
  default:
    return FileRefTarget::missing;
  }
}

// Writes nothing if debug mode was off at construction, as neither trace field was set then; the
// caller still pays for building the line.
void FileRefOperation::trace(const ucstring &line) {
  if (trace_)
    trace_->output(__LINE__, line);
  else if (lineTraceName_ != nullptr)
    debugOutput(__FILE__, __LINE__, fileRefText(lineTraceName_) + fileRefText(": ") + line);
}

// Serves scope tracing only. Operations that trace in lines write their verdict through trace()
// instead.
void FileRefOperation::finish(bool result) {
  if (!trace_)
    return;
  const ucstring &error = reference_.errorString();
  trace_->output(__LINE__, error.empty() ? fileRefText(result ? "Success" : "Failure") : error);
}
