// The 38 callbacks of the file and folder functions and script steps over the e-mail functions'
// common callback frame: the names each gives its positions, the option texts the File_Write
// function converts, and the list choices two steps turn into texts.
#include "mailplugin/filefunctions/FileFunctionCallbacks.h"

#include <string>

#include "mailplugin/filefunctions/ContainerFunctions.h"
#include "mailplugin/filefunctions/DialogFunctions.h"
#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/filefunctions/FileOperations.h"
#include "mailplugin/filefunctions/FileQueries.h"
#include "mailplugin/filefunctions/FolderFunctions.h"
#include "mailplugin/filefunctions/TextFiles.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The implementations trace themselves under this source name, so the frame adds no trace of its
// own (no implementation name); the exception path names it too.
const char *const kSource = "Plugin_FileMain";

using ListImplementation = ucstring (*)(const HLXVariableArray &, HLXVariable *);

// A function and a step that name the same positions and call an implementation of the common
// form.
template <ListImplementation implementation> ucstring runListImplementation(FamilyCall &call) {
  return implementation(call.parameters, &call.result);
}

FamilyCallback functionOf(const char *name, std::vector<const char *> names,
                          ucstring (*implementation)(FamilyCall &)) {
  FamilyCallback callback;
  callback.kind = CallbackKind::function;
  callback.name = name;
  callback.sourceFile = kSource;
  callback.parameterNames = std::move(names);
  callback.implementation = implementation;
  return callback;
}

FamilyCallback stepOf(const char *name, std::vector<const char *> names,
                      ucstring (*implementation)(FamilyCall &)) {
  FamilyCallback callback = functionOf(name, std::move(names), implementation);
  callback.kind = CallbackKind::scriptStep;
  return callback;
}

FamilyCallback writingHostResult(FamilyCallback callback) {
  callback.writesHostResult = true;
  return callback;
}

ucstring folderDelete(FamilyCall &call) {
  return Folder_DeleteImp(call.parameters, &call.result);
}

// The container is the host's first parameter itself; without one it counts as empty.
ucstring fileExport(FamilyCall &call) {
  if (call.hostParameters.Size() == 0) {
    tbx::DataUniquePtr empty;
    return File_ExportImp(*empty, call.parameters, &call.result);
  }
  return File_ExportImp(call.hostParameters.At(0), call.parameters, &call.result);
}

ucstring fileImport(FamilyCall &call) {
  return File_ImportImp(call.parameters, call.hostResult);
}

ucstring fileRead(FamilyCall &call) {
  return File_ReadImp(call.parameters, call.hostResult);
}

ucstring positionText(const HLXVariableArray &parameters, uint64_t position) {
  HLXVariableList::const_iterator value;
  if (!parameters.variableAtIndex(position, &value))
    return ucstring();
  return value->variableAsString(lineEndingCR);
}

ucstring fileWriteOptions(const HLXVariableArray &parameters, FileWriteOptions *options) {
  return convertFileWriteOptions(positionText(parameters, 2), positionText(parameters, 3),
                                 positionText(parameters, 4), options);
}

// Refuses the call before naming when an option text is not understood.
ucstring checkFileWriteOptions(FamilyCall &call) {
  FileWriteOptions options;
  return fileWriteOptions(call.parameters, &options);
}

// After naming: the three numbers follow the positions, which stay unnamed.
ucstring fileWriteFunction(FamilyCall &call) {
  FileWriteOptions options;
  fileWriteOptions(call.parameters, &options);
  call.parameters.addIntegerVariable(fileFunctionText("FileExistsAction"), options.fileExistsAction,
                                     false);
  call.parameters.addIntegerVariable(fileFunctionText("CharacterSet"), options.characterSet, false);
  call.parameters.addIntegerVariable(fileFunctionText("LineEndingType"), options.lineEndingType,
                                     false);
  return File_WriteImp(call.parameters, &call.result);
}

const std::vector<const char *> kSourceDestination = {"Source", "Destination"};
const std::vector<const char *> kFile = {"File"};
const std::vector<const char *> kFolder = {"Folder"};
const std::vector<const char *> kExportNames = {nullptr, "Path", "SaveAs", "ReqType"};
const std::vector<const char *> kImportNames = {"File", "ByReference"};
const std::vector<const char *> kReadNames = {"File", "Start", "Amount", "ReadLines"};
const std::vector<const char *> kRenameFile = {"File", "NewName"};
const std::vector<const char *> kRenameFolder = {"Folder", "NewName"};
const std::vector<const char *> kSelectFileFunction = {"StartPath", "Prompt", "DialogType",
                                                       "FileTypes"};
