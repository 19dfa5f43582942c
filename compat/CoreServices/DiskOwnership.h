// Part of the Core Services stand-in, a Linux extension: whether a disk keeps the owner and mode
// of each item, so that a check that an item is still the one the process just made asks of it
// only what the disk can tell.
#pragma once

#include <sys/stat.h>

// Local Linux disks (ext4, xfs, btrfs, tmpfs...) keep each item's owner and mode. USB and external
// disks (FAT, exFAT, NTFS), SMB shares, most FUSE mounts and NFS shares that squash their users
// show every item with the owner and mode their mount fixes: every user who may write there has
// the same rights over every item, so no item can be told apart from another by them.
enum class TBXDiskOwnership { keepsOwnersAndModes, fixedByMount };

// The kind of the disk that holds the open item `item`, learned once per mount. A local file
// system is known by its type, and so are FAT, exFAT, NTFS and HFS; of any other (FUSE, NFS, SMB)
// what it does is learned from a file the process makes for the purpose (in `item` when it is a
// folder, else in the folder its path names, when that lies on the same mount) and holds from
// creation (O_EXCL), whose owner and mode the disk alone decides, and removes at once: never from
// an item found at a name, which someone else may have put there. A folder the process may not
// write into teaches nothing: keepsOwnersAndModes then, not remembered. errno is kept.
TBXDiskOwnership TBXOwnershipOfDisk(int item);

// True when `made`, the status of an item the process made in the open folder `folder` and found
// at its name again, shows as made by this user with `mode`: owned by this user, without any
// permission beyond `mode`. On a disk whose mount fixes owners and modes, every item shows so.
bool TBXShowsAsMadeByThisUser(int folder, const struct stat &made, mode_t mode);

// True when the open folder `folder`, found (or made) at a name in the open folder `parent`, is as
// private to this user as its disk lets a folder be: a folder of this user's without any
// permission beyond `mode`; or, where the disk of `parent` fixes every item's owner and mode by its
// mount and `folder` lies on that same disk, any folder, since every user who may write there has
// the same rights over every item and none can be more private. What the disk does is learned from
// `parent`, never from `folder`: someone else may have put a folder of another mode at the name,
// or mounted a disk of their own there.
bool TBXIsPrivateAsItsDiskAllows(int parent, int folder, mode_t mode);

// True when a change of the owner, group, mode or times of the open item `item` (or of an entry of
// the open folder `item`) failed with `failure` only because its disk fixes owners and modes by its
// mount (EPERM or ENOTSUP there; only an item's owner may set its times, and the mount's owner may
// be another user): the disk keeps none of it for anyone, as cp -a and mv find on such disks. On
// any other disk the failure stands.
bool TBXDiskFixesOwnersModesAndTimes(int item, int failure);
