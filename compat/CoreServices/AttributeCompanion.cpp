// Companion files of items on disks without extended attributes: read through the table of their
// entries, made new at their name or, where one stands, written anew under a temporary name and
// renamed into place, never through a link nor into a file that is not a companion of this
// user's, and removed when they hold nothing more.
#include "AttributeCompanion.h"

#include "DiskOwnership.h"
#include "Files.h"
#include "FolderWalk.h"
#include "RenameReplacing.h"

#include <CoreFoundation/CFFileAttributes.h>
#include <CoreFoundation/CFFileRead.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

namespace {

// The parts of a companion that are read into memory; a resource fork that is copied is streamed.
constexpr off_t kLargestPartsHeld = 64 * 1024 * 1024;
constexpr int kTemporaryNameAttempts = 100;

// A descriptor, closed when it goes.
class HeldDescriptor {
public:
  explicit HeldDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~HeldDescriptor() {
    if (descriptor_ >= 0)
      close(descriptor_);
  }
  HeldDescriptor(const HeldDescriptor &) = delete;
  HeldDescriptor &operator=(const HeldDescriptor &) = delete;
  void reset(int descriptor) {
    if (descriptor_ >= 0)
      close(descriptor_);
    descriptor_ = descriptor;
  }
  int get() const { return descriptor_; }
  int release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
  }

private:
  int descriptor_;
};

// Where a companion lies: the folder (held open when given as a path) and the names of the item
// and of its companion there.
class CompanionSite {
public:
  CompanionSite(int folder, const std::string &name) : folder_(folder), item_(name) {
    // A path is reached through its folder, held open, which the disk's kind is asked of.
    if (folder == AT_FDCWD) {
      const auto [folderPath, leaf] = TBXSplitPath(name);
      opened_.reset(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      failure_ = opened_.get() < 0 ? errno : 0;
      folder_ = opened_.get();
      item_ = leaf;
    }
    companion_ = "._" + item_;
  }
  int failure() const { return failure_; }
  int folder() const { return folder_; }
  const std::string &item() const { return item_; }
  const std::string &companion() const { return companion_; }
  // The companion's path as the user knows it, for the system log.
  std::string shownPath() const {
    const std::string folderPath = TBXKernelPathOf(folder_);
    return folderPath.empty() ? companion_ : folderPath + "/" + companion_;
  }

private:
  HeldDescriptor opened_;
  int folder_;
  std::string item_;
  std::string companion_;
  int failure_ = 0;
};

bool holdsNothing(const TBXAppleDoubleContents &contents) {
  const bool noInfo =
      !contents.finderInfo || contents.finderInfo->find_first_not_of('\0') == std::string::npos;
  const bool noFork = !contents.resourceFork || contents.resourceFork->empty();
  return noInfo && noFork && contents.attributes.empty();
}

// Reads `count` bytes at `offset`; short only at the file's end. The number read, or -1.
ssize_t readAt(int file, void *bytes, std::size_t count, off_t offset) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t read = pread(file, static_cast<char *>(bytes) + got, count - got,
                               offset + static_cast<off_t>(got));
    if (read < 0 && errno == EINTR)
      continue;
    if (read < 0)
      return -1;
    if (read == 0)
      break;
    got += static_cast<std::size_t>(read);
  }
  return static_cast<ssize_t>(got);
}

int writeAll(int file, const char *bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(file, bytes, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return written < 0 ? errno : EIO;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Copies `length` bytes at `offset` of `source` to the end of `destination`.
int copyBytes(int source, off_t offset, uint64_t length, int destination) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<uint64_t>(length, 1 << 20)));
  while (length > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<uint64_t>(length, buffer.size()));
    const ssize_t got = readAt(source, buffer.data(), wanted, offset);
    if (got < 0)
      return errno;
    if (static_cast<std::size_t>(got) != wanted)
      return EIO; // cut short while copied
    if (int failure = writeAll(destination, buffer.data(), wanted); failure != 0)
      return failure;
    offset += got;
    length -= wanted;
  }
  return 0;
}

