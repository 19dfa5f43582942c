// The plug-in's one progress window: a floating panel with a status line, a detail line, a
// progress bar with its percentage and a Cancel button. Host functions show, hide, move and
// retitle it; sending writes its progress into it, pumps it and learns from it that the user
// pressed Cancel. Every operation on a closed or unbuilt window does nothing.
#pragma once

#include <cstdint>

#include "mailplugin/gui/DW_Events.h"
#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/text/ucstring.h"

class DynamicWindow;

class StatusWindow : public DWEvents {
public:
  StatusWindow();
  StatusWindow(const StatusWindow &) = delete;
  StatusWindow &operator=(const StatusWindow &) = delete;

  // The close box (present only when the window is built with window feature 1) keeps the
  // position in the preferences and closes the window.
  void windowCloseBoxClick(bool *allowClose) override;
  // Cancel (105) marks the window cancelled and stays open.
  void buttonClick(int objectID, bool *closeWindow) override;
  ~StatusWindow() override;

  virtual DWLayout &mutableLayout();
  virtual const DWLayout &layout() const;
  // The window is owned; setting another deletes none.
  virtual void setStatusWindow(DynamicWindow *window);
  virtual DynamicWindow *statusWindow() const;
  virtual ucstring &mutableText();
  virtual const ucstring &text() const;
  virtual ucstring &mutableDetail();
  virtual const ucstring &detail() const;
  // Percent 0 to 100; negative means indeterminate.
  virtual void setProgress(signed char progress);
  virtual signed char progress() const;
  virtual ucstring &mutableCustomTitle();
  virtual const ucstring &customTitle() const;
  virtual void setIsOpen(bool open);
  virtual bool isOpen() const;
  virtual void setCancelled(bool cancelled);
  virtual bool cancelled() const;

  // Builds the window on first use; does nothing while open or on a host edition without
  // dialogs.
  void show();
  void hide();
  void move(int left, int top);
  // 0 and 0 unless open; either pointer may be null.
  void getCoords(int *left, int *top) const;
  void updateStatus(const ucstring &text, const ucstring &detail, signed char progress);
  // Stored trimmed; empty shows the standard title.
  void setCustomTitle(const ucstring &title);
  // Enabling clears cancelled; disabling clears it only when asked.
  void enableCancelButton();
  void disableCancelButton(bool clearCancelled);
  bool cancelButtonEnabled() const;
  // A modal session on the open window; runModal handles the pending events once.
  void beginModal();
  void runModal();
  void endModal();
  // Declares the layout and builds the window; a failure is shown in a message dialog.
  void createStatusWindow();

private:
  bool openAndBuilt() const { return isOpen() && statusWindow() != nullptr; }
  void relabelCancel(const char *caption, bool enabled);

  DWLayout layout_;
  DynamicWindow *statusWindow_ = nullptr;
  ucstring text_;
  ucstring detail_;
  signed char progress_ = 0;
  ucstring customTitle_;
  bool isOpen_ = false;
  bool cancelled_ = false;
};

// The process's one status window.
const StatusWindow &pluginStatus();
StatusWindow &mutablePluginStatus();
