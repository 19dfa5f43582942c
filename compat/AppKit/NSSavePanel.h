// Stands in for AppKit's NSSavePanel and NSOpenPanel: panels run modally through the
// user-action driver, which browses folders, chooses files or cancels; tests read back what each
// panel was given.
#pragma once

#include <AppKit/NSApplication.h>
#include <AppKit/NSPanel.h>

#include <string>
#include <vector>

class NSSavePanel;

// Stands in for NSOpenSavePanelDelegate: the question an open panel asks about each item.
class NSOpenSavePanelDelegate {
public:
  virtual ~NSOpenSavePanelDelegate() = default;
  // panel:shouldEnableURL: NO disables the item, so it cannot be chosen.
  virtual bool panelShouldEnableURL(NSSavePanel *sender, CFURLRef url) {
    (void)sender;
    (void)url;
    return true;
  }
};

class NSSavePanel : public NSPanel {
public:
  NSSavePanel();

  // The panel's delegate is not retained, as on the platform.
  using NSWindow::setDelegate;
  void setDelegate(NSOpenSavePanelDelegate *delegate) { panelDelegate_ = delegate; }
  NSOpenSavePanelDelegate *panelDelegate() const { return panelDelegate_; }
  // Items whose name begins with "." or that carry the Finder's invisible flag are listed, and
  // can be chosen, only while this is on (off by default).
  bool showsHiddenFiles() const { return showsHiddenFiles_; }
  void setShowsHiddenFiles(bool flag) { showsHiddenFiles_ = flag; }
  // Packages are browsed like folders while this is on; otherwise a package is one item, as a
  // file is, and nothing inside it can be reached.
  bool treatsFilePackagesAsDirectories() const { return treatsFilePackagesAsDirectories_; }
  void setTreatsFilePackagesAsDirectories(bool flag) { treatsFilePackagesAsDirectories_ = flag; }

  static NSRef<NSSavePanel *> savePanel();

  NSRef<CFStringRef> message() const;
  void setMessage(CFStringRef message);
  NSRef<CFStringRef> prompt() const;
  // The title of the default button.
  void setPrompt(CFStringRef prompt);
  void setNameFieldLabel(CFStringRef label);
  NSRef<CFStringRef> nameFieldStringValue() const;
  // The suggested file name.
  void setNameFieldStringValue(CFStringRef name);
  // The folder the panel starts in; null for none.
  NSRef<CFURLRef> directoryURL() const;
  void setDirectoryURL(CFURLRef url);
  // File name extensions, without the dot; empty allows every file.
  const std::vector<std::string> &allowedFileTypes() const { return allowedFileTypes_; }
  void setAllowedFileTypes(CFArrayRef types);
  bool canCreateDirectories() const { return canCreateDirectories_; }
  void setCanCreateDirectories(bool flag) { canCreateDirectories_ = flag; }
  NSView *accessoryView() const { return accessoryView_.get(); }
  void setAccessoryView(NSView *view);

  // NSModalResponseOK once files were chosen, NSModalResponseCancel, or NSModalResponseAbort
  // when the run had no answer.
  NSModalResponse runModal();
  // The chosen file; null before a choice.
  NSRef<CFURLRef> URL() const;

  // The driver: choose these paths (checked as the panel would; a relative path names an item
  // of the folder shown), open a folder, or press Cancel.
  virtual bool chooseByUser(const std::vector<std::string> &paths, std::string &failure);
  bool browseByUser(const std::string &folder, std::string &failure);
  void cancelByUser();

protected:
  virtual const char *kindName() const { return "save"; }
  bool checkType(const std::string &path, std::string &failure) const;
  // The path as the driver means it: relative paths are taken in the folder shown.
  std::string pathInShownFolder(const std::string &path) const;
  // False, with the reason, for an item inside a package while packages are single items.
  bool checkOutsidePackages(const std::string &path, std::string &failure) const;
  // False, with the reason, for a hidden item while hidden files are not shown.
  bool checkShown(const std::string &path, std::string &failure) const;
  std::vector<std::string> chosen_;

private:
  std::u16string message_;
  std::u16string prompt_ = u"Save";
  std::u16string nameFieldLabel_;
  std::u16string nameFieldStringValue_;
  std::string directory_;
  std::vector<std::string> allowedFileTypes_;
  bool canCreateDirectories_ = true;
  bool showsHiddenFiles_ = false;
  bool treatsFilePackagesAsDirectories_ = false;
  NSOpenSavePanelDelegate *panelDelegate_ = nullptr;
  std::vector<std::string> browsedFolders_;
  NSRef<NSView *> accessoryView_;
};

class NSOpenPanel : public NSSavePanel {
public:
  NSOpenPanel();

  static NSRef<NSOpenPanel *> openPanel();

  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool flag) { allowsMultipleSelection_ = flag; }
  bool canChooseFiles() const { return canChooseFiles_; }
  void setCanChooseFiles(bool flag) { canChooseFiles_ = flag; }
  bool canChooseDirectories() const { return canChooseDirectories_; }
  void setCanChooseDirectories(bool flag) { canChooseDirectories_ = flag; }
  // A chosen alias file or symbolic link gives the item it leads to while this is on (the
  // default); otherwise the alias itself.
  bool resolvesAliases() const { return resolvesAliases_; }
  void setResolvesAliases(bool flag) { resolvesAliases_ = flag; }
  // The chosen files and folders, as an array of URLs.
  NSRef<CFArrayRef> URLs() const;

  // Only existing entries of the kinds allowed, and one unless multiple selection is on; hidden
  // items only while they are shown, nothing inside a package unless packages are folders, no
  // item the delegate disables, and files only of the allowed types.
  bool chooseByUser(const std::vector<std::string> &paths, std::string &failure) override;

protected:
  const char *kindName() const override { return "open"; }

private:
  bool allowsMultipleSelection_ = false;
  bool canChooseFiles_ = true;
  bool canChooseDirectories_ = false;
  bool resolvesAliases_ = true;

  bool resolveAlias(const std::string &path, std::string &target, std::string &failure) const;
};

// What one panel run was given and how it ended (texts as UTF-8).
struct TBXPanelRecord {
  std::string kind; // "open" or "save"
  std::string title;
  std::string message;
  std::string prompt;
  std::string nameFieldLabel;
  std::string nameFieldStringValue;
  std::string directory; // the folder it started in
  std::vector<std::string> browsedFolders;
  std::vector<std::string> allowedFileTypes;
  bool allowsMultipleSelection = false;
  bool canChooseFiles = true;
  bool canChooseDirectories = false;
  bool canCreateDirectories = true;
  bool showsHiddenFiles = false;
  bool treatsFilePackagesAsDirectories = false;
  bool resolvesAliases = false;
  bool hasDelegate = false;
  bool hasAccessoryView = false;
  NSModalResponse response = NSModalResponseCancel;
  std::vector<std::string> chosenPaths;
};

std::vector<TBXPanelRecord> TBXShownPanels();
void TBXResetShownPanels();
