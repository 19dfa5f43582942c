// Open and save panels.
#include <AppKit/NSSavePanel.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSTextField.h>
#include <CoreServices/LaunchServices.h>
#include <Foundation/NSURL.h>

#include <filesystem>

namespace {

// Runs save and open panels that a driver answers in place of a user. runModal blocks in the
// application's modal loop; meanwhile the driver may browse, which changes the folder that
// relative paths start from, and then chooses or cancels, which stops the loop with a response
// code. A refused choice gives a reason and leaves the loop running, so the driver can try again.
// Each finished run adds a record to one shared list, and the chosen paths stay in the panel for
// URL and URLs to read.
LSItemInfoFlags itemFlags(const std::string &path) {
  LSItemInfoFlags flags = 0;
  return TBXCopyItemInfoForPath(path.c_str(), &flags) == noErr ? flags : 0;
}

std::vector<TBXPanelRecord> &panelRecords() {
  static std::vector<TBXPanelRecord> records;
  return records;
}

// CFURLCreateFromFileSystemRepresentation returns an owned reference, so it is adopted rather than
// retained a second time.
NSRef<CFURLRef> fileURL(const std::string &path, bool directory) {
  return NSRef<CFURLRef>::adopt(CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(path.data()),
      static_cast<CFIndex>(path.size()), directory));
}

// Gives an empty string for a null URL and for a path that does not fit the buffer, so callers
// test for empty instead of an error.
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

// Replaces the earlier list; null or an empty array leaves it empty, which lifts the restriction
// in checkType.
void NSSavePanel::setAllowedFileTypes(CFArrayRef types) {
  allowedFileTypes_.clear();
  const CFIndex count = types != nullptr ? CFArrayGetCount(types) : 0;
  for (CFIndex index = 0; index < count; ++index)
    allowedFileTypes_.push_back(
        appkit::utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(types, index))));
}

// The old view leaves the panel before its reference is replaced, so two accessory views are never
// shown together; null only removes.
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
  // A choice left from an earlier run must not show through URL if this one is cancelled.
  chosen_.clear();
  // The tag -2 marks the message label, so running the same panel again finds it and does not add
  // a second one.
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
  // Holds the panel through the modal loop, where other code may drop its last reference, because
  // the members are still read afterwards.
  NSRef<NSSavePanel *> keep = NSRef<NSSavePanel *>::retain(this);
  // Browsing overwrites directory_, so the starting folder is copied now for the record.
  const std::string startFolder = directory_;
  browsedFolders_.clear();
  const NSModalResponse response = NSApp->runModalForWindow(this);
  orderOut(nullptr);
  TBXPanelRecord record;
  record.kind = kindName();
  record.title = appkit::utf8Of(titleUnits());
  record.message = appkit::utf8Of(message_);
  record.prompt = appkit::utf8Of(prompt_);
  record.nameFieldLabel = appkit::utf8Of(nameFieldLabel_);
  record.nameFieldStringValue = appkit::utf8Of(nameFieldStringValue_);
  record.directory = startFolder;
  record.browsedFolders = browsedFolders_;
  record.allowedFileTypes = allowedFileTypes_;
  record.canCreateDirectories = canCreateDirectories_;
  record.showsHiddenFiles = showsHiddenFiles_;
  record.treatsFilePackagesAsDirectories = treatsFilePackagesAsDirectories_;
  record.hasDelegate = panelDelegate_ != nullptr;
  // For a plain save panel these fields keep the defaults of TBXPanelRecord.
  if (auto *open = dynamic_cast<NSOpenPanel *>(this)) {
    record.allowsMultipleSelection = open->allowsMultipleSelection();
    record.canChooseFiles = open->canChooseFiles();
    record.canChooseDirectories = open->canChooseDirectories();
    record.resolvesAliases = open->resolvesAliases();
  }
  record.hasAccessoryView = static_cast<bool>(accessoryView_);
  record.response = response;
  record.chosenPaths = response == NSModalResponseOK ? chosen_ : std::vector<std::string>{};
  panelRecords().push_back(record);
  // Any other response empties the choice, so URL returns null after it.
  if (response != NSModalResponseOK)
    chosen_.clear();
  return response;
}

