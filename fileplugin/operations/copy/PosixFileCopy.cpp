// Copying one file through POSIX calls, keeping every kind of metadata the file carries.
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/copy/PosixStatusCopy.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <CoreFoundation/CFFileRead.h>
#include <CoreServices/AttributeCompanion.h>
#include <CoreServices/DiskOwnership.h>
#include <CoreServices/Files.h>
#include <CoreServices/FolderWalk.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

constexpr mode_t kModeWithoutStatus = 0670;
// The most one copy inside the kernel is asked for, so that a copy to the end of the source never
// asks for a length that runs past the largest offset.
constexpr std::size_t kLargestKernelCopy = std::size_t(1) << 30;

int32_t failure() {
  return errnoToOSErr();
}

bool writeAll(int descriptor, const char *bytes, std::size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t written = pwrite(descriptor, bytes, count, offset);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

// Copies the bytes from start to end: inside the kernel where both file systems allow it, else
// through the buffer; the destination's holes stay holes. Where the source's data ended (end, or
// before it where the source is shorter now), or -1.
off_t copyRange(int source, int destination, off_t start, off_t end, CopyBuffer &buffer) {
  bool inKernel = true;
  while (start < end) {
    const auto wanted = static_cast<std::size_t>(end - start);
    if (inKernel) {
      off_t from = start, to = start;
      const ssize_t copied = copy_file_range(source, &from, destination, &to,
                                             std::min<std::size_t>(wanted, kLargestKernelCopy), 0);
      if (copied > 0) {
        start += copied;
        continue;
      }
      // The kernel's copy ends at the length the source shows, which on a share is the length
      // its client last learned: a read tells where the source ends.
      if (copied == 0) {
        inKernel = false;
        continue;
      }
      if (errno == EINTR)
        continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
          errno != EBADF)
        return -1;
      inKernel = false;
    }
    const ssize_t got =
        pread(source, buffer.bytes(), std::min<std::size_t>(wanted, buffer.size()), start);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (got == 0)
      break;
    if (!writeAll(destination, buffer.bytes(), static_cast<std::size_t>(got), start))
      return -1;
    start += got;
  }
  return start;
}

// The data of a source of `status`, segment by segment where the file system tells holes apart; a
// copy as long as the source. A file that takes at least the blocks its size needs has no hole,
// and is copied whole without asking where its data lies, as cp does. The size the source shows is
// where its copy ends at the least: a share's client shows the length it last learned, and its
// server may hold more, which is copied on until a read answers nothing.
bool copyData(int source, int destination, const struct stat &status, CopyBuffer &buffer) {
  constexpr off_t kToTheEnd = std::numeric_limits<off_t>::max();
  const off_t size = status.st_size;
  if (status.st_blocks >= (size + 511) / 512) {
    const off_t reached = copyRange(source, destination, 0, kToTheEnd, buffer);
    return reached >= size || (reached >= 0 && ftruncate(destination, size) == 0);
  }
  off_t position = 0;
  while (position < size) {
    off_t data = lseek(source, position, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO)
        break; // only a hole is left
      const off_t reached = copyRange(source, destination, position, kToTheEnd, buffer);
      return reached >= 0 && ftruncate(destination, std::max(reached, size)) == 0;
    }
    off_t hole = lseek(source, data, SEEK_HOLE);
    if (hole < 0)
      hole = size;
    if (copyRange(source, destination, data, hole, buffer) < 0)
      return false;
    position = hole;
  }
  const off_t reached = copyRange(source, destination, size, kToTheEnd, buffer);
  return reached >= 0 && ftruncate(destination, std::max(reached, size)) == 0;
}

// An access-control list as its extended attribute holds it (a version word, then entries of a
// tag, a permission and an id, little-endian), made to give no one but the owner anything: the
// mask (or the owning group where there is none) and others give nothing, and the named entries,
// which the mask bounds, nothing either. Giving the folder its mode later gives the mask and others
// theirs back, as the source's list has them.
void closeAccessList(char *value, std::size_t size) {
  constexpr std::size_t kHeaderBytes = 4, kEntryBytes = 8;
  constexpr unsigned kOwningGroup = 0x04, kMask = 0x10, kOthers = 0x20;
  auto tagAt = [&](std::size_t offset) {
    return static_cast<unsigned>(static_cast<unsigned char>(value[offset])) |
           static_cast<unsigned>(static_cast<unsigned char>(value[offset + 1])) << 8;
  };
  bool hasMask = false;
  for (std::size_t offset = kHeaderBytes; offset + kEntryBytes <= size; offset += kEntryBytes)
    hasMask = hasMask || tagAt(offset) == kMask;
  for (std::size_t offset = kHeaderBytes; offset + kEntryBytes <= size; offset += kEntryBytes) {
    const unsigned tag = tagAt(offset);
    if (tag == kMask || tag == kOthers || (!hasMask && tag == kOwningGroup))
      value[offset + 2] = value[offset + 3] = 0;
  }
}

