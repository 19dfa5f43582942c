// Configuring and running the open and save panels, and the chosen items as HFS paths.
#include "fileplugin/operations/panels/VnNSOpenPanelController.h"

#include "fileplugin/core/SystemServices.h"

#include <Foundation/NSURL.h>

namespace varnel {

namespace {

// Carries one panel from its settings to the chosen paths. The setters copy or retain what they
// get, except the result string, which is a borrowed pointer and must outlive the modal run, so
// they have to be called first. A modal run moves the stored settings to a new panel, keeps the
// response and, on OK, appends paths through appendHFSPath. The delegate rests on booleanResource,
// whose return value says whether the attribute could be read, while a missing or non-boolean
// value counts as false.
bool booleanResource(CFURLRef url, CFStringRef key, bool *value) {
  NSRef<CFTypeRef> resource;
  if (!NSURL::getResourceValue(url, &resource, key, nullptr))
    return false;
  *value = resource && CFGetTypeID(resource.get()) == CFBooleanGetTypeID() &&
           CFBooleanGetValue(static_cast<CFBooleanRef>(resource.get()));
  return true;
}

bool switchPresent(const char *switches, CFStringRef name) {
  return utf8ContainsIgnoringCase(switches, name);
}

NSRef<CFStringRef> copyOf(CFStringRef string) {
  return string != nullptr ? NSRef<CFStringRef>::adopt(CFStringCreateCopy(nullptr, string))
                           : nullptr;
}

} // namespace

bool VnAppDelegateForFileSpecDialog::panelShouldEnableURL(NSSavePanel *, CFURLRef url) {
  bool isFolder = false;
  bool isPackage = false;
  if (!booleanResource(url, NSURLIsDirectoryKey, &isFolder) ||
      !booleanResource(url, NSURLIsPackageKey, &isPackage))
    return false;
  // Only an item that is both folder and package is refused: an application bundle gives true and
  // true and is disabled, a plain folder gives true and false and stays enabled.
  return !isFolder || !isPackage;
}

void VnNSOpenPanelController::setCanChooseFilesCanChooseDirectories(BOOL canChooseFiles,
                                                                    BOOL canChooseDirectories) {
  mCanChooseFiles = canChooseFiles;
  mCanChooseDirectories = canChooseDirectories;
  mCanCreateDirectories = canChooseDirectories;
}

void VnNSOpenPanelController::setSaveFileName(CFStringRef name) {
  mSaveFileName = copyOf(name);
}

void VnNSOpenPanelController::setSwitchesButtonTitlePromptInitialDirUrlFileTypesResultStr(
    const char *switches, CFStringRef button, CFStringRef windowTitle, CFStringRef prompt,
    CFURLRef initialDirUrl, CFArrayRef types, CFMutableStringRef result) {
  // Three switches are negated, because they turn off something that is otherwise on: switches
  // naming none of the five show hidden files, resolve aliases and keep packages unselectable.
  allowMultipleFiles = switchPresent(switches, CFSTR("-AllowMultipleFiles"));
  showHiddenFiles = !switchPresent(switches, CFSTR("-HideInvisibles"));
  canOpenPackages = switchPresent(switches, CFSTR("-OpenPackages"));
  dontAllowSelectionOfPackages = !switchPresent(switches, CFSTR("-SelectPackages"));
  resolveAliases = !switchPresent(switches, CFSTR("-DontResolveAlias"));
  // A null button, title or prompt keeps the value from an earlier call, whereas the start folder,
  // types and result string below are replaced every time.
  if (button != nullptr)
    mButtonStr = copyOf(button);
  if (windowTitle != nullptr)
    title = copyOf(windowTitle);
  if (prompt != nullptr)
    messagePrompt = copyOf(prompt);
  mInitialDirUrl = NSRef<CFURLRef>::retain(initialDirUrl);
  fileTypes = NSRef<CFArrayRef>::retain(types);
  resultStr = result;
}

// Touches only what has been set, so the panel keeps its own default for the rest. Both modal runs
// share it, which works because NSOpenPanel is an NSSavePanel.
void VnNSOpenPanelController::applyTexts(NSSavePanel *panel) const {
  if (fileTypes)
    panel->setAllowedFileTypes(fileTypes.get());
  if (mSaveFileName)
    panel->setNameFieldStringValue(mSaveFileName.get());
  if (mButtonStr)
    panel->setPrompt(mButtonStr.get());
  if (messagePrompt)
    panel->setMessage(messagePrompt.get());
  if (title)
    panel->setTitle(title.get());
  if (mInitialDirUrl)
    panel->setDirectoryURL(mInitialDirUrl.get());
}

void VnNSOpenPanelController::appendHFSPath(CFURLRef url, bool folderColon) {
  if (resultStr == nullptr)
    return;
  NSRef<CFStringRef> path =
      NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle));
  if (!path)
    return;
  CFStringAppend(resultStr, path.get());
  // The colon marks a folder in an HFS path: "Disk:Docs" becomes "Disk:Docs:", and a path that
  // already ends in one is left as it is.
  if (folderColon && !CFStringHasSuffix(path.get(), CFSTR(":")))
    CFStringAppend(resultStr, CFSTR(":"));
}

