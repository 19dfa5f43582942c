// What a disk keeps of its items and how it shows them, learned from the disk's type, its own
// record or a probe in a folder of the caller's, once per mount.
#include "DiskOwnership.h"

#include "DiskRecords.h"
#include "FileManagerInternal.h"
#include "FolderWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <syslog.h>
#include <tuple>

namespace {

// Types of file systems (statfs f_type) that keep every item's owner and mode, links and the case
// of names. Only the administrator mounts them.
constexpr unsigned long kKeepingTypes[] = {
    0xEF53,     // ext2, ext3, ext4
    0x58465342, // xfs
    0x9123683E, // btrfs
    0x01021994, // tmpfs
    0x858458F6, // ramfs
    0xF2F52010, // f2fs
    0x3153464A, // jfs
    0x52654973, // reiserfs
    0x2FC12FC1, // zfs
    0xCA451A4E, // bcachefs
    0x794C7630, // overlayfs
    0x3434,     // nilfs2
};

constexpr TBXDiskKind kWithoutOwnersLinksOrCase{TBXDiskOwnership::fixedByMount, false, true, true,
                                                std::nullopt};
constexpr TBXDiskKind kWithoutOwners{TBXDiskOwnership::fixedByMount, true, false, true,
                                     std::nullopt};
constexpr TBXDiskKind kWithoutOwnersOrCase{TBXDiskOwnership::fixedByMount, true, true, true,
                                           std::nullopt};

// Types whose items have no owner or mode of their own: the mount gives every item the same.
struct KnownType {
  unsigned long type;
  TBXDiskKind kind;
};
constexpr KnownType kFixedTypes[] = {
    {0x4D44, kWithoutOwnersLinksOrCase},     // FAT (vfat, msdos)
    {0x2011BAB0, kWithoutOwnersLinksOrCase}, // exFAT
    {0x5346544E, kWithoutOwners},            // NTFS (ntfs)
    {0x7366746E, kWithoutOwners},            // NTFS (ntfs3)
    {0x4244, kWithoutOwnersOrCase},          // HFS
};

// The kind of a disk of the statfs type `type` where it is one of kFixedTypes, else none.
const TBXDiskKind *fixedKindOfType(unsigned long type) {
  const auto fixed = std::find_if(std::begin(kFixedTypes), std::end(kFixedTypes),
                                  [type](const KnownType &known) { return known.type == type; });
  return fixed != std::end(kFixedTypes) ? &fixed->kind : nullptr;
}

constexpr unsigned long kFuseType = 0x65735546;
// statx's unique mount id (Linux 6.8), which glibc's headers may not name yet.
constexpr unsigned int kStatxUniqueMountIdentifier = 0x4000U;

// Types of the kernel's clients of network shares: a server keeps every item's owner and mode and
// checks each access as the account it serves; the client shows a view of them.
constexpr unsigned long kShareClientTypes[] = {
    0x6969,     // NFS
    0x517B,     // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x00C36400, // CephFS
    0x01021997, // 9p (v9fs)
    0x5346414F, // AFS (OpenAFS)
    0x6B414653, // AFS (kAFS)
    0x0BD00BD0, // Lustre
    0x47504653, // GPFS
    0x73757245, // Coda
};

// Types a FUSE mount's record gives to clients of network shares (the program after "fuse.").
constexpr const char *kShareClientRecords[] = {
    "fuse.sshfs",     "fuse.rclone",     "fuse.s3fs",      "fuse.gcsfuse",
    "fuse.glusterfs", "fuse.ceph",       "fuse.ceph-fuse", "fuse.smbnetfs",
    "fuse.curlftpfs", "fuse.gvfsd-fuse", "fuse.davfs2",    "fuse.afpfs",
    "fuse.goofys",    "fuse.juicefs",    "fuse.nfs",       "virtiofs",
};

// Types of local FUSE drivers of disk formats and archives that show every item with the owner
// and mode their mount gives.
constexpr const char *kOwnerFixingRecords[] = {"fuse.fusefat", "fuse.archivemount"};

// Types of FUSE mounts that show a folder of another disk (bindfs, whose record gives that
// folder as its source): what they show of owners is learned from a file made there, where that
// folder lies on a local disk.
constexpr const char *kFolderViewRecords[] = {"fuse", "fuse.bindfs"};

// Types of FUSE mounts that lose what a folder holds when they rename the folder.
constexpr const char *kFolderRenameLosingRecords[] = {"fuse.fusefat", "fuse.archivemount"};

// Types of FUSE mounts that keep the file at the new name and drop the one renamed over it.
constexpr const char *kFileRenameOverDroppingRecords[] = {"fuse.archivemount"};

template <typename Type, typename Known, std::size_t Count>
bool isOneOf(const Type &type, const Known (&types)[Count]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// What is known of a disk so far: each fact learned or not.
struct Facts {
  std::optional<TBXDiskOwnership> ownership;
  std::optional<bool> keepsLinks, foldsCase, namesShowOneInodeNumber;
  std::optional<uid_t> ownerShownForNewItems;

  bool complete() const {
    return ownership && keepsLinks && foldsCase && namesShowOneInodeNumber &&
           (ownership != TBXDiskOwnership::checkedByServer || ownerShownForNewItems);
  }
  // Facts of `other` that this one lacks.
  void add(const Facts &other) {
    ownership = ownership ? ownership : other.ownership;
    keepsLinks = keepsLinks ? keepsLinks : other.keepsLinks;
    foldsCase = foldsCase ? foldsCase : other.foldsCase;
    namesShowOneInodeNumber =
        namesShowOneInodeNumber ? namesShowOneInodeNumber : other.namesShowOneInodeNumber;
    ownerShownForNewItems =
        ownerShownForNewItems ? ownerShownForNewItems : other.ownerShownForNewItems;
  }
  // Unknown facts answered as a local disk has them, which relaxes no check.
  TBXDiskKind kind() const {
    const TBXDiskKind local;
    return {ownership.value_or(local.ownership), keepsLinks.value_or(local.keepsLinks),
            foldsCase.value_or(local.foldsCase),
            namesShowOneInodeNumber.value_or(local.namesShowOneInodeNumber),
            ownership == TBXDiskOwnership::checkedByServer ? ownerShownForNewItems : std::nullopt};
  }
};

Facts factsOf(const TBXDiskKind &kind) {
  return {kind.ownership, kind.keepsLinks, kind.foldsCase, kind.namesShowOneInodeNumber,
          kind.ownerShownForNewItems};
}

// The mount an open item lies on: the kernel's mount id (listed in mountinfo, given again to
// another mount once one is gone and let go) and, where the kernel has it, the unique one.
struct MountIdentity {
  std::optional<unsigned long long> identifier, unique;
};

MountIdentity mountOf(int item) {
  MountIdentity mount;
  struct statx status {};
  if (statx(item, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) == 0 &&
      (status.stx_mask & STATX_MNT_ID) != 0)
    mount.identifier = status.stx_mnt_id;
  status = {};
  if (statx(item, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatxUniqueMountIdentifier, &status) ==
          0 &&
      (status.stx_mask & kStatxUniqueMountIdentifier) != 0)
    mount.unique = status.stx_mnt_id;
  return mount;
}

// The kind of a disk udev recorded with the file system `fileSystem` (ID_FS_TYPE).
Facts factsOfFileSystem(const std::string &fileSystem) {
  if (fileSystem == "exfat" || fileSystem == "vfat" || fileSystem == "msdos" || fileSystem == "fat")
    return factsOf(kWithoutOwnersLinksOrCase);
  if (fileSystem == "ntfs" || fileSystem == "ntfs3")
    return factsOf(kWithoutOwners);
  if (fileSystem == "hfs" || fileSystem == "hfsplus")
    return factsOf(kWithoutOwnersOrCase);
  return {};
}

// Whether the source of a mount names a disk image or a block device: a FUSE mount of one is a
// driver of a disk format (ntfs-3g on an image shows only "fuse").
bool sourceIsADisk(const std::string &source) {
  struct stat status {};
  return !source.empty() && source[0] == '/' && stat(source.c_str(), &status) == 0 &&
         (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

// Whether the source of a mount names a folder on a disk of the kernel's that keeps owners: a
// FUSE mount of one shows that folder (bindfs), not a share.
bool sourceIsALocalFolder(const std::string &source) {
  struct stat status {};
  struct statfs disk {};
  return !source.empty() && source[0] == '/' && stat(source.c_str(), &status) == 0 &&
         S_ISDIR(status.st_mode) && statfs(source.c_str(), &disk) == 0 &&
         isOneOf(static_cast<unsigned long>(disk.f_type), kKeepingTypes);
}

// What is known of a FUSE mount whose kind nothing tells (a client of a share under a name no
// list holds, or one whose record cannot be read): a share whose server checks each access, whose
// owners, modes and inode numbers are a view.
Facts factsOfUnknownFuseMount() {
  Facts facts;
  facts.ownership = TBXDiskOwnership::checkedByServer;
  facts.namesShowOneInodeNumber = false;
  return facts;
}

// What the record of a FUSE mount tells of it.
Facts factsOfRecord(const TBXMountRecord &record) {
  Facts facts;
  if (isOneOf(record.type, kShareClientRecords)) {
    facts.ownership = TBXDiskOwnership::checkedByServer;
    // sshfs numbers nodes by path unless mounted with use_ino, which its record does not show.
    if (record.type == "fuse.sshfs")
      facts.namesShowOneInodeNumber = false;
    return facts;
  }
  if (record.type == "fuseblk" || (record.type == "fuse" && sourceIsADisk(record.source)) ||
      isOneOf(record.type, kOwnerFixingRecords)) {
    // NTFS, exFAT and FAT drivers (ntfs-3g, exfat-fuse, fusefat) and archivemount show every item
    // with the owner and mode their mount gives, whatever uid, gid and masks it names.
    facts.ownership = TBXDiskOwnership::fixedByMount;
    if (record.type == "fuseblk")
      if (const auto fileSystem = TBXUdevFileSystemOf(record.deviceMajor, record.deviceMinor))
        facts.add(factsOfFileSystem(*fileSystem));
    return facts;
  }
  // A view of a local folder: the file made there tells whether it forces owners.
  if (isOneOf(record.type, kFolderViewRecords) && sourceIsALocalFolder(record.source))
    return facts;
  // Any other FUSE mount is a share for all that is known: a list adds what a disk is known to
  // give, and what such a mount shows relaxes nothing.
  return factsOfUnknownFuseMount();
}

// The name with the case of every letter turned.
std::string caseTurned(const std::string &name) {
  std::string turned = name;
  for (char &character : turned) {
    const auto byte = static_cast<unsigned char>(character);
    character = static_cast<char>(std::isupper(byte) ? std::tolower(byte) : std::toupper(byte));
  }
  return turned;
}

// Removes the entry `name` of the folder while it still leads to `item`: false, the system log
// saying where it stays, when it leads there still after.
bool removeWhileItLeads(int folder, const std::string &name, const struct stat &item) {
  if (!TBXNameLeadsTo(folder, name.c_str(), item))
    return true;
  if (unlinkat(folder, name.c_str(), 0) == 0 || !TBXNameLeadsTo(folder, name.c_str(), item))
    return true;
  syslog(LOG_ERR, "The file \"%s\" made to learn what a disk keeps could not be removed: %m",
         TBXKernelPathOf(folder).append("/").append(name).c_str());
  return false;
}

// The letters and digits of `value` in base 36, `width` of them.
std::string inBase36(unsigned long long value, std::size_t width) {
  std::string digits(width, '0');
  for (std::size_t at = width; at > 0 && value != 0; value /= 36)
    digits[--at] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % 36];
  return digits;
}

// A name of this user's for a probe file, as FAT writes in one entry of a folder: "V", the user
// id in seven letters and digits, a dot, and three chosen at random.
std::string probeName() {
  unsigned long long chosen = 0;
  for (const char character : tbxfiles::randomText().substr(0, 8))
    chosen = chosen * 131 + static_cast<unsigned char>(character);
  return "V" + inBase36(geteuid(), 7) + "." + inBase36(chosen % (36 * 36 * 36), 3);
}

// Makes a file of mode 0600 in the folder, learns from what the disk makes of it, and removes
// it: what a disk does with the owner and mode of a new item, whether it links it under a second
// name (and shows both names with one number), and whether a name in another case reaches it.
// A probe whose names cannot all be removed teaches nothing.
Facts probe(int folder) {
  const std::string name = probeName();
  const int file =
      openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0)
    return {};
  struct stat made {};
  struct stat folderStatus {};
  const bool known = fstat(file, &made) == 0 && fstat(folder, &folderStatus) == 0;
  close(file);
  Facts facts;
  if (!known) {
    unlinkat(folder, name.c_str(), 0);
    return facts;
  }
  // Judged by owner and mode alone. A file made with O_EXCL is the caller's on any disk that keeps
  // owners, whoever owns the folder; a folder shows the file's owner when the mount forces one.
  // On a share checked by its server, whose owners the caller knows already, only what it shows.
  facts.ownerShownForNewItems = made.st_uid;
  const uid_t user = geteuid();
  const bool widerMode = (made.st_mode & 0777 & ~0600) != 0;
  if (made.st_uid == user && !widerMode)
    facts.ownership = TBXDiskOwnership::keepsOwnersAndModes;
  else if (folderStatus.st_uid == made.st_uid)
    facts.ownership = TBXDiskOwnership::fixedByMount;

  // A disk that folds case finds the name in the other case taken (FUSE drivers of such disks
  // may number the two lookups apart, so the numbers are not compared).
  bool removed = true;
  const std::string turned = caseTurned(name);
  const int other =
      openat(folder, turned.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (other >= 0) {
    facts.foldsCase = false;
    // Closed before it is removed: a FUSE disk keeps a file removed while open under another name.
    struct stat otherStatus {};
    const bool otherKnown = fstat(other, &otherStatus) == 0;
    close(other);
    if (otherKnown && !removeWhileItLeads(folder, turned, otherStatus))
      removed = false;
  } else if (errno == EEXIST) {
    facts.foldsCase = true;
  }

  const std::string linkName = name + "-link";
  if (linkat(folder, name.c_str(), folder, linkName.c_str(), 0) == 0) {
    facts.keepsLinks = true;
    struct stat linked {};
    if (fstatat(folder, linkName.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0) {
      facts.namesShowOneInodeNumber = TBXSameItem(linked, made);
      removed = removeWhileItLeads(folder, linkName, linked) && removed;
    }
  } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS ||
             errno == EMLINK) {
    facts.keepsLinks = false;
  }
  removed = removeWhileItLeads(folder, name, made) && removed;
  return removed ? facts : Facts{};
}

std::mutex learnedGuard;
// What was learned of each mount, by its unique mount id.
std::map<unsigned long long, Facts> learned;

// A mount as the answers of one scope know it: by its unique id where the kernel has one, else by
// its mount id and device, which the scope's short life keeps from being handed out again.
using ScopeMountKey = std::tuple<bool, unsigned long long, dev_t>;
// What one scope learned of a mount, each part when first asked: its identity, its statfs type,
// its record (none where it could not be read) and its kind.
struct ScopedMount {
  MountIdentity identity;
  std::optional<unsigned long> type;
  std::optional<std::optional<TBXMountRecord>> record;
  std::optional<TBXDiskKind> kind;
};
struct ScopeAnswers {
  int scopes = 0;
  std::map<ScopeMountKey, ScopedMount> mounts;
};
thread_local ScopeAnswers scopeAnswers;

// What the scope living on the thread knows of the open item's mount, nothing at first; none
// without a scope, or where the kernel tells no mount. One statx call finds it: a disk whose every
// request is a round trip (FUSE, shares) is asked nothing more.
ScopedMount *scopedMountOf(int item) {
  if (scopeAnswers.scopes == 0)
    return nullptr;
  struct statx status {};
  if (statx(item, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatxUniqueMountIdentifier, &status) !=
      0)
    return nullptr;
  const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
  ScopeMountKey key{true, status.stx_mnt_id, device};
  if ((status.stx_mask & kStatxUniqueMountIdentifier) == 0) {
    status = {};
    if (statx(item, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0 ||
        (status.stx_mask & STATX_MNT_ID) == 0)
      return nullptr;
    key = {false, status.stx_mnt_id, device};
  }
  const auto [entry, added] = scopeAnswers.mounts.try_emplace(key);
  if (added)
    entry->second.identity = mountOf(item);
  return &entry->second;
}

// The statfs type of the open item's disk, asked once per mount while a scope lives; none where
// statfs fails.
std::optional<unsigned long> diskTypeOf(int item, ScopedMount *scoped) {
  if (scoped && scoped->type)
    return scoped->type;
  struct statfs disk {};
  if (fstatfs(item, &disk) != 0)
    return std::nullopt;
  const auto type = static_cast<unsigned long>(disk.f_type);
  if (scoped)
    scoped->type = type;
  return type;
}

// The record of `mount`, read once per mount while a scope lives (`scoped`).
std::optional<TBXMountRecord> recordOf(const MountIdentity &mount, ScopedMount *scoped) {
  if (scoped && scoped->record)
    return *scoped->record;
  const auto record =
      mount.identifier ? TBXMountRecordOf(*mount.identifier) : std::optional<TBXMountRecord>();
  if (scoped)
    scoped->record = record;
  return record;
}

// The kind of a disk of the statfs type `type`, on `mount`, from what its type, its record, what
// was learned of its mount before and a probe tell.
TBXDiskKind learnedKindOf(unsigned long type, const MountIdentity &mount, ScopedMount *scoped,
                          const std::function<int()> &probeFolder) {
  Facts facts;
  if (mount.unique) {
    std::lock_guard<std::mutex> lock(learnedGuard);
    if (const auto found = learned.find(*mount.unique); found != learned.end())
      facts = found->second;
  }
  // Known before the probe, which then judges no owners there.
  if (isOneOf(type, kShareClientTypes))
    facts.ownership = TBXDiskOwnership::checkedByServer;
  if (facts.complete())
    return facts.kind();
  if (type == kFuseType && !facts.ownership) {
    const auto record = recordOf(mount, scoped);
    facts.add(record ? factsOfRecord(*record) : factsOfUnknownFuseMount());
  }
  if (!facts.complete())
    if (const int folder = probeFolder(); folder >= 0)
      facts.add(probe(folder));
  if (mount.unique) {
    std::lock_guard<std::mutex> lock(learnedGuard);
    learned[*mount.unique].add(facts);
  }
  return facts.kind();
}

// The kind of the disk of `item`; the probe, where one is needed, made in the folder
// `probeFolder` opens (-1: none; the caller closes it).
TBXDiskKind kindOf(int item, const std::function<int()> &probeFolder) {
  ScopedMount *scoped = scopedMountOf(item);
  if (scoped && scoped->kind)
    return *scoped->kind;
  const std::optional<unsigned long> type = diskTypeOf(item, scoped);
  if (!type)
    return {};
  TBXDiskKind kind;
  if (const TBXDiskKind *fixed = fixedKindOfType(*type))
    kind = *fixed;
  else if (!isOneOf(*type, kKeepingTypes))
    kind = learnedKindOf(*type, scoped ? scoped->identity : mountOf(item), scoped, probeFolder);
  if (scoped)
    scoped->kind = kind;
  return kind;
}

// Owned by this user, without any permission beyond `mode`.
bool isThisUsersWithin(const struct stat &status, mode_t mode) {
  return status.st_uid == geteuid() && (status.st_mode & 0777 & ~mode) == 0;
}

// Whether the open folder `folder` is as private as its disk allows, the disk's owners learned
// as `ownership` answers them; `folder` on the mount of `parent` already checked.
template <typename Ownership>
bool privateAsDiskAllows(const struct stat &status, mode_t mode, Ownership ownership) {
  return S_ISDIR(status.st_mode) &&
         (isThisUsersWithin(status, mode) || ownership() == TBXDiskOwnership::fixedByMount);
}

// The folder that holds the open item now, by the kernel's path of it, when it lies on the item's
// own mount (the item may have been moved since, or a disk mounted at its folder's name); -1
// when there is none. A probe there is judged by what the disk makes of the caller's own file,
// which a folder of another owner cannot steer (it then teaches nothing).
int holdingFolderOnMountOf(int item) {
  std::string parent = TBXKernelPathOf(item);
  if (parent.empty() || parent[0] != '/')
    return -1;
  parent.erase(parent.find_last_of('/') + 1);
  const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0 && !TBXOnOneMount(folder, item)) {
    close(folder);
    return -1;
  }
  return folder;
}

} // namespace

TBXDiskFactsScope::TBXDiskFactsScope() {
  ++scopeAnswers.scopes;
}

TBXDiskFactsScope::~TBXDiskFactsScope() {
  if (--scopeAnswers.scopes == 0)
    scopeAnswers.mounts.clear();
}

bool TBXOnOneMount(int one, int other) {
  struct stat oneStatus {};
  struct stat otherStatus {};
  if (fstat(one, &oneStatus) != 0 || fstat(other, &otherStatus) != 0 ||
      oneStatus.st_dev != otherStatus.st_dev)
    return false;
  const MountIdentity oneMount = mountOf(one), otherMount = mountOf(other);
  return oneMount.identifier == otherMount.identifier;
}

// What is learned leaves errno as it was: callers ask after a failure whose errno they report.
TBXDiskKind TBXKindOfDisk(int item) {
  const int failure = errno;
  struct stat status {};
  TBXDiskKind kind;
  if (fstat(item, &status) == 0 && S_ISDIR(status.st_mode)) {
    kind = kindOf(item, [item] { return item; });
  } else {
    int folder = -1;
    kind = kindOf(item, [item, &folder] { return folder = holdingFolderOnMountOf(item); });
    if (folder >= 0)
      close(folder);
  }
  errno = failure;
  return kind;
}

bool TBXKindOfDiskInFolderJustMade(int parent, int madeFolder, TBXDiskKind *kind) {
  const int failure = errno;
  const bool one = TBXOnOneMount(parent, madeFolder);
  if (one)
    *kind = kindOf(madeFolder, [madeFolder] { return madeFolder; });
  errno = failure;
  return one;
}

namespace {

// Whether the open item lies on a FUSE mount, and that mount's record where it can be read.
// errno is kept.
bool onFuseMount(int item, std::optional<TBXMountRecord> *record) {
  const int failure = errno;
  ScopedMount *scoped = scopedMountOf(item);
  const bool fuse = diskTypeOf(item, scoped) == kFuseType;
  if (fuse)
    *record = recordOf(scoped ? scoped->identity : mountOf(item), scoped);
  errno = failure;
  return fuse;
}

// Whether the open item lies on a FUSE mount whose record has one of the types; errno is kept.
template <std::size_t Count> bool fuseRecordIsOneOf(int item, const char *const (&types)[Count]) {
  std::optional<TBXMountRecord> record;
  return onFuseMount(item, &record) && record && isOneOf(record->type, types);
}

} // namespace

bool TBXDiskLosesRenamedFolderContents(int item) {
  return fuseRecordIsOneOf(item, kFolderRenameLosingRecords);
}

bool TBXDiskDropsFileRenamedOverAnother(int item) {
  return fuseRecordIsOneOf(item, kFileRenameOverDroppingRecords);
}

bool TBXDiskNumbersNodesByPath(int item) {
  // A FUSE mount whose record cannot be read is of unknown kind: its numbers prove nothing.
  std::optional<TBXMountRecord> record;
  if (!onFuseMount(item, &record))
    return false;
  const Facts facts = record ? factsOfRecord(*record) : factsOfUnknownFuseMount();
  return facts.namesShowOneInodeNumber == false;
}

bool TBXDiskRefusesWritesAtOnce(int item) {
  const int failure = errno;
  const std::optional<unsigned long> type = diskTypeOf(item, scopedMountOf(item));
  const bool local =
      type && (isOneOf(*type, kKeepingTypes) || fixedKindOfType(*type) != nullptr);
  errno = failure;
  return local;
}

TBXDiskOwnership TBXOwnershipOfDisk(int item) {
  return TBXKindOfDisk(item).ownership;
}

bool TBXShowsAsMadeOnDisk(const TBXDiskKind &kind, const struct stat &made, mode_t mode) {
  switch (kind.ownership) {
  case TBXDiskOwnership::fixedByMount:
    return true;
  case TBXDiskOwnership::checkedByServer:
    return made.st_uid == kind.ownerShownForNewItems.value_or(geteuid());
  case TBXDiskOwnership::keepsOwnersAndModes:
    break;
  }
  return isThisUsersWithin(made, mode);
}

bool TBXShowsAsMadeByThisUser(int folder, const struct stat &made, mode_t mode) {
  return TBXShowsAsMadeOnDisk(TBXKindOfDisk(folder), made, mode);
}

bool TBXIsPrivateAsItsDiskAllows(int parent, int folder, mode_t mode) {
  struct stat status {};
  if (fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode))
    return false;
  if (!TBXOnOneMount(parent, folder)) {
    // A disk mounted at the name: only one that no user can mount for another (a file system of
    // the kernel's that keeps owners, as the tmpfs of $XDG_RUNTIME_DIR) and that is this user's.
    struct statfs disk {};
    return fstatfs(folder, &disk) == 0 &&
           isOneOf(static_cast<unsigned long>(disk.f_type), kKeepingTypes) &&
           isThisUsersWithin(status, mode);
  }
  return privateAsDiskAllows(status, mode, [parent] { return TBXOwnershipOfDisk(parent); });
}

bool TBXIsFolderJustMadePrivateAsItsDiskAllows(int parent, int madeFolder, mode_t mode) {
  struct stat status {};
  TBXDiskKind kind;
  return fstat(madeFolder, &status) == 0 && S_ISDIR(status.st_mode) &&
         TBXKindOfDiskInFolderJustMade(parent, madeFolder, &kind) &&
         TBXShowsAsMadeOnDisk(kind, status, mode);
}

bool TBXDiskFixesOwnersModesAndTimes(int item, int failure) {
  const bool keptByNone = failure == ENOTSUP || failure == EOPNOTSUPP || failure == ENOSYS;
  if (!keptByNone && failure != EPERM)
    return false;
  const TBXDiskOwnership ownership = TBXOwnershipOfDisk(item);
  return ownership == TBXDiskOwnership::fixedByMount ||
         (keptByNone && ownership == TBXDiskOwnership::checkedByServer);
}

bool TBXDiskRefusesToGiveAway(int item, int failure) {
  if (failure == EPERM || TBXDiskFixesOwnersModesAndTimes(item, failure))
    return true;
  struct statfs disk {};
  const bool known = failure == EACCES && fstatfs(item, &disk) == 0;
  errno = failure;
  if (!known)
    return false;
  // sshfs and other FUSE mounts, and the kernel's clients of shares, whose server checks each
  // access as the account it serves.
  const auto type = static_cast<unsigned long>(disk.f_type);
  return type == kFuseType || isOneOf(type, kShareClientTypes);
}
