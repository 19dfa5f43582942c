// Writing a text file in a character set and line ending, with an optional byte-order mark, and
// with a choice for an item that already exists: abort, overwrite, backup, append or a unique name.
#include "mailplugin/filefunctions/TextFiles.h"

#include <memory>
#include <new>

#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/FileReplacement.h"
#include "mailplugin/files/HLXFileRefEx.h"
#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/text/StrCat.h"
#include "mailplugin/text/stringlist.h"

namespace {

// Surrogate pairs never straddle two pieces, so that each piece converts on its own.
constexpr size_t kWritePieceUnits = size_t(1) << 20;

struct WriteRequest {
  ucstring data;
  ucstring path;
  int64_t action = fileExistsAbort;
  StringCharSet charSet = charSetUTF8;
  StringLineEndingType lineEnding = lineEndingCR;
  bool byteOrderMark = false;
};

WriteRequest readRequest(const HLXVariableArray &parameters) {
  WriteRequest request;
  request.data = textParameter(parameters, "Data");
  request.path = textParameter(parameters, "File");
  request.action = integerParameter(parameters, "FileExistsAction", 0);
  // Unknown actions abort, which never touches what is there.
  if (request.action < fileExistsAbort || request.action > fileExistsUnique)
    request.action = fileExistsAbort;
  const int64_t charSet = integerParameter(parameters, "CharacterSet", 0);
  request.charSet = static_cast<StringCharSet>(charSet == 0 ? int64_t(charSetUTF8) : charSet - 1);
  const int64_t lineEnding = integerParameter(parameters, "LineEndingType", kLineEndingSystem);
  request.lineEnding =
      lineEnding == kLineEndingSystem || lineEnding < lineEndingNone || lineEnding > lineEndingCRLF
          ? lineEndingCR
          : static_cast<StringLineEndingType>(lineEnding);
  request.byteOrderMark = booleanParameter(parameters, "IncludeUnicodeBOM");
  return request;
}

// What settling an existing item did: the old file's backup name, when the Backup action gave it
// one, so that a failed write can give the file its name back.
struct SettledItem {
  ucstring backupName;
};

// Settles what exists at the path as the action asks; the reference ends up naming the file to
// write. Answers the refusal or failure, empty when the write may go on.
ucstring settleExistingItem(const WriteRequest &request, HLXFileRefEx *file, SettledItem *settled) {
  const FileFunctionItem item = fileFunctionItem(*file);
  if (item != FileFunctionItem::file && item != FileFunctionItem::folder)
    return ucstring();
  const bool isFolder = item == FileFunctionItem::folder;
  const ucstring name = file->getLastItem(pathStyleStored);
  file->removeLastItem();
  switch (request.action) {
  case fileExistsOverwrite:
  case fileExistsAppend:
    file->addItem(name);
    return ucstring();
  case fileExistsBackup: {
    if (isFolder)
      return StrCat<ucstring>(u"Could not backup existing file (") + name +
             u") because it's not a file, it's a folder.";
    const ucstring extension = HLXFileRef::extractFileExtension(name);
    const ucstring backupName = file->findUniqueFileName(
        StrCat<ucstring>(name.substr(0, name.size() - extension.size())) + u" Backup" + extension,
        0);
    // The rename never replaces: a backup name taken meanwhile fails the call.
    if (!file->renameFile(backupName, &name))
      return StrCat<ucstring>(u"Could not backup existing file (") + name + u"): " +
             file->errorString();
    settled->backupName = backupName;
    file->addItem(name);
    return ucstring();
  }
  case fileExistsUnique:
    file->addItem(file->findUniqueFileName(name, 0));
    return ucstring();
  default:
    return StrCat<ucstring>(u"Could not write file because there is an existing ") +
           (isFolder ? u"folder " : u"file ") + u"with the name " + name;
  }
}

// The byte-order mark of the character set, empty for a set that has none.
std::string byteOrderMark(StringCharSet charSet) {
  if (charSet == charSetUCS2)
    return "\xFF\xFE";
  if (charSet == charSetUTF8)
    return "\xEF\xBB\xBF";
  return std::string();
}

// Writes the text in its character set; false when the stream reports an error.
bool writeText(HLXFileStream &stream, const ucstring &text, StringCharSet charSet) {
  const bool selfConverted = charSet == charSetUCS2 || charSet == charSetUTF8;
  if (!selfConverted)
    return (stream.writeLine(text, lineEndingNone, charSet), stream.errorString().empty());
  for (size_t start = 0; start < text.size();) {
    size_t count = std::min(kWritePieceUnits, text.size() - start);
    if (start + count < text.size() && text[start + count - 1] >= 0xD800 &&
        text[start + count - 1] <= 0xDBFF)
      --count;
    stream.writeLine(text.substr(start, count), lineEndingNone, charSet);
    if (!stream.errorString().empty())
      return false;
    start += count;
  }
  return true;
}

// An append writes at the file's end (a new file is empty); the other actions write the file from
// its start.
ucstring writeData(HLXFileStream &stream, const WriteRequest &request) {
  if (request.action != fileExistsAppend && !stream.resize(0, streamFromStart))
    return fileFunctionText("Could not set file size to 0: ") + stream.errorString();
  if (request.data.empty())
    return ucstring();
  const std::string mark = byteOrderMark(request.charSet);
  if (request.byteOrderMark && request.action != fileExistsAppend && !mark.empty()) {
    const int32_t written = stream.writeBytes(mark.data(), static_cast<int32_t>(mark.size()));
    if (written < static_cast<int32_t>(mark.size()) || !stream.errorString().empty())
      return fileFunctionText("Error writing out Byte Order Mark: ") + stream.errorString();
  }
  ucstring converted;
  if (request.lineEnding != lineEndingNone) {
    ucstringlist lines;
    stringlistSplitStringByLines(&lines, request.data, lineEndingNone, trimLineNone);
    converted = stringlistJoinWithLineEnding(lines, request.lineEnding);
  }
  const ucstring &text = request.lineEnding == lineEndingNone ? request.data : converted;
  if (!writeText(stream, text, request.charSet))
    return fileFunctionText("Error writing to file stream.");
  return ucstring();
}

// Writes the data through the stream attached to the file, and everything the stream holds back
// as well; answers the failure.
ucstring writeAttached(HLXFileStream &stream, const WriteRequest &request) {
  ucstring error;
  try {
    error = writeData(stream, request);
  } catch (...) {
    error = fileFunctionText("Error writing to file stream.");
  }
  if (error.empty() && !stream.finishWrites())
    error = fileFunctionText("Error writing to file stream.");
  return error;
}

std::unique_ptr<HLXFileStream> newFileStream() {
  return std::unique_ptr<HLXFileStream>(new (std::nothrow)
                                            HLXFileStream(HLXFileStream::defaultBufferSize));
}

// Overwrite of a file that is there: the new contents are written into a staged file that then
// takes the file's place, so that a write that fails (a full disk, the file-size limit) leaves
// the file as it was.
ucstring overwriteExistingFile(const WriteRequest &request, const HLXFileRef &file) {
  bool staged = false;
  ucstring writeError;
  const ucstring failure =
      replaceFileWhole(replacedFilePath(file), 0666, [&](const HLXFileRef &newFile) {
        staged = true;
        std::unique_ptr<HLXFileStream> stream = newFileStream();
        if (!stream)
          return writeError = fileFunctionText("Could not create file stream.");
        if (!stream->attachToFile(newFile, fileStreamWrite))
          return writeError =
                     fileFunctionText("Could not open file for writing: ") + stream->errorString();
        writeError = writeAttached(*stream, request);
        if (!stream->detachFromFile() && writeError.empty())
          writeError = fileFunctionText("Error writing to file stream.");
        return writeError;
      });
  if (failure.empty() || !writeError.empty())
    return failure;
  return fileFunctionText(staged ? "Error writing to file stream: "
                                 : "Could not open file for writing: ") +
         failure;
}

// Append to a file that is there, as a shell's `>>` appends: each write lands at the file's end as
// it is then, so that what another program appends meanwhile stands between them and is never
// written over. A write that fails takes back what the append wrote, cut back to where it began
// while everything from there to the file's end is its own; a file another program wrote to
// meanwhile is left as it is, and the error says so. Anything but a regular file is refused with
// nothing written, as Overwrite refuses it.
ucstring appendToExistingFile(const WriteRequest &request, const HLXFileRef &file) {
  std::unique_ptr<HLXFileStream> stream = newFileStream();
  if (!stream)
    return fileFunctionText("Could not create file stream.");
  if (!stream->attachToFileForAppending(file))
    return fileFunctionText("Could not open file for writing: ") + stream->errorString();
  ucstring error = writeAttached(*stream, request);
  if (!error.empty()) {
    switch (stream->takeBackAppend()) {
    case HLXFileStream::TakeBack::done:
      break;
    case HLXFileStream::TakeBack::changedMeanwhile:
      error += fileFunctionText(" Another program wrote to the file meanwhile, so what was "
                                "appended before the failure stays in it: ") +
               fullPath(file);
      break;
    case HLXFileStream::TakeBack::refused:
      error += fileFunctionText(" What was appended before the failure stays in the file: ") +
               stream->errorString();
      break;
    }
  }
  if (!stream->detachFromFile() && error.empty())
    error = fileFunctionText("Error writing to file stream.");
  return error;
}

// After a failed write, gives the file that the Backup action moved aside its name back; never
// over an item that appeared there meanwhile, which leaves the backup under its name and says so.
ucstring restoreBackup(const HLXFileRefEx &file, const SettledItem &settled, ucstring error) {
  if (error.empty() || settled.backupName.empty())
    return error;
  HLXFileRefEx folder(file);
  const ucstring name = folder.getLastItem(pathStyleStored);
  folder.removeLastItem();
  if (!folder.renameFile(name, &settled.backupName))
    error += fileFunctionText(" The existing file keeps its backup name: ") + settled.backupName;
  return error;
}

// A file made by this call: written through the descriptor it was made with, never reopened by a
// name that another user may have changed, and removed again when the write fails, while its
// name still leads to it.
ucstring writeNewFile(const WriteRequest &request, const HLXFileRefEx &file) {
  std::unique_ptr<HLXFileStream> stream = newFileStream();
  if (!stream)
    return fileFunctionText("Could not create file stream.");
  if (!stream->attachToNewFile(file))
    return StrCat<ucstring>(u"Error creating file '") + fullPath(file) + u"'; " +
           stream->errorString();
  ucstring error = writeAttached(*stream, request);
  if (!stream->detachFromFile() && error.empty())
    error = fileFunctionText("Error writing to file stream.");
  if (!error.empty()) {
    stream->removeNewFile();
    return error;
  }
  // What now stands at the name is not what was written: the call does not say it wrote it.
  if (stream->emptyNewFileIfMovedAway())
    return fileFunctionText("The file was moved away while it was written: ") + fullPath(file);
  return ucstring();
}

ucstring writeFile(const HLXVariableArray &parameters, HLXVariable *result) {
  const WriteRequest request = readRequest(parameters);
  if (request.path.empty())
    return fileFunctionText("You must specify the file to write ('File' parameter).");
  HLXFileRefEx file;
  file.parsePath(request.path);
  if (fileFunctionItem(file) == FileFunctionItem::invalid)
    return fileFunctionText("File is invalid: ") + file.errorString();
  SettledItem settled;
  ucstring error = settleExistingItem(request, &file, &settled);
  if (!error.empty())
    return error;

  // Only Overwrite and Append write into a file that is there; the others make theirs, and a file
  // that appears meanwhile is never written into.
  const bool intoExisting =
      (request.action == fileExistsOverwrite || request.action == fileExistsAppend) &&
      file.fileExists();
  if (!intoExisting)
    error = restoreBackup(file, settled, writeNewFile(request, file));
  else if (request.action == fileExistsOverwrite)
    error = overwriteExistingFile(request, file);
  else
    error = appendToExistingFile(request, file);
  if (!error.empty())
    return error;
  setStringResult(result, fileFunctionText("Wrote to file: ") + fullPath(file));
  return ucstring();
}

} // namespace

ucstring File_WriteImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "File_WriteImp", result,
                              [&] { return writeFile(parameters, result); });
}
