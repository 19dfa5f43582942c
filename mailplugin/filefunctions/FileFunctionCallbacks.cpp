// The 38 callbacks of the file and folder functions and script steps over the e-mail functions'
// common callback frame: the names each gives its positions, the option texts the File_Write
// function converts, and the list choices two steps turn into texts.
#include "mailplugin/filefunctions/FileFunctionCallbacks.h"

#include <span>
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
  // The implementation is a template argument, so each use yields a plain function with the
  // FamilyCall signature, which functionOf and stepOf can store as a pointer.
  return implementation(call.parameters, &call.result);
}

// Builds the declaration that runFamilyCallback works from. Fields not set here keep the defaults
// of FamilyCallback unless stepOf, writingHostResult or a single declaration changes them
// afterwards. The names are kept as bare pointers, so they must outlive the declaration; string
// literals do.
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

// A step starts as the function declaration and differs only in its kind, so a field added to
// functionOf reaches both.
FamilyCallback stepOf(const char *name, std::vector<const char *> names,
                      ucstring (*implementation)(FamilyCall &)) {
  FamilyCallback callback = functionOf(name, std::move(names), implementation);
  callback.kind = CallbackKind::scriptStep;
  return callback;
}

// For implementations that fill call.hostResult themselves and leave call.result unused. The flag
// tells the frame so; import and read need it in both their function and step forms.
FamilyCallback writingHostResult(FamilyCallback callback) {
  callback.writesHostResult = true;
  return callback;
}

ucstring folderDelete(FamilyCall &call) {
  // Called directly instead of through runListImplementation, which accepts only a function of
  // exactly the ListImplementation type.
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
  // The host result is passed on directly, so the only thing that comes back this way is the error
  // text.
  return File_ImportImp(call.parameters, call.hostResult);
}

ucstring fileRead(FamilyCall &call) {
  return File_ReadImp(call.parameters, call.hostResult);
}

// A position past the end of the list gives an empty text, which convertFileWriteOptions reads as
// "not given". A call with only the data and the file therefore keeps the default options.
ucstring positionText(const HLXVariableArray &parameters, uint64_t position) {
  HLXVariableList::const_iterator value;
  if (!parameters.variableAtIndex(position, &value))
    return ucstring();
  return value->variableAsString(lineEndingCR);
}

ucstring fileWriteOptions(const HLXVariableArray &parameters, FileWriteOptions *options) {
  // Positions count from 0: the data and the file take 0 and 1, so the three option texts sit at
  // 2, 3 and 4, just where kWriteFunction has its null names.
  return convertFileWriteOptions(positionText(parameters, 2), positionText(parameters, 3),
                                 positionText(parameters, 4), options);
}

// Refuses the call before naming when an option text is not understood.
ucstring checkFileWriteOptions(FamilyCall &call) {
  // The converted values are thrown away, as only the error text matters at this stage;
  // fileWriteFunction converts again once the call has been accepted.
  FileWriteOptions options;
  return fileWriteOptions(call.parameters, &options);
}

// After naming: the three numbers follow the positions, which stay unnamed.
ucstring fileWriteFunction(FamilyCall &call) {
  FileWriteOptions options;
  // The returned error is dropped because checkFileWriteOptions has already made the same
  // conversion on the same positions and refused the call if it failed.
  fileWriteOptions(call.parameters, &options);
  // The added names are the ones kWriteStep gives its positions, so File_WriteImp finds the
  // options under the same names whether the function or the step called it.
  call.parameters.addIntegerVariable(fileFunctionText("FileExistsAction"), options.fileExistsAction,
                                     false);
  call.parameters.addIntegerVariable(fileFunctionText("CharacterSet"), options.characterSet, false);
  call.parameters.addIntegerVariable(fileFunctionText("LineEndingType"), options.lineEndingType,
                                     false);
  return File_WriteImp(call.parameters, &call.result);
}

