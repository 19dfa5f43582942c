// Copying and moving one file: the destination is a folder to put it in or the new file's path,
// and an existing item is never replaced.
#include "mailplugin/filefunctions/FileOperations.h"

#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/HLXFileRefEx.h"

namespace {

// Every message of copy or move, in the order of the checks.
struct CopyMoveMessages {
  bool move;
  RequiredItemMessages source;
  const char *destinationRequired;
  const char *destinationInvalid;
  const char *destinationFolderMissing;
  const char *failureLeadIn;
  const char *successLeadIn;
};

const CopyMoveMessages kCopyMessages = {
    false,
    {"You must specify the source file ('Source' parameter).",
     {"Source file is invalid.",
      "You cannot copy folders with this function; you must specify a file.",
      "Source file does not exist."}},
    "You must specify the file destination ('Destination' parameter).",
    "File destination is invalid.",
    "File destination does not exist.",
    "File copy failed: ",
    "Copied: ",
};

const CopyMoveMessages kMoveMessages = {
    true,
    {"You must specify the source file ('Source' parameter).",
     {"Source file is invalid.",
      "You cannot move folders with this function; you must specify a file.",
      "Source file does not exist."}},
    "You must specify the file destination ('Destination' parameter).",
    "File destination is invalid.",
    "File destination does not exist.",
    "File move failed: ",
    "Moved: ",
};

// Whether the path ends with a delimiter of its own form ("/", ":" or "\\"), which marks a folder.
// A host prefix ("file:") is left out of the judgement, so that its colon neither sets the form
// nor counts as the end.
bool endsWithDelimiter(const ucstring &path, const HLXFileRef &parsed) {
  ucstring rest = path;
  const size_t prefixLength = parsed.protocol().size() + 1;
  if (!parsed.protocol().empty() && rest.size() >= prefixLength && rest[prefixLength - 1] == u':')
    rest.erase(0, prefixLength);
  if (rest.empty())
    return false;
  HLXFileRef::normalizePathDelimiters(&rest);
  return rest.back() == u'/';
}

ucstring copyOrMove(const HLXVariableArray &parameters, HLXVariable *result,
                    const CopyMoveMessages &messages) {
  HLXFileRefEx source;
  ucstring error = parseRequiredItem(parameters, "Source", messages.source, false, &source);
  if (!error.empty())
    return error;

  const ucstring destinationText = textParameter(parameters, "Destination");
  if (destinationText.empty())
    return fileFunctionText(messages.destinationRequired);
  HLXFileRefEx destination;
  destination.parsePath(destinationText);
  const bool writtenAsFolder = endsWithDelimiter(destinationText, destination);
  const FileFunctionItem target = fileFunctionItem(destination);
  if (target == FileFunctionItem::invalid)
    return fileFunctionText(messages.destinationInvalid);
  if (writtenAsFolder && target != FileFunctionItem::folder)
    return fileFunctionText(messages.destinationFolderMissing);

  // Taken before a move, so that the answer names where the file was.
  const ucstring sourcePath = fullPath(source);
  const bool done = messages.move ? source.moveFile(destination) : source.copyFile(destination);
  if (!done)
    return fileFunctionText(messages.failureLeadIn) + source.errorString();
  setStringResult(result, fileFunctionText(messages.successLeadIn) + sourcePath +
                              fileFunctionText(" to: ") + fullPath(destination));
  return ucstring();
}

} // namespace

ucstring File_CopyImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "File_CopyImp", result,
                              [&] { return copyOrMove(parameters, result, kCopyMessages); });
}

ucstring File_MoveImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "File_MoveImp", result,
                              [&] { return copyOrMove(parameters, result, kMoveMessages); });
}
