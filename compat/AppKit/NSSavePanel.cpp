// Open and save panels.
#include <AppKit/NSSavePanel.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSTextField.h>
#include <Foundation/NSURL.h>

#include <filesystem>

namespace {

std::vector<TBXPanelRecord> &panelRecords() {
  static std::vector<TBXPanelRecord> records;
  return records;
}

NSRef<CFURLRef> fileURL(const std::string &path, bool directory) {
  return NSRef<CFURLRef>::adopt(CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(path.data()),
      static_cast<CFIndex>(path.size()), directory));
}

std::string pathOf(CFURLRef url) {
  if (url == nullptr)
    return {};
  char buffer[4096];
  if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8 *>(buffer),
                                        sizeof buffer))
    return {};
  return buffer;
}

} // namespace

NSSavePanel::NSSavePanel()
    : NSPanel(NSMakeRect(0, 0, 500, 360), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
              NSBackingStoreBuffered, false) {
  setTitle(CFSTR("Save"));
}

NSRef<NSSavePanel *> NSSavePanel::savePanel() {
  return NSObject::make<NSSavePanel>();
}

NSRef<CFStringRef> NSSavePanel::message() const {
  return appkit::stringOf(message_);
}

void NSSavePanel::setMessage(CFStringRef message) {
  message_ = appkit::unitsOf(message);
}

NSRef<CFStringRef> NSSavePanel::prompt() const {
  return appkit::stringOf(prompt_);
}

void NSSavePanel::setPrompt(CFStringRef prompt) {
  prompt_ = appkit::unitsOf(prompt);
}

void NSSavePanel::setNameFieldLabel(CFStringRef label) {
  nameFieldLabel_ = appkit::unitsOf(label);
}

NSRef<CFStringRef> NSSavePanel::nameFieldStringValue() const {
  return appkit::stringOf(nameFieldStringValue_);
}

void NSSavePanel::setNameFieldStringValue(CFStringRef name) {
  nameFieldStringValue_ = appkit::unitsOf(name);
}

NSRef<CFURLRef> NSSavePanel::directoryURL() const {
  return directory_.empty() ? nullptr : fileURL(directory_, true);
}

void NSSavePanel::setDirectoryURL(CFURLRef url) {
  directory_ = pathOf(url);
}

void NSSavePanel::setAllowedFileTypes(CFArrayRef types) {
  allowedFileTypes_.clear();
  const CFIndex count = types != nullptr ? CFArrayGetCount(types) : 0;
  for (CFIndex index = 0; index < count; ++index)
    allowedFileTypes_.push_back(
        appkit::utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(types, index))));
}

void NSSavePanel::setAccessoryView(NSView *view) {
  if (accessoryView_)
    accessoryView_->removeFromSuperview();
  accessoryView_ = NSRef<NSView *>::retain(view);
  if (view != nullptr) {
    view->setFrameOrigin(NSPoint{20, 50});
    contentView()->addSubview(view);
  }
}

NSModalResponse NSSavePanel::runModal() {
  chosen_.clear();
  if (!message_.empty() && contentView()->viewWithTag(-2) == nullptr) {
    NSRef<NSTextField *> label = NSObject::make<NSTextField>(
        NSMakeRect(20, contentView()->frame().size.height - 40, 460, 20));
    label->setStringUnits(message_);
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setTag(-2);
    contentView()->addSubview(label.get());
  }
  center();
  NSRef<NSSavePanel *> keep = NSRef<NSSavePanel *>::retain(this);
  const NSModalResponse response = NSApp->runModalForWindow(this);
  orderOut(nullptr);
  TBXPanelRecord record;
  record.kind = kindName();
  record.title = appkit::utf8Of(titleUnits());
  record.message = appkit::utf8Of(message_);
  record.prompt = appkit::utf8Of(prompt_);
  record.nameFieldLabel = appkit::utf8Of(nameFieldLabel_);
  record.nameFieldStringValue = appkit::utf8Of(nameFieldStringValue_);
  record.directory = directory_;
  record.allowedFileTypes = allowedFileTypes_;
  if (auto *open = dynamic_cast<NSOpenPanel *>(this)) {
    record.allowsMultipleSelection = open->allowsMultipleSelection();
    record.canChooseFiles = open->canChooseFiles();
    record.canChooseDirectories = open->canChooseDirectories();
  }
  record.hasAccessoryView = static_cast<bool>(accessoryView_);
  record.response = response;
  record.chosenPaths = response == NSModalResponseOK ? chosen_ : std::vector<std::string>{};
  panelRecords().push_back(record);
  if (response != NSModalResponseOK)
    chosen_.clear();
  return response;
}

NSRef<CFURLRef> NSSavePanel::URL() const {
  return chosen_.empty() ? nullptr : fileURL(chosen_.front(), false);
}

bool NSSavePanel::checkType(const std::string &path, std::string &failure) const {
  if (allowedFileTypes_.empty())
    return true;
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty())
    extension.erase(0, 1);
  for (const std::string &type : allowedFileTypes_) {
    if (type == extension)
      return true;
  }
  failure = "the panel does not allow the type of " + path;
  return false;
}

bool NSSavePanel::chooseByUser(const std::vector<std::string> &paths, std::string &failure) {
  if (paths.size() != 1) {
    failure = "a save panel takes one file";
    return false;
  }
  if (!checkType(paths[0], failure))
    return false;
  chosen_ = paths;
  nameFieldStringValue_ = appkit::unitsOfUtf8(std::filesystem::path(paths[0]).filename().string());
  NSApp->stopModalWithCode(NSModalResponseOK);
  return true;
}

void NSSavePanel::cancelByUser() {
  chosen_.clear();
  NSApp->stopModalWithCode(NSModalResponseCancel);
}

NSOpenPanel::NSOpenPanel() {
  setTitle(CFSTR("Open"));
  setPrompt(CFSTR("Open"));
}

NSRef<NSOpenPanel *> NSOpenPanel::openPanel() {
  return NSObject::make<NSOpenPanel>();
}

NSRef<CFArrayRef> NSOpenPanel::URLs() const {
  std::vector<NSRef<CFURLRef>> urls;
  std::vector<const void *> values;
  for (const std::string &path : chosen_) {
    urls.push_back(fileURL(path, std::filesystem::is_directory(path)));
    values.push_back(urls.back().get());
  }
  return NSRef<CFArrayRef>::adopt(CFArrayCreate(kCFAllocatorDefault, values.data(),
                                                static_cast<CFIndex>(values.size()),
                                                &kCFTypeArrayCallBacks));
}

bool NSOpenPanel::chooseByUser(const std::vector<std::string> &paths, std::string &failure) {
  if (paths.empty() || (paths.size() > 1 && !allowsMultipleSelection_)) {
    failure = allowsMultipleSelection_ ? "no file chosen" : "the panel takes one file";
    return false;
  }
  for (const std::string &path : paths) {
    std::error_code error;
    const bool isFolder = std::filesystem::is_directory(path, error);
    if (!std::filesystem::exists(path, error)) {
      failure = path + " does not exist";
      return false;
    }
    if (isFolder ? !canChooseDirectories_ : !canChooseFiles_) {
      failure = "the panel does not let " + path + " be chosen";
      return false;
    }
    if (!isFolder && !checkType(path, failure))
      return false;
  }
  chosen_ = paths;
  NSApp->stopModalWithCode(NSModalResponseOK);
  return true;
}

std::vector<TBXPanelRecord> TBXShownPanels() {
  return panelRecords();
}

void TBXResetShownPanels() {
  panelRecords().clear();
}