// Keeps an attribute that the destination's disk cannot hold in its companion: the Finder
// information and resource fork of the File Manager, and the user's other attributes (as macOS
// keeps them there). The disk's fixed owner and mode stand for an access-control list.
void keepInCompanion(const char *name, std::string value, TBXAppleDoubleContents &companion) {
  const std::string userPrefix = "user.";
  if (std::strcmp(name, kTBXFinderInfoAttributeName) == 0)
    companion.finderInfo = std::move(value);
  else if (std::strcmp(name, kTBXResourceForkAttributeName) == 0)
    companion.resourceFork = std::move(value);
  else if (std::string(name).starts_with(userPrefix) &&
           std::strlen(name) - userPrefix.size() <= 127)
    companion.attributes.emplace_back(name + userPrefix.size(), std::move(value));
}

bool isKnown(const ItemPlace &place) {
  if (place.name == nullptr || place.name[0] == '\0' || std::strcmp(place.name, ".") == 0)
    return false;
  return place.name[std::strlen(place.name) - 1] != '/';
}

bool failWith(int failure) {
  errno = failure;
  return false;
}

// What a source on a disk without extended attributes keeps in its companion at `from`, on the
// destination: the companion copied whole (of any size) beside it where its disk keeps none
// either, else its Finder information, resource fork and user attributes as attributes.
bool copyCompanionAttributes(int destination, const ItemPlace &from, const ItemPlace &to) {
  if (!isKnown(from))
    return true;
  if (fgetxattr(destination, kTBXFinderInfoAttributeName, nullptr, 0) < 0 &&
      TBXDiskKeepsNoAttributes(errno)) {
    if (!isKnown(to))
      return TBXIsCompanionOf(from.folder, from.name) ? failWith(ENOTSUP) : true;
    const int failure = TBXCopyCompanion(from.folder, from.name, to.folder, to.name);
    return failure == 0 || failure == ENOENT || failWith(failure);
  }
  TBXAppleDoubleContents contents;
  if (int failure = TBXReadCompanion(from.folder, from.name, &contents); failure != 0)
    return failure == ENOENT || failWith(failure);
  std::vector<std::pair<std::string, std::string>> attributes;
  if (contents.finderInfo && contents.finderInfo->find_first_not_of('\0') != std::string::npos)
    attributes.emplace_back(kTBXFinderInfoAttributeName, *contents.finderInfo);
  if (contents.resourceFork && !contents.resourceFork->empty())
    attributes.emplace_back(kTBXResourceForkAttributeName, *contents.resourceFork);
  for (const auto &[name, value] : contents.attributes)
    attributes.emplace_back("user." + name, value);
  for (const auto &[name, value] : attributes)
    if (fsetxattr(destination, name.c_str(), value.data(), value.size(), 0) != 0)
      return false;
  return true;
}

// Every extended attribute of the source on the destination; with `closed`, an access-control
// list that gives no one but the owner anything (closeAccessList). On a disk that keeps no
// attributes they go into the destination's companion at `to`; where there is none to give, the
// copy fails there. A source on such a disk gives what its companion at `from` keeps.
bool copyExtendedAttributes(int source, int destination, bool closed, const ItemPlace &from,
                            const ItemPlace &to) {
  ssize_t length = flistxattr(source, nullptr, 0);
  if (length < 0)
    return TBXDiskKeepsNoAttributes(errno) && copyCompanionAttributes(destination, from, to);
  std::vector<char> names(static_cast<std::size_t>(length) + 1);
  length = flistxattr(source, names.data(), names.size());
  if (length < 0)
    return false;
  std::vector<char> value;
  TBXAppleDoubleContents companion;
  bool keepsNone = false;
  for (const char *name = names.data(); name < names.data() + length;
       name += std::char_traits<char>::length(name) + 1) {
    const ssize_t size = fgetxattr(source, name, nullptr, 0);
    if (size < 0)
      return false;
    value.resize(static_cast<std::size_t>(size) + 1);
    const ssize_t got = fgetxattr(source, name, value.data(), value.size());
    if (got < 0)
      return false;
    if (closed && std::strcmp(name, "system.posix_acl_access") == 0)
      closeAccessList(value.data(), static_cast<std::size_t>(got));
    if (!keepsNone &&
        fsetxattr(destination, name, value.data(), static_cast<std::size_t>(got), 0) == 0)
      continue;
    if (!keepsNone && !TBXDiskKeepsNoAttributes(errno))
      return false;
    keepsNone = true;
    keepInCompanion(name, std::string(value.data(), static_cast<std::size_t>(got)), companion);
  }
  if (!keepsNone)
    return true;
  if (!isKnown(to))
    return failWith(ENOTSUP);
  if (int failure = TBXWriteCompanion(to.folder, to.name, companion); failure != 0)
    return failWith(failure);
  return true;
}

} // namespace

