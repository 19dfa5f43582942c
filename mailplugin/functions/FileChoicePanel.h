// The open panel the *WithDialog members show: one existing file, pointed at "StartPath" when
// given, with "Prompt" as its message.
#pragma once

#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/files/HLXFileRef.h"

// Runs the panel modally; true with the chosen file, false when the user cancelled.
bool chooseOneFileInPanel(const HLXVariableArray &parameters, HLXFileRef *chosen);
