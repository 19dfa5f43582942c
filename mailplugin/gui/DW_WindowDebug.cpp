// The dialog window layer's debug-log lines.
#include "mailplugin/gui/DW_WindowDebug.h"

#include <string>

#include "mailplugin/core/Debug.h"

void writeWindowDebugLine(uint32_t lineNumber, const char *message) {
  if (debugMode() != debugModeOff)
    debugOutput("DW_Window_Mac", lineNumber, std::string(message));
}
