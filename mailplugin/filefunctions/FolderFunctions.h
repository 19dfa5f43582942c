// The folder functions: create, delete, exists and rename one folder, the paths of the standard
// locations, and the listing of one folder. Each reads its named parameters, sets the result on
// success and answers the error text (empty on success).
#pragma once

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// "Folder": creates it with any missing parent; an existing folder is an ordinary result.
ucstring Folder_CreateImp(const HLXVariableArray &parameters, HLXVariable *result);
// "Folder", "DeleteContents" (false: only an empty folder; 2: every file, the folders stay;
// any other true value: everything). Takes its own copy of the list.
ucstring Folder_DeleteImp(HLXVariableArray parameters, HLXVariable *result);
// "Folder": the integer 1 for an existing folder, 0 for anything else.
ucstring Folder_ExistsImp(const HLXVariableArray &parameters, HLXVariable *result);
// "Folder", "NewName": the folder keeps its parent and takes the new name.
ucstring Folder_RenameImp(const HLXVariableArray &parameters, HLXVariable *result);
// "Type": the POSIX path of a standard location, or the root volume's name.
ucstring Folder_GetPathImp(const HLXVariableArray &parameters, HLXVariable *result);
// "Path", "Wildcard", "FieldSeperator", "RowSeperator": one row per item of the folder.
ucstring Folder_ListImp(const HLXVariableArray &parameters, HLXVariable *result);