// In these lists the index is the host position: the first name belongs to position 0, and nullptr
// leaves a position unnamed. An entry must not be dropped or moved without regard to the others,
// since every later name would shift to another parameter.
constexpr std::initializer_list<const char *> kSourceDestination = {"Source", "Destination"};
constexpr std::initializer_list<const char *> kFile = {"File"};
constexpr std::initializer_list<const char *> kFolder = {"Folder"};
// Position 0 has no name because fileExport takes the container from the host's parameters and not
// from the named list.
constexpr std::initializer_list<const char *> kExportNames = {nullptr, "Path", "SaveAs", "ReqType"};
constexpr std::initializer_list<const char *> kImportNames = {"File", "ByReference"};
constexpr std::initializer_list<const char *> kReadNames = {"File", "Start", "Amount", "ReadLines"};
constexpr std::initializer_list<const char *> kRenameFile = {"File", "NewName"};
constexpr std::initializer_list<const char *> kRenameFolder = {"Folder", "NewName"};
constexpr std::initializer_list<const char *> kSelectFileFunction = {"StartPath", "Prompt",
                                                                     "DialogType", "FileTypes"};
// Position 2 is null here, unlike in the function's list, because the step receives a list choice
// there and gets the name "DialogType" through listChoices.
constexpr std::initializer_list<const char *> kSelectFileStep = {"StartPath", "Prompt", nullptr,
                                                                 "FileTypes"};
constexpr std::initializer_list<const char *> kSelectFolder = {"StartPath", "Prompt"};
constexpr std::initializer_list<const char *> kTimestampNames = {"File", "CreationTimestamp"};
// The three nulls are the option texts. They stay unnamed so that the converted numbers, added
// later under the option names, are the only entries with those names.
constexpr std::initializer_list<const char *> kWriteFunction = {
    "Data", "File", nullptr, nullptr, nullptr, "IncludeUnicodeBOM"};
// The step names its options directly, and no keyword conversion is attached to it, so their
// values reach File_WriteImp as they were given.
constexpr std::initializer_list<const char *> kWriteStep = {
    "Data", "File", "FileExistsAction", "CharacterSet", "LineEndingType", "IncludeUnicodeBOM"};
constexpr std::initializer_list<const char *> kDeleteFolder = {"Folder", "DeleteContents"};
// The names serve as lookup keys, so this spelling has to stay the same as the one under which the
// values are read.
constexpr std::initializer_list<const char *> kListNames = {"Path", "Wildcard", "FieldSeperator",
                                                            "RowSeperator"};

