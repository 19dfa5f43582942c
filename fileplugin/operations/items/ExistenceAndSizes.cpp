// Existence, freedom, kind and sizes of one file or folder, read without changing anything.
#include "fileplugin/operations/items/ExistenceAndSizes.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FolderWalk.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/HostServices.h"
#include "fileplugin/core/NumberText.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"

#include <CoreServices/AttributeCompanion.h>
#include <CoreServices/CoreServices.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace varnel {

namespace {

// Answers for the host whether an item exists, is free, what kind it is and how large it is. Each
// Impl function reads switches and path, resolves the path to a record that a FileSpecOwner holds,
// puts the answer or an error status into the result and itself returns 0. Data sizes come from
// the file's stat data, resource fork sizes from an extended attribute or a companion file, and
// folder sizes from a recursive walk. Where a lookup fails, some functions resolve the path a
// second time in the other reading, as file or folder, to choose the answer.
constexpr uint32_t kPrefixFlags = kSeveralLinePrefixes;

// The values index kKindTexts in getTypeOfItemImpl, so their order and that table must change
// together.
enum ItemKind : int32_t { kUnknownKind = 0, kFileKind = 1, kFolderKind = 2, kPackageKind = 3 };

// Carries 64-bit sizes to the host as a fixed-point number; the plain 0 and 1 answers use
// setResultNumber.
void setExactNumber(int64_t value, tbx::Data &result) {
  tbx::FixPtUniquePtr number(0, 16);
  int64ToFixPtCompat(value, *number);
  result.SetAsNumber(*number, tbx::Data::kTypeNumber);
}

// Folder or package folder, as Launch Services tells.
int32_t folderKind(const FileSpecRecord *record, int32_t *kind) {
  // Only the basic flags are requested, which include the package bit. On failure the caller's
  // kind is left untouched.
  LSItemInfoRecord info{};
  if (OSStatus status = LSCopyItemInfoForRef(&record->itemRef, kLSRequestBasicFlagsOnly, &info);
      status != noErr)
    return status;
  *kind = (info.flags & kLSItemInfoIsPackage) ? kPackageKind : kFolderKind;
  return 0;
}

// With an open stream the file behind it is measured; otherwise lstat measures the path itself, so
// a final symbolic link gives its own size.
int32_t statusOfRecord(FileSpecRecord *record, struct stat *status) {
  if (record->file) {
    const int descriptor = fileno(record->file);
    if (descriptor < 0 || fstat(descriptor, status) != 0) {
      const int32_t mapped = errnoToOSErr();
      // A failure whose errno maps to 0 would pass for success, so it becomes kIOError.
      return mapped != 0 ? mapped : kIOError;
    }
    return 0;
  }
  if (lstat(record->posixPathText, status) != 0)
    return errnoToOSErr();
  return 0;
}

// st_blocks counts units of 512 bytes whatever the disk's block size: a file of 5,000 bytes with
// st_blocks 16 gives a logical size of 5,000 and an allocated size of 8,192.
int32_t readSizesOnce(FileSpecRecord *record, int64_t *logicalSize, uint64_t *allocatedSize) {
  *logicalSize = 0;
  *allocatedSize = 0;
  struct stat status {};
  if (int32_t error = statusOfRecord(record, &status); error != 0)
    return error;
  *logicalSize = status.st_size;
  *allocatedSize = static_cast<uint64_t>(status.st_blocks) * 512;
  return 0;
}

} // namespace

// Needs a record with a POSIX path, even when a stream is open. It may open the file for a moment,
// but leaves a stream the caller had opened as it is.
int32_t getPosixFileSizes(FileSpecRecord *record, int64_t *logicalSize, uint64_t *allocatedSize) {
  *logicalSize = 0;
  *allocatedSize = 0;
  if (!record || !record->posixPathText)
    return kPathNotUtf8Error;
  const int32_t status = readSizesOnce(record, logicalSize, allocatedSize);
  // Only a successful measurement of 0 bytes is worth a second look.
  if (status != 0 || *logicalSize != 0)
    return status;
  // Some files report 0 until opened (files of special file systems): measure through a stream.
  const bool opened = record->file == nullptr && openSpecForRead(record, kReadPermission) == 0;
  // If the stream was opened, this goes through fstat; if opening failed, it repeats the first
  // measurement, and the failure to open is not reported.
  const int32_t second = readSizesOnce(record, logicalSize, allocatedSize);
  // Closes only a stream opened here, never one the caller brought along.
  if (opened)
    closeSpecFile(record);
  return second;
}

