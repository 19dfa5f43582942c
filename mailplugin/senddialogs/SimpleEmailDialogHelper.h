// The events owner of the simple send-e-mail dialog: one To address checked on Send and three
// attachment slots filled from their menus.
#pragma once

#include "mailplugin/senddialogs/EmailDialogOwner.h"
#include "mailplugin/text/ucstring.h"

class SimpleEmailDialogHelper : public EmailDialogOwner {
public:
  SimpleEmailDialogHelper();
  ~SimpleEmailDialogHelper() override;

  void contextualMenuClick(int objectID, const ucstring &name, const ucstring &value) override;
  void buttonClick(int objectID, bool *closeWindow) override;

  virtual ucstring &mutableAttach1();
  virtual const ucstring &attach1() const;
  virtual ucstring &mutableAttach2();
  virtual const ucstring &attach2() const;
  virtual ucstring &mutableAttach3();
  virtual const ucstring &attach3() const;

private:
  ucstring &slot(int index);
  void send(bool *closeWindow);
  void slotMenuClick(int index, const ucstring &name, const ucstring &value);
  void setSlot(int index, const ucstring &entry, const ucstring &shown);

  ucstring attach1_;
  ucstring attach2_;
  ucstring attach3_;
};
