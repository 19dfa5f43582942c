// What a replaced file keeps when a new file takes its place (owner, group, extended attributes
// with the access-control list, mode, creation date), and what a new file gets in its folder.
#include "DiskOwnership.h"
#include "FileReplacementInternal.h"

#include "FolderWalk.h"

#include <CoreFoundation/CFFileCreationDate.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace tbxreplace {

namespace {

constexpr char kDefaultAccessListAttribute[] = "system.posix_acl_default";

// Every attribute named in `names` (each ending in a NUL), read through `get` into *attributes:
// 0, ERANGE when a value grew between the reads of its length and of itself (another process
// replaced the file at the path, say), or the errno of another failure. One removed meanwhile is
// passed over.
template <typename Get>
int readValues(const std::string &names, Get get, std::map<std::string, std::string> *attributes) {
  for (size_t start = 0; start < names.size();) {
    const std::string name(names.c_str() + start);
    start += name.size() + 1;
    std::string value;
    ssize_t length = get(name.c_str(), nullptr, 0);
    if (length >= 0) {
      value.resize(static_cast<size_t>(length));
      length = get(name.c_str(), value.data(), value.size());
    }
    if (length < 0 && errno == ENODATA)
      continue;
    if (length < 0)
      return errno;
    value.resize(static_cast<size_t>(length));
    attributes->emplace(name, std::move(value));
  }
  return 0;
}

// Every extended attribute by name, read through `get` and `list` (of a path or a descriptor);
// nullopt with errno when they cannot be read. A list or a value that grew meanwhile is read again.
template <typename List, typename Get>
std::optional<std::map<std::string, std::string>> attributesOf(List list, Get get) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = list(nullptr, 0);
    if (size < 0)
      return errno == ENOTSUP ? std::optional(std::map<std::string, std::string>())
                              : std::nullopt;
    std::string names(static_cast<size_t>(size), '\0');
    size = list(names.data(), names.size());
    if (size < 0 && errno == ERANGE)
      continue; // an attribute was added meanwhile
    if (size < 0)
      return std::nullopt;
    names.resize(static_cast<size_t>(size));
    std::map<std::string, std::string> attributes;
    const int failure = readValues(names, get, &attributes);
    if (failure == 0)
      return attributes;
    if (failure != ERANGE) {
      errno = failure;
      return std::nullopt;
    }
  }
  errno = EAGAIN;
  return std::nullopt;
}

std::optional<std::map<std::string, std::string>> attributesOfPath(const std::string &path) {
  return attributesOf(
      [&path](char *names, size_t size) { return llistxattr(path.c_str(), names, size); },
      [&path](const char *name, void *value, size_t size) {
        return lgetxattr(path.c_str(), name, value, size);
      });
}

std::optional<std::map<std::string, std::string>> attributesOfDescriptor(int descriptor) {
  return attributesOf(
      [descriptor](char *names, size_t size) { return flistxattr(descriptor, names, size); },
      [descriptor](const char *name, void *value, size_t size) {
        return fgetxattr(descriptor, name, value, size);
      });
}

// The umask, read without changing it where the kernel tells it.
mode_t currentUmask() {
  if (FILE *status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found)
      return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

uint32_t littleEndian(const unsigned char *bytes, int count) {
  uint32_t value = 0;
  for (int index = count - 1; index >= 0; --index)
    value = value << 8 | bytes[index];
  return value;
}

} // namespace

int giveIdentity(int staged, const std::string &targetPath, const struct stat &target,
                 const char *&step) {
  struct stat status {};
  step = "cannot read the new file's status";
  if (fstat(staged, &status) != 0)
    return errno;
  // First, as a change of owner clears set-user-id bits and file capabilities.
  step = "cannot give it the file's owner and group";
  if ((status.st_uid != target.st_uid || status.st_gid != target.st_gid) &&
      fchown(staged, status.st_uid != target.st_uid ? target.st_uid : static_cast<uid_t>(-1),
             status.st_gid != target.st_gid ? target.st_gid : static_cast<gid_t>(-1)) != 0 &&
      !TBXDiskFixesOwnersModesAndTimes(staged, errno))
    return errno;
  step = "cannot read the file's extended attributes";
  const auto wanted = attributesOfPath(targetPath);
  if (!wanted)
    return errno;
  step = "cannot read the new file's extended attributes";
  const auto present = attributesOfDescriptor(staged);
  if (!present)
    return errno;
  step = "cannot give it the file's extended attributes";
  for (const auto &[name, value] : *wanted) {
    const auto found = present->find(name);
    if ((found == present->end() || found->second != value) &&
        fsetxattr(staged, name.c_str(), value.data(), value.size(), 0) != 0)
      return errno;
  }
  // What the new file got from its folder and the file lacks (an inherited access-control list).
  for (const auto &[name, value] : *present)
    if (wanted->count(name) == 0 && fremovexattr(staged, name.c_str()) != 0 && errno != ENODATA)
      return errno;
  // Last, as the mode says what the access-control list's mask is. Where the disk kept the group
  // the new file got from its folder, that group gets no more than every user does: the file is
  // never more open than the one it replaces.
  step = "cannot give it the file's mode";
  struct stat given {};
  if (fstat(staged, &given) != 0)
    return errno;
  // A mode is set only where the new file shows another than the file: on a share whose server
  // keeps modes, a mode both show alike may be a display option of the mount (sshfs's umask=,
  // SMB's file_mode=), and setting it would give the server's file that wider mode.
  mode_t mode = target.st_mode & 07777;
  if (given.st_gid != target.st_gid)
    mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
  if ((given.st_mode & 07777) != mode && fchmod(staged, mode) != 0 &&
      !TBXDiskFixesOwnersModesAndTimes(staged, errno))
    return errno;
  // A creation date the file system keeps as the birth time only, which a new file cannot take,
  // is kept in the attribute the catalogue reads first; where it takes no attribute, it is lost.
  CFAbsoluteTime created = 0;
  if (wanted->count(kCFFileCreationDateAttributeName) == 0 &&
      CFFileGetCreationDate(AT_FDCWD, targetPath.c_str(), false, &created) == 0)
    CFFileSetCreationDate(staged, "", false, created);
  return 0;
}

mode_t modeOfNewFileIn(int folder, mode_t requested) {
  // The header (version 2) and entries of tag, permissions and id, little-endian. Read through
  // the descriptor's path, as the folder may be open only to reach what is inside it.
  unsigned char list[4 + 8 * 256];
  const ssize_t size = getxattr(TBXPathThroughDescriptor(folder).c_str(),
                                kDefaultAccessListAttribute, list, sizeof list);
  if (size < 4 || (size - 4) % 8 != 0 || littleEndian(list, 4) != 2)
    return requested & ~currentUmask() & 07777;
  enum : uint32_t { kOwner = 0x01, kOwningGroup = 0x04, kMask = 0x10, kOthers = 0x20 };
  mode_t owner = 0, group = 0, mask = 0, others = 0;
  bool hasMask = false;
  for (const unsigned char *entry = list + 4; entry < list + size; entry += 8) {
    const mode_t permissions = littleEndian(entry + 2, 2) & 7;
    switch (littleEndian(entry, 2)) {
    case kOwner:
      owner = permissions;
      break;
    case kOwningGroup:
      group = permissions;
      break;
    case kMask:
      mask = permissions;
      hasMask = true;
      break;
    case kOthers:
      others = permissions;
      break;
    default:
      break;
    }
  }
  return (owner << 6 | (hasMask ? mask : group) << 3 | others) & requested & 0777;
}

} // namespace tbxreplace