int32_t getResourceForkSize(const FileSpecRecord *record, uint64_t *size) {
  *size = 0;
  if (!record || !record->posixPathText)
    return kPathNotUtf8Error;
  // The resource fork of a file lives in its extended attribute; on a disk that keeps none, in its
  // companion "._name", whose table of entries gives its size.
  const ssize_t length =
      lgetxattr(record->posixPathText, kTBXResourceForkAttributeName, nullptr, 0);
  // A buffer size of 0 makes lgetxattr return the attribute's length without copying it, so no
  // fork is read into memory.
  if (length >= 0) {
    *size = static_cast<uint64_t>(length);
    return 0;
  }
  if (TBXDiskKeepsNoAttributes(errno)) {
    // The companion's error replaces errno, so the mapping below reports it rather than the
    // missing attribute support.
    errno = TBXCompanionForkSize(AT_FDCWD, record->posixPathText, size);
    if (errno == 0)
      return 0;
  } else if (errno == ENODATA) {
    // The disk keeps attributes but this item has no such one: that is a fork of size 0, not an
    // error.
    return 0;
  }
  const int32_t status = errnoToOSErr();
  // "Not found" also counts as having no fork, as when there is no companion; other errors are
  // passed on.
  return status == kFileNotFoundError ? 0 : status;
}

// Gives no error codes: missing parameters, an empty path and a path that cannot be resolved all
// answer 0.
int32_t existsImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                   tbx::Data &result) {
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  int32_t answer = 0;
  FileSpecOwner item;
  if (parameters.Size() >= 2 && path->GetSize() > 0 &&
      makeFileSpecFromPath(kPrefixFlags, *path, 0, false, &item.record) == 0)
    answer = specIsFolder(item.record) ? 1 : specIsFile(item.record) ? 1 : 0;
  setResultNumber(answer, result);
  return 0;
}

// Unlike existsImpl this reports failures as error codes, so a 0 means that the file is there but
// not free.
int32_t isFreeImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                   tbx::Data &result) {
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  if (parameters.Size() < 2 || path->GetSize() == 0) {
    setResultErrorCode(kParameterError, result);
    return 0;
  }
  FileSpecOwner item;
  if (int32_t status = makeFileSpecFromPath(kPrefixFlags, *path, 0x10, false, &item.record);
      status != 0) {
    setResultErrorCode(status, result);
    return 0;
  }
  // Only files can be asked about; a folder gets the same error as a missing file.
  if (!specIsFile(item.record)) {
    setResultErrorCode(kFileNotFoundError, result);
    return 0;
  }
  setResultNumber(specIsFree(item.record) ? 1 : 0, result);
  return 0;
}