const std::vector<const char *> kSelectFileStep = {"StartPath", "Prompt", nullptr, "FileTypes"};
const std::vector<const char *> kSelectFolder = {"StartPath", "Prompt"};
const std::vector<const char *> kTimestampNames = {"File", "CreationTimestamp"};
const std::vector<const char *> kWriteFunction = {"Data",  "File",  nullptr,
                                                  nullptr, nullptr, "IncludeUnicodeBOM"};
const std::vector<const char *> kWriteStep = {
    "Data", "File", "FileExistsAction", "CharacterSet", "LineEndingType", "IncludeUnicodeBOM"};
const std::vector<const char *> kDeleteFolder = {"Folder", "DeleteContents"};
const std::vector<const char *> kListNames = {"Path", "Wildcard", "FieldSeperator", "RowSeperator"};

const FamilyCallback kFileCopyFunction =
    functionOf("File_Copy", kSourceDestination, runListImplementation<File_CopyImp>);
const FamilyCallback kFileCopyStep =
    stepOf("File Copy", kSourceDestination, runListImplementation<File_CopyImp>);
const FamilyCallback kFileDeleteFunction =
    functionOf("File_Delete", kFile, runListImplementation<File_DeleteImp>);
const FamilyCallback kFileDeleteStep =
    stepOf("File Delete", kFile, runListImplementation<File_DeleteImp>);
const FamilyCallback kFileExistsFunction =
    functionOf("File_Exists", kFile, runListImplementation<File_ExistsImp>);
const FamilyCallback kFileExistsStep =
    stepOf("File Exists", kFile, runListImplementation<File_ExistsImp>);
const FamilyCallback kFileExportFunction = functionOf("File_Export", kExportNames, fileExport);
const FamilyCallback kFileExportStep = stepOf("File Export", kExportNames, fileExport);
const FamilyCallback kFileImportFunction =
    writingHostResult(functionOf("File_Import", kImportNames, fileImport));
const FamilyCallback kFileImportStep = [] {
  FamilyCallback callback = writingHostResult(stepOf("File Import", kImportNames, fileImport));
  // The step answers 0 even after an error; its result carries the text.
  callback.stepFailureCode = 0;
  return callback;
}();
const FamilyCallback kFileMoveFunction =
    functionOf("File_Move", kSourceDestination, runListImplementation<File_MoveImp>);
const FamilyCallback kFileMoveStep =
    stepOf("File Move", kSourceDestination, runListImplementation<File_MoveImp>);
const FamilyCallback kFileReadFunction =
    writingHostResult(functionOf("File_Read", kReadNames, fileRead));
const FamilyCallback kFileReadStep = writingHostResult(stepOf("File Read", kReadNames, fileRead));
const FamilyCallback kFileRenameFunction =
    functionOf("File_Rename", kRenameFile, runListImplementation<File_RenameImp>);
const FamilyCallback kFileRenameStep =
    stepOf("File Rename", kRenameFile, runListImplementation<File_RenameImp>);
const FamilyCallback kFileSelectWithDialogFunction = functionOf(
    "File_SelectWithDialog", kSelectFileFunction, runListImplementation<File_SelectWithDialogImp>);
const FamilyCallback kFileSelectWithDialogStep = [] {
  FamilyCallback callback = stepOf("File Select With Dialog", kSelectFileStep,
                                   runListImplementation<File_SelectWithDialogImp>);
  callback.listChoices = {{2, "DialogType", "Get File", {{1, "Get File"}, {2, "Put File"}}}};
  return callback;
}();
const FamilyCallback kFileSizeFunction =
    functionOf("File_Size", kFile, runListImplementation<File_SizeImp>);
const FamilyCallback kFileSizeStep =
    stepOf("File Size", kFile, runListImplementation<File_SizeImp>);
// The one prefix that does not spell the operation as registered.
const FamilyCallback kFileTimestampFunction =
    functionOf("File_TimeStamp", kTimestampNames, runListImplementation<File_TimestampImp>);
const FamilyCallback kFileTimestampStep =
    stepOf("File Timestamp", kTimestampNames, runListImplementation<File_TimestampImp>);
const FamilyCallback kFileWriteFunction = [] {
  FamilyCallback callback = functionOf("File_Write", kWriteFunction, fileWriteFunction);
  callback.beforeNaming = checkFileWriteOptions;
  return callback;
}();
const FamilyCallback kFileWriteStep =
    stepOf("File Write", kWriteStep, runListImplementation<File_WriteImp>);
const FamilyCallback kFolderCreateFunction =
    functionOf("Folder_Create", kFolder, runListImplementation<Folder_CreateImp>);
