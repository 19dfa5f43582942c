// Launch Services' basic item flags over the catalogue information, with the one table of
// package extensions.
#include "LaunchServices.h"
#include "FileManagerInternal.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace {

// Folders with these extensions are shown and opened as single items; "tbplugin" is the bundle
// of this system's own plug-ins.
const char *const kPackageExtensions[] = {
    "app",         "bundle",     "framework", "plugin", "kext",      "pkg",
    "mpkg",        "tbplugin",   "xpc",       "appex",  "component", "prefPane",
    "qlgenerator", "mdimporter", "saver",     "wdgt",   "rtfd",
};

} // namespace

bool TBXNameHasPackageExtension(const char *name) {
  const char *dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot || dot == name)
    return false;
  for (const char *extension : kPackageExtensions)
    if (strcasecmp(dot + 1, extension) == 0)
      return true;
  return false;
}

namespace {

LSItemInfoFlags flagsOf(const std::string &name, mode_t mode, const UInt8 finderBytes[32]) {
  const UInt16 finderFlags = static_cast<UInt16>(finderBytes[8] << 8 | finderBytes[9]);
  LSItemInfoFlags flags = 0;
  if (S_ISLNK(mode))
    flags |= kLSItemInfoIsSymlink;
  if (S_ISDIR(mode)) {
    flags |= kLSItemInfoIsContainer;
    if (TBXNameHasPackageExtension(name.c_str()) || (finderFlags & kHasBundle))
      flags |= kLSItemInfoIsPackage;
    const char *dot = std::strrchr(name.c_str(), '.');
    if ((flags & kLSItemInfoIsPackage) && dot && strcasecmp(dot, ".app") == 0)
      flags |= kLSItemInfoIsApplication;
  } else {
    flags |= kLSItemInfoIsPlainFile;
    if (finderFlags & kIsAlias)
      flags |= kLSItemInfoIsAliasFile;
  }
  if ((finderFlags & kIsInvisible) || name.starts_with("."))
    flags |= kLSItemInfoIsInvisible;
  return flags;
}

LSItemInfoFlags basicFlags(const std::string &path, const struct stat &status) {
  UInt8 finderBytes[32];
  tbxfiles::readFinderInfoBytes(path, finderBytes);
  return flagsOf(tbxfiles::lastComponentOf(path), status.st_mode, finderBytes);
}

} // namespace

OSStatus LSCopyItemInfoForRef(const FSRef *inItemRef, LSRequestedInfo inWhichInfo,
                              LSItemInfoRecord *outItemInfo) {
  if (!outItemInfo || (inWhichInfo & kLSRequestBasicFlagsOnly) == 0)
    return paramErr;
  *outItemInfo = LSItemInfoRecord{};
  // Read through the item's folder, as the reference reaches it, rather than by its whole path.
  tbxfiles::ItemAccess access;
  struct stat status {};
  if (OSErr error = tbxfiles::accessOfRef(inItemRef, &access, nullptr, &status); error != noErr)
    return error;
  TBXCopyItemInfoAt(access.folder(), access.name().c_str(), status.st_mode, &outItemInfo->flags);
  return noErr;
}

OSStatus TBXCopyItemInfoForPath(const char *path, LSItemInfoFlags *flags) {
  if (!path || !flags)
    return paramErr;
  *flags = 0;
  struct stat status {};
  if (lstat(path, &status) != 0)
    return TBXOSErrFromErrno(errno);
  *flags = basicFlags(path, status);
  return noErr;
}

void TBXCopyItemInfoAt(int folder, const char *name, unsigned int fileType,
                       LSItemInfoFlags *flags) {
  UInt8 finderBytes[32] = {};
  // A link takes no attributes: it has no Finder information to read.
  if (!S_ISLNK(fileType))
    tbxfiles::readFinderInfoBytesAt(folder, name, finderBytes);
  *flags = flagsOf(name, static_cast<mode_t>(fileType), finderBytes);
}