int32_t getTypeOfItemImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                          tbx::Data &result) {
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  if (parameters.Size() < 2 || path->GetSize() == 0) {
    setStatusInLocaleOfFirst(kParameterError, parameters, result);
    return 0;
  }
  int32_t kind = kUnknownKind;
  FileSpecOwner item;
  int32_t status = makeFileSpecFromPath(kPrefixFlags, *path, 0x11, false, &item.record);
  if (status == 0) {
    if (specIsFolder(item.record))
      status = folderKind(item.record, &kind);
    else if (specIsFile(item.record))
      kind = kFileKind;
    else
      status = kFileNotFoundError;
  } else {
    // The text may name a folder only when read as a folder path.
    FileSpecOwner folder;
    // When this reading fails too, the status of the first one stands and is reported.
    if (makeFileSpecFromPath(kPrefixFlags, *path, 0x1, true, &folder.record) == 0) {
      // An item that resolves but is no folder gives status 0 with the kind still unknown, so the
      // answer is the text "unknown".
      status = specIsFolder(folder.record) ? folderKind(folder.record, &kind) : 0;
      // The alias check below looks at item, so it must hold the record that was resolved; the
      // owners free both records either way.
      std::swap(item.record, folder.record);
    }
  }
  if (status != 0) {
    setStatusInLocaleOfFirst(status, parameters, result);
    return 0;
  }
  static const char *const kKindTexts[] = {"unknown", "file", "folder", "package folder"};
  tbx::TextUniquePtr text;
  // The mask keeps the index within the four texts.
  assignCString(kKindTexts[kind & 3], *text, kEncodingMacRoman);
  if ((hasSwitch(switches.data(), "-AddAliasInfo") || hasSwitch(switches.data(), "-AddIsAlias")) &&
      specIsAlias(item.record))
    appendCString(" (alias)", *text, kEncodingMacRoman);
  setResultTextInLocaleOfFirst(*text, parameters, result);
  return 0;
}

int32_t getFileSizeImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  if (parameters.Size() < 2) {
    setStatusInLocaleOfFirst(kParameterError, parameters, result);
    return 0;
  }
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  FileSpecOwner item;
  int32_t status = makeFileSpecFromPath(kPrefixFlags, *path, 0x15, false, &item.record);
  int64_t size = 0;
  if (status == 0 && id == kGetResForkSizeId) {
    uint64_t forkSize = 0;
    status = getResourceForkSize(item.record, &forkSize);
    size = static_cast<int64_t>(forkSize);
  } else if (status == 0) {
    int64_t logicalSize = 0;
    uint64_t allocatedSize = 0;
    status = getPosixFileSizes(item.record, &logicalSize, &allocatedSize);
    // For the file of 5,000 bytes in 16 blocks, kGetFileSizeId gives 8,192 and the data size id
    // 5,000.
    size = id == kGetFileSizeId ? static_cast<int64_t>(allocatedSize) : logicalSize;
  }
  if (status != 0)
    setStatusInLocaleOfFirst(status, parameters, result);
  else
    setExactNumber(size, result);
  return 0;
}

int32_t getFolderSizeImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                          tbx::Data &result) {
  if (parameters.Size() < 2) {
    setStatusInLocaleOfFirst(kParameterError, parameters, result);
    return 0;
  }
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  FileSpecOwner folder;
  const int32_t status = makeFileSpecFromPath(kPrefixFlags, *path, 0x11, true, &folder.record);
  // A file read as a folder path, like a missing item, is "not found" in its folder.
  if (status != 0 && status != kFileNotFoundError) {
    setStatusInLocaleOfFirst(status, parameters, result);
    return 0;
  }
  // A second lookup, not as a folder path, separates the two errors: an existing file gives
  // errFSNotAFolder, anything else kDirectoryNotFoundError.
  if (status != 0 || !specIsFolder(folder.record)) {
    FileSpecOwner file;
    const bool isFile = makeFileSpecFromPath(kPrefixFlags, *path, 0x1, false, &file.record) == 0 &&
                        specIsFile(file.record);
    setStatusInLocaleOfFirst(isFile ? int32_t{errFSNotAFolder} : kDirectoryNotFoundError,
                             parameters, result);
    return 0;
  }
  FolderWalkOptions options;
  // Hidden items and links count towards the sum, and subfolders are entered; without recurse only
  // the top level would be added up.
  options.includeFiles = options.includeLinks = options.includeHidden = true;
  options.recurse = options.sumSizes = true;
  tbx::TextUniquePtr listing, text;
  uint64_t total = 0;
  // The walk also takes a text for a listing; only the total is used here.
  if (int32_t status = getFolderSizeOfSpec(folder.record, options, *listing, &total); status != 0) {
    setStatusInLocaleOfFirst(status, parameters, result);
    return 0;
  }
  // The total goes back as text, not as a number as in getFileSizeImpl, so callers see different
  // result types.
  assignUInt64(total, *text);
  setResultTextInLocaleOfFirst(*text, parameters, result);
  return 0;
}

} // namespace varnel
