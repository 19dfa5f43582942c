// The file access layer: reading and writing a file-spec record's data (a file's data fork, its
// resource fork, or container data), catalogue questions about its item, POSIX path tests and the
// errno mapping.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include <CoreFoundation/CFFileAppend.h>
#include <CoreServices/CoreServices.h>

#include <cstdint>
#include <string>
#include <unistd.h>

namespace varnel {

// Closes a descriptor when it goes.
class UniqueDescriptor {
public:
  explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~UniqueDescriptor() { reset(-1); }
  void reset(int descriptor) {
    if (descriptor_ >= 0)
      ::close(descriptor_);
    descriptor_ = descriptor;
  }
  // Closes the descriptor now and says how that went, as a writer must: a network or FUSE disk
  // (sshfs, NFS) reports a write it refused only there. 0, or -1 with errno; either way the
  // descriptor is gone (Linux frees it even when close fails, so it is never closed twice).
  int close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor >= 0 ? ::close(descriptor) : 0;
  }
  UniqueDescriptor(const UniqueDescriptor &) = delete;
  UniqueDescriptor &operator=(const UniqueDescriptor &) = delete;
  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }

private:
  int descriptor_;
};

inline constexpr int16_t kReadPermission = 1;
inline constexpr int16_t kReadWritePermission = 3;
inline constexpr int16_t kSeekFromStart = 1;
inline constexpr int16_t kSeekFromEnd = 2;
inline constexpr int16_t kSeekFromCurrent = 3;

// The Mac OS code of the current errno: EPERM -54, ENOENT -43, ENOMEM -108, EACCES, EBUSY and
// ENOTEMPTY -47, EEXIST -48, EXDEV -1303, EINVAL -50, ENAMETOOLONG -37, EOVERFLOW -1309; any
// other value the File Manager's code for it (0 stays 0), never a positive number.
int32_t errnoToOSErr();

int32_t openSpecForAppend(FileSpecRecord *record);
// Opens the record's data for reading (or reading and writing). A FIFO, a device or a socket is
// refused at once with -23, without waiting for a writer.
int32_t openSpecForRead(FileSpecRecord *record, int16_t permission);
// Opens the record's file as openSpecForRead does for reading and writing, with O_APPEND given at
// the open: a FUSE daemon or a share's server learns only the flags of the open, and only then
// appends at the end it has itself (sshfs's server, the disk under a bindfs).
int32_t openSpecForAppending(FileSpecRecord *record);
int32_t closeSpecFile(FileSpecRecord *record);
int32_t openSpecResourceFork(FileSpecRecord *record, int16_t permission);
// Up to `count` bytes; -39 at the end of the data, with the bytes read counted.
int32_t readSpecFile(FileSpecRecord *record, uint32_t count, void *buffer, uint32_t *gotOut);
int32_t writeSpecFile(FileSpecRecord *record, uint32_t count, const void *bytes,
                      uint32_t *writtenOut);
// Writes all the bytes at the offset of an open file, as one write of the counts, failures and
// observer below; 0 or the error.
int32_t writeDescriptorBytes(int descriptor, const void *bytes, uint32_t count, off_t offset);
// Writes all the bytes at the end of a file opened with O_APPEND, each piece where the file ends
// as the disk has it then, recorded in `run` for a take-back; one write of the counts, failures
// and observer below; 0 or the error.
int32_t appendDescriptorBytes(int descriptor, const void *bytes, uint32_t count,
                              CFFileAppendRun *run);
// For tests that make a write fail part-way: the calls of writeSpecFile so far, and a switch
// that makes the n-th following call (1 is the next; 0 clears it) fail with an I/O error (-36)
// without writing.
uint64_t dataWriteCount();
void failDataWrite(uint64_t writeNumber);
// For tests that stop a process in the middle of a write, as a kill would: the observer is
// called after every write of writeSpecFile with the bytes written since it was set (null: none).
void observeDataWrites(void (*observer)(uint64_t bytesWritten));
// The size of the data; 0 for a pipe or a device, whose size cannot be learned.
int32_t getSpecFileSize(FileSpecRecord *record, int64_t *sizeOut);
int32_t setSpecFileSize(FileSpecRecord *record, uint64_t size);
int32_t truncateSpecFileAtPosition(FileSpecRecord *record);
int32_t clearSpecFile(FileSpecRecord *record);
int32_t getSpecFilePosition(FileSpecRecord *record, int64_t *positionOut);
int32_t seekSpecFile(FileSpecRecord *record, int16_t mode, int64_t offset);
bool specsOnSameVolume(const FileSpecRecord *first, const FileSpecRecord *second);
// The text after the last "." of the record's POSIX path, at most maxLength - 1 bytes.
void getSpecExtension(const FileSpecRecord *record, uint32_t maxLength, char *buffer);
// The volume reference number of a reference's item; -50 for null arguments.
int32_t getVolumeRefNum(const FSRef *ref, int16_t *volumeRefNumOut);

bool specIsFolder(const FileSpecRecord *record);
// The item's lock (node flag): a locked item refuses writes the way the platform's immutable flag
// does (EPERM).
bool specIsLocked(const FileSpecRecord *record);
bool specIsFile(const FileSpecRecord *record);
int32_t checkSpecIsFile(const FileSpecRecord *record);
// -23 when the record's path (links followed) names a FIFO, a device or a socket, which the
// libraries that read files by path would wait on or read without end; 0 otherwise, container
// data included. For the functions whose readers open the path themselves.
int32_t checkSpecIsNotSpecialFile(const FileSpecRecord *record);
bool specExists(const FileSpecRecord *record);
bool specIsAlias(const FileSpecRecord *record);
// The 16 bytes of Finder information (type, creator, flags, location, reserved).
int32_t getSpecTypeCreator(const FileSpecRecord *record, uint8_t infoOut[16]);
// Sets or clears Finder flags, then moves the parent folder's modification date forward and
// notifies that it changed.
int32_t setFinderFlagsAndNotify(const FSRef *ref, bool set, uint16_t mask);

// lstat succeeds and the entry is a regular file or a symbolic link.
bool isSymlinkPath(const char *path);
// lstat succeeds and the entry is a directory (a link to one is not).
bool isDirectoryPath(const char *path);
// stat succeeds.
bool pathExists(const char *path);
// The folder part of a POSIX path: up to its last "/", "/" for an item at the root, "." for a
// bare name.
std::string folderOfPosixPath(const std::string &path);
// The file can be opened for reading and writing and locked exclusively right now, with both an
// flock and a record lock (no other process holds either kind); a locked item is never free.
bool specIsFree(const FileSpecRecord *record);

} // namespace varnel
