// Reads, writes and catalogue questions over the three backings of a file-spec record.
#include "fileplugin/core/FileAccess.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileManagerCalls.h"
#include "fileplugin/core/HostServices.h"
#include "fileplugin/core/SystemServices.h"

#include <CoreFoundation/CFFileRead.h>
#include <CoreServices/MacErrors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

// The record's POSIX path as UTF-8 bytes; -50 without a path, -4259 when it has no UTF-8 form.
int32_t posixPathBytes(const FileSpecRecord *record, std::string *path) {
  // The path is not built here, so the functions that open or clear by path resolve the record
  // first.
  if (!record->posixPath)
    return kParameterError;
  std::unique_ptr<char[]> bytes(cfStringToNewUtf8(record->posixPath));
  if (!bytes)
    return kPathNotUtf8Error;
  *path = bytes.get();
  return 0;
}

// A null record and a failed lookup both give false. The yes-or-no questions built on this
// therefore answer "no" for an item that cannot be read: specIsFile and specIsFolder can both be
// false.
bool catalogInfoOf(const FileSpecRecord *record, uint32_t whichInfo, FSCatalogInfo *info) {
  return record &&
         FSGetCatalogInfo(&record->itemRef, whichInfo, info, nullptr, nullptr, nullptr) == noErr;
}

// Shared by the three data-writing functions. dataWrites counts calls, not the pieces a call is
// split into; failingDataWrite holds the absolute number of the call that is to fail, or 0 for
// none.
std::atomic<uint64_t> dataWrites{0};
std::atomic<uint64_t> failingDataWrite{0};
std::atomic<uint64_t> bytesWritten{0};
std::atomic<void (*)(uint64_t)> dataWriteObserver{nullptr};

// Written a mebibyte a call: the kernel copies a piece that is still in the processor's cache
// into the file's pages about twice as fast as it copies one buffer of many megabytes.
constexpr uint32_t kDescriptorPieceBytes = 1 << 20;

// Whether a test asked this write to fail (failDataWrite).
bool failsForTest() {
  // Counting before comparing makes the first write number 1, so the idle value 0 matches no
  // write.
  const uint64_t writeNumber = ++dataWrites;
  if (writeNumber != failingDataWrite.load())
    return false;
  // Disarmed at once, so one request fails one write.
  failingDataWrite = 0;
  return true;
}

void countBytesWritten(uint64_t count) {
  // The atomic addition yields the new total in one step, so a write on another thread cannot slip
  // in between adding and reading. The observer runs on the writing thread before the write
  // function goes on.
  const uint64_t total = bytesWritten += count;
  if (void (*observer)(uint64_t) = dataWriteObserver.load())
    observer(total);
}

} // namespace

uint64_t dataWriteCount() {
  return dataWrites.load();
}

void failDataWrite(uint64_t writeNumber) {
  // Turns a number relative to now into an absolute one: after 7 counted writes, 2 stores 9, the
  // second write from here. Zero cancels a pending failure.
  failingDataWrite = writeNumber == 0 ? 0 : dataWrites.load() + writeNumber;
}

void observeDataWrites(void (*observer)(uint64_t bytesWritten)) {
  // The total restarts before the observer is set, so its first report does not include earlier
  // bytes. A null observer ends the reports.
  bytesWritten = 0;
  dataWriteObserver = observer;
}

bool specIsLocked(const FileSpecRecord *record) {
  FSCatalogInfo info{};
  // An item whose flags cannot be read counts as unlocked; the operation that follows then reports
  // the real error.
  return catalogInfoOf(record, kFSCatInfoNodeFlags, &info) &&
         (info.nodeFlags & kFSNodeLockedMask) != 0;
}

// Reads the global errno, so it must run before any other call that may change it. Callers that
// cleared errno first treat a result of 0 as "no reason given" and put their own code in its
// place.
int32_t errnoToOSErr() {
  switch (errno) {
  case EPERM:
    return kPermissionError;
  case ENOENT:
    return kFileNotFoundError;
  case ENOMEM:
    return kOutOfMemoryError;
  // A denied access is reported as busy, -47; -54 is kept for EPERM.
  case EACCES:
  case EBUSY:
  case ENOTEMPTY:
    return kFileBusyError;
  case EEXIST:
    return kDuplicateFileError;
  case EXDEV:
    return kDifferentVolumeError;
  case EINVAL:
    return kParameterError;
  case ENAMETOOLONG:
    return kBadNameError;
  case EOVERFLOW:
    return kFileBoundsError;
  case 0:
    return 0;
  default:
    // Every other value by name as the File Manager reports it (ENOSPC and EFBIG -34, EROFS -44,
    // anything unknown -36): a result is never a raw errno that reads as a count.
    return TBXOSErrFromErrno(errno);
  }
}

