// The panel entries: a controller configured for one panel, run on the main thread.
#include "fileplugin/operations/panels/PanelEntries.h"

#include "fileplugin/core/SystemServices.h"
#include "fileplugin/operations/panels/VnNSOpenPanelController.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

namespace {

// Turns three plain entries into one runPanel call, in which the kind decides the chooser flags,
// the proposed name, the button text and the modal method. The C strings become CF objects held by
// local references, a fresh controller is given them, and its modal method is then performed on
// the main thread. The answer comes back two ways: paths are appended to the caller's string, and
// the controller's stored response becomes 0 or -1.
enum class PanelKind { SelectFile, SelectFolder, Save };

// Null stands for no text: a null or empty argument gives it, and so do bytes that are not valid
// UTF-8, which CFStringCreateWithCString refuses.
NSRef<CFStringRef> stringOfUtf8(const char *text) {
  if (text == nullptr || *text == '\0')
    return nullptr;
  return NSRef<CFStringRef>::adopt(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
}

NSRef<CFURLRef> folderURLOf(const char *posixPath) {
  if (posixPath == nullptr || *posixPath == '\0')
    return nullptr;
  // The last argument marks the URL as a directory without looking at the disk, so a path needs no
  // trailing slash.
  return NSRef<CFURLRef>::adopt(
      CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>(posixPath),
                                              static_cast<CFIndex>(std::strlen(posixPath)), true));
}

// The types of a CR-separated string, in their order.
NSRef<CFArrayRef> typesArrayOf(CFStringRef fileTypes) {
  std::unique_ptr<char[]> text(cfStringToNewUtf8(fileTypes));
  std::vector<NSRef<CFStringRef>> types;
  std::vector<const void *> values;
  std::string all = text ? text.get() : "";
  // The bound includes the size so that the piece after the last CR is visited too, and the step
  // past it ends the loop: "txt\rpdf" has size 7 and start runs 0, 4, 8.
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = all.find('\r', start);
    if (end == std::string::npos)
      end = all.size();
    // The references in types keep the strings alive until the array has retained them, as values
    // holds bare pointers. A null piece, such as the empty one between two CRs, stays out of
    // values because the array callbacks cannot retain null.
    types.push_back(stringOfUtf8(all.substr(start, end - start).c_str()));
    if (types.back())
      values.push_back(types.back().get());
    start = end + 1;
  }
  return NSRef<CFArrayRef>::adopt(CFArrayCreate(
      nullptr, values.data(), static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks));
}

int32_t runPanel(PanelKind kind, const char *switches, CFStringRef prompt, const char *title,
                 CFStringRef proposedName, const char *startFolder, CFStringRef fileTypes,
                 CFMutableStringRef result) {
  NSRef<CFStringRef> windowTitle = stringOfUtf8(title);
  NSRef<CFURLRef> startURL = folderURLOf(startFolder);
  NSRef<CFArrayRef> types = fileTypes != nullptr ? typesArrayOf(fileTypes) : nullptr;
  NSRef<VnNSOpenPanelController *> controller = NSObject::make<VnNSOpenPanelController>();
  if (kind == PanelKind::SelectFile)
    controller->setCanChooseFilesCanChooseDirectories(YES, NO);
  else if (kind == PanelKind::SelectFolder)
    controller->setCanChooseFilesCanChooseDirectories(NO, YES);
  else {
    controller->setCanChooseFilesCanChooseDirectories(NO, NO);
    controller->setSaveFileName(proposedName);
  }
  controller->setSwitchesButtonTitlePromptInitialDirUrlFileTypesResultStr(
      switches, kind == PanelKind::Save ? CFSTR("Save") : CFSTR("Select"), windowTitle.get(),
      prompt, startURL.get(), types.get(), result);
  // YES makes the call wait, so the local references and the caller's string outlive the panel and
  // the response is set before it is read below.
  controller->performSelectorOnMainThread(kind == PanelKind::Save
                                              ? &VnNSOpenPanelController::runModalSaveDialog
                                              : &VnNSOpenPanelController::runModalSelectDialog,
                                          nullptr, YES);
  return controller->getModalResponse() == NSModalResponseOK ? 0 : -1;
}

} // namespace

int32_t runSelectFilePanel(const char *switches, CFStringRef prompt, const char *title,
                           const char *startFolder, CFStringRef fileTypes,
                           CFMutableStringRef result) {
  return runPanel(PanelKind::SelectFile, switches, prompt, title, nullptr, startFolder, fileTypes,
                  result);
}

int32_t runSaveFilePanel(const char *switches, CFStringRef prompt, const char *title,
                         CFStringRef proposedName, const char *startFolder,
                         CFMutableStringRef result) {
  return runPanel(PanelKind::Save, switches, prompt, title, proposedName, startFolder, nullptr,
                  result);
}

int32_t runSelectFolderPanel(const char *switches, CFStringRef prompt, const char *title,
                             const char *startFolder, CFMutableStringRef result) {
  return runPanel(PanelKind::SelectFolder, switches, prompt, title, nullptr, startFolder, nullptr,
                  result);
}

} // namespace varnel
