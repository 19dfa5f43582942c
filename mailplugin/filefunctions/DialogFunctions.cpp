// Choosing a file or a folder in the system's panels.
#include "mailplugin/filefunctions/DialogFunctions.h"

#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/HLXFileRefEx.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"

namespace {

// The dialog type's keywords, in normal form.
bool dialogTypeOf(const ucstring &keyword, HLXFileRefDialogType *type) {
  // The empty keyword is in the open list, so a call without a dialog type gets an open panel. The
  // type is written only on a match.
  for (const char *open : {"", "GETFILE", "GET FILE", "OPEN"}) {
    if (keyword == fileFunctionText(open)) {
      *type = dialogTypeOpenFile;
      return true;
    }
  }
  for (const char *save : {"PUTFILE", "PUT FILE", "SAVE"}) {
    if (keyword == fileFunctionText(save)) {
      *type = dialogTypeSaveFile;
      return true;
    }
  }
  return false;
}

// The file types as panel entries: "," and ";" separate them as line breaks do.
ucstringlist fileTypeEntries(const ucstring &fileTypes) {
  // Works on a copy: "txt, pdf;doc" becomes three lines, which the splitter turns into "txt",
  // "pdf" and "doc" with the blanks around them trimmed. The list generator then rewrites these
  // entries in place as the panel needs them.
  ucstring separated = fileTypes;
  for (unichar &unit : separated)
    if (unit == u',' || unit == u';')
      unit = u'\r';
  ucstringlist entries;
  stringlistSplitStringByLines(&entries, separated, lineEndingNone, trimLineBoth);
  HLXFileRefEx::generateFileTypeList(&entries, true);
  return entries;
}

// Reads and checks the parameters before the panel opens, so an unknown dialog type fails without
// showing anything to the user.
ucstring selectFile(const HLXVariableArray &parameters, HLXVariable *result) {
  const ucstring startPath = textParameter(parameters, "StartPath");
  const ucstring prompt = stringTrim(textParameter(parameters, "Prompt"));
  // The keyword is normalized to match the table, so the error below quotes the normalized form
  // and not the caller's spelling.
  const ucstring keyword = stringNormalize(textParameter(parameters, "DialogType"));
  HLXFileRefDialogType type = dialogTypeOpenFile;
  if (!dialogTypeOf(keyword, &type))
    return fileFunctionText("Unknown dialog type: ") + keyword;
  ucstringlist entries;
  // The test is for the parameter's presence, not its text: a "FileTypes" that is given but empty
  // still goes through the list generator, while an absent one leaves the entries empty.
  if (parameterNamed(parameters, "FileTypes") != nullptr)
    entries = fileTypeEntries(textParameter(parameters, "FileTypes"));

  HLXFileRef file;
  // An empty start path is not parsed, so the file reference stays as constructed and carries no
  // parsing error into the cancel check below.
  if (!startPath.empty())
    file.parsePath(startPath);
  if (!file.selectFileNameDialog(type, &entries, nullptr, false, &prompt)) {
    // Only a start path that could not be parsed leaves an error text behind.
    if (!file.errorString().empty())
      return file.errorString();
    return fileFunctionText("Dialog cancelled.");
  }
  setStringResult(result, fullPath(file));
  return ucstring();
}

ucstring selectFolder(const HLXVariableArray &parameters, HLXVariable *result) {
  const ucstring startPath = textParameter(parameters, "StartPath");
  const ucstring prompt = textParameter(parameters, "Prompt");
  HLXFileRef folder;
  if (!startPath.empty())
    folder.parsePath(startPath);
  // The cancel branch must set the result itself, because an empty return alone reads as success
  // to the caller.
  if (!folder.selectDirNameDialog(&prompt)) {
    // A cancelled chooser answers an empty text, not an error, unless the start path failed.
    if (folder.errorString().empty())
      setStringResult(result, ucstring());
    return folder.errorString();
  }
  ucstring path = fullPath(folder);
  // The delimiter is added to the path text only; the folder reference stays as chosen.
  HLXFileRef::addEndingPathDelimiter(&path, pathStylePOSIX);
  setStringResult(result, path);
  return ucstring();
}

} // namespace

ucstring File_SelectWithDialogImp(const HLXVariableArray &parameters, HLXVariable *result) {
  // The line number, the name and the result serve the trace; the work itself is done in the
  // lambda, whose error text comes back as this function's answer.
  return tracedImplementation(__LINE__, "File_SelectWithDialogImp", result,
                              [&] { return selectFile(parameters, result); });
}

ucstring Folder_SelectWithDialogImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "Folder_SelectWithDialogImp", result,
                              [&] { return selectFolder(parameters, result); });
}
