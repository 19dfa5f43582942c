// The user picks a file in an open or save panel, or a folder in a folder chooser.
#pragma once

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// "StartPath", "Prompt", "DialogType" ("Get File", "Put File" and kin), "FileTypes": answers the
// chosen file's full path; a cancelled panel is the error "Dialog cancelled.".
ucstring File_SelectWithDialogImp(const HLXVariableArray &parameters, HLXVariable *result);
// "StartPath", "Prompt": answers the chosen folder's path ending in "/"; a cancelled chooser
// answers an empty text.
ucstring Folder_SelectWithDialogImp(const HLXVariableArray &parameters, HLXVariable *result);