// Creates the missing file and closes it again. The record holds no open stream afterwards, so
// writing needs a separate open. Container records have nothing to create and answer 0.
int32_t openSpecForAppend(FileSpecRecord *record) {
  if (!record)
    return kParameterError;
  if (record->containerData)
    return 0;
  resolveSpecPath(record);
  std::string path;
  if (!record->posixPath)
    return kParameterError;
  if (int32_t status = posixPathBytes(record, &path); status != 0)
    return status;
  struct stat status {};
  // An existing item is refused, a folder with -1302 and anything else with -48. When stat fails
  // for another reason than absence, the fopen below meets the same obstacle and reports it.
  if (stat(path.c_str(), &status) == 0)
    return S_ISDIR(status.st_mode) ? kNotAFileError : kDuplicateFileError;
  FILE *file = std::fopen(path.c_str(), "ab");
  if (!file)
    return errnoToOSErr();
  std::fclose(file);
  return 0;
}

namespace {

// Opens the record's data with the access flags given (O_RDONLY, O_RDWR, O_RDWR | O_APPEND).
int32_t openSpecData(FileSpecRecord *record, int accessFlags) {
  if (!record)
    return kParameterError;
  // The mask drops O_APPEND, so opening for update and opening for appending both count as
  // writing.
  const bool readWrite = (accessFlags & O_ACCMODE) == O_RDWR;
  if (record->containerData) {
    if (readWrite)
      return kContainerOperationError;
    const tbx::BinaryData &container = **record->containerData;
    // An empty container, or one for which no stream is chosen, keeps the stream index the record
    // already has.
    const int32_t chosen = container.GetCount() > 0 ? chooseExportStream(container) : -1;
    if (chosen >= 0)
      record->streamIndex = chosen;
    // An index beyond the streams present gives size 0, so reads end at once instead of asking for
    // a stream that is not there.
    record->streamSize =
        container.GetCount() > record->streamIndex ? container.GetSize(record->streamIndex) : 0;
    return 0;
  }
  resolveSpecPathOfFile(record);
  std::string path;
  if (int32_t status = posixPathBytes(record, &path); status != 0)
    return status == kPathNotUtf8Error ? status : kParameterError;
  // Asked before the open, so a locked item answers -54 whatever errno the open itself would give.
  if (readWrite && specIsLocked(record))
    return kPermissionError;
  // Opened without waiting, so that a FIFO without a writer cannot hold the call, and refused
  // unless it is a file or a folder (whose reads fail as they always did): a FIFO, a device or a
  // socket may never end or never answer.
  errno = 0;
  const int descriptor = open(path.c_str(), accessFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A socket, or a device without a driver, fails the open itself with ENXIO.
  if (descriptor < 0) {
    // ENXIO is turned into 0 so that it ends as -23, the same answer as the kinds refused below.
    const int32_t status = errno == ENXIO ? 0 : errnoToOSErr();
    return status != 0 ? status : kOpenFailedError;
  }
  // Asked of the disk, so that the reads go on to the end its server has (see CFFileRead.h).
  struct stat status {};
  // The kind is tested on the open descriptor, not on the path, so the item checked is the one
  // that will be read. Clearing O_NONBLOCK afterwards gives the reads their normal waiting
  // behaviour.
  if (CFFileStatusFromDisk(descriptor, &status) != 0 ||
      !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) ||
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(descriptor);
    return kOpenFailedError;
  }
  // From here the stream owns the descriptor, and closeSpecFile closes both with fclose. "rb+"
  // allows writing without emptying the file.
  record->file = fdopen(descriptor, readWrite ? "rb+" : "rb");
  if (!record->file) {
    // errno is taken before close, which may overwrite it. The descriptor still belongs to this
    // function because fdopen failed.
    const int32_t error = errnoToOSErr();
    close(descriptor);
    return error != 0 ? error : kOpenFailedError;
  }
  return 0;
}

} // namespace

