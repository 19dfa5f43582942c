// Copying and moving one file: the functions, their steps and the rename and unlink primitives.
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/copy/CatalogueCopyEngine.h"
#include "fileplugin/operations/copy/RecordPair.h"

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileManagerCalls.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"

#include <CoreServices/RenameWithoutReplacing.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

// Copies or moves one file on behalf of a function or step, and supplies the rename and unlink
// primitives beneath that. The parameters are read in order, both paths become records, and the
// destination has to be missing before any engine starts. A copy then goes to the POSIX or the
// catalogue engine, while a move tries a rename first and turns to copy and delete only for
// different volumes. Error codes pass up unchanged until copyMoveFileImpl stores them in the
// result.
constexpr uint32_t kSourceOptions = kMakePosixPathText | 0x1;
constexpr const char *kPathError = "CopyMoveFile Error in TxtToParentFSSpecAndFileName ";

void trace(const char *message) {
  if (gDebugLogOn)
    appendTimingLine(message, debugLogText());
}

// lstat of a record's path: 0 for a file or link, -50 for a folder or no path, -43 when missing.
int32_t checkSingleFile(const FileSpecRecord *record) {
  if (record == nullptr || record->posixPathText == nullptr)
    return kParameterError;
  struct stat status {};
  // lstat looks at a link itself, so a link whose target is gone still counts as a file that can
  // be renamed or unlinked.
  if (lstat(record->posixPathText, &status) != 0)
    return errno == ENOENT ? kFileNotFoundError : errnoToOSErr();
  if (S_ISDIR(status.st_mode))
    return kParameterError;
  // The lock is asked last, so a missing item or a folder reports its own code rather than a
  // permission error.
  return specIsLocked(record) ? kPermissionError : 0;
}

// A FIFO, a device or a socket is refused at once by either engine, as the readers refuse them:
// its data may never end, or never come. Files, links and folders go on to the engine.
int32_t checkCopySource(const FileSpecRecord *record) {
  struct stat status {};
  // No path or a failed lstat gives 0 here: this check refuses only a special file it has really
  // seen.
  if (record == nullptr || record->posixPathText == nullptr ||
      lstat(record->posixPathText, &status) != 0)
    return 0;
  return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode) || S_ISDIR(status.st_mode)
             ? 0
             : kOpenFailedError;
}

int32_t moveFile(const FileSpecRecord *source, const FileSpecRecord *destination, bool crossVolumes,
                 bool catalogue) {
  int32_t status =
      catalogue ? moveObjectEntry(source, destination, true) : renamePosixFile(source, destination);
  // Success and every other error return at once; without crossVolumes the caller gets the
  // different-volume error itself.
  if (status != kDifferentVolumeError || !crossVolumes)
    return status;
  // Both engines fall back on the POSIX copy, and the source is deleted only once that copy has
  // returned 0.
  status = copyPosixFile(source, destination);
  if (status == 0)
    status = deleteObject(&source->itemRef);
  return status;
}

int32_t copyOrMove(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 3) {
    trace(kPathError);
    return kParameterError;
  }
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  // One cursor runs through all the reads, so their order must stay: switches, source,
  // destination, then the move step's flag.
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  tbx::TextUniquePtr sourceText, destinationText;
  getParamAsText(parameters, *sourceText, &cursor);
  getParamAsText(parameters, *destinationText, &cursor);
  bool crossVolumes = hasSwitch(switches.data(), "-AllowDifferentVolumes");
  if (id == kMoveFileStepId) {
    const long allowed = getParamAsInteger(parameters, &cursor);
    // For the move step 0 or 1 overrides the switch; another number, such as 7, leaves what the
    // switch said.
    if (allowed == 0 || allowed == 1)
      crossVolumes = allowed == 1;
  }
  RecordPair records;
  int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *sourceText, kSourceOptions, false,
                                        &records.source);
  trace(status == 0 ? "CopyMoveFile sourceFileTxt NOERR " : kPathError);
  if (status != 0)
    return status;
  status = makeFileSpecFromPath(kSeveralLinePrefixes, *destinationText, kMakePosixPathText, false,
                                &records.destination);
  // The sense is reversed here: a path that resolves is already taken and becomes the duplicate
  // error, "not found" becomes 0 and lets the work go on, and other errors stay as they are.
  if (status == 0)
    status = kDuplicateFileError;
  else if (status == kFileNotFoundError)
    status = 0;
  if (status != 0) {
    trace(kPathError);
    return status;
  }
  // Steps carry no switches, so only the functions reach the catalogue engine.
  const bool catalogue = hasSwitch(switches.data(), "-UseCarbonCopy");
  if (id == kCopyFileId || id == kCopyFileStepId) {
    // The copy function alone answers this switch with an error, before the source is looked at;
    // the step ignores it.
    if (id == kCopyFileId && hasSwitch(switches.data(), "-UseClassicCopyFunction"))
      return kObsoleteFunctionError;
    if (int32_t refused = checkCopySource(records.source); refused != 0)
      return refused;
    return catalogue ? copyObjectEntry(records.source, records.destination)
                     : copyPosixFile(records.source, records.destination);
  }
  return moveFile(records.source, records.destination, crossVolumes, catalogue);
}

} // namespace

int32_t copyMoveFileImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  trace("IN CopyMoveFile");
  // The outcome travels in the result, so the return value is 0 even when the copy or move failed.
  setResultErrorCode(copyOrMove(id, parameters), result);
  return 0;
}

int32_t renamePosixFile(const FileSpecRecord *source, const FileSpecRecord *destination) {
  int32_t status = checkSingleFile(source);
  if (status != 0)
    return status;
  if (destination == nullptr || destination->posixPathText == nullptr)
    return kParameterError;
  // An item that turned up at the destination after copyOrMove looked makes this fail instead of
  // being overwritten.
  if (TBXRenameWithoutReplacing(AT_FDCWD, source->posixPathText, AT_FDCWD,
                                destination->posixPathText) != 0)
    return errnoToOSErr();
  return 0;
}

int32_t unlinkPosixFile(const FileSpecRecord *record) {
  // unlink goes by the folder's permissions, not the file's, so a locked file has to be refused
  // beforehand.
  const int32_t status = checkSingleFile(record);
  if (status != 0)
    return status;
  return unlink(record->posixPathText) == 0 ? 0 : errnoToOSErr();
}

int32_t renamePaths(const char *sourcePath, const char *destinationPath) {
  // Unlike renamePosixFile, this replaces a file already at the destination and checks neither
  // locks nor the kind of item.
  return std::rename(sourcePath, destinationPath) == 0 ? 0 : errnoToOSErr();
}

} // namespace varnel
