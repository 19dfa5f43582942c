// The callback interface of a dialog's owner: one operation per kind of user action. Answers
// travel back through the pointer arguments; only buttonClick must be implemented.
#pragma once

#include <cstdint>

#include "mailplugin/text/ucstring.h"

class DWEvents {
public:
  virtual void windowShow();
  // The close box was clicked; clearing *allowClose asks to keep the window.
  virtual void windowCloseBoxClick(bool *allowClose);
  virtual void contextualMenuClick(int objectID, const ucstring &itemName,
                                   const ucstring &itemValue);
  // The selected radio button of a radio controller changed; the controller's ID.
  virtual void radioControllerChange(int objectID);
  // *closeWindow starts as the button's close feature; the handler may set or clear it.
  virtual void buttonClick(int objectID, bool *closeWindow) = 0;
  // *url starts as the label's text; an emptied URL opens nothing.
  virtual void hyperlinkClick(int objectID, ucstring *url);
  virtual void editChange(int objectID);
  // Clearing *accept drops the character typed.
  virtual void editKeyPress(int objectID, uint16_t character, int16_t modifiers, bool *accept);
  virtual void checkBoxChange(int objectID);
  virtual void radioGroupChange(int objectID);
  virtual void comboBoxChange(int objectID);
  virtual void comboBoxKeyPress(int objectID, uint16_t character, int16_t modifiers, bool *accept);
  // row is the first selected row (-1 for none); severalRows tells whether more are selected.
  virtual void listBoxChange(int objectID, int row, bool severalRows);
  virtual void listBoxDoubleClick(int objectID, int row, bool severalRows);
  virtual void cameraViewDevicesChanged(int objectID);
  // Runs on the camera's capture queue; the pixels are valid only during the call.
  virtual void cameraViewNewFrame(int objectID, int width, int height, unsigned char *pixels);
  virtual ~DWEvents();
};