int32_t openSpecForRead(FileSpecRecord *record, int16_t permission) {
  // Any permission other than kReadWritePermission opens for reading only.
  return openSpecData(record, permission == kReadWritePermission ? O_RDWR : O_RDONLY);
}

int32_t openSpecForAppending(FileSpecRecord *record) {
  // With O_APPEND the kernel puts each write at the file's current end, wherever the stream was
  // positioned and even if another program has extended the file meanwhile.
  return openSpecData(record, O_RDWR | O_APPEND);
}

int32_t closeSpecFile(FileSpecRecord *record) {
  if (!record)
    return kParameterError;
  int32_t status = 0;
  // A container record has no handle to close; just its position is reset.
  if (!record->containerData) {
    if (record->forkRef != 0) {
      status = FSCloseFork(record->forkRef);
      // Cleared even when the close failed, so a second call does not close the same reference
      // again.
      record->forkRef = 0;
    } else if (record->file) {
      // fclose writes out what the stream still buffers, so a full disk may show up only here.
      // After a write this status matters as much as the write's own.
      if (std::fclose(record->file) != 0)
        status = errnoToOSErr();
      record->file = nullptr;
    }
  }
  record->position = 0;
  return status;
}

int32_t openSpecResourceFork(FileSpecRecord *record, int16_t permission) {
  if (!record)
    return kParameterError;
  if (record->containerData)
    return kContainerOperationError;
  record->forkRef = 0;
  // Opened into a local, so a failed open leaves forkRef at 0, which the other functions read as
  // "no fork open".
  int32_t fork = 0;
  const int32_t status = openResourceForkOfSpec(record, permission, &fork);
  if (status == 0)
    record->forkRef = fork;
  return status;
}

// The backings are tried in a fixed order: container, then open fork, then stream. A short read
// still delivers its bytes: gotOut tells how many are valid beside the -39.
int32_t readSpecFile(FileSpecRecord *record, uint32_t count, void *buffer, uint32_t *gotOut) {
  if (!record)
    return kParameterError;
  if (gotOut)
    *gotOut = 0;
  if (record->containerData) {
    // With a stream of 100 bytes, position 90 and a count of 20, 10 are available: 10 are copied,
    // the position becomes 100 and the result is -39. A position past the end gives 0 instead of a
    // negative amount.
    const int64_t available =
        record->position < record->streamSize ? record->streamSize - record->position : 0;
    const auto wanted = static_cast<uint32_t>(std::min<int64_t>(count, available));
    if (wanted > 0) {
      const tbx::errcode error =
          (*record->containerData)
              ->GetData(record->streamIndex, static_cast<uint32_t>(record->position), wanted,
                        buffer);
      if (error != 0)
        return error;
    }
    // Reached only when the host delivered the bytes, so a failed read leaves the position where
    // it was.
    record->position += wanted;
    if (gotOut)
      *gotOut = wanted;
    return wanted < count ? kEndOfFileError : 0;
  }
  if (record->forkRef != 0) {
    uint32_t got = 0;
    const int32_t status = readForkAtMark(record->forkRef, count, buffer, &got);
    // Bytes may arrive together with an error status, so they are counted before the status is
    // returned.
    record->position += got;
    if (gotOut)
      *gotOut = got;
    return status;
  }
  if (!record->file)
    return kParameterError;
  // Cleared so that a short read without a reason of its own is not blamed on an older error.
  errno = 0;
  const std::size_t got = std::fread(buffer, 1, count, record->file);
  record->position += static_cast<int64_t>(got);
  if (gotOut)
    *gotOut = static_cast<uint32_t>(got);
  if (got == count)
    return 0;
  if (std::feof(record->file))
    return kEndOfFileError;
  const int32_t status = errnoToOSErr();
  return status != 0 ? status : kEndOfFileError;
}

