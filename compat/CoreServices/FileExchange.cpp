// FSExchangeObjects of the File Manager stand-in: two files of one file system trade their data,
// each path keeping its own catalogue information.
#include "FileManagerInternal.h"

#include <CoreFoundation/CFFileCreationDate.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace tbxfiles;

namespace {

// What a path keeps across an exchange: its permissions, extended attributes (Finder
// information and resource fork among them) and creation date.
struct CatalogueInformation {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::vector<std::pair<std::string, std::string>> attributes;
  CFAbsoluteTime created = 0;
  bool hasCreationDate = false;
};

std::vector<std::string> attributeNames(const std::string &path) {
  std::vector<std::string> names;
  ssize_t size = llistxattr(path.c_str(), nullptr, 0);
  if (size <= 0)
    return names;
  std::vector<char> buffer(static_cast<size_t>(size));
  size = llistxattr(path.c_str(), buffer.data(), buffer.size());
  for (ssize_t start = 0; size > 0 && start < size;) {
    const std::string name(buffer.data() + start);
    names.push_back(name);
    start += static_cast<ssize_t>(name.size()) + 1;
  }
  return names;
}

OSErr readInformation(const std::string &path, const struct stat &status,
                      CatalogueInformation *information) {
  information->mode = status.st_mode & 07777;
  information->owner = status.st_uid;
  information->group = status.st_gid;
  for (const std::string &name : attributeNames(path)) {
    const ssize_t size = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0)
      return TBXOSErrFromErrno(errno);
    std::string value(static_cast<size_t>(size), '\0');
    const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0)
      return TBXOSErrFromErrno(errno);
    value.resize(static_cast<size_t>(got));
    information->attributes.emplace_back(name, value);
  }
  information->hasCreationDate =
      CFFileGetCreationDate(AT_FDCWD, path.c_str(), false, &information->created) == 0;
  return noErr;
}

// Gives the file at the path exactly that information: attributes it should not have go.
OSErr applyInformation(const std::string &path, const CatalogueInformation &information) {
  std::set<std::string> kept;
  for (const auto &[name, value] : information.attributes) {
    kept.insert(name);
    if (lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
      return TBXOSErrFromErrno(errno);
  }
  for (const std::string &name : attributeNames(path))
    if (kept.count(name) == 0 && lremovexattr(path.c_str(), name.c_str()) != 0)
      return TBXOSErrFromErrno(errno);
  if (lchown(path.c_str(), information.owner, information.group) != 0)
    return TBXOSErrFromErrno(errno);
  if (chmod(path.c_str(), information.mode) != 0)
    return TBXOSErrFromErrno(errno);
  if (information.hasCreationDate)
    if (int error = CFFileSetCreationDate(AT_FDCWD, path.c_str(), false, information.created);
        error != 0)
      return TBXOSErrFromErrno(error);
  return noErr;
}

// Each path can keep its owner and group across the trade of items: the process may give either
// file the other's.
bool mayTradeOwners(const struct stat &first, const struct stat &second) {
  const uid_t user = geteuid();
  return user == 0 || (first.st_uid == user && second.st_uid == user &&
                       group_member(first.st_gid) != 0 && group_member(second.st_gid) != 0);
}

// The two paths trade their items: atomically where the file system can, else through a third
// name beside the second path.
OSErr exchangePaths(const std::string &first, const std::string &second) {
  if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
    return noErr;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return TBXOSErrFromErrno(errno);
  const std::string aside = second + ".exchange";
  if (renameat2(AT_FDCWD, second.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0)
    return TBXOSErrFromErrno(errno);
  if (rename(first.c_str(), second.c_str()) != 0) {
    const OSErr error = TBXOSErrFromErrno(errno);
    rename(aside.c_str(), second.c_str());
    return error;
  }
  if (rename(aside.c_str(), first.c_str()) != 0)
    return TBXOSErrFromErrno(errno);
  return noErr;
}

} // namespace

OSErr FSExchangeObjects(const FSRef *ref, const FSRef *destRef) {
  std::string firstPath, secondPath;
  struct stat first {
  }, second{};
  if (OSErr error = pathOfRef(ref, &firstPath, &first); error != noErr)
    return error;
  if (OSErr error = pathOfRef(destRef, &secondPath, &second); error != noErr)
    return error;
  if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode))
    return notAFileErr;
  if (first.st_dev != second.st_dev)
    return diffVolErr;
  if (isLocked(firstPath) || isLocked(secondPath))
    return fLckdErr;
  if (!mayTradeOwners(first, second))
    return permErr;
  CatalogueInformation firstInformation, secondInformation;
  if (OSErr error = readInformation(firstPath, first, &firstInformation); error != noErr)
    return error;
  if (OSErr error = readInformation(secondPath, second, &secondInformation); error != noErr)
    return error;
  // The second file takes the first one's information before the two trade places, so the first
  // path never shows the data without its information; a failure so far changed no data.
  if (OSErr error = applyInformation(secondPath, firstInformation); error != noErr) {
    applyInformation(secondPath, secondInformation);
    return error;
  }
  if (OSErr error = exchangePaths(firstPath, secondPath); error != noErr) {
    applyInformation(secondPath, secondInformation);
    return error;
  }
  return applyInformation(secondPath, secondInformation);
}