// From here on each operation has a function and a step declaration, both ending in the same
// implementation, so a change in behaviour there reaches both. The function's name is joined with
// underscores and the step's with spaces.
FamilyCallback fileCopyFunction() {
  return functionOf("File_Copy", kSourceDestination, runListImplementation<File_CopyImp>);
}
FamilyCallback fileCopyStep() {
  return stepOf("File Copy", kSourceDestination, runListImplementation<File_CopyImp>);
}
FamilyCallback fileDeleteFunction() {
  return functionOf("File_Delete", kFile, runListImplementation<File_DeleteImp>);
}
FamilyCallback fileDeleteStep() {
  return stepOf("File Delete", kFile, runListImplementation<File_DeleteImp>);
}
FamilyCallback fileExistsFunction() {
  return functionOf("File_Exists", kFile, runListImplementation<File_ExistsImp>);
}
FamilyCallback fileExistsStep() {
  return stepOf("File Exists", kFile, runListImplementation<File_ExistsImp>);
}
FamilyCallback fileExportFunction() {
  // Uses the fileExport wrapper because File_ExportImp needs the container as an extra argument,
  // which the common two-argument form cannot supply.
  return functionOf("File_Export", kExportNames, fileExport);
}
FamilyCallback fileExportStep() {
  return stepOf("File Export", kExportNames, fileExport);
}
FamilyCallback fileImportFunction() {
  return writingHostResult(functionOf("File_Import", kImportNames, fileImport));
}
FamilyCallback fileImportStep() {
  FamilyCallback callback = writingHostResult(stepOf("File Import", kImportNames, fileImport));
  // The step answers 0 even after an error; its result carries the text.
  callback.stepFailureCode = 0;
  return callback;
}
FamilyCallback fileMoveFunction() {
  return functionOf("File_Move", kSourceDestination, runListImplementation<File_MoveImp>);
}
FamilyCallback fileMoveStep() {
  return stepOf("File Move", kSourceDestination, runListImplementation<File_MoveImp>);
}
FamilyCallback fileReadFunction() {
  // The content read from the file goes straight to the host result, so both read declarations
  // have to carry the flag.
  return writingHostResult(functionOf("File_Read", kReadNames, fileRead));
}
FamilyCallback fileReadStep() {
  return writingHostResult(stepOf("File Read", kReadNames, fileRead));
}
FamilyCallback fileRenameFunction() {
  return functionOf("File_Rename", kRenameFile, runListImplementation<File_RenameImp>);
}
FamilyCallback fileRenameStep() {
  return stepOf("File Rename", kRenameFile, runListImplementation<File_RenameImp>);
}
FamilyCallback fileSelectWithDialogFunction() {
  return functionOf("File_SelectWithDialog", kSelectFileFunction,
                    runListImplementation<File_SelectWithDialogImp>);
}
FamilyCallback fileSelectWithDialogStep() {
  FamilyCallback callback = stepOf("File Select With Dialog", kSelectFileStep,
                                   runListImplementation<File_SelectWithDialogImp>);
  // Entry 2 is the position and the pairs map the host's number to a text. A choice of 2 becomes
  // "Put File", which selectFile normalizes and matches as the save panel; 1 becomes "Get File"
  // and opens the open panel.
  callback.listChoices = {{2, "DialogType", "Get File", {{1, "Get File"}, {2, "Put File"}}}};
  return callback;
}
FamilyCallback fileSizeFunction() {
  return functionOf("File_Size", kFile, runListImplementation<File_SizeImp>);
}
FamilyCallback fileSizeStep() {
  return stepOf("File Size", kFile, runListImplementation<File_SizeImp>);
}
// The one prefix that does not spell the operation as registered.
FamilyCallback fileTimestampFunction() {
  return functionOf("File_TimeStamp", kTimestampNames, runListImplementation<File_TimestampImp>);
}
FamilyCallback fileTimestampStep() {
  return stepOf("File Timestamp", kTimestampNames, runListImplementation<File_TimestampImp>);
}
FamilyCallback fileWriteFunction() {
  FamilyCallback callback = functionOf("File_Write", kWriteFunction, fileWriteFunction);
  // Only the function needs this hook, since its options arrive as keywords that may be
  // misspelled.
  callback.beforeNaming = checkFileWriteOptions;
  return callback;
}
FamilyCallback fileWriteStep() {
  return stepOf("File Write", kWriteStep, runListImplementation<File_WriteImp>);
}
FamilyCallback folderCreateFunction() {
  return functionOf("Folder_Create", kFolder, runListImplementation<Folder_CreateImp>);
}
FamilyCallback folderCreateStep() {
  return stepOf("Folder Create", kFolder, runListImplementation<Folder_CreateImp>);
}
FamilyCallback folderDeleteFunction() {
  // Both delete declarations share the optional second position, "DeleteContents".
  return functionOf("Folder_Delete", kDeleteFolder, folderDelete);
}
FamilyCallback folderDeleteStep() {
  return stepOf("Folder Delete", kDeleteFolder, folderDelete);
}
FamilyCallback folderExistsFunction() {
  return functionOf("Folder_Exists", kFolder, runListImplementation<Folder_ExistsImp>);
}
FamilyCallback folderExistsStep() {
  return stepOf("Folder Exists", kFolder, runListImplementation<Folder_ExistsImp>);
}
FamilyCallback folderGetPathFunction() {
  return functionOf("Folder_GetPath", {"Type"}, runListImplementation<Folder_GetPathImp>);
}
FamilyCallback folderGetPathStep() {
  // The name list is empty because the step's only position is a list choice, which gets its name
  // "Type" from the entry below.
  FamilyCallback callback = stepOf("Folder Get Path", {}, runListImplementation<Folder_GetPathImp>);
  // The number picks the text the function form would be given directly: 6 becomes "Temporary" and
  // 9 becomes "Plugin". The texts must stay ones that Folder_GetPathImp understands.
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
}
FamilyCallback folderListFunction() {
  return functionOf("Folder_List", kListNames, runListImplementation<Folder_ListImp>);
}
FamilyCallback folderListStep() {
  return stepOf("Folder List", kListNames, runListImplementation<Folder_ListImp>);
}
FamilyCallback folderRenameFunction() {
  return functionOf("Folder_Rename", kRenameFolder, runListImplementation<Folder_RenameImp>);
}
FamilyCallback folderRenameStep() {
  return stepOf("Folder Rename", kRenameFolder, runListImplementation<Folder_RenameImp>);
}
FamilyCallback folderSelectWithDialogFunction() {
  // Both forms share one name list, as the folder chooser has no dialog type to convert.
  return functionOf("Folder_SelectWithDialog", kSelectFolder,
                    runListImplementation<Folder_SelectWithDialogImp>);
}
FamilyCallback folderSelectWithDialogStep() {
  return stepOf("Folder Select With Dialog", kSelectFolder,
                runListImplementation<Folder_SelectWithDialogImp>);
}

