// Part of the Core Foundation stand-in: the mounted volumes a user would see, shared by CFURL's
// HFS paths and NSFileManager.
#pragma once

#include <string>
#include <vector>

struct CFVisibleVolume {
  std::string mountPoint;     // POSIX path, "/" for the root
  std::string name;           // the last component of the mount point, the root's display name
  std::string fileSystemType; // as the mount table gives it ("ext4", "nfs4", "fuse.sshfs")
};

// The root's display name: $TBX_ROOT_VOLUME_NAME, by default "Macintosh HD".
std::string CFRootVolumeName();
// The root, then every mount below /media, /mnt and /run/media, in mount order; read from
// /proc/self/mountinfo, or from the file $TBX_MOUNTINFO names. A mount point mounted over again
// is listed once. The list is kept, and the table read again only when the kernel reports that
// the mounts changed (the file $TBX_MOUNTINFO names is compared whole on every call).
std::vector<CFVisibleVolume> CFCopyVisibleVolumes();
// The volume holding a POSIX path: the visible volume with the longest mount point that
// contains it (the root for everything else).
CFVisibleVolume CFVolumeContainingPath(const std::string &path);
