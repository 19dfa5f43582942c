// The configuration dialog: one showing from building to saving, and its reactions to the list
// buttons, the clear and debug check boxes and the authentication pop-up.
#include "mailplugin/gui/Plugin_CfgDlg.h"

#include <new>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/gui/MessageInputDialogs.h"
#include "mailplugin/gui/Plugin_CfgDlgIDs.h"
#include "mailplugin/gui/Plugin_CfgDlgLayout.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

constexpr const char *kDebugSource = "Plugin_CfgDlg";
// Editions from this one up are the servers, which show no windows.
constexpr uint8_t kFirstServerProduct = 3;
constexpr int32_t kModalDialog = 1;

void logLine(uint32_t line, const char *message) {
  if (debugMode() != debugModeOff)
    debugOutput(kDebugSource, line, ucstringFromUTF8CStr(message));
}

// Answers null for a button that belongs to no list page, which lets listButtonClick() ignore it.
const ConfigurationListPage *listPageOfButton(int objectID) {
  for (const ConfigurationListPage &page : kConfigurationListPages) {
    if (objectID == page.addID || objectID == page.removeID || objectID == page.clearID)
      return &page;
  }
  return nullptr;
}

void showMessage(const char *text) {
  simpleMessageDialog(ucstringFromUTF8CStr(text), 0, DWMessageOK);
}

// Every answer other than Yes counts as No, including the 0 of a dialog that could not be shown,
// so nothing is removed without consent.
bool askYesNo(const ucstring &question) {
  return simpleMessageDialog(question, 0, DWMessageYesNoDefaultNo) == DWButtonYes;
}

} // namespace

ConfigurationDialog::ConfigurationDialog() = default;

// show() releases its window itself. This covers a window still set from a direct call of
// createDialog() or setConfigDialog().
ConfigurationDialog::~ConfigurationDialog() {
  if (configDialog_ != nullptr) {
    configDialog_->destroyWindow();
    delete configDialog_;
  }
  configDialog_ = nullptr;
}

void ConfigurationDialog::setConfigAccepted(bool accepted) {
  configAccepted_ = accepted;
}
bool ConfigurationDialog::configAccepted() const {
  return configAccepted_;
}
DWLayout &ConfigurationDialog::mutableLayout() {
  return layout_;
}
const DWLayout &ConfigurationDialog::layout() const {
  return layout_;
}
void ConfigurationDialog::setConfigDialog(DynamicWindow *window) {
  configDialog_ = window;
}
DynamicWindow *ConfigurationDialog::configDialog() const {
  return configDialog_;
}

// Builds the window, runs it until it closes, saves if OK was clicked and releases the window. The
// result carries only a failure to build; a failure to save goes to saveFailure().
ucstring ConfigurationDialog::show(const ucstring *initialTab) {
  ucstring result;
  if (constTbProduct() >= kFirstServerProduct) {
    logLine(__LINE__, "The host is a server edition; the configuration dialog is not shown.");
    return result;
  }
  const ucstring tabName = initialTab != nullptr ? *initialTab : ucstring();
  // A window that is already set is shown as it is, and the tab name then has no effect.
  if (configDialog() == nullptr)
    result = createDialog(tabName);
  saveFailure_.clear();
  if (configDialog() != nullptr) {
    // Cleared before each run, because only a click on OK sets it; closing the window in another
    // way must not save.
    setConfigAccepted(false);
    configDialog()->dwShow();
    if (configAccepted())
      saveFailure_ = saveThePrefs();
    // The user confirmed settings that the next start would not have: they are told at once.
    if (!saveFailure_.empty())
      simpleMessageDialog(saveFailure_, 0, DWMessageOK);
  } else {
    logLine(__LINE__, "Could not build the configuration dialog; nothing is shown.");
  }
  // The window goes after each showing, so the next call declares its controls from the
  // preferences again.
  if (configDialog() != nullptr) {
    configDialog()->destroyWindow();
    delete configDialog();
    setConfigDialog(nullptr);
  }
  return result;
}

ucstring ConfigurationDialog::createDialog(const ucstring &initialTab) {
  // The failure is carried out of the block as text, because the message may appear only after
  // ScopedPreferences has ended. Null stands for success.
  const char *failure = nullptr;
  {
    ScopedPreferences preferences(kDebugSource);
    if (preferences.store() == nullptr)
      return "Could not read the preferences."_uc;
    declareConfigurationLayout(layout_, *preferences.store(), initialTab,
                               configurationShowsDebugPage(initialTab));
    DynamicWindow *window = new (std::nothrow) DynamicWindow();
    if (window == nullptr) {
      failure = "Could not create configuration dialog.";
    } else {
      // The window is set before it is built because the event handlers return at once when there
      // is none; an event raised during the build would otherwise be lost.
      setConfigDialog(window);
      window->setType(kModalDialog);
      window->setEventsHandler(this);
      if (!window->buildWindow(&layout_, 0, 0, 0, 0)) {
        failure = "Could not build configuration dialog.";
        // The pointer is reset together with the deletion, so show() finds no window and neither
        // runs nor deletes it again.
        delete window;
        setConfigDialog(nullptr);
      }
    }
  }
  // The message waits for the user; the configuration lock is never held while it does.
  if (failure == nullptr)
    return ucstring();
  showMessage(failure);
  return ucstringFromUTF8CStr(failure);
}

