// Forks of the File Manager stand-in: the data fork through a file descriptor, the resource fork
// as an extended attribute read whole and written back on every change (on a disk that keeps no
// attributes, in the item's companion "._name").
#include "AttributeCompanion.h"
#include "FileManagerInternal.h"

#include <CoreFoundation/CFFileAttributes.h>
#include <CoreFoundation/CFFileRead.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/xattr.h>
#include <unistd.h>

using namespace tbxfiles;

namespace {

const char kResourceForkName[] = "RESOURCE_FORK";

// An open fork: the data fork through its descriptor, the resource fork read whole and written
// back through a descriptor of its item (open as a path only).
struct OpenFork {
  bool isResourceFork = false;
  bool isLinkText = false; // a link's data fork, read from memory like the resource fork
  bool writable = false;
  int descriptor = -1;
  // Where the item was when opened: only for its companion "._name" on a disk without extended
  // attributes, which has no other way to it.
  std::string path;
  std::vector<UInt8> resourceBytes;
  SInt64 mark = 0;
};

std::mutex forkMutex;
std::map<FSIORefNum, OpenFork> openForks;
FSIORefNum nextForkRefNum = 1;

bool isResourceForkName(UniCharCount length, const UniChar *name) {
  if (length != sizeof kResourceForkName - 1 || !name)
    return false;
  for (UniCharCount index = 0; index < length; ++index)
    if (name[index] != static_cast<UniChar>(kResourceForkName[index]))
      return false;
  return true;
}

// Whether the item's companion keeps a resource fork, on a disk without extended attributes: an
// empty fork is no fork there. 0 or the errno.
int companionHasFork(int folder, const std::string &name, bool *hasFork) {
  uint64_t size = 0;
  const int failure = TBXCompanionForkSize(folder, name, &size);
  *hasFork = size > 0;
  return failure;
}

// Keeps the fork (nothing removes it) in the item's companion, beside what else it holds; the old
// fork is never read.
OSErr storeCompanionFork(int folder, const std::string &name,
                         const std::optional<std::string> &fork) {
  TBXAppleDoubleContents contents;
  if (int failure = TBXReadCompanion(folder, name, &contents, false);
      failure != 0 && failure != ENOENT)
    return TBXOSErrFromErrno(failure);
  contents.resourceFork = fork;
  if (int failure = TBXWriteCompanion(folder, name, contents); failure != 0)
    return failure == ENOSPC || failure == EFBIG ? dskFulErr : TBXOSErrFromErrno(failure);
  return noErr;
}

// The resource fork of the item open (perhaps only as a path) as `item`, at `path`; on a disk
// without extended attributes, the one its companion keeps.
OSErr readResourceFork(int item, const std::string &path, std::vector<UInt8> *bytes) {
  bytes->clear();
  for (;;) {
    ssize_t size = CFFileGetAttributeAt(item, "", false, kTBXResourceForkAttributeName, nullptr, 0);
    if (size < 0 && TBXDiskKeepsNoAttributes(errno)) {
      // Held in memory whole, as an attribute is: a fork larger than the companion's parts held
      // (EFBIG) is copied whole with its companion, never through here.
      TBXAppleDoubleContents contents;
      const int failure = TBXReadCompanion(AT_FDCWD, path, &contents);
      if (failure != 0 && failure != ENOENT)
        return failure == EFBIG ? memFullErr : TBXOSErrFromErrno(failure);
      if (contents.resourceFork)
        bytes->assign(contents.resourceFork->begin(), contents.resourceFork->end());
      return noErr;
    }
    if (size < 0)
      return errno == ENODATA ? noErr : TBXOSErrFromErrno(errno);
    bytes->resize(static_cast<size_t>(size));
    ssize_t got = CFFileGetAttributeAt(item, "", false, kTBXResourceForkAttributeName,
                                       bytes->data(), bytes->size());
    if (got >= 0) {
      bytes->resize(static_cast<size_t>(got));
      return noErr;
    }
    if (errno != ERANGE)
      return TBXOSErrFromErrno(errno);
  }
}

// Written through the descriptor of the item the fork was opened on, never its path again: the
// name may lead to another item by now. Only a disk without extended attributes, where the fork
// lives in the companion beside the item, is reached by the path.
OSErr storeResourceFork(const OpenFork &fork) {
  if (CFFileSetAttributeAt(fork.descriptor, "", false, kTBXResourceForkAttributeName,
                           fork.resourceBytes.data(), fork.resourceBytes.size(), 0) == 0)
    return noErr;
  if (TBXDiskKeepsNoAttributes(errno))
    return storeCompanionFork(AT_FDCWD, fork.path,
                              std::string(fork.resourceBytes.begin(), fork.resourceBytes.end()));
  return errno == E2BIG ? dskFulErr : TBXOSErrFromErrno(errno);
}

OSErr forkSize(const OpenFork &fork, SInt64 *size) {
  if (fork.isResourceFork || fork.isLinkText) {
    *size = static_cast<SInt64>(fork.resourceBytes.size());
    return noErr;
  }
  struct stat status {};
  if (fstat(fork.descriptor, &status) != 0)
    return TBXOSErrFromErrno(errno);
  *size = status.st_size;
  return noErr;
}

// The position a positioning mode and offset name; posErr before the start.
OSErr resolvePosition(const OpenFork &fork, UInt16 positionMode, SInt64 offset, SInt64 *position) {
  SInt64 base = 0;
  switch (positionMode & 3) {
  case fsAtMark:
    *position = fork.mark;
    return noErr;
  case fsFromStart:
    base = 0;
    break;
  case fsFromLEOF:
    if (OSErr error = forkSize(fork, &base); error != noErr)
      return error;
    break;
  default:
    base = fork.mark;
    break;
  }
  if (base + offset < 0)
    return posErr;
  *position = base + offset;
  return noErr;
}

OSErr setSize(OpenFork &fork, SInt64 size) {
  if (!fork.writable)
    return wrPermErr;
  if (fork.isResourceFork) {
    fork.resourceBytes.resize(static_cast<size_t>(size));
    return storeResourceFork(fork);
  }
  return ftruncate(fork.descriptor, size) == 0 ? noErr : TBXOSErrFromErrno(errno);
}

} // namespace