void VnNSOpenPanelController::runModalSelectDialog() {
  NSRef<NSOpenPanel *> panel = NSOpenPanel::openPanel();
  // Declared outside the condition so that the delegate lives through runModal; the panel does not
  // retain its delegate. With packages selectable it stays null and no item is filtered.
  NSRef<VnAppDelegateForFileSpecDialog *> delegate;
  if (dontAllowSelectionOfPackages) {
    delegate = NSObject::make<VnAppDelegateForFileSpecDialog>();
    panel->setDelegate(static_cast<NSOpenSavePanelDelegate *>(delegate.get()));
  }
  panel->setCanChooseFiles(mCanChooseFiles);
  panel->setCanChooseDirectories(mCanChooseDirectories);
  panel->setAllowsMultipleSelection(allowMultipleFiles);
  panel->setShowsHiddenFiles(showHiddenFiles);
  panel->setTreatsFilePackagesAsDirectories(canOpenPackages);
  panel->setCanCreateDirectories(mCanCreateDirectories);
  panel->setResolvesAliases(resolveAliases);
  applyTexts(panel.get());
  mButtonResult = panel->runModal();
  // The delegate is released when this method returns, so the panel must not keep pointing to it.
  panel->setDelegate(static_cast<NSOpenSavePanelDelegate *>(nullptr));
  if (mButtonResult != NSModalResponseOK)
    return;
  NSRef<CFArrayRef> chosen = panel->URLs();
  for (CFIndex index = 0; index < CFArrayGetCount(chosen.get()); ++index) {
    auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(chosen.get(), index));
    if (index > 0 && resultStr != nullptr)
      CFStringAppend(resultStr, CFSTR("\r"));
    // The colon needs both conditions: in a panel that chooses only files, a selected package is
    // written without one although its URL is a directory path.
    appendHFSPath(url, mCanChooseDirectories && CFURLHasDirectoryPath(url));
  }
}

// Uses neither the delegate nor the chooser flags, and yields at most one path. That path names a
// file to be written, hence no folder colon.
void VnNSOpenPanelController::runModalSaveDialog() {
  NSRef<NSSavePanel *> panel = NSSavePanel::savePanel();
  panel->setShowsHiddenFiles(showHiddenFiles);
  panel->setTreatsFilePackagesAsDirectories(canOpenPackages);
  applyTexts(panel.get());
  mButtonResult = panel->runModal();
  if (mButtonResult == NSModalResponseOK)
    if (NSRef<CFURLRef> url = panel->URL())
      appendHFSPath(url.get(), false);
}

} // namespace varnel
