// Exchanging two files: one atomic exchange of names where the file system offers it, else three
// moves through a temporary name that are undone when one fails.
#include "fileplugin/operations/copy/ExchangeFiles.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/Ticks.h"
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/copy/RecordPair.h"

#include <CoreServices/RenameWithoutReplacing.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

// Makes two files trade places. Both paths must resolve to existing items that are not folders,
// and their device and inode numbers then choose the way: the same file needs nothing, files on
// one device get an atomic exchange of names, and files on different devices, or on a file system
// without that exchange, go through three moves. Those moves depend on their order, since each one
// frees the path that the next one fills, and the undo steps run backwards for the same reason.
constexpr uint32_t kFileOptions = 0x11;

// The file's status without following a final link: -50 for a folder, -43 when missing.
int32_t fileStatus(const FileSpecRecord *record, struct stat *status) {
  if (!record || !record->posixPathText)
    return kParameterError;
  if (lstat(record->posixPathText, status) != 0)
    return errno == ENOENT ? kFileNotFoundError : errnoToOSErr();
  return S_ISDIR(status->st_mode) ? kParameterError : 0;
}

// The temporary path beside the second file: its name up to the last ".", "_tmp", the tick count,
// ".", and the extension (empty for a name without ".").
std::string temporaryPathFor(const std::string &path) {
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0: the folder is then empty and the
  // name is the whole path.
  const std::size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  // At tick 500, "/a/x.v2.txt" gives "/a/x.v2_tmp500.txt", "notes" gives "notes_tmp500." and ".rc"
  // gives "_tmp500.rc". Staying in the same folder keeps the first move a plain rename.
  return folder + stem + "_tmp" + std::to_string(tickCount()) + "." + extension;
}

int32_t exchange(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 3)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  tbx::TextUniquePtr firstText, secondText;
  getParamAsText(parameters, *firstText, &cursor);
  getParamAsText(parameters, *secondText, &cursor);
  bool allowDifferentVolumes = hasSwitch(switches.data(), "-AllowDifferentVolumes");
  if (id == kExchangeFilesStepId) {
    const long allowed = getParamAsInteger(parameters, &cursor);
    // As in the move step, only 0 or 1 replaces what the switch chose.
    if (allowed == 0 || allowed == 1)
      allowDifferentVolumes = allowed == 1;
  }
  RecordPair records;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *firstText, kFileOptions, false,
                                            &records.source);
      status != 0)
    return status;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *secondText, kFileOptions, false,
                                            &records.destination);
      status != 0)
    return status;
  struct stat first {
  }, second{};
  if (int32_t status = fileStatus(records.source, &first); status != 0)
    return status;
  if (int32_t status = fileStatus(records.destination, &second); status != 0)
    return status;
  // One file named twice, by equal or by different texts: there is nothing to exchange.
  if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
    return 0;
  // This comes before the lock check below because exchangeFilesByMoving checks the locks itself.
  if (first.st_dev != second.st_dev)
    return allowDifferentVolumes ? exchangeFilesByMoving(records.source, records.destination)
                                 : kDifferentVolumeError;
  if (specIsLocked(records.source) || specIsLocked(records.destination))
    return kPermissionError;
  // Both names change in one call, so no moment exists at which either path is missing.
  if (renameat2(AT_FDCWD, records.source->posixPathText, AT_FDCWD,
                records.destination->posixPathText, RENAME_EXCHANGE) == 0)
    return 0;
  // A file system that cannot exchange names: three moves.
  if (TBXRenameFlagsRefused(errno))
    return exchangeFilesByMoving(records.source, records.destination);
  return errnoToOSErr();
}

} // namespace

int32_t moveFileToFreePath(const char *from, const char *to) {
  if (TBXRenameWithoutReplacing(AT_FDCWD, from, AT_FDCWD, to) == 0)
    return 0;
  // Only a move across file systems goes on to the copy; another error, such as a taken
  // destination, returns with the source still in place.
  if (errno != EXDEV)
    return errnoToOSErr();
  if (int32_t status = copyFileAtPaths(from, to); status != 0)
    return status;
  // When the source cannot be removed, the copy is taken away again so that the file does not
  // stand in two places. The error is saved first, because the second unlink may change errno.
  if (unlink(from) != 0) {
    const int32_t status = errnoToOSErr();
    unlink(to);
    return status;
  }
  return 0;
}

int32_t exchangeFilesByMoving(const FileSpecRecord *first, const FileSpecRecord *second,
                              const FileMove &move) {
  if (!first || !second || !first->posixPathText || !second->posixPathText)
    return kParameterError;
  if (specIsLocked(first) || specIsLocked(second))
    return kPermissionError;
  const std::string firstPath = first->posixPathText;
  const std::string secondPath = second->posixPathText;
  const std::string temporary = temporaryPathFor(secondPath);
  struct stat existing {};
  // Any item under the temporary name, even a dangling link, stops the exchange before a file has
  // moved.
  if (lstat(temporary.c_str(), &existing) == 0)
    return kDuplicateFileError;
  // The second file steps aside first, which leaves its path free for the first. A failure here
  // needs no undoing.
  if (int32_t status = move(secondPath.c_str(), temporary.c_str()); status != 0)
    return status;
  if (int32_t status = move(firstPath.c_str(), secondPath.c_str()); status != 0) {
    // Only the second file has moved so far, so bringing it back from the temporary name is the
    // whole undo.
    move(temporary.c_str(), secondPath.c_str());
    return status;
  }
  if (int32_t status = move(temporary.c_str(), firstPath.c_str()); status != 0) {
    // With A from /a now at /b and B at the temporary name, A must return to /a before B can have
    // /b again. The caller gets the code of the move that failed, not that of the undo.
    move(secondPath.c_str(), firstPath.c_str());
    move(temporary.c_str(), secondPath.c_str());
    return status;
  }
  return 0;
}

int32_t exchangeFilesImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                          tbx::Data &result) {
  // As with the copy functions, a failed exchange shows only in the result, never in the return
  // value.
  setResultErrorCode(exchange(id, parameters), result);
  return 0;
}

} // namespace varnel