OSErr FSGetDataForkName(HFSUniStr255 *dataForkName) {
  if (!dataForkName)
    return paramErr;
  dataForkName->length = 0;
  return noErr;
}

OSErr FSGetResourceForkName(HFSUniStr255 *resourceForkName) {
  if (!resourceForkName)
    return paramErr;
  resourceForkName->length = sizeof kResourceForkName - 1;
  for (size_t index = 0; index < sizeof kResourceForkName - 1; ++index)
    resourceForkName->unicode[index] = static_cast<UniChar>(kResourceForkName[index]);
  return noErr;
}

OSErr FSOpenFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName,
                 SInt8 permissions, FSIORefNum *forkRefNum) {
  if (!forkRefNum)
    return paramErr;
  OpenFork fork;
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, &fork.path, &status); error != noErr)
    return error;
  if (S_ISDIR(status.st_mode))
    return notAFileErr;
  fork.isResourceFork = isResourceForkName(forkNameLength, forkName);
  if (forkNameLength != 0 && !fork.isResourceFork)
    return errFSForkNotFound;
  fork.writable =
      (permissions & fsWrPerm) != 0 || permissions == fsCurPerm || permissions == fsRdWrShPerm;
  if (S_ISLNK(status.st_mode)) {
    // A link's data fork is its text, as in the catalogue of HFS+; it is never followed.
    if (fork.isResourceFork)
      return errFSForkNotFound;
    if (fork.writable && permissions != fsCurPerm)
      return permErr;
    fork.writable = false;
    fork.isLinkText = true;
    fork.resourceBytes.resize(static_cast<size_t>(status.st_size) + 1);
    const ssize_t length =
        readlinkat(access.folder(), access.name().c_str(),
                   reinterpret_cast<char *>(fork.resourceBytes.data()), fork.resourceBytes.size());
    if (length < 0)
      return TBXOSErrFromErrno(errno);
    fork.resourceBytes.resize(static_cast<size_t>(length));
  } else {
    if (fork.writable && isLockedAt(access.folder(), access.name())) {
      if (permissions != fsCurPerm)
        return permErr;
      fork.writable = false;
    }
    if (fork.isResourceFork) {
      // The item is held as a path: the attribute is read and written through it.
      fork.descriptor = openAccessedItem(access, status);
      if (fork.descriptor < 0)
        return errno == ENOENT ? fnfErr : TBXOSErrFromErrno(errno);
      if (OSErr error = readResourceFork(fork.descriptor, fork.path, &fork.resourceBytes);
          error != noErr) {
        close(fork.descriptor);
        return error;
      }
    } else {
      // Opened without waiting, and only a plain file: a FIFO would hold the open until a
      // writer came, and a device or a socket may never end. Only the item referenced is
      // opened: another put at its name since it was looked at is never written.
      const int flags = O_NONBLOCK | O_NOCTTY;
      fork.descriptor =
          openAccessedItemAs(access, status, (fork.writable ? O_RDWR : O_RDONLY) | flags);
      if (fork.descriptor < 0 && permissions == fsCurPerm && (errno == EACCES || errno == EROFS)) {
        fork.writable = false;
        fork.descriptor = openAccessedItemAs(access, status, O_RDONLY | flags);
      }
      if (fork.descriptor < 0)
        return errno == ENXIO ? notAFileErr : TBXOSErrFromErrno(errno);
      // Of the flags it was opened with, F_SETFL changes only O_NONBLOCK: clearing them all
      // clears it without asking for them first.
      if (!S_ISREG(status.st_mode) || fcntl(fork.descriptor, F_SETFL, 0) != 0) {
        close(fork.descriptor);
        return notAFileErr;
      }
      // Asked of the disk once opened, so that reads go on to the end a share's server has, not
      // the length its client last learned (see CFFileRead.h).
      struct stat fresh {};
      if (CFFileStatusFromDisk(fork.descriptor, &fresh) != 0) {
        const OSErr error = TBXOSErrFromErrno(errno);
        close(fork.descriptor);
        return error;
      }
    }
  }
  std::lock_guard lock(forkMutex);
  const FSIORefNum refNum = nextForkRefNum++;
  openForks.emplace(refNum, std::move(fork));
  *forkRefNum = refNum;
  return noErr;
}