const ucstring &ConfigurationDialog::saveFailure() const {
  return saveFailure_;
}

// Opens the preferences anew, since those used for building were released before the dialog ran,
// and copies the layout's values into them before saving.
ucstring ConfigurationDialog::saveThePrefs() {
  ScopedPreferences preferences(kDebugSource);
  if (preferences.store() == nullptr)
    return preferences.error();
  storeConfigurationLayout(layout_, *preferences.store());
  return preferences.store()->save();
}

// OK only sets the flag; the saving happens in show() after the window has closed. Cancel leaves
// the flag false, and other buttons are tried as list buttons.
void ConfigurationDialog::buttonClick(int objectID, bool *) {
  if (configDialog() == nullptr)
    return;
  if (objectID == cfgButtonOK)
    setConfigAccepted(true);
  else if (objectID != cfgButtonCancel)
    listButtonClick(objectID);
}

// The order of the checks matters: Add must work on an empty list, Clear needs at least one row,
// and Remove also needs a selection.
void ConfigurationDialog::listButtonClick(int objectID) {
  const ConfigurationListPage *page = listPageOfButton(objectID);
  if (page == nullptr)
    return;
  DynamicWindow &window = *configDialog();
  if (objectID == page->addID) {
    ucstring row;
    // These two lists hold file paths, so the row comes from a file chooser. A cancelled choice
    // leaves it empty, and nothing is added.
    if (page->listID == cfgAttachments || page->listID == cfgInlineImages) {
      HLXFileRef chosen;
      if (chosen.selectFileNameDialog(dialogTypeOpenFile, nullptr, nullptr, false, nullptr))
        row = chosen.pathAsString(pathStylePOSIX, true);
    } else {
      row = showAddDialog(page->listID == cfgEmailHeaders ? addDialogEmailHeader
                                                          : addDialogContentType);
    }
    if (!row.empty())
      window.addListBoxItem(page->listID, row);
    return;
  }
  if (window.getListBoxItemCount(page->listID, false) == 0) {
    showMessage(page->noRows);
    return;
  }
  if (objectID == page->clearID) {
    if (askYesNo(ucstringFromUTF8CStr(page->removeAll)))
      window.clearListBox(page->listID);
    return;
  }
  if (window.getListBoxSelection(page->listID, -1) < 0) {
    showMessage(page->nothingSelected);
    return;
  }
  ucstring selected;
  window.copyListBoxSelectedItemText(page->listID, &selected);
  // The question shows only the name: "X-Tag=blue" becomes "X-Tag". Without an equals sign, find
  // gives npos and substr keeps the whole row.
  if (page->namedRows)
    selected = selected.substr(0, selected.find(unichar('=')));
  if (askYesNo(ucstringFromUTF8CStr(page->removeOne) + unichar('\r') + selected))
    window.removeListBoxSelectedItem(page->listID, false);
}

// The debug boxes act as soon as they are clicked, not when OK is.
void ConfigurationDialog::checkBoxChange(int objectID) {
  if (configDialog() == nullptr)
    return;
  bool found = false;
  DWLayoutIterator node = layout_.findLayoutObjectWithID(objectID, &found);
  if (!found)
    return;
  DynamicWindow &window = *configDialog();
  const bool checked = node->value() != 0;
  switch (objectID) {
  case cfgClearAll:
    // Clearing everything includes the single choices, so their boxes are disabled meanwhile.
    // Their values are not changed here.
    for (const ClearCheckBox &box : kClearCheckBoxes) {
      if (checked)
        window.disableLayoutObject(box.objectID);
      else
        window.enableLayoutObject(box.objectID);
    }
    break;
  case cfgDebugMode:
    if (checked) {
      setDebugMode(debugModeOn, "Mailvane Plus"_uc, "6.0.0"_uc, "6.0.0"_uc);
      window.enableLayoutObject(cfgExtraDebugInfo);
    } else {
      setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
      window.disableLayoutObject(cfgExtraDebugInfo);
    }
    // The folder name is fetched after the mode has been switched, so the field shows what applies
    // in the new mode.
    window.updateEditText(cfgDebugLogFolder, debugLogFolderName());
    break;
  case cfgExtraDebugInfo:
    setExtraDebugInfo(checked);
    break;
  default:
    break;
  }
}

void ConfigurationDialog::comboBoxChange(int objectID) {
  if (configDialog() == nullptr || objectID != cfgAuthType)
    return;
  bool found = false;
  DWLayoutIterator node = layout_.findLayoutObjectWithID(objectID, &found);
  if (!found)
    return;
  // Name and password, with their labels, can be used only while the pop-up's value is not 0.
  for (int32_t control : {cfgUsernameLabel, cfgUsername, cfgPasswordLabel, cfgPassword}) {
    if (node->value() != 0)
      configDialog()->enableLayoutObject(control);
    else
      configDialog()->disableLayoutObject(control);
  }
}
