// Part of the Core Services stand-in, a Linux extension: what a disk keeps of its items (owners
// and modes, links, the case of names) and how it shows them, so that a check that an item is
// still the one the process just made asks of it only what the disk can tell.
#pragma once

#include <sys/stat.h>

#include <optional>

// Local Linux disks (ext4, xfs, btrfs, tmpfs...) keep each item's owner and mode. USB and external
// disks (FAT, exFAT, NTFS) and most local FUSE mounts show every item with the owner and mode their
// mount fixes: every user who may write there has the same rights over every item, so no item can
// be told apart from another by them. Shares whose server keeps each item's owner and checks every
// access as the account it serves (sshfs, NFS, SMB/CIFS, CephFS, 9p) show a view of them: a uid
// that differs from the caller's is the server's numbering (sshfs's idmap=none, NFS's "nobody"
// where ids are not mapped, SMB's forced uid), a mode wider than the one asked for is a display
// option (umask=, file_mode=), and another account of the server may have made any item there.
// Such a share is never taken for one whose mount fixes owners, whatever it shows.
enum class TBXDiskOwnership { keepsOwnersAndModes, fixedByMount, checkedByServer };

// What a disk keeps and how it shows it.
struct TBXDiskKind {
  TBXDiskOwnership ownership = TBXDiskOwnership::keepsOwnersAndModes;
  // Hard links: exFAT and FAT keep none.
  bool keepsLinks = true;
  // Names that differ only in case name one item (exFAT, FAT, HFS).
  bool foldsCase = false;
  // The names of one file show one inode number; sshfs (without use_ino) and some SMB mounts show
  // each name with a number of its own.
  bool namesShowOneInodeNumber = true;
  // On a share checked by its server: the owner it shows on an item this user made there, learned
  // from a file made for the purpose; unknown, this user's own uid.
  std::optional<uid_t> ownerShownForNewItems;
};

// While one lives on a thread, each disk's kind is learned once: the first answer for a mount,
// unknown facts and all, stands until the last scope on the thread goes, so that a call that acts
// on many entries of one disk asks the disk once, never once an entry. Each call of a plug-in and
// each rename of the stand-in holds one; scopes nest.
class TBXDiskFactsScope {
public:
  TBXDiskFactsScope();
  ~TBXDiskFactsScope();
  TBXDiskFactsScope(const TBXDiskFactsScope &) = delete;
  TBXDiskFactsScope &operator=(const TBXDiskFactsScope &) = delete;
};

// The kind of the disk that holds the open item `item`. Learned, in this order:
//  - from the disk's type (statfs): ext4, xfs, btrfs, tmpfs... keep everything; FAT, exFAT, NTFS
//    and HFS fix owners (FAT and exFAT keep no links and fold case, HFS folds case);
//  - from the disk's own record: its line of /proc/self/mountinfo (a `fuseblk` mount, or a
//    `fuse` one whose source is a disk image, is an NTFS, exFAT or FAT driver and fixes owners;
//    the file system udev recorded for its device says which; `fuse.fusefat` and
//    `fuse.archivemount` fix owners too; `fuse.sshfs` shows each name of a file with its own
//    inode number; a `fuse` or `fuse.bindfs` mount whose source is a folder of a local disk that
//    keeps owners shows that folder, and the probe below tells what it shows of owners). Any
//    other FUSE mount, and one whose record cannot be read, is a share checked by its server
//    whose inode numbers tell nothing: a list adds what a disk is known to give, and a disk of
//    unknown kind relaxes nothing;
//  - from what was learned before of the same mount, kept under the kernel's unique mount id
//    (statx STATX_MNT_ID_UNIQUE, never handed out again; where the kernel has none, nothing is
//    kept);
//  - from what was answered before for the same mount while a TBXDiskFactsScope lives;
//  - from a probe: a file made with O_EXCL and mode 0600 in `item` when it is a folder (the
//    verdict is that of the folder's own mount, even where someone mounted it at a name: callers
//    that judge a folder found at a name check first that it lies on its parent's mount), else in
//    the folder that holds it, when that lies on the item's own mount; looked
//    at through its descriptor and removed at once, with a second name linked to it and its name
//    looked up in the other case. Its name fits one entry of a FAT folder (eight letters and
//    digits, a dot and three), so that a FUSE driver that cuts a long name's entries apart where
//    they cross a block of the folder (fusefat) cannot leave part of it; a probe that cannot be
//    removed teaches nothing, and the system log says where it stays. A disk
//    fixes owners when that file shows another owner than the caller, the same owner as the folder
//    (a forced owner), or more permissions than 0600 in a folder of the caller's; it keeps them
//    when the file shows as the caller's within 0600. A folder that shows another owner than the
//    file teaches nothing (someone else's folder, maybe with permissions its new items inherit).
//    The group is never looked at: folders and mounts (set-group-id, grpid) choose it.
//    On a share checked by its server (known by its type, or by its record: fuse.sshfs, the
//    other FUSE clients of network shares and every FUSE mount of unknown kind) the probe never
//    judges owners; it only learns the owner the share shows on the caller's new items.
// Of what nothing tells, the answer is that of a local disk: owners and modes kept, which relaxes
// no check. errno is kept.
TBXDiskKind TBXKindOfDisk(int item);