OSErr FSCloseFork(FSIORefNum forkRefNum) {
  std::lock_guard lock(forkMutex);
  auto found = openForks.find(forkRefNum);
  if (found == openForks.end())
    return rfNumErr;
  OSErr result = noErr;
  if (found->second.descriptor >= 0 && close(found->second.descriptor) != 0)
    result = TBXOSErrFromErrno(errno);
  openForks.erase(found);
  return result;
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void *buffer, ByteCount *actualCount) {
  if (actualCount)
    *actualCount = 0;
  if (!buffer && requestCount > 0)
    return paramErr;
  std::lock_guard lock(forkMutex);
  auto found = openForks.find(forkRefNum);
  if (found == openForks.end())
    return rfNumErr;
  OpenFork &fork = found->second;
  SInt64 position = 0;
  if (OSErr error = resolvePosition(fork, positionMode, positionOffset, &position); error != noErr)
    return error;
  ByteCount got = 0;
  if (fork.isResourceFork || fork.isLinkText) {
    const auto size = static_cast<SInt64>(fork.resourceBytes.size());
    if (position < size) {
      got = static_cast<ByteCount>(std::min<SInt64>(requestCount, size - position));
      std::memcpy(buffer, fork.resourceBytes.data() + position, got);
    }
  } else {
    while (got < requestCount) {
      ssize_t count = pread(fork.descriptor, static_cast<char *>(buffer) + got, requestCount - got,
                            position + got);
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0) {
        fork.mark = position + got;
        if (actualCount)
          *actualCount = got;
        return TBXOSErrFromErrno(errno);
      }
      if (count == 0)
        break;
      got += static_cast<ByteCount>(count);
    }
  }
  fork.mark = position + got;
  if (actualCount)
    *actualCount = got;
  return got < requestCount ? eofErr : noErr;
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void *buffer, ByteCount *actualCount) {
  if (actualCount)
    *actualCount = 0;
  if (!buffer && requestCount > 0)
    return paramErr;
  std::lock_guard lock(forkMutex);
  auto found = openForks.find(forkRefNum);
  if (found == openForks.end())
    return rfNumErr;
  OpenFork &fork = found->second;
  if (!fork.writable)
    return wrPermErr;
  SInt64 position = 0;
  if (OSErr error = resolvePosition(fork, positionMode, positionOffset, &position); error != noErr)
    return error;
  if (fork.isResourceFork) {
    std::vector<UInt8> before = fork.resourceBytes;
    if (fork.resourceBytes.size() < static_cast<size_t>(position) + requestCount)
      fork.resourceBytes.resize(static_cast<size_t>(position) + requestCount);
    std::memcpy(fork.resourceBytes.data() + position, buffer, requestCount);
    if (OSErr error = storeResourceFork(fork); error != noErr) {
      fork.resourceBytes = std::move(before);
      return error;
    }
    fork.mark = position + static_cast<SInt64>(requestCount);
    if (actualCount)
      *actualCount = requestCount;
    return noErr;
  }
  ByteCount written = 0;
  while (written < requestCount) {
    ssize_t count = pwrite(fork.descriptor, static_cast<const char *>(buffer) + written,
                           requestCount - written, position + written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0) {
      fork.mark = position + written;
      if (actualCount)
        *actualCount = written;
      return count < 0 ? TBXOSErrFromErrno(errno) : ioErr;
    }
    written += static_cast<ByteCount>(count);
  }
  fork.mark = position + written;
  if (actualCount)
    *actualCount = written;
  return noErr;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64 *size) {
  if (!size)
    return paramErr;
  std::lock_guard lock(forkMutex);
  auto found = openForks.find(forkRefNum);
  if (found == openForks.end())
    return rfNumErr;
  return forkSize(found->second, size);
}

OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  std::lock_guard lock(forkMutex);
  auto found = openForks.find(forkRefNum);
  if (found == openForks.end())
    return rfNumErr;
  SInt64 size = 0;
  if (OSErr error = resolvePosition(found->second, positionMode, positionOffset, &size);
      error != noErr)
    return error;
  if (OSErr error = setSize(found->second, size); error != noErr)
    return error;
  if (found->second.mark > size)
    found->second.mark = size;
  return noErr;
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64 *position) {
  if (!position)
    return paramErr;
  std::lock_guard lock(forkMutex);
  auto found = openForks.find(forkRefNum);
  if (found == openForks.end())
    return rfNumErr;
  *position = found->second.mark;
  return noErr;
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  std::lock_guard lock(forkMutex);
  auto found = openForks.find(forkRefNum);
  if (found == openForks.end())
    return rfNumErr;
  SInt64 position = 0;
  if (OSErr error = resolvePosition(found->second, positionMode, positionOffset, &position);
      error != noErr)
    return error;
  SInt64 size = 0;
  if (OSErr error = forkSize(found->second, &size); error != noErr)
    return error;
  if (position > size)
    return eofErr;
  found->second.mark = position;
  return noErr;
}

OSErr FSCreateResourceFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName,
                           UInt32) {
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, nullptr, &status); error != noErr)
    return error;
  if (!isResourceForkName(forkNameLength, forkName))
    return errFSBadForkName;
  if (isLockedAt(access.folder(), access.name()))
    return fLckdErr;
  // Through a descriptor of the item looked at, never its name again.
  const int item = openAccessedItem(access, status);
  if (item < 0)
    return errno == ENOENT ? fnfErr : TBXOSErrFromErrno(errno);
  const int made =
      CFFileSetAttributeAt(item, "", false, kTBXResourceForkAttributeName, "", 0, XATTR_CREATE);
  const int failure = errno;
  close(item);
  if (made == 0)
    return noErr;
  // A companion keeps no empty fork: there is nothing to make until bytes are written.
  if (TBXDiskKeepsNoAttributes(failure)) {
    bool hasFork = false;
    if (int error = companionHasFork(access.folder(), access.name(), &hasFork); error != 0)
      return TBXOSErrFromErrno(error);
    return hasFork ? errFSForkExists : noErr;
  }
  return failure == EEXIST ? errFSForkExists : TBXOSErrFromErrno(failure);
}

OSErr FSCreateFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName) {
  if (forkNameLength != 0)
    return FSCreateResourceFork(ref, forkNameLength, forkName, 0);
  std::string path;
  struct stat status {};
  if (OSErr error = pathOfRef(ref, &path, &status); error != noErr)
    return error;
  return S_ISDIR(status.st_mode) ? notAFileErr : noErr;
}

OSErr FSDeleteFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName) {
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, nullptr, &status); error != noErr)
    return error;
  if (!isResourceForkName(forkNameLength, forkName))
    return forkNameLength == 0 ? errFSOperationNotSupported : errFSForkNotFound;
  if (isLockedAt(access.folder(), access.name()))
    return fLckdErr;
  const int item = openAccessedItem(access, status);
  if (item < 0)
    return errno == ENOENT ? fnfErr : TBXOSErrFromErrno(errno);
  const int removed = CFFileRemoveAttributeAt(item, "", false, kTBXResourceForkAttributeName);
  const int failure = errno;
  close(item);
  if (removed == 0)
    return noErr;
  if (TBXDiskKeepsNoAttributes(failure)) {
    bool hasFork = false;
    if (int error = companionHasFork(access.folder(), access.name(), &hasFork); error != 0)
      return TBXOSErrFromErrno(error);
    return hasFork ? storeCompanionFork(access.folder(), access.name(), std::nullopt)
                   : errFSForkNotFound;
  }
  return failure == ENODATA ? errFSForkNotFound : TBXOSErrFromErrno(failure);
}

