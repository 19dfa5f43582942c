// Stands in for AppKit's NSSavePanel and NSOpenPanel: panels run modally through the
// user-action driver, which chooses files or cancels; tests read back what each panel was given.
#pragma once

#include <AppKit/NSApplication.h>
#include <AppKit/NSPanel.h>

#include <string>
#include <vector>

class NSSavePanel : public NSPanel {
public:
  NSSavePanel();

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

  // The driver: choose these paths (checked as the panel would), or press Cancel.
  virtual bool chooseByUser(const std::vector<std::string> &paths, std::string &failure);
  void cancelByUser();

protected:
  virtual const char *kindName() const { return "save"; }
  bool checkType(const std::string &path, std::string &failure) const;
  std::vector<std::string> chosen_;

private:
  std::u16string message_;
  std::u16string prompt_ = u"Save";
  std::u16string nameFieldLabel_;
  std::u16string nameFieldStringValue_;
  std::string directory_;
  std::vector<std::string> allowedFileTypes_;
  bool canCreateDirectories_ = true;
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
  // The chosen files and folders, as an array of URLs.
  NSRef<CFArrayRef> URLs() const;

  // Only existing entries of the kinds allowed, and one unless multiple selection is on.
  bool chooseByUser(const std::vector<std::string> &paths, std::string &failure) override;

protected:
  const char *kindName() const override { return "open"; }

private:
  bool allowsMultipleSelection_ = false;
  bool canChooseFiles_ = true;
  bool canChooseDirectories_ = false;
};

// What one panel run was given and how it ended (texts as UTF-8).
struct TBXPanelRecord {
  std::string kind; // "open" or "save"
  std::string title;
  std::string message;
  std::string prompt;
  std::string nameFieldLabel;
  std::string nameFieldStringValue;
  std::string directory;
  std::vector<std::string> allowedFileTypes;
  bool allowsMultipleSelection = false;
  bool canChooseFiles = true;
  bool canChooseDirectories = false;
  bool hasAccessoryView = false;
  NSModalResponse response = NSModalResponseCancel;
  std::vector<std::string> chosenPaths;
};

std::vector<TBXPanelRecord> TBXShownPanels();
void TBXResetShownPanels();