int32_t writeSpecFile(FileSpecRecord *record, uint32_t count, const void *bytes,
                      uint32_t *writtenOut) {
  if (!record)
    return kParameterError;
  if (writtenOut)
    *writtenOut = 0;
  // Counted and tested before the backing is looked at, so a write that is then refused also uses
  // up a number.
  if (failsForTest())
    return kIOError;
  if (record->containerData)
    return kContainerWriteError;
  // Fork writes do not enter the byte total that an observer receives.
  if (record->forkRef != 0)
    return writeForkAtMark(record->forkRef, count, bytes, writtenOut);
  if (!record->file)
    return kParameterError;
  errno = 0;
  // The stream may still hold these bytes in its buffer, so success here does not mean they
  // reached the file. After a short write writtenOut stays 0, although part of the data may have
  // been taken.
  if (std::fwrite(bytes, 1, count, record->file) == count) {
    if (writtenOut)
      *writtenOut = count;
    countBytesWritten(count);
    return 0;
  }
  const int32_t status = errnoToOSErr();
  return status != 0 ? status : kOpenFailedError;
}

// Writes at an explicit offset, which leaves the descriptor's own position alone. 2,500,000 bytes
// go out as two pieces of 1,048,576 and one of 402,848. When a later piece fails, the earlier ones
// stay in the file.
int32_t writeDescriptorBytes(int descriptor, const void *bytes, uint32_t count, off_t offset) {
  if (failsForTest())
    return kIOError;
  const auto *data = static_cast<const uint8_t *>(bytes);
  uint32_t written = 0;
  while (written < count) {
    const ssize_t result =
        pwrite(descriptor, data + written, std::min(count - written, kDescriptorPieceBytes),
               offset + written);
    // A signal interrupted the call before anything was written, so the same piece is tried again.
    if (result < 0 && errno == EINTR)
      continue;
    // A result of 0 must end the loop, or it would repeat without progress. It sets no errno,
    // hence the fixed -36.
    if (result <= 0) {
      const int32_t status = result < 0 ? errnoToOSErr() : 0;
      return status != 0 ? status : kIOError;
    }
    written += static_cast<uint32_t>(result);
    countBytesWritten(static_cast<uint64_t>(result));
  }
  return 0;
}

int32_t appendDescriptorBytes(int descriptor, const void *bytes, uint32_t count,
                              CFFileAppendRun *run) {
  if (failsForTest())
    return kIOError;
  const auto *data = static_cast<const uint8_t *>(bytes);
  for (uint32_t written = 0; written < count;) {
    const uint32_t piece = std::min(count - written, kDescriptorPieceBytes);
    // The run is handed on unchanged from piece to piece, so that the caller's one run covers the
    // whole append.
    const std::size_t done = CFFileAppendWrite(descriptor, data + written, piece, run);
    written += static_cast<uint32_t>(done);
    // Bytes of a piece that stopped half-way are in the file too, so they are reported before the
    // error is looked at.
    if (done > 0)
      countBytesWritten(done);
    if (done < piece) {
      const int32_t status = errnoToOSErr();
      return status != 0 ? status : kIOError;
    }
  }
  return 0;
}

int32_t getSpecFileSize(FileSpecRecord *record, int64_t *sizeOut) {
  *sizeOut = 0;
  if (!record)
    return kParameterError;
  // The size noted when the container was opened; it is not asked of the host again.
  if (record->containerData) {
    *sizeOut = record->streamSize;
    return 0;
  }
  if (record->forkRef != 0) {
    SInt64 size = 0;
    const OSErr error = FSGetForkSize(record->forkRef, &size);
    if (error == noErr)
      *sizeOut = size;
    return error;
  }
  std::string path;
  if (!record->file && !record->posixPath)
    return kParameterError;
  // The open file itself, never what its path leads to now: a program that saves by rename may
  // have put another file there since it was opened.
  struct stat status {};
  // A regular file reported with 0 bytes is not answered here but measured below by seeking to its
  // end. That needs an open stream, so a record without one then gets -28.
  if (record->file ? fstat(fileno(record->file), &status) == 0
                   : posixPathBytes(record, &path) == 0 && stat(path.c_str(), &status) == 0) {
    // A pipe or a device has no size to learn: it is read until its end.
    if (status.st_size != 0 || !S_ISREG(status.st_mode)) {
      *sizeOut = S_ISREG(status.st_mode) ? status.st_size : 0;
      return 0;
    }
  }
  if (!record->file)
    return kNotOpenError;
  errno = 0;
  // errno was cleared above, so a failed seek without a reason is told apart by the stream's own
  // error flag.
  if (std::fseek(record->file, 0, SEEK_END) != 0) {
    const int32_t error = errnoToOSErr();
    if (error != 0)
      return error;
    return std::ferror(record->file) ? kSeekError : 0;
  }
  *sizeOut = std::ftell(record->file);
  // Measuring this way leaves the stream at its start, whereas the fstat answer leaves its
  // position alone. Callers should seek again rather than rely on the old position.
  std::rewind(record->file);
  return 0;
}

