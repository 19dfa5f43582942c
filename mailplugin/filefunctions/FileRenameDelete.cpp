// Renaming one file in its folder and deleting one file.
#include "mailplugin/filefunctions/FileOperations.h"

#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/HLXFileRefEx.h"

namespace {

// Every message of rename, in the order of the checks.
struct RenameMessages {
  RequiredItemMessages file;
  // Used only once the file itself has passed its checks: with both parameters empty, the caller
  // is told about "File" first.
  const char *newNameRequired;
  const char *failureLeadIn;
  const char *successLeadIn;
};
const RenameMessages kRenameMessages = {
    {"You must specify the file to rename ('File' parameter).",
     {"File name is invalid.",
      "You cannot rename folders with this function; you must specify a file.",
      "File does not exist."}},
    "You must specify a new name for the file ('NewName' parameter).",
    "File renaming failed: ",
    "Renamed: ",
};

// Every message of delete, in the order of the checks.
struct DeleteMessages {
  RequiredItemMessages file;
  const char *failureLeadIn;
  const char *successLeadIn;
};
const DeleteMessages kDeleteMessages = {
    {"You must specify a file to delete ('File' parameter).",
     {"File is invalid.", "You cannot delete folders with this function; you must specify a file.",
      "File does not exist."}},
    "File deletion failed: ",
    "Deleted: ",
};

// Nothing on disk changes until both parameters have been accepted, so each refusal before the
// rename leaves the file under its old name.
ucstring renameFile(const HLXVariableArray &parameters, HLXVariable *result) {
  const RenameMessages &messages = kRenameMessages;
  HLXFileRefEx file;
  ucstring error = parseRequiredItem(parameters, "File", messages.file, false, &file);
  if (!error.empty())
    return error;
  const ucstring newName = textParameter(parameters, "NewName");
  if (newName.empty())
    return fileFunctionText(messages.newNameRequired);
  // Taken before the rename, so that the success text names the old path whatever the rename does
  // to the reference.
  const ucstring oldPath = fullPath(file);
  // The layer takes the new name as one name: a "/" in it never reaches another folder.
  if (!file.renameFile(newName))
    return fileFunctionText(messages.failureLeadIn) + file.errorString();
  // The old side is a full path and the new side just the name as given, for example "Renamed:
  // /tmp/a.txt to: b.txt".
  setStringResult(result, fileFunctionText(messages.successLeadIn) + oldPath +
                              fileFunctionText(" to: ") + newName);
  return ucstring();
}

// The kind check comes before the removal, so a folder path is refused with its own message and
// never reaches removeFile.
ucstring deleteFile(const HLXVariableArray &parameters, HLXVariable *result) {
  const DeleteMessages &messages = kDeleteMessages;
  HLXFileRef file;
  ucstring error = parseRequiredItem(parameters, "File", messages.file, false, &file);
  if (!error.empty())
    return error;
  // The file can still vanish or be locked after the checks above, so the removal reports its own
  // failure through the reference's error text.
  if (!file.removeFile())
    return fileFunctionText(messages.failureLeadIn) + file.errorString();
  // The path is built after the file is gone, so it relies on the reference still holding the path
  // it parsed.
  setStringResult(result, fileFunctionText(messages.successLeadIn) + fullPath(file));
  return ucstring();
}

} // namespace

// The line number in the trace is that of this wrapper, not of the step in the body that failed.
ucstring File_RenameImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "File_RenameImp", result,
                              [&] { return renameFile(parameters, result); });
}

ucstring File_DeleteImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "File_DeleteImp", result,
                              [&] { return deleteFile(parameters, result); });
}
