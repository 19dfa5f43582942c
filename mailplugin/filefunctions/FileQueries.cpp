// Existence, size and timestamp of one file.
#include "mailplugin/filefunctions/FileQueries.h"

#include "mailplugin/core/HostVersion.h"
#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/HLXFileRefEx.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Answers questions about the one path in the "File" parameter without changing the file. The
// exported functions only run their bodies inside the debug trace. Existence treats just an empty
// parameter as an error, while size and timestamp first refuse an invalid, missing or folder path
// through parseRequiredItem and can still fail in the query itself. The result is set as the last
// step before success, so an error leaves it untouched.
const char kExistsFileRequired[] = "You must specify a file to find ('File' parameter).";

// Every message of size or timestamp, in the order of the checks.
struct FileQueryMessages {
  RequiredItemMessages file;
  const char *failureLeadIn;
};
// The texts are matched to their checks by position alone: required, then invalid, wrong kind and
// missing. Two swapped strings would still compile.
const FileQueryMessages kSizeMessages = {
    {"You must specify a file to get its size ('File' parameter).",
     {"File is invalid.",
      "You cannot get the size of folders with this function; you must specify a file.",
      "File does not exist."}},
    "Getting file size failed: ",
};
const FileQueryMessages kTimestampMessages = {
    {"You must specify a file to get its timestamp ('File' parameter).",
     {"File is invalid.",
      "You cannot get the timestamp of folders with this function; you must specify a file.",
      "File does not exist."}},
    "Getting file timestamp failed: ",
};

// Does not go through parseRequiredItem, which would turn a missing file into an error text; here
// that is the ordinary answer 0.
ucstring fileExists(const HLXVariableArray &parameters, HLXVariable *result) {
  const ucstring fileText = textParameter(parameters, "File");
  if (fileText.empty())
    return fileFunctionText(kExistsFileRequired);
  // Any problem with the path reads as "no file".
  HLXFileRef file;
  file.parsePath(fileText);
  setIntegerResult(result, file.fileExists() ? 1 : 0);
  return ucstring();
}

ucstring fileSize(const HLXVariableArray &parameters, HLXVariable *result) {
  HLXFileRefEx file;
  ucstring error = parseRequiredItem(parameters, "File", kSizeMessages.file, false, &file);
  if (!error.empty())
    return error;
  const int64_t size = file.fileSize();
  // Only a negative size signals failure; 0 is the valid size of an empty file.
  if (size < 0)
    return fileFunctionText(kSizeMessages.failureLeadIn) + file.errorString();
  // A file of 1536 bytes gives the integer 1536 or the text "1536" typed as a float string.
  if (envIsTb_17_0_Plus())
    setIntegerResult(result, size);
  else
    setFloatStringResult(result, ucstringFromString(stringFromInteger(size)));
  return ucstring();
}

ucstring fileTimestamp(const HLXVariableArray &parameters, HLXVariable *result) {
  HLXFileRefEx file;
  ucstring error = parseRequiredItem(parameters, "File", kTimestampMessages.file, false, &file);
  if (!error.empty())
    return error;
  const HLXDateTime moment = booleanParameter(parameters, "CreationTimestamp")
                                 ? file.creationDate()
                                 : file.modificationDate();
  // The date carries no sign of failure that is tested here, so the reference's error text has to
  // be checked after the query and before the result is set.
  if (!file.errorString().empty())
    return fileFunctionText(kTimestampMessages.failureLeadIn) + file.errorString();
  setTimestampResult(result, moment);
  return ucstring();
}

} // namespace

// The body fills the result before the trace reads it, since it runs while the arguments of finish
// are evaluated.
ucstring File_ExistsImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "File_ExistsImp", result,
                              [&] { return fileExists(parameters, result); });
}

ucstring File_SizeImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "File_SizeImp", result,
                              [&] { return fileSize(parameters, result); });
}

ucstring File_TimestampImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "File_TimestampImp", result,
                              [&] { return fileTimestamp(parameters, result); });
}
