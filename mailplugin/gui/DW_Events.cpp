// The handler operations a dialog owner does not override: they do nothing.
#include "mailplugin/gui/DW_Events.h"

#include "mailplugin/core/Debug.h"

// Supplies default handlers, so that a dialog owner overrides only the events it needs. Output
// arguments are left unwritten, so whatever the caller put in them beforehand stands as the
// answer.
void DWEvents::windowShow() {}
void DWEvents::windowCloseBoxClick(bool *) {}
void DWEvents::contextualMenuClick(int, const ucstring &, const ucstring &) {}
void DWEvents::radioControllerChange(int) {}
void DWEvents::hyperlinkClick(int, ucstring *) {}
void DWEvents::editChange(int) {}
void DWEvents::editKeyPress(int, uint16_t, int16_t, bool *) {}
void DWEvents::checkBoxChange(int) {}
void DWEvents::radioGroupChange(int) {}
void DWEvents::comboBoxChange(int) {}
void DWEvents::comboBoxKeyPress(int, uint16_t, int16_t, bool *) {}
void DWEvents::listBoxChange(int, int, bool) {}
void DWEvents::listBoxDoubleClick(int, int, bool) {}
void DWEvents::cameraViewDevicesChanged(int) {}

// Leaves a line in debug mode, which shows that a frame arrived without an override to take it.
void DWEvents::cameraViewNewFrame(int, int, int, unsigned char *) {
  if (debugMode() != debugModeOff)
    debugOutput("DW_Window", __LINE__, std::string("base handler called"));
}

DWEvents::~DWEvents() = default;