OSErr FSIterateForks(const FSRef *ref, CatPositionRec *forkIterator, HFSUniStr255 *forkName,
                     SInt64 *forkSize, UInt64 *forkPhysicalSize) {
  if (!forkIterator)
    return paramErr;
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, nullptr, &status); error != noErr)
    return error;
  // initialize counts the forks given so far: 1 after the data fork, 2 after the resource fork.
  if (S_ISDIR(status.st_mode) || forkIterator->initialize >= 2)
    return errFSNoMoreItems;
  if (forkIterator->initialize <= 0) {
    forkIterator->initialize = 1;
    if (forkName)
      FSGetDataForkName(forkName);
    if (forkSize)
      *forkSize = status.st_size;
    if (forkPhysicalSize)
      *forkPhysicalSize = static_cast<UInt64>(status.st_blocks) * 512;
    return noErr;
  }
  forkIterator->initialize = 2;
  // A link has no resource fork: it takes no extended attributes.
  if (S_ISLNK(status.st_mode))
    return errFSNoMoreItems;
  ssize_t size = CFFileGetAttributeAt(access.folder(), access.name().c_str(), false,
                                      kTBXResourceForkAttributeName, nullptr, 0);
  if (size < 0 && TBXDiskKeepsNoAttributes(errno)) {
    // Its size from the companion's table of entries, whatever the size.
    uint64_t companionSize = 0;
    if (int failure = TBXCompanionForkSize(access.folder(), access.name(), &companionSize);
        failure != 0)
      return TBXOSErrFromErrno(failure);
    if (companionSize == 0)
      return errFSNoMoreItems;
    size = static_cast<ssize_t>(companionSize);
  }
  if (size < 0)
    return errno == ENODATA ? errFSNoMoreItems : TBXOSErrFromErrno(errno);
  if (forkName)
    FSGetResourceForkName(forkName);
  if (forkSize)
    *forkSize = size;
  if (forkPhysicalSize)
    *forkPhysicalSize = static_cast<UInt64>(size);
  return noErr;
}

OSErr FSAllocateFork(FSIORefNum forkRefNum, FSAllocationFlags, UInt16 positionMode,
                     SInt64 positionOffset, UInt64 requestCount, UInt64 *actualCount) {
  if (actualCount)
    *actualCount = 0;
  std::lock_guard lock(forkMutex);
  auto found = openForks.find(forkRefNum);
  if (found == openForks.end())
    return rfNumErr;
  OpenFork &fork = found->second;
  if (!fork.writable)
    return wrPermErr;
  SInt64 start = 0;
  if (OSErr error = resolvePosition(fork, positionMode, positionOffset, &start); error != noErr)
    return error;
  if (!fork.isResourceFork && requestCount > 0 &&
      fallocate(fork.descriptor, FALLOC_FL_KEEP_SIZE, start, static_cast<off_t>(requestCount)) != 0)
    return errno == EOPNOTSUPP ? errFSOperationNotSupported : TBXOSErrFromErrno(errno);
  if (actualCount)
    *actualCount = requestCount;
  return noErr;
}

OSErr TBXCopyCompanionOfRef(const FSRef *source, const FSRef *destination, bool *copied) {
  *copied = false;
  ItemAccess from, to;
  if (OSErr error = accessOfRef(source, &from); error != noErr)
    return error;
  if (OSErr error = accessOfRef(destination, &to); error != noErr)
    return error;
  if (!TBXKeepsNoAttributesAt(from.folder(), from.name().c_str()) ||
      !TBXKeepsNoAttributesAt(to.folder(), to.name().c_str()))
    return noErr;
  const int failure = TBXCopyCompanion(from.folder(), from.name(), to.folder(), to.name());
  if (failure != 0 && failure != ENOENT)
    return TBXOSErrFromErrno(failure);
  *copied = failure == 0;
  return noErr;
}