int32_t setSpecFileSize(FileSpecRecord *record, uint64_t size) {
  if (!record)
    return kParameterError;
  if (record->containerData)
    return kContainerWriteError;
  if (record->forkRef != 0)
    return FSSetForkSize(record->forkRef, fsFromStart, static_cast<SInt64>(size));
  if (!record->file)
    return kParameterError;
  // Buffered bytes must reach the file first: written later they could extend it again after the
  // cut, and the size compared below would not include them.
  std::fflush(record->file);
  // A file already of that size is left as it is: FAT through fusefat refuses every change of size
  // but a cut, even to the size the file has.
  struct stat status {};
  if (fstat(fileno(record->file), &status) == 0 && status.st_size == static_cast<off_t>(size))
    return 0;
  // A larger size extends the file with zero bytes; the stream's position does not move.
  if (ftruncate(fileno(record->file), static_cast<off_t>(size)) != 0)
    return errnoToOSErr();
  return 0;
}

int32_t truncateSpecFileAtPosition(FileSpecRecord *record) {
  if (!record)
    return kParameterError;
  if (record->forkRef != 0) {
    SInt64 position = 0;
    if (OSErr error = FSGetForkPosition(record->forkRef, &position); error != noErr)
      return error;
    // The fork's own mark decides, not the position kept in the record.
    return setSpecFileSize(record, static_cast<uint64_t>(position));
  }
  if (!record->file || record->containerData)
    return kParameterError;
  // ftell includes bytes still in the stream's buffer, and setSpecFileSize flushes them before
  // cutting. After 300 bytes are written from the start of a 1000-byte file, the file is cut to
  // 300.
  const long position = std::ftell(record->file);
  if (position < 0)
    return errnoToOSErr();
  return setSpecFileSize(record, static_cast<uint64_t>(position));
}

int32_t clearSpecFile(FileSpecRecord *record) {
  if (!record)
    return kParameterError;
  int32_t status = 0;
  if (record->containerData) {
    (*record->containerData)->RemoveAll();
    // All streams are gone, so the index and size noted at opening must go with them.
    record->streamIndex = 0;
    record->streamSize = 0;
  } else {
    // A file is emptied through its path, so the record does not have to be open.
    resolveSpecPath(record);
    std::string path;
    if (posixPathBytes(record, &path) != 0)
      status = kPathNotUtf8Error;
    else if (specIsLocked(record))
      status = kPermissionError;
    else if (truncate(path.c_str(), 0) != 0)
      status = errnoToOSErr();
  }
  // Reset even when clearing failed.
  record->position = 0;
  return status;
}

int32_t getSpecFilePosition(FileSpecRecord *record, int64_t *positionOut) {
  if (!record)
    return kParameterError;
  // For a container the record's position is the only one there is; forks and streams are asked
  // for their own.
  if (record->containerData) {
    *positionOut = record->position;
    return 0;
  }
  if (record->forkRef != 0) {
    SInt64 position = 0;
    const OSErr error = FSGetForkPosition(record->forkRef, &position);
    *positionOut = position;
    return error;
  }
  if (!record->file)
    return kParameterError;
  const long position = std::ftell(record->file);
  if (position < 0) {
    *positionOut = 0;
    return errnoToOSErr();
  }
  *positionOut = position;
  return 0;
}

