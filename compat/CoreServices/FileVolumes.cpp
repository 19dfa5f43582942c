// Volumes and special folders of the File Manager stand-in, over the Core Foundation stand-in's
// list of visible volumes.
#include "FileManagerInternal.h"

#include <CoreFoundation/CFVolumes.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

using namespace tbxfiles;

namespace {

// Counts what lies below the root as `find ROOT -xdev` lists it: a folder on another file system
// is counted but not entered; a folder that cannot be read is counted and skipped.
void countVolumeItems(const std::string &root, UInt32 *fileCount, UInt32 *folderCount) {
  *fileCount = 0;
  *folderCount = 0;
  // Both counts stay 0 when the root cannot be examined; otherwise its device number is the mark
  // by which every folder found below is judged.
  struct stat rootStatus {};
  if (lstat(root.c_str(), &rootStatus) != 0)
    return;
  // An explicit stack takes the place of recursion, so the depth of the tree costs heap memory and
  // not call stack. The root goes on it without being counted.
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR *listing = opendir(folder.c_str());
    if (!listing)
      continue;
    // The root path already ends in a slash: "/" gives "/usr", while "/mnt" needs one added to
    // give "/mnt/usr".
    const std::string prefix = folder == "/" ? folder : folder + "/";
    while (const dirent *entry = readdir(listing)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
        continue;
      struct stat status {};
      // Looked up relative to the open folder and without following links: a link to a folder
      // counts as a file and is never queued, so links cannot lead the walk in circles. An entry
      // that vanished since it was read is not counted.
      if (fstatat(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      if (!S_ISDIR(status.st_mode)) {
        ++*fileCount;
        continue;
      }
      ++*folderCount;
      // A mount point has the device of the file system mounted on it, so it was counted just
      // above but its contents are left out.
      if (status.st_dev == rootStatus.st_dev)
        pending.push_back(prefix + entry->d_name);
    }
    closedir(listing);
  }
}

// Compares the whole type name, case included: "fuse.sshfs" matches, while a bare "fuse" or
// another FUSE type does not.
bool isNetworkFileSystem(const std::string &type) {
  static const char *const kNetworkTypes[] = {"nfs",        "nfs4",  "cifs",  "smb3",
                                              "smbfs",      "afs",   "ceph",  "9p",
                                              "fuse.sshfs", "davfs", "ncpfs", "glusterfs"};
  for (const char *network : kNetworkTypes)
    if (type == network)
      return true;
  return false;
}

} // namespace

// A volumeIndex above 0 chooses by position and the volume number is then ignored; with 0 the
// number decides. Each output may be null. They are filled in turn, so when the root reference
// cannot be made the earlier ones have already been written.
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum *actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo *info, HFSUniStr255 *volumeName,
                      FSRef *rootDirectory) {
  // A volume number is only a position in the list as read by this call, so it may lead to another
  // volume once the list has changed.
  const std::vector<CFVisibleVolume> volumes = CFCopyVisibleVolumes();
  size_t index = 0;
  if (volumeIndex > 0) {
    // Indexes count from 1: index 1 is the first volume, reported as -100.
    index = volumeIndex - 1;
  } else {
    // Numbers run downwards from -100: -100 gives 0 and -102 gives 2, while 0 gives -100 and is
    // refused.
    const int number = -100 - static_cast<int>(volume);
    if (number < 0)
      return nsvErr;
    index = static_cast<size_t>(number);
  }
  if (index >= volumes.size())
    return nsvErr;
  const CFVisibleVolume &found = volumes[index];
  if (actualVolume)
    *actualVolume = static_cast<FSVolumeRefNum>(-100 - static_cast<int>(index));
  if (volumeName)
    uniNameOf(found.name, volumeName);
  if (info) {
    *info = FSVolumeInfo{};
    struct statvfs space {};
    // A failed statvfs is no error for the caller: both sizes stay 0 and the call goes on.
    if (statvfs(found.mountPoint.c_str(), &space) == 0) {
      info->totalBytes = static_cast<UInt64>(space.f_blocks) * space.f_frsize;
      info->freeBytes = static_cast<UInt64>(space.f_bavail) * space.f_frsize;
    }
    // The walk visits the whole volume, so it runs only on request; asking for either count fills
    // both.
    if (whichInfo & (kFSVolInfoFileCount | kFSVolInfoDirCount))
      countVolumeItems(found.mountPoint, &info->fileCount, &info->folderCount);
  }
  if (rootDirectory)
    if (OSErr error = makeRef(found.mountPoint, rootDirectory); error != noErr)
      return error;
  return noErr;
}

OSErr PBGetVolumeInfoSync(FSVolumeInfoParam *paramBlock) {
  if (!paramBlock)
    return paramErr;
  // ioVRefNum is both input and output: it is passed by value first, and is overwritten only once
  // a volume was found. A caller stepping through volumeIndex thus gets each volume's number back
  // here.
  paramBlock->ioResult = FSGetVolumeInfo(
      paramBlock->ioVRefNum, paramBlock->volumeIndex, &paramBlock->ioVRefNum, paramBlock->whichInfo,
      paramBlock->volumeInfo, paramBlock->volumeName, paramBlock->ref);
  return paramBlock->ioResult;
}

