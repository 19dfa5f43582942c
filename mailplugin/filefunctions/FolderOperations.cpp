// Creating, deleting, testing and renaming one folder.
#include "mailplugin/filefunctions/FolderFunctions.h"

#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/HLXFileRefEx.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The first text answers a missing "Folder" parameter, the inner three a path that is invalid,
// names a file or leads nowhere. parseRequiredItem chooses among them, so their order matters.
const RequiredItemMessages kDeleteFolderMessages = {
    "You must specify a folder to delete ('Folder' parameter).",
    {"Folder is invalid.", "You cannot delete files with this function; you must specify a folder.",
     "Folder does not exist."}};
// Same layout and order as the texts for deletion.
const RequiredItemMessages kRenameFolderMessages = {
    "You must specify the folder to rename ('Folder' parameter).",
    {"Folder name is invalid.",
     "You cannot rename files with this function; you must specify a folder.",
     "Folder does not exist."}};

// folderOnly goes to removeDir, the other two to removeDirAndFiles, whose flag tells them apart.
enum class DeleteMode { folderOnly, filesOnly, everything };

// 2 selects files only however the host passed it: a number (a float) or a text.
bool isTwo(const HLXVariable &value) {
  switch (value.type()) {
  case varTypeInteger:
    return value.integerValue() == 2;
  case varTypeFloat:
    return value.floatValue() == 2.0;
  case varTypeString:
  case varTypeFloatString: {
    const ucstring text = stringTrim(value.stringValue());
    // The digit test comes first, so that a text without digits is never judged by what the
    // conversion makes of it. " 2.0 " is trimmed, has digits and converts to 2.0, so it counts as
    // two; "yes" stops at the digit test.
    return stringHasDigits(ucstringToLowBytes(text)) && stringToDouble(text) == 2.0;
  }
  default:
    return false;
  }
}

// An absent parameter gives the mildest mode, so a caller has to ask before any contents are
// removed.
DeleteMode deleteMode(const HLXVariableArray &parameters) {
  const HLXVariable *value = parameterNamed(parameters, "DeleteContents");
  if (value == nullptr)
    return DeleteMode::folderOnly;
  // This test has to stand before the boolean one: 2 is also a true value and would otherwise
  // select everything, taking the folders along with the files.
  if (isTwo(*value))
    return DeleteMode::filesOnly;
  return value->variableAsBoolean() ? DeleteMode::everything : DeleteMode::folderOnly;
}

ucstring createFolder(const HLXVariableArray &parameters, HLXVariable *result) {
  const ucstring path = textParameter(parameters, "Folder");
  if (path.empty())
    return fileFunctionText("You must specify a name for the new folder ('Folder' parameter).");
  HLXFileRef folder;
  folder.parsePath(path);
  // Tested before createDir, so that an existing folder ends as a success with its own text. The
  // returned error is empty in both cases; only the result text tells a new folder from one that
  // was there.
  if (folder.dirExists()) {
    setStringResult(result, fileFunctionText("Folder already exists."));
    return ucstring();
  }
  if (!folder.createDir())
    return fileFunctionText("Folder creation failed: ") + folder.errorString();
  setStringResult(result, fileFunctionText("Created: ") + fullPath(folder));
  return ucstring();
}

// Every failure returns before the result is set, so the caller gets either an error text or a
// result, not both.
ucstring deleteFolder(const HLXVariableArray &parameters, HLXVariable *result) {
  const DeleteMode mode = deleteMode(parameters);
  HLXFileRefEx folder;
  ucstring error = parseRequiredItem(parameters, "Folder", kDeleteFolderMessages, true, &folder);
  if (!error.empty())
    return error;
  // Tree removal deletes a symbolic link as a link and never follows one out of the tree.
  const bool done = mode == DeleteMode::folderOnly
                        ? folder.removeDir(nullptr, false)
                        : folder.removeDirAndFiles(nullptr, mode == DeleteMode::filesOnly);
  if (!done)
    return fileFunctionText("Folder deletion failed: ") + folder.errorString();
  // The path comes from the reference, which still holds it once the folder is gone. The text is
  // the same in all three modes, also for filesOnly, where the folders stay.
  setStringResult(result, fileFunctionText("Deleted: ") + fullPath(folder));
  return ucstring();
}

// Only an empty parameter is an error. A path that leads nowhere or names a file is an ordinary
// answer of 0.
ucstring folderExists(const HLXVariableArray &parameters, HLXVariable *result) {
  const ucstring path = textParameter(parameters, "Folder");
  if (path.empty())
    return fileFunctionText("You must specify a folder to find ('Folder' parameter).");
  HLXFileRef folder;
  folder.parsePath(path);
  setIntegerResult(result, folder.dirExists() ? 1 : 0);
  return ucstring();
}

ucstring renameFolder(const HLXVariableArray &parameters, HLXVariable *result) {
  HLXFileRefEx folder;
  ucstring error = parseRequiredItem(parameters, "Folder", kRenameFolderMessages, true, &folder);
  if (!error.empty())
    return error;
  // Read only after the folder has passed its checks, so when both parameters are wrong the caller
  // hears about the folder first.
  const ucstring newName = textParameter(parameters, "NewName");
  if (newName.empty())
    return fileFunctionText("You must specify a new name for the folder ('NewName' parameter).");
  // Taken before the rename, so that the result names the old place whatever renameDir does to the
  // reference.
  const ucstring oldPath = fullPath(folder);
  if (!folder.renameDir(newName))
    return fileFunctionText("Folder renaming failed: ") + folder.errorString();
  // The old folder appears with its full path, the new one just as the caller passed it: "Renamed:
  // " with the path, then " to: " and the bare new name.
  setStringResult(result,
                  fileFunctionText("Renamed: ") + oldPath + fileFunctionText(" to: ") + newName);
  return ucstring();
}

} // namespace

// The work runs in a lambda handed to tracedImplementation, which also receives the line, the name
// and the result. The lambda captures by reference, so it must not be kept beyond this call.
ucstring Folder_CreateImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "Folder_CreateImp", result,
                              [&] { return createFolder(parameters, result); });
}

// The lambda refers to this function's own copy of the list, which lives until the function
// returns.
ucstring Folder_DeleteImp(HLXVariableArray parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "Folder_DeleteImp", result,
                              [&] { return deleteFolder(parameters, result); });
}

ucstring Folder_ExistsImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "Folder_ExistsImp", result,
                              [&] { return folderExists(parameters, result); });
}

ucstring Folder_RenameImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "Folder_RenameImp", result,
                              [&] { return renameFolder(parameters, result); });
}