int32_t seekSpecFile(FileSpecRecord *record, int16_t mode, int64_t offset) {
  if (!record)
    return kParameterError;
  // With a 100-byte stream, -10 from the end gives 90. Positions past the end are accepted, and a
  // read there gets no bytes and -39. The upper limit exists because readSpecFile hands the host a
  // 32-bit offset. A refused seek leaves the old position.
  if (record->containerData) {
    int64_t position = offset;
    if (mode == kSeekFromCurrent)
      position += record->position;
    else if (mode == kSeekFromEnd)
      position += record->streamSize;
    if (position < 0)
      return kPositionError;
    if (position > 0xFFFFFFFFLL)
      return kFileBoundsError;
    record->position = position;
    return 0;
  }
  // The mode goes to the File Manager unchanged, so the mode constants must keep its numbering.
  if (record->forkRef != 0)
    return FSSetForkPosition(record->forkRef, static_cast<UInt16>(mode), offset);
  if (!record->file)
    return kParameterError;
  // Any mode other than the two named here counts from the start, as it does for containers.
  const int whence = mode == kSeekFromEnd       ? SEEK_END
                     : mode == kSeekFromCurrent ? SEEK_CUR
                                                : SEEK_SET;
  // An offset too large to represent answers -39 here, not the -1309 that errnoToOSErr would give.
  if (fseeko(record->file, static_cast<off_t>(offset), whence) != 0)
    return errno == EOVERFLOW ? kEndOfFileError : errnoToOSErr();
  return 0;
}

int32_t getVolumeRefNum(const FSRef *ref, int16_t *volumeRefNumOut) {
  if (!ref || !volumeRefNumOut)
    return kParameterError;
  FSCatalogInfo info{};
  const OSErr error = FSGetCatalogInfo(ref, kFSCatInfoVolume, &info, nullptr, nullptr, nullptr);
  // On failure the caller's variable keeps its old value.
  if (error == noErr)
    *volumeRefNumOut = info.volume;
  return error;
}

bool specsOnSameVolume(const FileSpecRecord *first, const FileSpecRecord *second) {
  // A failed lookup makes the answer false, so two unreadable items do not pass as the same volume
  // through these equal zeros.
  int16_t firstVolume = 0, secondVolume = 0;
  return first && second && getVolumeRefNum(&first->itemRef, &firstVolume) == 0 &&
         getVolumeRefNum(&second->itemRef, &secondVolume) == 0 && firstVolume == secondVolume;
}

void getSpecExtension(const FileSpecRecord *record, uint32_t maxLength, char *buffer) {
  if (!buffer || maxLength == 0)
    return;
  // Set before anything can return early, so the caller gets an empty string when there is no path
  // or no dot.
  buffer[0] = '\0';
  std::string path;
  if (!record || posixPathBytes(record, &path) != 0)
    return;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos)
    return;
  // maxLength is the buffer's full size: one byte is kept for the terminator, so with 5 the ending
  // "jpeg2" is cut to "jpeg".
  const std::string extension = path.substr(dot + 1, maxLength - 1);
  std::memcpy(buffer, extension.c_str(), extension.size() + 1);
}