// Whether the open file begins as an AppleDouble file does.
bool beginsAsAppleDouble(int file) {
  uint8_t header[8];
  return readAt(file, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
         TBXIsAppleDoubleHeader(header, sizeof header);
}

// Opens the entry `name` for reading when it is a plain AppleDouble file, never through a link:
// the descriptor, or -1 with errno (ENOENT when there is none or it is another item).
int openAppleDouble(int folder, const std::string &name, struct stat *status) {
  HeldDescriptor file(
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ELOOP)
      errno = ENOENT;
    return -1;
  }
  // Asked of the disk, so that the parts read and the bytes copied run to the end a share's
  // server has, not the length its client last learned (see CFFileRead.h).
  if (CFFileStatusFromDisk(file.get(), status) != 0)
    return -1;
  if (!S_ISREG(status->st_mode) || !beginsAsAppleDouble(file.get())) {
    errno = ENOENT;
    return -1;
  }
  return file.release();
}

// Opens "._name" beside the entry `name` of the open folder (AT_FDCWD with a path) when it is that
// item's companion: a plain AppleDouble file that shows the item's owner, beside an item that is no
// link. On a disk whose mount fixes owners every item shows the same one. Its count of names does
// not count: a backup that links unchanged files gives the owner's companion a second name, which
// makes it no less the item's. The owner decides, and another user cannot give a file the item's
// owner; a name they link to one of the owner's files holds only bytes the kernel let them link,
// those they may read and write. The descriptor, or -1 with errno (ENOENT when there is none or it
// is no companion of the item).
int openCompanionOf(int folder, const std::string &name, struct stat *status) {
  const std::string companion = TBXCompanionName(name);
  HeldDescriptor file(openAppleDouble(folder, companion, status));
  if (file.get() < 0)
    return -1;
  struct stat item {};
  if (fstatat(folder, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(item.st_mode)) {
    errno = ENOENT;
    return -1;
  }
  if (item.st_uid != status->st_uid &&
      TBXOwnershipOfDisk(file.get()) != TBXDiskOwnership::fixedByMount) {
    errno = ENOENT;
    return -1;
  }
  return file.release();
}

// Whether "._name" beside the entry `name` of the open folder, which is no companion of that item,
// would be taken for the companion of the item's copy once both are copied onto a disk without
// attributes, where the copy of "._name" is the caller's: a plain file that shows another owner
// than the item (on a disk that keeps owners), whatever it holds now, since its owner may make it
// an AppleDouble file at any moment. Beside a link, whose copy keeps no companion, nothing is.
bool passesForCompanionWhenCopied(int folder, const std::string &name) {
  const std::string companion = TBXCompanionName(name);
  struct stat status {};
  struct stat item {};
  if (fstatat(folder, companion.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode) || fstatat(folder, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISLNK(item.st_mode))
    return false;
  return item.st_uid != status.st_uid &&
         TBXOwnershipOfDisk(folder) != TBXDiskOwnership::fixedByMount;
}

// The first resource fork entry of the open companion (of `size` bytes) that lies inside it; its
// length 0 when there is none. The header is checked already.
int forkEntryOf(int file, off_t size, TBXAppleDoubleEntry *fork,
                std::vector<TBXAppleDoubleEntry> *entries) {
  *fork = {kTBXAppleDoubleResourceForkEntry, 0, 0};
  uint8_t header[kTBXAppleDoubleHeaderSize];
  const ssize_t got = readAt(file, header, sizeof header, 0);
  if (got < 0)
    return errno;
  if (got != static_cast<ssize_t>(sizeof header))
    return ENOENT;
  std::vector<uint8_t> table(TBXAppleDoubleEntryCount(header) * kTBXAppleDoubleEntrySize);
  const ssize_t tableGot = readAt(file, table.data(), table.size(), sizeof header);
  if (tableGot < 0)
    return errno;
  *entries = TBXReadAppleDoubleEntries(
      table.data(),
      static_cast<uint16_t>(static_cast<std::size_t>(tableGot) / kTBXAppleDoubleEntrySize));
  for (const TBXAppleDoubleEntry &entry : *entries)
    if (entry.id == kTBXAppleDoubleResourceForkEntry &&
        uint64_t{entry.offset} + entry.length <= static_cast<uint64_t>(size)) {
      *fork = entry;
      break;
    }
  return 0;
}

// What the open companion (of `size` bytes) holds, its resource fork only `withFork`; where its
// fork lies goes to *fork.
int readParts(int file, off_t size, bool withFork, TBXAppleDoubleContents *contents,
              TBXAppleDoubleEntry *fork) {
  std::vector<TBXAppleDoubleEntry> entries;
  if (int failure = forkEntryOf(file, size, fork, &entries); failure != 0)
    return failure;
  uint64_t needed = kTBXAppleDoubleHeaderSize + entries.size() * kTBXAppleDoubleEntrySize;
  for (const TBXAppleDoubleEntry &entry : entries) {
    const uint64_t end = uint64_t{entry.offset} + entry.length;
    if (end <= static_cast<uint64_t>(size) &&
        (withFork || entry.id != kTBXAppleDoubleResourceForkEntry))
      needed = std::max(needed, end);
  }
  if (needed > static_cast<uint64_t>(kLargestPartsHeld))
    return EFBIG;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(needed));
  const ssize_t got = readAt(file, bytes.data(), bytes.size(), 0);
  if (got < 0)
    return errno;
  std::optional<TBXAppleDoubleContents> read =
      TBXReadAppleDouble(bytes.data(), static_cast<std::size_t>(got));
  if (!read)
    return ENOENT;
  if (!withFork)
    read->resourceFork.reset();
  *contents = std::move(*read);
  return 0;
}

void logNotKept(const CompanionSite &site, const char *why) {
  syslog(LOG_WARNING, "The attributes of \"%s\" were not kept in its companion \"%s\": %s",
         site.item().c_str(), site.shownPath().c_str(), why);
}

// Whether an item of `status` in the folder is this user's: made by this user, or on a disk whose
// mount fixes every item's owner, where every user who may write there has the same rights, or
// showing the owner a share checked by its server shows on this user's new items.
bool isThisUsers(int folder, const struct stat &status) {
  return TBXShowsAsMadeByThisUser(folder, status, 07777);
}

// Opens the companion that stands at its name, when it may be replaced: a plain AppleDouble file
// of this user's, whatever its count of names, since the new one is renamed over its name alone and
// another name (a backup's link) keeps what it held. *existing is -1 when there is none; otherwise
// the reason goes to the system log and the errno is answered.
int openReplaceable(const CompanionSite &site, HeldDescriptor *existing) {
  const int folder = site.folder();
  existing->reset(openat(folder, site.companion().c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (existing->get() < 0) {
    if (errno == ENOENT)
      return 0;
    if (errno == ELOOP) {
      logNotKept(site, "a symbolic link stands at its name");
      return EEXIST;
    }
    const int failure = errno;
    if (failure == EACCES &&
        fstatat(folder, site.companion().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !isThisUsers(folder, status)) {
      logNotKept(site, "another user's file stands at its name");
      return EACCES;
    }
    return failure;
  }
  if (fstat(existing->get(), &status) != 0)
    return errno;
  if (S_ISREG(status.st_mode) && !isThisUsers(folder, status)) {
    logNotKept(site, "another user's file stands at its name");
    return EACCES;
  }
  if (!S_ISREG(status.st_mode) || !beginsAsAppleDouble(existing->get())) {
    logNotKept(site, "an item that is no AppleDouble file stands at its name");
    return EEXIST;
  }
  return 0;
}

// The status of the item, whose permissions and owner its companion takes. A link keeps nothing.
int itemStatus(const CompanionSite &site, struct stat *item) {
  if (fstatat(site.folder(), site.item().c_str(), item, AT_SYMLINK_NOFOLLOW) != 0)
    return errno;
  return S_ISLNK(item->st_mode) ? EPERM : 0;
}

// Gives the new companion, open as `file`, the owner of the item when the item is another user's
// (on a disk that keeps owners): a companion is read only where it shows its item's owner. Only
// the administrator may give a file away; anyone else writes no companion of another user's item.
int giveItemsOwner(const CompanionSite &site, int file, const struct stat &item) {
  if (isThisUsers(site.folder(), item))
    return 0;
  if (fchown(file, item.st_uid, item.st_gid) == 0)
    return 0;
  logNotKept(site, "the item is another user's");
  return EACCES;
}

// Makes the companion anew under a temporary name of the folder, exclusively, no more open than
// the item `item` and with its owner, fills it through `fill` and renames it into place; a failure
// leaves the old one as it was.
template <typename Fill>
int replaceCompanion(const CompanionSite &site, const struct stat &item, Fill fill) {
  static std::atomic<unsigned> serial{0};
  const int folder = site.folder();
  std::string temporary;
  HeldDescriptor file;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && file.get() < 0; ++attempt) {
    temporary = ".tbx-companion-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    file.reset(openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, item.st_mode & 0666));
    if (file.get() < 0 && errno != EEXIST)
      return errno;
  }
  if (file.get() < 0)
    return EEXIST;
  int failure = giveItemsOwner(site, file.get(), item);
  if (failure == 0)
    failure = fill(file.get());
  const int descriptor = file.release();
  // A network disk reports a failed write only when the file is closed.
  if (close(descriptor) != 0 && failure == 0)
    failure = errno;
  if (failure == 0 &&
      TBXRenameReplacing(folder, temporary.c_str(), folder, site.companion().c_str()) != 0)
    failure = errno;
  if (failure != 0)
    unlinkat(folder, temporary.c_str(), 0);
  return failure;
}

// Makes the companion at its own name, where none stood when it was looked for: exclusively, so
// that nothing found there is written into, no more open than the item `item` and with its owner,
// filled through `fill`. A failure removes it while its name still leads to it. With no old
// companion to keep, it needs no temporary name: a copy writing a companion for each of its files
// asks the disk no rename. EEXIST when an item stands at the name by now.
template <typename Fill>
int makeCompanion(const CompanionSite &site, const struct stat &item, Fill fill) {
  const int folder = site.folder();
  HeldDescriptor file(openat(folder, site.companion().c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             item.st_mode & 0666));
  if (file.get() < 0)
    return errno;
  // Taken while the disk's answer to the creation still stands, for the removal of a failure.
  struct stat made {};
  const bool known = fstat(file.get(), &made) == 0;
  int failure = giveItemsOwner(site, file.get(), item);
  if (failure == 0)
    failure = fill(file.get());
  if (close(file.release()) != 0 && failure == 0)
    failure = errno;
  if (failure != 0 && known && TBXNameLeadsTo(folder, site.companion().c_str(), made))
    unlinkat(folder, site.companion().c_str(), 0);
  return failure;
}

// Writes the companion through `fill`: made at its name where none stood (`existing` -1), else
// replaced. One that appeared since it was looked for is judged as any found there.
template <typename Fill>
int writeCompanion(const CompanionSite &site, HeldDescriptor *existing, const struct stat &item,
                   Fill fill) {
  if (existing->get() < 0) {
    if (const int failure = makeCompanion(site, item, fill); failure != EEXIST)
      return failure;
    if (const int failure = openReplaceable(site, existing); failure != 0)
      return failure;
  }
  return replaceCompanion(site, item, fill);
}

// Whether the open companion of `status`, which holds what a change would write again, needs no
// new file either: it already shows what a new one would get of its item `item`, its permission
// bits and owner, or its disk gives every item the same.
bool showsWhatANewOneWould(const CompanionSite &site, const struct stat &status,
                           const struct stat &item) {
  return (status.st_uid == item.st_uid && (status.st_mode & 07777) == (item.st_mode & 0666)) ||
         TBXOwnershipOfDisk(site.folder()) == TBXDiskOwnership::fixedByMount;
}

// What replacing the companion needs (nothing where its site could not be reached): the companion
// that stands at its name, open (-1 when there is none), when it may be replaced, and the status
// of the item, whose permission bits and owner the new one gets.
int prepareReplacement(const CompanionSite &site, HeldDescriptor *existing, struct stat *item) {
  if (site.failure() != 0)
    return site.failure();
  if (int failure = openReplaceable(site, existing); failure != 0)
    return failure;
  return itemStatus(site, item);
}

// What writing a companion anew needs: only the status of the item. Whatever stands at the
// companion's name is judged once the exclusive creation meets it, so a copy writing a companion
// for each of its files asks no look-up of a name that is free. Where the item cannot be looked
// at, the companion's name is judged first, as a replacement judges it.
int prepareNewCompanion(const CompanionSite &site, HeldDescriptor *existing, struct stat *item) {
  if (site.failure() != 0)
    return site.failure();
  if (itemStatus(site, item) == 0)
    return 0;
  return prepareReplacement(site, existing, item);
}

int removeAt(const CompanionSite &site) {
  struct stat status {};
  const HeldDescriptor companion(openAppleDouble(site.folder(), site.companion(), &status));
  if (companion.get() < 0)
    return errno == ENOENT || errno == EACCES ? 0 : errno;
  if (!isThisUsers(site.folder(), status) ||
      !TBXNameLeadsTo(site.folder(), site.companion().c_str(), status))
    return 0;
  return unlinkat(site.folder(), site.companion().c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace

bool TBXDiskKeepsNoAttributes(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

bool TBXKeepsNoAttributesAt(int folder, const char *name) {
  return CFFileGetAttributeAt(folder, name, false, kTBXFinderInfoAttributeName, nullptr, 0) < 0 &&
         TBXDiskKeepsNoAttributes(errno);
}

std::string TBXCompanionName(const std::string &name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos)
    return "._" + name;
  return name.substr(0, slash + 1) + "._" + name.substr(slash + 1);
}

bool TBXIsCompanionOf(int folder, const std::string &name) {
  struct stat status {};
  const HeldDescriptor file(openCompanionOf(folder, name, &status));
  return file.get() >= 0;
}

int TBXOpenCompanionOf(int folder, const std::string &name, struct stat *status) {
  return openCompanionOf(folder, name, status);
}

int TBXCompanionMayBeReplaced(int folder, const std::string &name) {
  const CompanionSite site(folder, name);
  if (site.failure() != 0)
    return site.failure();
  HeldDescriptor existing;
  return openReplaceable(site, &existing);
}

int TBXReadCompanion(int folder, const std::string &name, TBXAppleDoubleContents *contents,
                     bool withFork) {
  struct stat status {};
  const HeldDescriptor file(openCompanionOf(folder, name, &status));
  if (file.get() < 0)
    return errno;
  TBXAppleDoubleEntry fork{};
  return readParts(file.get(), status.st_size, withFork, contents, &fork);
}

int TBXCompanionForkSize(int folder, const std::string &name, uint64_t *size) {
  *size = 0;
  struct stat status {};
  const HeldDescriptor file(openCompanionOf(folder, name, &status));
  if (file.get() < 0)
    return errno == ENOENT ? 0 : errno;
  TBXAppleDoubleEntry fork{};
  std::vector<TBXAppleDoubleEntry> entries;
  if (int failure = forkEntryOf(file.get(), status.st_size, &fork, &entries); failure != 0)
    return failure == ENOENT ? 0 : failure;
  *size = fork.length;
  return 0;
}

int TBXWriteCompanion(int folder, const std::string &name, const TBXAppleDoubleContents &contents) {
  const CompanionSite site(folder, name);
  if (site.failure() != 0)
    return site.failure();
  if (holdsNothing(contents))
    return removeAt(site);
  HeldDescriptor existing;
  struct stat item {};
  if (int failure = prepareNewCompanion(site, &existing, &item); failure != 0)
    return failure;
  const std::string bytes = TBXWriteAppleDouble(contents);
  return writeCompanion(site, &existing, item,
                        [&](int file) { return writeAll(file, bytes.data(), bytes.size()); });
}

int TBXChangeCompanion(int folder, const std::string &name,
                       const std::function<void(TBXAppleDoubleContents &)> &change) {
  const CompanionSite site(folder, name);
  HeldDescriptor existing;
  struct stat item {};
  if (int failure = prepareReplacement(site, &existing, &item); failure != 0)
    return failure;
  TBXAppleDoubleContents contents;
  TBXAppleDoubleEntry fork{kTBXAppleDoubleResourceForkEntry, 0, 0};
  struct stat status {};
  if (existing.get() >= 0)
    if (int failure = CFFileStatusFromDisk(existing.get(), &status) == 0
                          ? readParts(existing.get(), status.st_size, false, &contents, &fork)
                          : errno;
        failure != 0)
      return failure;
  const TBXAppleDoubleContents before = contents;
  change(contents);
  contents.resourceFork.reset();
  if (holdsNothing(contents) && fork.length == 0)
    return removeAt(site);
  if (existing.get() >= 0 && contents.finderInfo == before.finderInfo &&
      contents.attributes == before.attributes && showsWhatANewOneWould(site, status, item))
    return 0;
  const std::string bytes = TBXWriteAppleDoubleBeforeFork(contents, fork.length);
  return writeCompanion(site, &existing, item, [&](int file) {
    if (int failure = writeAll(file, bytes.data(), bytes.size()); failure != 0)
      return failure;
    return copyBytes(existing.get(), fork.offset, fork.length, file);
  });
}

int TBXCopyCompanion(int sourceFolder, const std::string &sourceName, int destinationFolder,
                     const std::string &destinationName) {
  struct stat status {};
  const HeldDescriptor source(openCompanionOf(sourceFolder, sourceName, &status));
  if (source.get() < 0)
    return errno;
  const CompanionSite site(destinationFolder, destinationName);
  HeldDescriptor existing;
  struct stat item {};
  if (int failure = prepareNewCompanion(site, &existing, &item); failure != 0)
    return failure;
  return writeCompanion(site, &existing, item, [&](int file) {
    return copyBytes(source.get(), 0, static_cast<uint64_t>(status.st_size), file);
  });
}

void TBXLeaveOutCompanions(int folder, std::vector<TBXFolderEntry> &entries,
                           TBXCompanionListing listing) {
  auto isListed = [&entries](const std::string &name) {
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), name,
        [](const TBXFolderEntry &entry, const std::string &wanted) { return entry.name < wanted; });
    return found != entries.end() && found->name == name;
  };
  const bool copied = listing == TBXCompanionListing::copiedToDiskWithoutAttributes;
  std::vector<bool> companion(entries.size(), false);
  std::vector<bool> passesWhenCopied(entries.size(), false);
  const std::string *described = nullptr;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const std::string &name = entries[index].name;
    if (name.size() <= 2 || name.compare(0, 2, "._") != 0 || !isListed(name.substr(2)))
      continue;
    if (TBXIsCompanionOf(folder, name.substr(2))) {
      companion[index] = true;
      described = described ? described : &name;
    } else if (copied && passesForCompanionWhenCopied(folder, name.substr(2))) {
      passesWhenCopied[index] = true;
      const std::string folderPath = TBXKernelPathOf(folder);
      syslog(LOG_WARNING,
             "\"%s\" was left out of the copy of its folder: it is no companion of \"%s\" but "
             "would pass for one in the copy",
             (folderPath.empty() ? name : folderPath + "/" + name).c_str(), name.c_str() + 2);
    }
  }
  // Companions go with their items only where the disk keeps them in place of attributes.
  if (!described || !TBXKeepsNoAttributesAt(folder, described->substr(2).c_str()))
    std::fill(companion.begin(), companion.end(), false);
  // Every entry is asked once, in order.
  std::size_t index = 0;
  std::erase_if(entries, [&](const TBXFolderEntry &) {
    const std::size_t asked = index++;
    return companion[asked] || passesWhenCopied[asked];
  });
}

int TBXRemoveCompanion(int folder, const std::string &name) {
  const CompanionSite site(folder, name);
  return site.failure() != 0 ? site.failure() : removeAt(site);
}