// The keywords of an option list, compared in normal form.
struct OptionKeyword {
  // Has to be written in normal form, because lookUpKeyword normalizes the caller's text but not
  // the table.
  const char *keyword;
  int64_t value;
};

// Answers false only for a text that is neither empty nor in the table. Empty text counts as
// success and leaves the value alone, so whatever the caller put there beforehand acts as the
// default.
bool lookUpKeyword(const ucstring &text, std::span<const OptionKeyword> keywords, int64_t *value) {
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

// These numbers are what the function form passes on as "FileExistsAction", so "Backup" arrives as
// 3. Changing one means changing what File_WriteImp and the step expect too.
constexpr OptionKeyword kFileExistsActions[] = {
    {"ABORT", 1}, {"OVERWRITE", 2}, {"BACKUP", 3}, {"APPEND", 4}, {"UNIQUE", 5}};
// Several spellings share a number: "SYSTEM", "MAC" and "CR" all give 1, "UNIX" and "LF" give 2,
// "WIN" and "CRLF" give 3. "NONE" is an explicit 0, which differs from an empty text, as that
// keeps the default.
constexpr OptionKeyword kLineEndings[] = {
    {"SYSTEM", 1}, {"MAC", 1}, {"MACINTOSH", 1}, {"CR", 1},   {"UNIX", 2}, {"LINUX", 2},
    {"LF", 2},     {"WIN", 3}, {"WINDOWS", 3},   {"CRLF", 3}, {"NONE", 0}};

} // namespace

ucstring convertFileWriteOptions(const ucstring &fileExistsAction, const ucstring &characterSet,
                                 const ucstring &lineEndingType, FileWriteOptions *options) {
  // Starts with the defaults of FileWriteOptions and collects the changes locally. The caller's
  // options are assigned only after all three texts have passed, so an error never leaves them
  // half converted.
  FileWriteOptions converted;
  if (!lookUpKeyword(fileExistsAction, kFileExistsActions, &converted.fileExistsAction))
    return fileFunctionText("Invalid FileExistsAction; specify \"Abort\", \"Overwrite\", "
                            "\"Backup\", \"Append\", or \"Unique\".");
  // The test is on the raw text, so a text of blanks alone is not taken as absent but goes to the
  // character set lookup.
  if (!characterSet.empty()) {
    std::string name;
    // The lookup takes a byte string, so each unit is cut to its low byte. The error message uses
    // the caller's full text instead.
    for (unichar unit : characterSet)
      name.push_back(static_cast<char>(unit & 0xFF));
    const StringCharSet code = stringToCharSet(name);
    if (code == charSetNone)
      return fileFunctionText("Unknown character set: ") + characterSet;
    // The stored number is one above the enumeration value, so a code of 4 is kept as 5. Whoever
    // turns it back into a code has to subtract that one again.
    converted.characterSet = static_cast<int64_t>(code) + 1;
  }
  if (!lookUpKeyword(lineEndingType, kLineEndings, &converted.lineEndingType))
    return fileFunctionText("Invalid LineEndingType; specify \"System\", \"Mac\", \"Win\", "
                            "\"Unix\", \"CR\", \"CRLF\", \"LF\", or \"None\".");
  *options = converted;
  // An empty text is the success answer, which is what lets checkFileWriteOptions return it
  // directly as its own verdict.
  return ucstring();
}

// Each declaration is built on its callback's first call, so that loading the plug-in builds none.
#define TBX_FILE_CALLBACK_BODY(name, declaration)                                                  \
  tbx::errcode name(int16_t, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,     \
                    tbx::Data &result) {                                                           \
    static const FamilyCallback callback = declaration();                                          \
    return runFamilyCallback(callback, environment, parameters, result);                           \
  }