const FamilyCallback kFolderCreateStep =
    stepOf("Folder Create", kFolder, runListImplementation<Folder_CreateImp>);
const FamilyCallback kFolderDeleteFunction =
    functionOf("Folder_Delete", kDeleteFolder, folderDelete);
const FamilyCallback kFolderDeleteStep = stepOf("Folder Delete", kDeleteFolder, folderDelete);
const FamilyCallback kFolderExistsFunction =
    functionOf("Folder_Exists", kFolder, runListImplementation<Folder_ExistsImp>);
const FamilyCallback kFolderExistsStep =
    stepOf("Folder Exists", kFolder, runListImplementation<Folder_ExistsImp>);
const FamilyCallback kFolderGetPathFunction =
    functionOf("Folder_GetPath", {"Type"}, runListImplementation<Folder_GetPathImp>);
const FamilyCallback kFolderGetPathStep = [] {
  FamilyCallback callback = stepOf("Folder Get Path", {}, runListImplementation<Folder_GetPathImp>);
  callback.listChoices = {{0,
                           "Type",
                           "Database",
                           {{1, "Database"},
                            {2, "Tabrix"},
                            {3, "Root"},
                            {4, "Desktop"},
                            {5, "Preferences"},
                            {6, "Temporary"},
                            {7, "Applications"},
                            {8, "Documents"},
                            {9, "Plugin"}}}};
  return callback;
}();
const FamilyCallback kFolderListFunction =
    functionOf("Folder_List", kListNames, runListImplementation<Folder_ListImp>);
const FamilyCallback kFolderListStep =
    stepOf("Folder List", kListNames, runListImplementation<Folder_ListImp>);
const FamilyCallback kFolderRenameFunction =
    functionOf("Folder_Rename", kRenameFolder, runListImplementation<Folder_RenameImp>);
const FamilyCallback kFolderRenameStep =
    stepOf("Folder Rename", kRenameFolder, runListImplementation<Folder_RenameImp>);
const FamilyCallback kFolderSelectWithDialogFunction = functionOf(
    "Folder_SelectWithDialog", kSelectFolder, runListImplementation<Folder_SelectWithDialogImp>);
const FamilyCallback kFolderSelectWithDialogStep = stepOf(
    "Folder Select With Dialog", kSelectFolder, runListImplementation<Folder_SelectWithDialogImp>);

// The keywords of an option list, compared in normal form.
struct OptionKeyword {
  const char *keyword;
  int64_t value;
};

bool lookUpKeyword(const ucstring &text, const std::vector<OptionKeyword> &keywords,
                   int64_t *value) {
  const ucstring normal = stringNormalize(text);
  if (normal.empty())
    return true;
  for (const OptionKeyword &keyword : keywords) {
    if (normal == fileFunctionText(keyword.keyword)) {
      *value = keyword.value;
      return true;
    }
  }
  return false;
}

const std::vector<OptionKeyword> kFileExistsActions = {
    {"ABORT", 1}, {"OVERWRITE", 2}, {"BACKUP", 3}, {"APPEND", 4}, {"UNIQUE", 5}};
const std::vector<OptionKeyword> kLineEndings = {
    {"SYSTEM", 1}, {"MAC", 1}, {"MACINTOSH", 1}, {"CR", 1},   {"UNIX", 2}, {"LINUX", 2},
    {"LF", 2},     {"WIN", 3}, {"WINDOWS", 3},   {"CRLF", 3}, {"NONE", 0}};

} // namespace

ucstring convertFileWriteOptions(const ucstring &fileExistsAction, const ucstring &characterSet,
                                 const ucstring &lineEndingType, FileWriteOptions *options) {
  FileWriteOptions converted;
  if (!lookUpKeyword(fileExistsAction, kFileExistsActions, &converted.fileExistsAction))
    return fileFunctionText("Invalid FileExistsAction; specify \"Abort\", \"Overwrite\", "
                            "\"Backup\", \"Append\", or \"Unique\".");
  if (!characterSet.empty()) {
    std::string name;
    for (unichar unit : characterSet)
      name.push_back(static_cast<char>(unit & 0xFF));
    const StringCharSet code = stringToCharSet(name);
    if (code == charSetNone)
      return fileFunctionText("Unknown character set: ") + characterSet;
    converted.characterSet = static_cast<int64_t>(code) + 1;
  }
  if (!lookUpKeyword(lineEndingType, kLineEndings, &converted.lineEndingType))
    return fileFunctionText("Invalid LineEndingType; specify \"System\", \"Mac\", \"Win\", "
                            "\"Unix\", \"CR\", \"CRLF\", \"LF\", or \"None\".");
  *options = converted;
  return ucstring();
}