// The kind of the disk of `madeFolder`, a folder the caller has just made (mkdirat) in the open
// folder `parent` and opened, learned as TBXKindOfDisk learns it, the probe made in `madeFolder`.
// False, with nothing learned, when `madeFolder` lies on another mount than `parent` (a disk
// mounted at its name): it is then no folder the caller made. errno is kept.
bool TBXKindOfDiskInFolderJustMade(int parent, int madeFolder, TBXDiskKind *kind);

// Whether the open items lie on one mount (a mount at the name of one in the other's folder
// does not).
bool TBXOnOneMount(int one, int other);

// Whether the disk of the open item `item` is known by its record (its line of
// /proc/self/mountinfo) to lose what a folder holds when it renames the folder, as mv finds there:
// FAT through fusefat (`fuse.fusefat`: the folder empty at its new name, its entries gone for good)
// and archivemount (`fuse.archivemount`: its entries listed there, none of them found). Both keep a
// file they rename. errno is kept.
bool TBXDiskLosesRenamedFolderContents(int item);

// Whether the disk of the open item `item` is known by its record to keep the file at the new
// name and drop the one renamed over it, answering success, as mv finds there: archivemount
// (`fuse.archivemount`). It keeps a file renamed to a free name. errno is kept.
bool TBXDiskDropsFileRenamedOverAnother(int item);

// Whether the disk of the open item `item` may number its nodes by path, learned from its record
// alone, with no probe: fuse.sshfs (use_ino, which would give the server's numbers, is not in the
// record) and any FUSE mount of a kind no list holds. There a folder's inode number proves nothing
// of its identity. errno is kept.
bool TBXDiskNumbersNodesByPath(int item);

// Whether the disk of the open item `item` is a local disk of the kernel's, known by its type
// (statfs: ext4, xfs, btrfs, tmpfs, FAT, exFAT, NTFS, HFS...), which refuses a write it has no room
// for in that write itself. FUSE disks and the kernel's clients of network shares (NFS, SMB) may
// answer a write before the disk or server has it and report its refusal only at a later write,
// sync or close (sshfs does); a disk of any other type is taken as one of those. errno is kept.
bool TBXDiskRefusesWritesAtOnce(int item);

// TBXKindOfDisk(item).ownership.
TBXDiskOwnership TBXOwnershipOfDisk(int item);

// True when `made`, the status of an item the process made in the open folder `folder` and found
// at its name again, shows as made by this user with `mode`: owned by this user, without any
// permission beyond `mode`. On a disk whose mount fixes owners and modes, every item shows so. On
// a share checked by its server, an item that shows the owner the share shows on this user's new
// items (its modes are a view).
bool TBXShowsAsMadeByThisUser(int folder, const struct stat &made, mode_t mode);

// TBXShowsAsMadeByThisUser on a disk of the kind `kind`, already learned.
bool TBXShowsAsMadeOnDisk(const TBXDiskKind &kind, const struct stat &made, mode_t mode);

// True when the open folder `folder`, found (or made) at a name in the open folder `parent`, is as
// private to this user as its disk lets a folder be. Never a folder on another mount than
// `parent`, whatever owner and mode it shows (someone may have mounted a disk of their own at the
// name), unless it is the root of a disk only the administrator mounts (a tmpfs such as
// $XDG_RUNTIME_DIR) that keeps owners and shows it as this user's within `mode`. Otherwise a
// folder of this user's without any permission beyond `mode`; or, where the disk of `parent`
// fixes every item's owner and mode by its mount, any folder, since every user who may write
// there has the same rights over every item and none can be more private. What the disk does is
// learned from `parent` (TBXKindOfDisk), never from `folder`.
bool TBXIsPrivateAsItsDiskAllows(int parent, int folder, mode_t mode);

// TBXIsPrivateAsItsDiskAllows for a folder the caller has just made (mkdirat) at a name in
// `parent` and opened: never one on another mount than `parent`; what its disk does is learned
// as TBXKindOfDiskInFolderJustMade learns it, so that a folder made on a disk whose parent teaches
// nothing (the root of a mount) is still known. On a share checked by its server, a folder that
// shows the owner of this user's new items: the server made it for the account it serves, and
// what mode the share shows is a view.
bool TBXIsFolderJustMadePrivateAsItsDiskAllows(int parent, int madeFolder, mode_t mode);

// True when a change of the owner, group, mode or times of the open item `item` (or of an entry of
// the open folder `item`) failed with `failure` only because its disk fixes owners and modes by its
// mount (EPERM, ENOTSUP or ENOSYS there, as FAT through FUSE answers; only an item's owner may set
// its times, and the mount's owner may be another user): the disk keeps none of it for anyone, as
// cp -a and mv find on such disks. On a share checked by its server, only ENOTSUP or ENOSYS (a
// server that keeps none of it): its EPERM is the server refusing the change to the account it
// serves. On any other disk the failure stands.
bool TBXDiskFixesOwnersModesAndTimes(int item, int failure);

// True when giving the open item `item` the owner and group of the item it copies failed with
// `failure` only because the item cannot be given away there, which a copy takes as `cp -p` does
// and keeps the owner the item was made with: EPERM on any disk (only the administrator may give
// an item away), EACCES from a disk whose owners a server keeps (an sftp or NFS server refusing the
// change for the user it serves), and what TBXDiskFixesOwnersModesAndTimes takes (ENOSYS, as
// fusefat answers, on a disk whose mount fixes owners). Any other failure (EIO, EROFS) stands.
bool TBXDiskRefusesToGiveAway(int item, int failure);