NSRef<CFURLRef> NSSavePanel::URL() const {
  return chosen_.empty() ? nullptr : fileURL(chosen_.front(), false);
}

// Compares the last extension without its dot, exactly as spelled: "/a/b.tar.gz" is tested as
// "gz". A name with no extension is tested as an empty string.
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

// With "/home/docs" shown, "a.txt" becomes "/home/docs/a.txt"; an absolute path, or any path while
// no folder is set, comes back unchanged.
std::string NSSavePanel::pathInShownFolder(const std::string &path) const {
  if (path.empty() || path[0] == '/' || directory_.empty())
    return path;
  return (std::filesystem::path(directory_) / path).string();
}

bool NSSavePanel::checkOutsidePackages(const std::string &path, std::string &failure) const {
  if (treatsFilePackagesAsDirectories_)
    return true;
  // Walks up the enclosing folders and never tests the item itself: "/a/b.app/c" checks
  // "/a/b.app", then "/a", and stops at "/", which has no relative part.
  for (std::filesystem::path folder = std::filesystem::path(path).parent_path();
       folder.has_relative_path(); folder = folder.parent_path()) {
    if (itemFlags(folder.string()) & kLSItemInfoIsPackage) {
      failure =
          path + " is inside the package " + folder.string() + ", which the panel does not open";
      return false;
    }
  }
  return true;
}

// An item whose flags cannot be read has flags 0 and so counts as visible.
bool NSSavePanel::checkShown(const std::string &path, std::string &failure) const {
  if (showsHiddenFiles_ || (itemFlags(path) & kLSItemInfoIsInvisible) == 0)
    return true;
  failure = path + " is hidden and the panel does not show hidden files";
  return false;
}

bool NSSavePanel::browseByUser(const std::string &folder, std::string &failure) {
  const std::string path = pathInShownFolder(folder);
  const LSItemInfoFlags flags = itemFlags(path);
  // Flags are 0 for a path that cannot be looked up, so a missing folder is refused here too.
  if ((flags & kLSItemInfoIsContainer) == 0) {
    failure = path + " is no folder";
    return false;
  }
  if ((flags & kLSItemInfoIsPackage) && !treatsFilePackagesAsDirectories_) {
    failure = path + " is a package and the panel does not open packages";
    return false;
  }
  if (!checkOutsidePackages(path, failure) || !checkShown(path, failure))
    return false;
  // Reached only after every check, so a refused folder leaves the shown one in place. Later
  // relative paths start from here.
  directory_ = path;
  browsedFolders_.push_back(path);
  return true;
}

// The path need not exist, since saving may create the file, so only its type and location are
// checked.
bool NSSavePanel::chooseByUser(const std::vector<std::string> &paths, std::string &failure) {
  if (paths.size() != 1) {
    failure = "a save panel takes one file";
    return false;
  }
  const std::string path = pathInShownFolder(paths[0]);
  if (!checkType(path, failure) || !checkOutsidePackages(path, failure))
    return false;
  chosen_ = {path};
  // runModal builds its record after the loop ends, so the recorded name is that of the chosen
  // file and not the suggestion.
  nameFieldStringValue_ = appkit::unitsOfUtf8(std::filesystem::path(path).filename().string());
  NSApp->stopModalWithCode(NSModalResponseOK);
  return true;
}

void NSSavePanel::cancelByUser() {
  chosen_.clear();
  NSApp->stopModalWithCode(NSModalResponseCancel);
}

// The base constructor has already set the save title and prompt_ starts as "Save", so both are
// replaced here.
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
  // urls owns the references while CFArrayCreate reads the raw pointers in values; the type
  // callbacks make the array retain its items, so urls may go afterwards. No choice gives an empty
  // array, not null.
  for (const std::string &path : chosen_) {
    urls.push_back(fileURL(path, std::filesystem::is_directory(path)));
    values.push_back(urls.back().get());
  }
  return NSRef<CFArrayRef>::adopt(CFArrayCreate(kCFAllocatorDefault, values.data(),
                                                static_cast<CFIndex>(values.size()),
                                                &kCFTypeArrayCallBacks));
}

