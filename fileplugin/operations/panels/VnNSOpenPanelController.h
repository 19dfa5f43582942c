// The controller of one open or save panel: it takes the panel switches and texts, runs the panel
// modally and writes the chosen items into the caller's string as HFS paths.
#pragma once

#include <AppKit/NSSavePanel.h>
#include <Foundation/NSObject.h>

#include <cstdint>

namespace varnel {

// Disables what the user may not choose while packages are not selectable: items whose
// attributes cannot be read, and packages. Every other file and folder is enabled.
class VnAppDelegateForFileSpecDialog : public NSObject, public NSOpenSavePanelDelegate {
public:
  bool panelShouldEnableURL(NSSavePanel *sender, CFURLRef url) override;
};

class VnNSOpenPanelController : public NSObject {
public:
  VnNSOpenPanelController() = default;

  // Folders may also be created whenever they can be chosen.
  void setCanChooseFilesCanChooseDirectories(BOOL canChooseFiles, BOOL canChooseDirectories);
  void setSaveFileName(CFStringRef name);
  // The switches are UTF-8 ("-AllowMultipleFiles", "-HideInvisibles", "-OpenPackages",
  // "-SelectPackages", "-DontResolveAlias", anywhere and in any case). Null texts, URL and types
  // are left unset; the result string stays the caller's.
  void setSwitchesButtonTitlePromptInitialDirUrlFileTypesResultStr(
      const char *switches, CFStringRef button, CFStringRef title, CFStringRef prompt,
      CFURLRef initialDirUrl, CFArrayRef fileTypes, CFMutableStringRef resultStr);
  // Both run on the main thread and keep the panel's response.
  void runModalSelectDialog();
  void runModalSaveDialog();
  int64_t getModalResponse() const { return mButtonResult; }

private:
  // Applies the texts, types and start folder, in the order the panels take them.
  void applyTexts(NSSavePanel *panel) const;
  void appendHFSPath(CFURLRef url, bool folderColon);

  int64_t mButtonResult = 0;
  BOOL mCanChooseFiles = YES;
  BOOL mCanChooseDirectories = NO;
  BOOL mCanCreateDirectories = NO;
  BOOL allowMultipleFiles = NO;
  BOOL showHiddenFiles = YES;
  BOOL canOpenPackages = NO;
  BOOL dontAllowSelectionOfPackages = YES;
  BOOL resolveAliases = YES;
  NSRef<CFStringRef> mButtonStr;
  NSRef<CFStringRef> title;
  NSRef<CFStringRef> messagePrompt;
  NSRef<CFURLRef> mInitialDirUrl;
  NSRef<CFArrayRef> fileTypes;
  NSRef<CFStringRef> mSaveFileName;
  CFMutableStringRef resultStr = nullptr;
};

} // namespace varnel