namespace {

// A setting that names an absolute folder, else the fallback.
std::string absoluteSettingOr(const char *name, const std::string &fallback) {
  const char *value = std::getenv(name);
  return value && value[0] == '/' ? value : fallback;
}

std::string homeFolder() {
  const char *home = std::getenv("HOME");
  return home && home[0] == '/' ? home : "/";
}

// The path of a special folder on the system volume.
OSErr specialFolderPath(SInt16 vRefNum, OSType folderType, std::string *path) {
  // Special folders exist for the system volume only, which may be named by its number -100 or by
  // either domain constant.
  if (vRefNum != kOnSystemDisk && vRefNum != kUserDomain && vRefNum != -100)
    return fnfErr;
  switch (folderType) {
  case kVolumeRootFolderType:
  case kRootFolderType:
    *path = "/";
    return noErr;
  case kTemporaryFolderType:
    // A relative TMPDIR would depend on the current folder: it counts as unset.
    *path = absoluteSettingOr("TMPDIR", "/tmp");
    return noErr;
  case kDesktopFolderType:
    *path = absoluteSettingOr("XDG_DESKTOP_DIR", homeFolder() + "/Desktop");
    return noErr;
  case kSystemFolderType:
    *path = "/usr";
    return noErr;
  // The setting replaces only the base: XDG_DATA_HOME=/data gives /data/Trash/files.
  case kTrashFolderType:
    *path = absoluteSettingOr("XDG_DATA_HOME", homeFolder() + "/.local/share") + "/Trash/files";
    return noErr;
  case kPreferencesFolderType:
    *path = absoluteSettingOr("XDG_CONFIG_HOME", homeFolder() + "/.config");
    return noErr;
  default:
    return fnfErr;
  }
}

} // namespace

OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean, FSVolumeRefNum *foundVRefNum,
                 SInt32 *foundDirID) {
  std::string path;
  if (OSErr error = specialFolderPath(vRefNum, folderType, &path); error != noErr)
    return error;
  struct stat status {};
  // A folder that does not exist ends here with the error translated from errno, since the create
  // flag is ignored.
  if (stat(path.c_str(), &status) != 0)
    return TBXOSErrFromErrno(errno);
  bool isRoot = false;
  // The volume is worked out from the path, not taken from vRefNum: a temporary folder on a mount
  // of its own may report another volume than the one asked for.
  const FSVolumeRefNum volume = volumeOfPath(path, &isRoot);
  if (foundVRefNum)
    *foundVRefNum = volume;
  // A volume's root has the fixed id 2 whatever its inode number; any other folder is identified
  // by its inode.
  if (foundDirID)
    *foundDirID = isRoot ? static_cast<SInt32>(fsRtDirID) : static_cast<SInt32>(status.st_ino);
  return noErr;
}

OSErr FSFindFolder(SInt16 vRefNum, OSType folderType, Boolean, FSRef *foundRef) {
  if (!foundRef)
    return paramErr;
  std::string path;
  if (OSErr error = specialFolderPath(vRefNum, folderType, &path); error != noErr)
    return error;
  return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), foundRef, nullptr);
}

OSStatus FSGetVolumeParms(FSVolumeRefNum volume, GetVolParmsInfoBuffer *buffer,
                          ByteCount bufferSize) {
  // A buffer shorter than the whole record is refused, never partly filled.
  if (!buffer || bufferSize < sizeof(GetVolParmsInfoBuffer))
    return paramErr;
  const std::vector<CFVisibleVolume> volumes = CFCopyVisibleVolumes();
  const int index = -100 - static_cast<int>(volume);
  if (index < 0 || static_cast<size_t>(index) >= volumes.size())
    return nsvErr;
  *buffer = GetVolParmsInfoBuffer{};
  buffer->vMVersion = 4;
  if (isNetworkFileSystem(volumes[static_cast<size_t>(index)].fileSystemType))
    buffer->vMServerAdr = 1;
  buffer->vMMaxNameLength = 255;
  const char *grade = std::getenv("TBX_VOLUME_SPEED_GRADE");
  if (grade && *grade) {
    char *end = nullptr;
    const long value = std::strtol(grade, &end, 10);
    // Only a setting that is a number to its last character counts: "-5" is taken, "12x" leaves
    // the grade at 0.
    if (end && *end == '\0')
      buffer->vMVolumeGrade = static_cast<SInt32>(value);
  }
  return noErr;
}

OSErr PBFSCopyFileSync(FSRefParam *paramBlock) {
  if (!paramBlock)
    return paramErr;
  // The result goes into the record as well as being returned, for callers that read only
  // ioResult.
  paramBlock->ioResult = paramErr;
  return paramErr;
}
