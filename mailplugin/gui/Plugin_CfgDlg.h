// The plug-in's settings window: a modal, resizable, tabbed dialog over every preference, built
// anew for each showing; OK stores every key it shows and saves the file, Cancel stores nothing.
// Its two add sub-dialogs collect one new header or content-type row each.
#pragma once

#include <cstdint>

#include "mailplugin/gui/DW_Events.h"
#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/text/ucstring.h"

class DynamicWindow;

enum AddDialogType : int32_t {
  addDialogEmailHeader = 0, // a header name and its value
  addDialogContentType = 1, // a file extension and its Content-Type
};

class ConfigurationDialog : public DWEvents {
public:
  ConfigurationDialog();
  ConfigurationDialog(const ConfigurationDialog &) = delete;
  ConfigurationDialog &operator=(const ConfigurationDialog &) = delete;

  void buttonClick(int objectID, bool *closeWindow) override;
  void checkBoxChange(int objectID) override;
  void comboBoxChange(int objectID) override;
  ~ConfigurationDialog() override;

  virtual void setConfigAccepted(bool accepted);
  virtual bool configAccepted() const;
  virtual DWLayout &mutableLayout();
  virtual const DWLayout &layout() const;
  // The window is owned; setting another deletes none.
  virtual void setConfigDialog(DynamicWindow *window);
  virtual DynamicWindow *configDialog() const;

  // Runs the whole dialog at the named tab (null: the first) and saves when OK closed it. Nothing
  // is shown on a server edition. Answers the text of createDialog. A save that fails is shown to
  // the user and kept for saveFailure().
  ucstring show(const ucstring *initialTab);
  // Why the preferences the user confirmed in the last showing could not be saved; empty when
  // they were, or when the user cancelled.
  const ucstring &saveFailure() const;
  // Declares the layout from the preferences and builds the window; empty on success, else what
  // failed (the window then stays unset).
  ucstring createDialog(const ucstring &initialTab);
  // Copies every control into its key and saves the file; answers the save's failure.
  ucstring saveThePrefs();
  // Runs one add sub-dialog; the new "name=value" row, or empty when it was cancelled.
  ucstring showAddDialog(AddDialogType type);

private:
  void listButtonClick(int objectID);

  bool configAccepted_ = false;
  ucstring saveFailure_;
  DWLayout layout_;
  DynamicWindow *configDialog_ = nullptr;
};

// The events of one add sub-dialog: OK checks the fields and closes with the new row, Cancel
// closes with none.
class AddDialogHelper : public DWEvents {
public:
  void buttonClick(int objectID, bool *closeWindow) override;
  ~AddDialogHelper() override;

  virtual ucstring &mutableResultStr();
  virtual const ucstring &resultStr() const;
  // The running sub-dialog's window, not owned.
  virtual void setMasterDialog(DynamicWindow *window);
  virtual DynamicWindow *masterDialog() const;
  virtual void setType(AddDialogType type);
  virtual AddDialogType type() const;

private:
  ucstring resultStr_;
  DynamicWindow *masterDialog_ = nullptr;
  AddDialogType type_ = addDialogEmailHeader;
};

// The sub-dialog's layout, declared into a fresh DWLayout.
void declareAddDialogLayout(DWLayout &layout, AddDialogType type);
