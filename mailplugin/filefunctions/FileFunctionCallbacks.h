// The callbacks Tabrix calls for the file and folder functions and their script steps: each runs
// its implementation in the common frame with its parameters named.
#pragma once

#include <cstdint>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/text/ucstring.h"

#define TBX_FILE_CALLBACK(name)                                                                    \
  tbx::errcode name(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,  \
                    tbx::Data &result)

TBX_FILE_CALLBACK(File_CopyFunctionCallback);
TBX_FILE_CALLBACK(File_CopyScriptStepCallback);
TBX_FILE_CALLBACK(File_DeleteFunctionCallback);
TBX_FILE_CALLBACK(File_DeleteScriptStepCallback);
TBX_FILE_CALLBACK(File_ExistsFunctionCallback);
TBX_FILE_CALLBACK(File_ExistsScriptStepCallback);
TBX_FILE_CALLBACK(File_ExportFunctionCallback);
TBX_FILE_CALLBACK(File_ExportScriptStepCallback);
TBX_FILE_CALLBACK(File_ImportFunctionCallback);
TBX_FILE_CALLBACK(File_ImportScriptStepCallback);
TBX_FILE_CALLBACK(File_MoveFunctionCallback);
TBX_FILE_CALLBACK(File_MoveScriptStepCallback);
TBX_FILE_CALLBACK(File_ReadFunctionCallback);
TBX_FILE_CALLBACK(File_ReadScriptStepCallback);
TBX_FILE_CALLBACK(File_RenameFunctionCallback);
TBX_FILE_CALLBACK(File_RenameScriptStepCallback);
TBX_FILE_CALLBACK(File_SelectWithDialogFunctionCallback);
TBX_FILE_CALLBACK(File_SelectWithDialogScriptStepCallback);
TBX_FILE_CALLBACK(File_SizeFunctionCallback);
TBX_FILE_CALLBACK(File_SizeScriptStepCallback);
TBX_FILE_CALLBACK(File_TimestampFunctionCallback);
TBX_FILE_CALLBACK(File_TimestampScriptStepCallback);
TBX_FILE_CALLBACK(File_WriteFunctionCallback);
TBX_FILE_CALLBACK(File_WriteScriptStepCallback);
TBX_FILE_CALLBACK(Folder_CreateFunctionCallback);
TBX_FILE_CALLBACK(Folder_CreateScriptStepCallback);
TBX_FILE_CALLBACK(Folder_DeleteFunctionCallback);
TBX_FILE_CALLBACK(Folder_DeleteScriptStepCallback);
TBX_FILE_CALLBACK(Folder_ExistsFunctionCallback);
TBX_FILE_CALLBACK(Folder_ExistsScriptStepCallback);
TBX_FILE_CALLBACK(Folder_GetPathFunctionCallback);
TBX_FILE_CALLBACK(Folder_GetPathScriptStepCallback);
TBX_FILE_CALLBACK(Folder_ListFunctionCallback);
TBX_FILE_CALLBACK(Folder_ListScriptStepCallback);
TBX_FILE_CALLBACK(Folder_RenameFunctionCallback);
TBX_FILE_CALLBACK(Folder_RenameScriptStepCallback);
TBX_FILE_CALLBACK(Folder_SelectWithDialogFunctionCallback);
TBX_FILE_CALLBACK(Folder_SelectWithDialogScriptStepCallback);

#undef TBX_FILE_CALLBACK

// The File_Write function's option texts as the numbers the File Write step's lists deliver;
// each answers an error text and leaves the number alone on failure.
struct FileWriteOptions {
  int64_t fileExistsAction = 1;
  int64_t characterSet = 2;
  int64_t lineEndingType = 1;
};
ucstring convertFileWriteOptions(const ucstring &fileExistsAction, const ucstring &characterSet,
                                 const ucstring &lineEndingType, FileWriteOptions *options);