#define TBX_FILE_CALLBACK_BODY(name, declaration)                                                  \
  tbx::errcode name(int16_t, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,     \
                    tbx::Data &result) {                                                           \
    return runFamilyCallback(declaration, environment, parameters, result);                        \
  }

TBX_FILE_CALLBACK_BODY(File_CopyFunctionCallback, kFileCopyFunction)
TBX_FILE_CALLBACK_BODY(File_CopyScriptStepCallback, kFileCopyStep)
TBX_FILE_CALLBACK_BODY(File_DeleteFunctionCallback, kFileDeleteFunction)
TBX_FILE_CALLBACK_BODY(File_DeleteScriptStepCallback, kFileDeleteStep)
TBX_FILE_CALLBACK_BODY(File_ExistsFunctionCallback, kFileExistsFunction)
TBX_FILE_CALLBACK_BODY(File_ExistsScriptStepCallback, kFileExistsStep)
TBX_FILE_CALLBACK_BODY(File_ExportFunctionCallback, kFileExportFunction)
TBX_FILE_CALLBACK_BODY(File_ExportScriptStepCallback, kFileExportStep)
TBX_FILE_CALLBACK_BODY(File_ImportFunctionCallback, kFileImportFunction)
TBX_FILE_CALLBACK_BODY(File_ImportScriptStepCallback, kFileImportStep)
TBX_FILE_CALLBACK_BODY(File_MoveFunctionCallback, kFileMoveFunction)
TBX_FILE_CALLBACK_BODY(File_MoveScriptStepCallback, kFileMoveStep)
TBX_FILE_CALLBACK_BODY(File_ReadFunctionCallback, kFileReadFunction)
TBX_FILE_CALLBACK_BODY(File_ReadScriptStepCallback, kFileReadStep)
TBX_FILE_CALLBACK_BODY(File_RenameFunctionCallback, kFileRenameFunction)
TBX_FILE_CALLBACK_BODY(File_RenameScriptStepCallback, kFileRenameStep)
TBX_FILE_CALLBACK_BODY(File_SelectWithDialogFunctionCallback, kFileSelectWithDialogFunction)
TBX_FILE_CALLBACK_BODY(File_SelectWithDialogScriptStepCallback, kFileSelectWithDialogStep)
TBX_FILE_CALLBACK_BODY(File_SizeFunctionCallback, kFileSizeFunction)
TBX_FILE_CALLBACK_BODY(File_SizeScriptStepCallback, kFileSizeStep)
TBX_FILE_CALLBACK_BODY(File_TimestampFunctionCallback, kFileTimestampFunction)
TBX_FILE_CALLBACK_BODY(File_TimestampScriptStepCallback, kFileTimestampStep)
TBX_FILE_CALLBACK_BODY(File_WriteFunctionCallback, kFileWriteFunction)
TBX_FILE_CALLBACK_BODY(File_WriteScriptStepCallback, kFileWriteStep)
TBX_FILE_CALLBACK_BODY(Folder_CreateFunctionCallback, kFolderCreateFunction)
TBX_FILE_CALLBACK_BODY(Folder_CreateScriptStepCallback, kFolderCreateStep)
TBX_FILE_CALLBACK_BODY(Folder_DeleteFunctionCallback, kFolderDeleteFunction)
TBX_FILE_CALLBACK_BODY(Folder_DeleteScriptStepCallback, kFolderDeleteStep)
TBX_FILE_CALLBACK_BODY(Folder_ExistsFunctionCallback, kFolderExistsFunction)
TBX_FILE_CALLBACK_BODY(Folder_ExistsScriptStepCallback, kFolderExistsStep)
TBX_FILE_CALLBACK_BODY(Folder_GetPathFunctionCallback, kFolderGetPathFunction)
TBX_FILE_CALLBACK_BODY(Folder_GetPathScriptStepCallback, kFolderGetPathStep)
TBX_FILE_CALLBACK_BODY(Folder_ListFunctionCallback, kFolderListFunction)
TBX_FILE_CALLBACK_BODY(Folder_ListScriptStepCallback, kFolderListStep)
TBX_FILE_CALLBACK_BODY(Folder_RenameFunctionCallback, kFolderRenameFunction)
TBX_FILE_CALLBACK_BODY(Folder_RenameScriptStepCallback, kFolderRenameStep)
TBX_FILE_CALLBACK_BODY(Folder_SelectWithDialogFunctionCallback, kFolderSelectWithDialogFunction)
TBX_FILE_CALLBACK_BODY(Folder_SelectWithDialogScriptStepCallback, kFolderSelectWithDialogStep)
