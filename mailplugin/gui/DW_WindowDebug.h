// Debug-log lines of the dialog window layer: written in debug mode only, never shown to the user.
#pragma once

#include <cstdint>

// One line with the source DW_Window_Mac when debug mode is on.
void writeWindowDebugLine(uint32_t lineNumber, const char *message);