// Owner and group where the process may set them, mode, extended attributes (after the mode, so
// that an access-control list stays as it was), then the times.
bool copyDescriptorStatus(int source, int destination, const struct stat &status,
                          const ItemPlace &from, const ItemPlace &to) {
  if (fchown(destination, status.st_uid, status.st_gid) != 0 &&
      !TBXDiskRefusesToGiveAway(destination, errno))
    return false;
  if (fchmod(destination, status.st_mode & 07777) != 0 &&
      !TBXDiskFixesOwnersModesAndTimes(destination, errno))
    return false;
  if (!copyExtendedAttributes(source, destination, false, from, to))
    return false;
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  return futimens(destination, times) == 0 || TBXDiskFixesOwnersModesAndTimes(destination, errno);
}

bool copyStatusKeepingPrivate(int source, int destination, const struct stat &status,
                              const ItemPlace &from, const ItemPlace &to) {
  if (!copyExtendedAttributes(source, destination, true, from, to))
    return false;
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  return futimens(destination, times) == 0 || TBXDiskFixesOwnersModesAndTimes(destination, errno);
}

bool givePrivateItemItsOwnerAndMode(int item, const struct stat &status) {
  if (fchownat(item, "", status.st_uid, status.st_gid, AT_EMPTY_PATH) != 0 &&
      !TBXDiskRefusesToGiveAway(item, errno))
    return false;
  return chmod(TBXPathThroughDescriptor(item).c_str(), status.st_mode & 07777) == 0 ||
         TBXDiskFixesOwnersModesAndTimes(item, errno);
}

int32_t copyPosixFile(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (!specIsFile(source))
    return specIsFolder(source) ? kParameterError : kFileNotFoundError;
  if (source->posixPathText == nullptr || destination == nullptr ||
      destination->posixPathText == nullptr)
    return kParameterError;
  return copyFileAtPaths(source->posixPathText, destination->posixPathText);
}

int32_t copyFileAtPaths(const char *sourcePath, const char *destinationPath) {
  CopyBuffer buffer;
  // Opened without waiting and refused unless it is a plain file, as the readers refuse them: a
  // FIFO would hold the call until a writer came, a device or a socket may never end. A socket
  // fails the open itself with ENXIO.
  const UniqueDescriptor input(open(sourcePath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!input.valid())
    return errno == ENXIO ? kOpenFailedError : failure();
  struct stat status {};
  if (fstat(input.get(), &status) != 0)
    return failure();
  if (!S_ISREG(status.st_mode))
    return kOpenFailedError;
  if (fcntl(input.get(), F_SETFL, fcntl(input.get(), F_GETFL) & ~O_NONBLOCK) != 0)
    return failure();
  // The destination's folder is opened once, so that the end of the copy can tell whether the
  // name there still leads to the copy.
  const std::string destination(destinationPath);
  const std::size_t slash = destination.rfind('/');
  const std::string folderPath = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : destination.substr(0, slash);
  const std::string name = destination.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty())
    return kParameterError;
  const UniqueDescriptor folder(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid())
    return failure();
  return copyOpenFileAt(input.get(), {AT_FDCWD, sourcePath}, folder.get(), name.c_str(), buffer);
}

int32_t copyOpenFileAt(int input, const ItemPlace &source, int destinationFolder,
                       const char *destinationName, CopyBuffer &buffer, struct stat *made) {
  // Asked of the disk, so that the copy goes on to the end its server has (see CFFileRead.h).
  struct stat status {};
  const bool known = CFFileStatusFromDisk(input, &status) == 0;
  const mode_t mode = known ? (status.st_mode & 07777) | 0600 : kModeWithoutStatus;
  // Exclusive: a file that appears at the destination after the caller's check survives.
  UniqueDescriptor output(openat(destinationFolder, destinationName,
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!output.valid())
    return failure();
  TBXRunNewItemHook(destinationFolder, destinationName);
  if (known && copyData(input, output.get(), status, buffer) &&
      copyDescriptorStatus(input, output.get(), status, source,
                           {destinationFolder, destinationName}) &&
      (made == nullptr || fstat(output.get(), made) == 0)) {
    // Someone who may rename in the folder may have renamed the copy away while it was filled and
    // put another item under its name: no copy stands there, and the one made is emptied where
    // it stands, through its descriptor.
    struct stat copied {};
    if (fstat(output.get(), &copied) == 0 &&
        TBXNameLeadsTo(destinationFolder, destinationName, copied)) {
      // A network disk reports the data it could not keep (a full share) only when the copy is
      // closed: such a copy is no copy, and goes while its name still leads to it.
      if (output.close() == 0)
        return 0;
      const int32_t error = failure();
      TBXRemoveOwnTreeAt(destinationFolder, destinationName, copied);
      return error;
    }
    if (ftruncate(output.get(), 0) != 0)
      return failure();
    return kFileNotFoundError;
  }
  const int32_t error = failure();
  // Removed only while its name still leads to it: someone may have put another file there.
  struct stat written {};
  if (fstat(output.get(), &written) == 0)
    TBXRemoveOwnTreeAt(destinationFolder, destinationName, written);
  return error;
}

} // namespace varnel
