// The frame shared by the file operations of HLXFileRef and HLXFileRefEx.
#include "mailplugin/files/HLXFileRefOperationSupport.h"

#include "mailplugin/files/HLXFileRefText.h"
#include "mailplugin/text/ucstringCFString.h"

FileRefItemState fileRefItemState(const HLXFileRef &reference) {
  bool isDir = false;
  bool isFile = false;
  if (!reference.isValid(&isDir, &isFile))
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
                                   const char *traceName)
    : reference_(reference), manager_(NSFileManager::defaultManager()) {
  if (traceName != nullptr && debugMode() != debugModeOff)
    trace_.emplace(__FILE__, __LINE__, traceName);
  reference_.mutableErrorString().clear();
  state_ = fileRefItemState(reference_);
  if (childName != nullptr && !childName->empty()) {
    hasChild_ = true;
    child_ = *childName;
    HLXFileRef::encodeSlashes(&child_);
  }
  path_ = reference_.pathAsString(pathStylePOSIX, true);
}

ucstring FileRefOperation::last() const {
  return reference_.getLastItem(pathStyleStored);
}

bool FileRefOperation::buildChildPath() {
  HLXFileRef::decodeSlashes(&child_, pathStylePOSIX);
  childPath_ = path_;
  HLXFileRef::addEndingPathDelimiter(&childPath_, pathStylePOSIX);
  childPath_ += child_;
  childPathString_ = pathString(childPath_);
  return static_cast<bool>(childPathString_);
}

FileRefItemState FileRefOperation::childState() {
  return fileRefPathState(manager_.get(), childPathString_.get());
}

NSRef<CFStringRef> FileRefOperation::pathString(const ucstring &path) {
  NSRef<CFStringRef> string = fileRefPathString(path);
  if (!string)
    reference_.mutableErrorString() = fileRefText("Could not convert path to CFStringRef.");
  return string;
}

void FileRefOperation::trace(const ucstring &line) {
  if (trace_)
    trace_->output(__LINE__, line);
}

void FileRefOperation::finish(bool result) {
  if (!trace_)
    return;
  const ucstring &error = reference_.errorString();
  trace_->output(__LINE__, error.empty() ? fileRefText(result ? "Success" : "Failure") : error);
}
