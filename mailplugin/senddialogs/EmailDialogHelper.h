// The events owner of the advanced send-e-mail dialog and of its attachment sub-dialog: menus,
// the checks on Send, and the attachment list edited in the sub-dialog.
#pragma once

#include <memory>

#include "mailplugin/senddialogs/EmailDialogOwner.h"
#include "mailplugin/text/ucstring.h"

class EmailDialogHelper : public EmailDialogOwner {
public:
  EmailDialogHelper();
  ~EmailDialogHelper() override;

  void contextualMenuClick(int objectID, const ucstring &name, const ucstring &value) override;
  void buttonClick(int objectID, bool *closeWindow) override;

  virtual void setAttachDialog(DynamicWindow *dialog);
  virtual DynamicWindow *attachDialog() const;
  virtual void setAttachDialogAccepted(bool accepted);
  virtual bool attachDialogAccepted() const;
  virtual ucstringlist &mutableTos();
  virtual const ucstringlist &tos() const;
  virtual ucstringlist &mutableCCs();
  virtual const ucstringlist &ccs() const;
  virtual ucstringlist &mutableBCCs();
  virtual const ucstringlist &bccs() const;
  virtual ucstringlist &mutableContainers();
  virtual const ucstringlist &containers() const;
  virtual ucstringlist &mutableAttachments();
  virtual const ucstringlist &attachments() const;

  // Runs the attachment sub-dialog over attachments(); true when it was closed with OK.
  bool showAttachDialog();

private:
  void send(bool *closeWindow);
  // Rebuilds the list from the field; false (with the error) when the field holds rejected texts.
  bool takeAddresses(int32_t field, const char *invalidMessage, ucstringlist *list,
                     ucstring *error);
  void addChosenFile();
  void removeAttachment();
  void clearAttachments();

  std::unique_ptr<DynamicWindow> attachDialog_;
  bool attachDialogAccepted_ = false;
  ucstringlist tos_;
  ucstringlist ccs_;
  ucstringlist bccs_;
  ucstringlist containers_;
  ucstringlist attachments_;
};