// Each line ties one exported callback to one declaration, so the function id is not needed to
// tell them apart and goes unused. The declaration is a static local: it is built once even if two
// threads make the first call together, and if building it throws, the next call tries again. A
// function must be paired with its function declaration and a step with its step declaration,
// since the kind is stored there.
TBX_FILE_CALLBACK_BODY(File_CopyFunctionCallback, fileCopyFunction)
TBX_FILE_CALLBACK_BODY(File_CopyScriptStepCallback, fileCopyStep)
TBX_FILE_CALLBACK_BODY(File_DeleteFunctionCallback, fileDeleteFunction)
TBX_FILE_CALLBACK_BODY(File_DeleteScriptStepCallback, fileDeleteStep)
TBX_FILE_CALLBACK_BODY(File_ExistsFunctionCallback, fileExistsFunction)
TBX_FILE_CALLBACK_BODY(File_ExistsScriptStepCallback, fileExistsStep)
TBX_FILE_CALLBACK_BODY(File_ExportFunctionCallback, fileExportFunction)
TBX_FILE_CALLBACK_BODY(File_ExportScriptStepCallback, fileExportStep)
TBX_FILE_CALLBACK_BODY(File_ImportFunctionCallback, fileImportFunction)
TBX_FILE_CALLBACK_BODY(File_ImportScriptStepCallback, fileImportStep)
TBX_FILE_CALLBACK_BODY(File_MoveFunctionCallback, fileMoveFunction)
TBX_FILE_CALLBACK_BODY(File_MoveScriptStepCallback, fileMoveStep)
TBX_FILE_CALLBACK_BODY(File_ReadFunctionCallback, fileReadFunction)
TBX_FILE_CALLBACK_BODY(File_ReadScriptStepCallback, fileReadStep)
TBX_FILE_CALLBACK_BODY(File_RenameFunctionCallback, fileRenameFunction)
TBX_FILE_CALLBACK_BODY(File_RenameScriptStepCallback, fileRenameStep)
TBX_FILE_CALLBACK_BODY(File_SelectWithDialogFunctionCallback, fileSelectWithDialogFunction)
TBX_FILE_CALLBACK_BODY(File_SelectWithDialogScriptStepCallback, fileSelectWithDialogStep)
TBX_FILE_CALLBACK_BODY(File_SizeFunctionCallback, fileSizeFunction)
TBX_FILE_CALLBACK_BODY(File_SizeScriptStepCallback, fileSizeStep)
TBX_FILE_CALLBACK_BODY(File_TimestampFunctionCallback, fileTimestampFunction)
TBX_FILE_CALLBACK_BODY(File_TimestampScriptStepCallback, fileTimestampStep)
TBX_FILE_CALLBACK_BODY(File_WriteFunctionCallback, fileWriteFunction)
TBX_FILE_CALLBACK_BODY(File_WriteScriptStepCallback, fileWriteStep)
TBX_FILE_CALLBACK_BODY(Folder_CreateFunctionCallback, folderCreateFunction)
TBX_FILE_CALLBACK_BODY(Folder_CreateScriptStepCallback, folderCreateStep)
TBX_FILE_CALLBACK_BODY(Folder_DeleteFunctionCallback, folderDeleteFunction)
TBX_FILE_CALLBACK_BODY(Folder_DeleteScriptStepCallback, folderDeleteStep)
TBX_FILE_CALLBACK_BODY(Folder_ExistsFunctionCallback, folderExistsFunction)
TBX_FILE_CALLBACK_BODY(Folder_ExistsScriptStepCallback, folderExistsStep)
TBX_FILE_CALLBACK_BODY(Folder_GetPathFunctionCallback, folderGetPathFunction)
TBX_FILE_CALLBACK_BODY(Folder_GetPathScriptStepCallback, folderGetPathStep)
TBX_FILE_CALLBACK_BODY(Folder_ListFunctionCallback, folderListFunction)
TBX_FILE_CALLBACK_BODY(Folder_ListScriptStepCallback, folderListStep)
TBX_FILE_CALLBACK_BODY(Folder_RenameFunctionCallback, folderRenameFunction)
TBX_FILE_CALLBACK_BODY(Folder_RenameScriptStepCallback, folderRenameStep)
TBX_FILE_CALLBACK_BODY(Folder_SelectWithDialogFunctionCallback, folderSelectWithDialogFunction)
TBX_FILE_CALLBACK_BODY(Folder_SelectWithDialogScriptStepCallback, folderSelectWithDialogStep)
