// The functions that change one file: copy, move, rename and delete. Each reads its named
// parameters, sets the result on success and answers the error text (empty on success).
#pragma once

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// "Source", "Destination": a file, and a folder to put it in or the path of the new file.
ucstring File_CopyImp(const HLXVariableArray &parameters, HLXVariable *result);
ucstring File_MoveImp(const HLXVariableArray &parameters, HLXVariable *result);
// "File", "NewName": the file keeps its folder and takes the new name.
ucstring File_RenameImp(const HLXVariableArray &parameters, HLXVariable *result);
// "File": removed at once.
ucstring File_DeleteImp(const HLXVariableArray &parameters, HLXVariable *result);