bool NSOpenPanel::resolveAlias(const std::string &path, std::string &target,
                               std::string &failure) const {
  // The path itself is the answer when resolving is off or the item is neither alias nor link.
  target = path;
  const LSItemInfoFlags flags = itemFlags(path);
  if (!resolvesAliases_ || (flags & (kLSItemInfoIsAliasFile | kLSItemInfoIsSymlink)) == 0)
    return true;
  std::error_code error;
  // The file system can follow a symbolic link, and canonical fails if the chain ends nowhere; an
  // alias file has to be read as bookmark data instead.
  if (flags & kLSItemInfoIsSymlink) {
    target = std::filesystem::canonical(path, error).string();
    if (error) {
      failure = "the link " + path + " leads to nothing";
      return false;
    }
    return true;
  }
  NSRef<CFURLRef> aliasURL = fileURL(path, false);
  NSRef<CFErrorRef> problem;
  NSRef<CFDataRef> bookmark = NSURL::bookmarkDataWithContentsOfURL(aliasURL.get(), &problem);
  NSRef<CFURLRef> resolved =
      bookmark ? NSURL::URLByResolvingBookmarkData(bookmark.get(), NSURLBookmarkResolutionWithoutUI,
                                                   nullptr, nullptr, &problem)
               : nullptr;
  target = pathOf(resolved.get());
  if (target.empty()) {
    failure = "the alias " + path + " cannot be resolved";
    return false;
  }
  // A folder URL may yield "/x/Doc.pkg/", whose extension would read as empty in checkType; the
  // size test keeps "/" whole.
  if (target.size() > 1 && target.back() == '/')
    target.pop_back();
  return true;
}

bool NSOpenPanel::chooseByUser(const std::vector<std::string> &paths, std::string &failure) {
  if (paths.empty() || (paths.size() > 1 && !allowsMultipleSelection_)) {
    failure = allowsMultipleSelection_ ? "no file chosen" : "the panel takes one file";
    return false;
  }
  // Paths gather in a local list, so one refused item leaves chosen_ untouched and the panel
  // running.
  std::vector<std::string> chosen;
  for (const std::string &given : paths) {
    const std::string path = pathInShownFolder(given);
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing and can be
    // chosen while resolving is off; otherwise resolveAlias refuses it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
      failure = path + " does not exist";
      return false;
    }
    if (!checkOutsidePackages(path, failure) || !checkShown(path, failure))
      return false;
    // The delegate is asked about the item as listed, before an alias is resolved. The URL is a
    // temporary released after the call, so a delegate that keeps it must retain it.
    if (panelDelegate() != nullptr &&
        !panelDelegate()->panelShouldEnableURL(
            this, fileURL(path, std::filesystem::is_directory(path, error)).get())) {
      failure = "the panel's delegate disables " + path;
      return false;
    }
    std::string item;
    if (!resolveAlias(path, item, failure))
      return false;
    const LSItemInfoFlags flags = itemFlags(item);
    // A package counts as a file unless packages are treated as directories: "Doc.app" then needs
    // canChooseFiles_ and, if types are restricted, "app" among them.
    const bool isFolder =
        (flags & kLSItemInfoIsContainer) != 0 &&
        ((flags & kLSItemInfoIsPackage) == 0 || treatsFilePackagesAsDirectories());
    if (isFolder ? !canChooseDirectories_ : !canChooseFiles_) {
      failure = "the panel does not let " + item + " be chosen";
      return false;
    }
    if (!isFolder && !checkType(item, failure))
      return false;
    chosen.push_back(item);
  }
  chosen_ = chosen;
  NSApp->stopModalWithCode(NSModalResponseOK);
  return true;
}

// Returns a copy, so records a caller holds survive a later reset.
std::vector<TBXPanelRecord> TBXShownPanels() {
  return panelRecords();
}

void TBXResetShownPanels() {
  panelRecords().clear();
}
