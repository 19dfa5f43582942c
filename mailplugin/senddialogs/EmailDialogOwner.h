// What the events owners of both send-e-mail dialogs hold alike: the message being edited, the
// dialog's window and the button that closed it.
#pragma once

#include "mailplugin/gui/DW_Events.h"
#include "mailplugin/gui/DynamicWindow.h"

class SMTPEmail;

class EmailDialogOwner : public DWEvents {
public:
  ~EmailDialogOwner() override;

  virtual void setResult(int result);
  // 200 Send, 201 Cancel; 201 until a button closes the dialog.
  virtual int result() const;
  virtual void setMaster(SMTPEmail *master);
  virtual SMTPEmail *master() const;
  virtual void setMasterDialog(DynamicWindow *dialog);
  virtual DynamicWindow *masterDialog() const;

  // The field's text, trimmed; empty when there is no dialog.
  ucstring fieldText(int32_t objectID) const;
  // Checks the one address the field must hold: the error for an empty or rejected text, else
  // an empty text after the field has taken the cleaned address.
  ucstring checkOneAddress(int32_t objectID, const char *missing, const char *invalid);
  // Ends a press of Send: with an error, shows it and puts the focus into the field, leaving the
  // dialog open; without one, the dialog closes as sent.
  void finishSend(const ucstring &error, int32_t focus, bool *closeWindow);

private:
  int result_ = 201;
  SMTPEmail *master_ = nullptr;
  DynamicWindow *masterDialog_ = nullptr;
};
