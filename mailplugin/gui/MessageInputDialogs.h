// The ready-made modal dialogs: a message with one of eight button sets and an optional check
// box, and a one-line input with OK and Cancel. Each call declares its own layout, runs the
// dialog until a button closes it and answers the button's ID (0 when it could not be shown).
#pragma once

#include <cstdint>

#include "mailplugin/gui/DW_Events.h"
#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/text/ucstring.h"

class DynamicWindow;

// The button sets; each button's object ID is fixed: OK 1, Cancel 2, Yes 3, No 4.
enum DWMessageDialogType : int32_t {
  DWMessageOK = 0,
  DWMessageCancel = 1,
  DWMessageOKCancel = 2,
  DWMessageOKCancelDefaultCancel = 3,
  DWMessageYesNo = 4,
  DWMessageYesNoDefaultNo = 5,
  DWMessageYesNoCancel = 6,
  DWMessageYesNoCancelDefaultNo = 7,
};

enum DWDialogButtonID : int32_t {
  DWButtonOK = 1,
  DWButtonCancel = 2,
  DWButtonYes = 3,
  DWButtonNo = 4,
};

// Remembers the button that closed one dialog and puts the focus into the input field.
class MessageInputDialogHelper : public DWEvents {
public:
  void windowShow() override;
  void buttonClick(int objectID, bool *closeWindow) override;
  ~MessageInputDialogHelper() override;

  virtual void setButton(int button);
  virtual int button() const;
  virtual void setWindow(DynamicWindow *window);
  virtual DynamicWindow *window() const;
  // -1 marks the input dialog.
  virtual void setMessageDialogType(DWMessageDialogType type);
  virtual DWMessageDialogType messageDialogType() const;

private:
  int button_ = 0;
  DynamicWindow *window_ = nullptr;
  DWMessageDialogType messageDialogType_ = DWMessageOK;
};

// The layouts, declared into a fresh DWLayout. A type outside the eight sets is declared as OK
// alone, so that the dialog can always be closed. checkText is used only with showCheckBox.
void declareMessageDialogLayout(DWLayout &layout, const ucstring &text, DWMessageDialogType type,
                                const ucstring *title, bool showCheckBox, const ucstring *checkText,
                                int width);
void declareInputDialogLayout(DWLayout &layout, const ucstring &prompt, const ucstring &value,
                              bool password, const ucstring *title, int width);

// The button that closed the dialog, or 0 when it could not be shown. With checkValue the check
// box is shown and its state returned; title and checkText may be null; width 0 is automatic.
int messageDialog(const ucstring &text, DWMessageDialogType type, ucstring *title, bool *checkValue,
                  ucstring *checkText, int width);
int simpleMessageDialog(const ucstring &text, int width, DWMessageDialogType type);
// 1 (OK) or 2 (Cancel) with the field's text in *value, or 0 (and an empty value) when the dialog
// could not be shown; a null value answers 0 at once.
int inputDialog(const ucstring &prompt, ucstring *value, bool password, ucstring *title, int width);
