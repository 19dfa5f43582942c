// The open, save and folder panels that let the user choose a file or folder for a reference,
// with the file-type menu below the open and save panels.
#pragma once

#include <AppKit/AppKit.h>

#include <list>

#include "mailplugin/files/HLXFileRef.h"

// An open panel for one or several files; on a confirmation chosenFiles holds one reference per
// chosen file and typeIndex (when given and a menu was shown) the chosen menu entry.
bool showSelectFileDialog(std::list<HLXFileRef> *chosenFiles, const HLXFileRef &startFolder,
                          const ucstring &prompt, ucstringlist *types, int16_t *typeIndex,
                          bool allowMultiple);
// A save panel proposing the file's name with the chosen entry's extension.
bool showSaveFileDialog(HLXFileRef *file, const ucstring &prompt, ucstringlist *types,
                        int16_t *typeIndex, bool noTypeMenu);
// An open panel for one folder.
bool showSelectDirectoryDialog(HLXFileRef *folder, const ucstring &prompt);

// The target of the file-type menu: the menu's choice sets the types the panel allows.
class HLXFileRefDialogHelper_Mailvane_Plus : public NSObject, public NSActionTarget {
public:
  int dialogType() const { return dialogType_; }
  void setDialogType(int dialogType) { dialogType_ = dialogType; }
  NSSavePanel *dialog() const { return dialog_.get(); }
  void setDialog(NSSavePanel *dialog) { dialog_ = NSRef<NSSavePanel *>::retain(dialog); }
  void setFileTypes(const ucstringlist *types) { fileTypes_ = types ? *types : ucstringlist(); }
  // Every extension of every entry (open panel), without dots.
  const std::vector<std::string> &allFileTypes() const { return allFileTypes_; }
  void setAllFileTypes(std::vector<std::string> types) { allFileTypes_ = std::move(types); }
  // The chosen entry, -1 for "All Readable Files".
  NSInteger currentFileType() const { return currentFileType_; }
  void setCurrentFileType(NSInteger index) { currentFileType_ = index; }

  // The menu's action.
  void fileTypePopupChange(NSPopUpButton *menu);
  // Reloads the panel's file browser among the views; false when none was found.
  bool dialogRefreshFileView(const std::vector<NSRef<NSView *>> &views);
  void dialogRefreshFileView_Column(const std::vector<NSRef<NSView *>> &views);

  bool respondsToAction(const SEL &action) const override;
  void performAction(const SEL &action, NSObject *sender) override;

private:
  int dialogType_ = 0;
  NSRef<NSSavePanel *> dialog_;
  ucstringlist fileTypes_;
  std::vector<std::string> allFileTypes_;
  NSInteger currentFileType_ = -1;
};
