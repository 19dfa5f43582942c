// Following alias files: the Finder alias flag says an item is one, its bytes are the bookmark of
// its target.
#include <CoreServices/Aliases.h>
#include <CoreServices/BookmarkFormat.h>

#include "FileManagerInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

bool carriesAliasFlag(const std::string &path) {
  UInt8 finderBytes[32];
  tbxfiles::readFinderInfoBytes(path, finderBytes);
  const UInt16 flags = static_cast<UInt16>((finderBytes[8] << 8) | finderBytes[9]);
  return (flags & kIsAlias) != 0;
}

// The target path the bookmark file at path names; false when the file holds no bookmark.
bool readBookmarkTarget(const std::string &path, std::string *target) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0)
    return false;
  // One byte more than the largest bookmark, so that a longer file is refused.
  std::string bytes(kTBXBookmarkMaximumSize + 1, '\0');
  std::size_t length = 0;
  while (length < bytes.size()) {
    const ssize_t got = read(descriptor, bytes.data() + length, bytes.size() - length);
    if (got <= 0)
      break;
    length += static_cast<std::size_t>(got);
  }
  close(descriptor);
  bool isFolder = false;
  return TBXDecodeBookmark(reinterpret_cast<const uint8_t *>(bytes.data()), length, target,
                           &isFolder);
}

} // namespace

OSErr FSResolveAliasFile(FSRef *theRef, Boolean resolveAliasChains, Boolean *targetIsFolder,
                         Boolean *wasAliased) {
  if (theRef == nullptr)
    return paramErr;
  if (wasAliased)
    *wasAliased = false;
  std::string path;
  struct stat status {};
  if (OSErr error = tbxfiles::pathOfRef(theRef, &path, &status); error != noErr)
    return error;
  bool aliased = false;
  for (int links = 0; S_ISREG(status.st_mode) && carriesAliasFlag(path); ++links) {
    if (aliased && !resolveAliasChains)
      break;
    if (links == kTBXLongestAliasChain)
      return fnfErr;
    std::string target;
    if (!readBookmarkTarget(path, &target) || stat(target.c_str(), &status) != 0)
      return fnfErr;
    path = target;
    aliased = true;
  }
  if (aliased) {
    FSRef resolved;
    if (OSErr error = tbxfiles::makeRef(path, &resolved); error != noErr)
      return error;
    *theRef = resolved;
  }
  if (targetIsFolder)
    *targetIsFolder = S_ISDIR(status.st_mode);
  if (wasAliased)
    *wasAliased = aliased;
  return noErr;
}