bool specIsFolder(const FileSpecRecord *record) {
  FSCatalogInfo info{};
  return catalogInfoOf(record, kFSCatInfoNodeFlags, &info) &&
         (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

bool specIsFile(const FileSpecRecord *record) {
  FSCatalogInfo info{};
  return catalogInfoOf(record, kFSCatInfoNodeFlags, &info) &&
         (info.nodeFlags & kFSNodeIsDirectoryMask) == 0;
}

// Refuses pipes, devices and sockets with -23. An item without a usable path, or one that cannot
// be examined, passes with 0, which leaves its error to the operation that follows.
int32_t checkSpecIsNotSpecialFile(const FileSpecRecord *record) {
  if (!record || record->containerData)
    return 0;
  std::string path;
  struct stat status {};
  if (posixPathBytes(record, &path) != 0 || stat(path.c_str(), &status) != 0)
    return 0;
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ? 0 : kOpenFailedError;
}

int32_t checkSpecIsFile(const FileSpecRecord *record) {
  if (!record)
    return kParameterError;
  FSCatalogInfo info{};
  const OSErr error =
      FSGetCatalogInfo(&record->itemRef, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr);
  if (error != noErr)
    return error;
  // A folder answers "file not found", the same code as a missing item.
  return (info.nodeFlags & kFSNodeIsDirectoryMask) ? kFileNotFoundError : 0;
}

bool specExists(const FileSpecRecord *record) {
  FSCatalogInfo info{};
  return catalogInfoOf(record, kFSCatInfoNodeFlags, &info);
}

bool specIsAlias(const FileSpecRecord *record) {
  FSCatalogInfo info{};
  if (!catalogInfoOf(record, kFSCatInfoFinderInfo, &info))
    return false;
  FileInfo finder{};
  // The catalogue holds these as plain bytes; copying them out avoids reading them through a
  // pointer of another type.
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  return (finder.finderFlags & kIsAlias) != 0;
}

int32_t getSpecTypeCreator(const FileSpecRecord *record, uint8_t infoOut[16]) {
  if (!record)
    return kParameterError;
  FSCatalogInfo info{};
  const OSErr error = FSGetCatalogInfo(&record->itemRef, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo,
                                       &info, nullptr, nullptr, nullptr);
  // The caller's 16 bytes are filled only on success.
  if (error == noErr)
    std::memcpy(infoOut, info.finderInfo, 16);
  return error;
}

// Changes the flags, then moves the parent folder's modification date and announces the change so
// that the Finder can notice it. Once the flags are stored the result is 0, even if the steps on
// the folder fail.
int32_t setFinderFlagsAndNotify(const FSRef *ref, bool set, uint16_t mask) {
  FSCatalogInfo info{};
  FSRef parent{};
  if (OSErr error = FSGetCatalogInfo(ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, &parent);
      error != noErr)
    return error;
  // Folders keep their Finder flags at the same offset as files, so this layout serves both.
  FileInfo finder{};
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  // Other bits are kept: flags 0x0400 with mask 0x4000 become 0x4400 when setting and return to
  // 0x0400 when clearing.
  finder.finderFlags =
      static_cast<uint16_t>(set ? finder.finderFlags | mask : finder.finderFlags & ~mask);
  std::memcpy(info.finderInfo, &finder, sizeof finder);
  if (OSErr error = FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, &info); error != noErr)
    return error;
  FSCatalogInfo folderInfo{};
  FSRef grandParent{};
  if (FSGetCatalogInfo(&parent, kFSCatInfoNodeFlags | kFSCatInfoContentMod, &folderInfo, nullptr,
                       nullptr, &grandParent) != noErr)
    return 0;
  UTCDateTime now{};
  if (UCConvertCFAbsoluteTimeToUTCDateTime(CFAbsoluteTimeGetCurrent(), &now) != noErr)
    return 0;
  const UTCDateTime old = folderInfo.contentModDate;
  // If the folder already carries exactly this time, one second is added so that its date really
  // changes. Low seconds of 0xFFFFFFFF wrap to 0 and carry into the high part.
  if (now.highSeconds == old.highSeconds && now.lowSeconds == old.lowSeconds &&
      now.fraction == old.fraction) {
    if (++now.lowSeconds == 0)
      ++now.highSeconds;
  }
  folderInfo.contentModDate = now;
  FSSetCatalogInfo(&parent, kFSCatInfoContentMod, &folderInfo);
  FNNotify(&parent, kFNDirectoryModifiedMessage, 0);
  return 0;
}

bool isSymlinkPath(const char *path) {
  struct stat status {};
  // lstat looks at the item itself without following a link. The answer is true for a regular file
  // as well as for a link, and false for folders and other kinds.
  return path && lstat(path, &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode));
}

bool isDirectoryPath(const char *path) {
  struct stat status {};
  // A link that leads to a folder gives false, because the link itself is examined.
  return path && lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool pathExists(const char *path) {
  struct stat status {};
  // Follows links, so a link whose target is missing counts as not existing.
  return path && stat(path, &status) == 0;
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".", the current folder.
std::string folderOfPosixPath(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool specIsFree(const FileSpecRecord *record) {
  if (!record || !record->posixPathText || record->posixPathText[0] == '\0')
    return false;
  if (specIsLocked(record))
    return false;
  // Programs here lock a file either with flock or with record locks (lockf, fcntl), which do not
  // see each other: the file is free only when both kinds can be taken at once.
  const int descriptor = open(record->posixPathText, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // The open asks for writing, so a file this user may not write is reported as not free.
  if (descriptor < 0)
    return false;
  bool free = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  if (free) {
    // Start and length stay 0, which in a record lock means the whole file up to any later end.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // A lock of this kind belongs to the open file, not the process, so record locks held
    // elsewhere in this same process also conflict with it.
    free = fcntl(descriptor, F_OFD_SETLK, &whole) == 0;
  }
  // Closing the only descriptor releases both locks.
  close(descriptor);
  // True only for the moment of the test: the locks are already gone, so another program may take
  // the file before the caller does.
  return free;
}

} // namespace varnel
