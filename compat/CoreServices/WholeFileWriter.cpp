// One replacement of a file: what stands at its path is looked at, the new contents are staged
// privately, and they take the file's place by rename or are copied into the file itself.
#include "WholeFileWriter.h"

#include "AttributeCompanion.h"
#include "DiskOwnership.h"
#include "FileManagerInternal.h"
#include "FileReplacementInternal.h"
#include "FolderWalk.h"
#include "RenameReplacing.h"
#include "RenameWithoutReplacing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// What commit's rename road answers when the file cannot keep its identity through a rename, and
// when a file appeared at a new file's path meanwhile; nothing has changed then.
constexpr int kWriteIntoFile = -1;
constexpr int kLookAgain = -2;

constexpr char kWriteIntoRefused[] =
    "it keeps its owner, group and links only when written into, which this user may not";

// The folder of a path ("." for a bare name) and the name in it.
void SplitPath(const std::string &path, std::string &folder, std::string &name) {
  const std::size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  folder = slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

// What kind of file stands where a regular file was expected, as a user would name it.
const char *KindOf(mode_t mode) {
  if (S_ISLNK(mode))
    return "a symbolic link";
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  return "not a regular file";
}

int RefusalOf(mode_t mode) {
  if (S_ISLNK(mode))
    return ELOOP;
  if (S_ISDIR(mode))
    return EISDIR;
  return EEXIST;
}

// What stands at the entry `name` of the open folder: 0 with exists false when nothing is there,
// 0 with the status of a regular file, or the errno of a refusal with the reason in error.
int InspectTarget(int folder, const std::string &name, const std::string &path, bool &exists,
                  struct stat &status, std::string &error) {
  exists = false;
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT)
      return 0;
    const int failure = errno;
    error = "cannot write " + path + ": " + std::strerror(failure);
    return failure;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "cannot write " + path + ": it is " + KindOf(status.st_mode) +
            ", which is left as it is; name a regular file";
    return RefusalOf(status.st_mode);
  }
  if (tbxfiles::isLockedAt(folder, name)) {
    error = "cannot write " + path + ": it is locked, and is left as it is";
    return EPERM;
  }
  exists = true;
  return 0;
}

// A rename keeps the file whole only where it has no other name and its open folder may be
// changed; whether the new file can take its owner, group and attributes is tried at the end.
// The process's effective group counts as one of its groups, which group_member does not ask. On a
// disk whose mount gives every item its owner and mode, the new file shows the same as the old; on
// a share checked by its server, an owner that differs from this user's relaxes nothing.
// Where the disk numbers nodes by path (sshfs without use_ino), what stands at the staged name
// shows the staged file's number whoever put it there, and someone who may rename in the file's
// folder may have put another folder in the staging folder's place: no new file is placed by
// rename there, and the file is written in place, as `cat >` writes it, its server keeping its
// owner and mode.
bool RenameMayKeep(const struct stat &target, int folder) {
  const uid_t user = geteuid();
  const bool ownGroup = target.st_gid == getegid() || group_member(target.st_gid) != 0;
  const TBXDiskKind disk = TBXKindOfDisk(folder);
  const bool keepsOwner = user == 0 || (target.st_uid == user && ownGroup) ||
                          disk.ownership == TBXDiskOwnership::fixedByMount;
  return target.st_nlink == 1 && keepsOwner && disk.namesShowOneInodeNumber &&
         faccessat(AT_FDCWD, TBXPathThroughDescriptor(folder).c_str(), W_OK | X_OK, AT_EACCESS) ==
             0;
}

// Where an entry of an open folder is now, for error texts: the kernel's name of the folder.
std::string ShownPathOf(int folder, const std::string &name) {
  std::string folderPath = TBXKernelPathOf(folder);
  if (folderPath.empty())
    folderPath = TBXPathThroughDescriptor(folder);
  return folderPath == "/" ? "/" + name : folderPath + "/" + name;
}

// A failure to give the new file what the file has that the process may not give, or that the
// file system keeps only on the file itself: the file is written into instead.
bool MayNotGive(int failure) {
  return failure == EPERM || failure == EACCES || failure == ENOTSUP || failure == EOPNOTSUPP ||
         failure == EROFS;
}

// The file's exclusive lock, waited for a bounded time (tbxreplace::lockWithin).
int LockForCopy(int file, int waitMilliseconds) {
  return tbxreplace::lockWithin(file, LOCK_EX, waitMilliseconds);
}

int LockWaitMilliseconds(const TBXReplacementOptions &options) {
  return tbxreplace::lockWaitMilliseconds(options);
}

bool SameItem(const struct stat &one, const struct stat &other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The file at a name held under its exclusive lock while a replacement's rename puts the new file
// in its place, so that the system's own replacements of one file take turns: two processes that
// exchange at once would each find the other's new file at the path and take it for a stranger's.
// The new file is held under its own lock as well, from before it takes the name until the
// rename's checks are done: a writer who finds it at the name at once waits for its turn on it.
// The lock is taken as a copy into the file takes it, a bounded wait; where it cannot be taken (a
// file this user may not read, a disk without locks, a reader who holds a shared lock past the
// wait) the rename goes on unlocked, as it did before, and its checks still hold.
class ReplacedFileLock {
public:
  ReplacedFileLock(int folder, const char *name, const struct stat &expected, int newFile,
                   int waitMilliseconds)
      : descriptor_(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)),
        newFile_(flock(newFile, LOCK_EX | LOCK_NB) == 0 ? newFile : -1) {
    struct stat found {};
    if (descriptor_ < 0) {
      moved_ = errno == ENOENT;
      return;
    }
    if (fstat(descriptor_, &found) != 0 || !SameItem(found, expected)) {
      moved_ = true;
      return;
    }
    if (LockForCopy(descriptor_, waitMilliseconds) != 0)
      return;
    // Held: the name must still lead to the file, or a writer who held it before replaced it.
    moved_ = fstatat(folder, name, &found, AT_SYMLINK_NOFOLLOW) != 0 || !SameItem(found, expected);
  }
  ~ReplacedFileLock() {
    if (descriptor_ >= 0)
      close(descriptor_);
    if (newFile_ >= 0)
      flock(newFile_, LOCK_UN);
  }
  ReplacedFileLock(const ReplacedFileLock &) = delete;
  ReplacedFileLock &operator=(const ReplacedFileLock &) = delete;

  // The name no longer leads to the file looked at: another writer replaced it.
  bool moved() const { return moved_; }

private:
  int descriptor_;
  int newFile_;
  bool moved_ = false;
};

// Syncs a folder, also one open only as a path; a file system that cannot is passed over, as the
// rename it would make lasting has been made.
void SyncFolder(int folder, const std::string &path) {
  if (fsync(folder) == 0 || errno != EBADF)
    return;
  const int readable = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable >= 0) {
    fsync(readable);
    close(readable);
  }
}

// The staged files of this process's live replacements, each with the file another replacement
// of this process put in its place (a writer that writes the staged file by name through a
// replacement of its own, as a movie export does), held open: the only file other than its own
// that a replacement takes as its new contents. Nothing else found at a staged name is taken,
// whoever it shows as made by.
class ReplacedStagedFiles {
public:
  void add(const struct stat &staged) {
    const std::lock_guard<std::mutex> lock(mutex_);
    replacements_.try_emplace(keyOf(staged), -1);
  }
  void remove(const struct stat &staged) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = replacements_.find(keyOf(staged));
    if (found == replacements_.end())
      return;
    if (found->second >= 0)
      close(found->second);
    replacements_.erase(found);
  }
  // A replacement put the file open as `replacement` where `replaced` was: kept when `replaced`
  // is a live replacement's staged file.
  void replaced(const struct stat &replaced, int replacement) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = replacements_.find(keyOf(replaced));
    if (found == replacements_.end())
      return;
    const int held = fcntl(replacement, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
      return;
    if (found->second >= 0)
      close(found->second);
    found->second = held;
  }
  // The file put in the staged file's place, handed over (the caller closes it), or -1.
  int take(const struct stat &staged) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = replacements_.find(keyOf(staged));
    if (found == replacements_.end())
      return -1;
    return std::exchange(found->second, -1);
  }

private:
  static std::pair<dev_t, ino_t> keyOf(const struct stat &status) {
    return {status.st_dev, status.st_ino};
  }
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, int> replacements_;
};

ReplacedStagedFiles &replacedStagedFiles() {
  static ReplacedStagedFiles files;
  return files;
}

} // namespace

TBXFileReplacement::~TBXFileReplacement() {
  abandon();
}

int TBXFileReplacement::fail(int failure, const std::string &what, std::string &error) {
  error = "cannot write " + path_ + ": " + what + ": " + std::strerror(failure);
  abandon();
  return failure;
}

void TBXFileReplacement::abandon() {
  releaseStaged();
  if (folder_ >= 0)
    close(folder_);
  folder_ = -1;
}

void TBXFileReplacement::releaseStaged() {
  heldForReferences_.reset();
  if (stagedIsOurs_) {
    // The name goes only while it leads to the file made for it, or to the one a replacement of
    // this process put in its place; the file is closed first, as a FUSE disk keeps the name of a
    // file still open under a hidden one, which would keep its staging folder.
    struct stat named {
    }, held{};
    const bool remove =
        stagingFolder_ >= 0 && !stagedName_.empty() && staged_ >= 0 &&
        fstatat(stagingFolder_, stagedName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstat(staged_, &held) == 0 && (SameItem(named, held) || holdReplacedStaged(named) == 0);
    if (staged_ >= 0)
      close(staged_);
    staged_ = -1;
    if (remove) {
      unlinkat(stagingFolder_, stagedName_.c_str(), 0);
      TBXRemoveCompanion(stagingFolder_, stagedName_);
    }
    tbxreplace::StagingFolder folder{stagingFolder_, stagingPath_, stagingParent_, stagingName_,
                                     stagingStatus_};
    tbxreplace::releaseStagingFolder(folder);
    replacedStagedFiles().remove(madeStatus_);
  } else if (stagingFolder_ >= 0) {
    close(stagingFolder_);
  }
  if (staged_ >= 0)
    close(staged_);
  staged_ = -1;
  madeStatus_ = {};
  stagingFolder_ = stagingParent_ = -1;
  stagedIsOurs_ = false;
  stagingPath_.clear();
  stagingName_.clear();
  stagedName_.clear();
  stagingStatus_ = {};
}

int TBXFileReplacement::inspect(bool &exists, struct stat &target, std::string &error) {
  if (int refused = InspectTarget(folder_, name_, path_, exists, target, error)) {
    abandon();
    return refused;
  }
  if (exists && options_.newFileOnly)
    return fail(EEXIST, "it exists, and is left as it is", error);
  return 0;
}

int TBXFileReplacement::start(const std::string &path, std::string &error,
                              const TBXReplacementOptions &options) {
  abandon();
  keptPath_.clear();
  path_ = path;
  options_ = options;
  SplitPath(path, folderPath_, name_);
  if (name_.empty() || name_ == "." || name_ == "..") {
    error = "cannot write \"" + path + "\": it names no file";
    return EINVAL;
  }
  std::string reason;
  if (int failure = TBXDescriptorPathsWork(&reason)) {
    error = "cannot write " + path + ": " + reason;
    return failure;
  }
  folder_ = open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be searched but not read is still written to; only its sync is passed over.
  if (folder_ < 0 && errno == EACCES)
    folder_ = open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    const int failure = errno;
    error = "cannot write " + path + ": " + std::strerror(failure);
    return failure;
  }
  return 0;
}

int TBXFileReplacement::begin(const std::string &path, std::string &error,
                              const TBXReplacementOptions &options) {
  if (int failure = start(path, error, options))
    return failure;
  bool exists = false;
  struct stat target {};
  if (int refused = inspect(exists, target, error))
    return refused;
  struct stat folderStatus {};
  if (fstat(folder_, &folderStatus) != 0)
    return fail(errno, "cannot read its folder", error);
  const bool renameMayKeep = exists && RenameMayKeep(target, folder_);
  // A file that keeps its identity only when written into, and that may not be written, is
  // refused before its new contents are made.
  if (exists && !renameMayKeep && faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0 &&
      errno == EACCES)
    return fail(EACCES, kWriteIntoRefused, error);
  // A new file is staged in its folder, where it gets what a file made there gets.
  const tbxreplace::Placement placement = !exists         ? tbxreplace::Placement::besideFile
                                          : renameMayKeep ? tbxreplace::Placement::sameFileSystem
                                                          : tbxreplace::Placement::anywhere;
  return stage(static_cast<int>(placement), folderStatus.st_dev, error);
}

int TBXFileReplacement::stage(int placement, dev_t device, std::string &error) {
  tbxreplace::StagingFolder folder;
  std::string reason;
  if (int failure = tbxreplace::openStagingFolder(
          folder_, folderPath_, device, static_cast<tbxreplace::Placement>(placement),
          tbxreplace::stagedPrefixes(options_), LockWaitMilliseconds(options_), folder, reason)) {
    error =
        "cannot write " + path_ + ": cannot make a private folder for its new contents: " + reason;
    abandon();
    return failure;
  }
  stagedIsOurs_ = true;
  stagingFolder_ = folder.descriptor;
  stagingPath_ = folder.path;
  stagingParent_ = folder.parent;
  stagingName_ = folder.name;
  stagingStatus_ = folder.status;
  staged_ = tbxreplace::createStagedFile(stagingFolder_, options_, stagedName_);
  if (staged_ < 0) {
    stagedName_.clear();
    return fail(errno, "cannot create the new file in " + stagingPath_, error);
  }
  if (fstat(staged_, &madeStatus_) != 0)
    return fail(errno, "cannot read the new file's status", error);
  replacedStagedFiles().add(madeStatus_);
  holdStagingForReferences();
  tbxreplace::reportStep(TBXReplacementStep::staged, 0);
  return 0;
}

int TBXFileReplacement::beginWithCompleteFile(const std::string &path, int completeFolder,
                                              const std::string &completeName, std::string &error,
                                              const TBXReplacementOptions &options) {
  if (int failure = start(path, error, options))
    return failure;
  stagingFolder_ = fcntl(completeFolder, F_DUPFD_CLOEXEC, 0);
  if (stagingFolder_ < 0)
    return fail(errno, "cannot hold the folder of its new contents", error);
  stagedName_ = completeName;
  staged_ = openat(stagingFolder_, stagedName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (staged_ < 0 || fstat(staged_, &status) != 0)
    return fail(errno, "cannot open its new contents " + shownStagedPath(), error);
  if (!S_ISREG(status.st_mode) || !TBXShowsAsMadeByThisUser(stagingFolder_, status, 07777))
    return fail(EINVAL, "its new contents " + shownStagedPath() + " are no file of this user",
                error);
  holdStagingForReferences();
  return 0;
}

int TBXFileReplacement::writeStaged(const std::function<int(int descriptor)> &write,
                                    std::string &error) {
  if (staged_ < 0) {
    error = "cannot write " + path_ + ": no new contents were staged";
    return EINVAL;
  }
  int failure = write(staged_);
  if (failure != 0 && restageForRoom(failure, error) == 0)
    failure = write(staged_);
  if (failure != 0 && error.empty())
    error = stagedWriteFailure(failure);
  return failure;
}

std::string TBXFileReplacement::stagedWriteFailure(int failure) const {
  struct stat fileFolder {
  }, staging{};
  const bool onAnotherDisk = fstat(folder_, &fileFolder) == 0 &&
                             fstat(stagingFolder_, &staging) == 0 &&
                             staging.st_dev != fileFolder.st_dev;
  return "cannot write " + path_ +
         (onAnotherDisk ? ": writing its new contents in " + stagingPath_ + " failed: "
                        : ": writing failed: ") +
         std::strerror(failure);
}

int TBXFileReplacement::restageForRoom(int failure, std::string &error) {
  const bool outOfRoom = failure == ENOSPC || failure == EDQUOT || failure == EFBIG;
  struct stat fileFolder {
  }, staging{};
  error = stagedWriteFailure(failure);
  if (!outOfRoom || staged_ < 0 || !stagedIsOurs_ || fstat(folder_, &fileFolder) != 0 ||
      fstat(stagingFolder_, &staging) != 0 || staging.st_dev == fileFolder.st_dev)
    return failure;
  releaseStaged();
  std::string reason;
  if (stage(static_cast<int>(tbxreplace::Placement::besideFile), fileFolder.st_dev, reason) != 0) {
    error += "; nor could they be staged beside it: " + reason;
    return failure;
  }
  error.clear();
  return 0;
}

std::string TBXFileReplacement::heldStagedPath() const {
  return stagingFolder_ < 0 ? std::string() : TBXPathThroughDescriptor(stagingFolder_, stagedName_);
}

std::string TBXFileReplacement::shownStagedPath() const {
  return ShownPathOf(stagingFolder_, stagedName_);
}

void TBXFileReplacement::holdStagingForReferences() {
  struct stat status {};
  const int descriptor = fcntl(stagingFolder_, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0)
    return;
  if (fstat(descriptor, &status) != 0) {
    close(descriptor);
    return;
  }
  heldForReferences_ = tbxfiles::holdFolder(
      descriptor, tbxfiles::indexOfPath(TBXPathThroughDescriptor(stagingFolder_)), status);
}

int TBXFileReplacement::commit(std::string &error,
                               const std::function<int(const std::string &)> &finish) {
  if (staged_ < 0) {
    error = "cannot write " + path_ + ": no new contents were staged";
    return EINVAL;
  }
  if (int failure = holdStagedAtItsName(true, error))
    return failure;
  // Each look again follows a file that appeared at the path, mostly another writer's turn: as
  // many are taken as the lock's wait allows, and never fewer than eight.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMilliseconds(options_));
  for (int attempt = 0; attempt < 8 || std::chrono::steady_clock::now() < deadline; ++attempt) {
    // Looked at again: what stands there now is what is replaced.
    bool exists = false;
    struct stat target {};
    if (int refused = inspect(exists, target, error))
      return refused;
    const int renamed = replaceByRename(exists ? &target : nullptr, error, finish);
    if (renamed == kLookAgain)
      continue;
    if (renamed != kWriteIntoFile)
      return renamed;
    return writeIntoFile(target, error, finish);
  }
  return fail(EBUSY, "files kept appearing at its path", error);
}

int TBXFileReplacement::replaceByRename(const struct stat *target, std::string &error,
                                        const std::function<int(const std::string &)> &finish) {
  struct stat staged {
  }, folder{};
  if (fstat(staged_, &staged) != 0 || fstat(folder_, &folder) != 0)
    return fail(errno, "cannot read the new file's status", error);
  if (target != nullptr) {
    if (staged.st_dev != target->st_dev || !RenameMayKeep(*target, folder_))
      return kWriteIntoFile;
    const char *step = nullptr;
    const int failure =
        tbxreplace::giveIdentity(staged_, TBXPathThroughDescriptor(folder_, name_), *target, step);
    if (failure != 0)
      return MayNotGive(failure) ? kWriteIntoFile : fail(failure, step, error);
  } else {
    if (staged.st_dev != folder.st_dev)
      return fail(ENOENT, "it was removed while the new contents were written", error);
    if (fchmod(staged_, tbxreplace::modeOfNewFileIn(folder_, options_.newFileMode)) != 0 &&
        !TBXDiskFixesOwnersModesAndTimes(staged_, errno))
      return fail(errno, "cannot give the new file its mode", error);
  }
  if (finish)
    if (int failure = finish(heldStagedPath()))
      return fail(failure, "cannot finish it", error);
  if (fsync(staged_) != 0)
    return fail(errno, "cannot sync the new contents", error);
  tbxreplace::reportStep(TBXReplacementStep::stagedSynced, 0);
  // The file's turn is held only from here to the rename's checks, never through a sync: a sync
  // on a busy disk can outlast the turn's wait of every other writer of the file, which would
  // then rename unlocked beside it. A file replaced before the turn was had may have had another
  // identity, which is given again.
  std::optional<ReplacedFileLock> turn;
  if (target != nullptr) {
    turn.emplace(folder_, name_.c_str(), *target, staged_, LockWaitMilliseconds(options_));
    if (turn->moved())
      return kLookAgain;
  }
  // Checked once more at the moment of the rename: only the file this replacement holds takes the
  // path's place.
  if (int failure = holdStagedAtItsName(false, error))
    return failure;
  bool secondNameLeft = false;
  if (target != nullptr) {
    if (const int exchanged = exchangeIntoPlace(*target, error); exchanged != 0)
      return exchanged;
  } else if (int placed = placeNewFile(error, secondNameLeft); placed != 0) {
    return placed;
  }
  // The name is the file's now. On a disk that keeps no attributes, the file keeps its own
  // companion where it is, and what was given the staged file in its companion goes.
  if (target != nullptr) {
    TBXRemoveCompanion(stagingFolder_, stagedName_);
    replacedStagedFiles().replaced(*target, staged_);
  }
  if (!secondNameLeft)
    stagedName_.clear();
  tbxreplace::reportStep(TBXReplacementStep::renamed, 0);
  turn.reset();
  SyncFolder(folder_, folderPath_);
  tbxreplace::reportStep(TBXReplacementStep::folderSynced, 0);
  abandon();
  return 0;
}

int TBXFileReplacement::holdStagedAtItsName(bool takeReplacement, std::string &error) {
  struct stat named {
  }, held{};
  if (fstatat(stagingFolder_, stagedName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(errno, "the new file " + shownStagedPath() + " is gone", error);
  if (fstat(staged_, &held) != 0)
    return fail(errno, "cannot read the new file's status", error);
  if (SameItem(named, held) || (takeReplacement && holdReplacedStaged(named) == 0))
    return 0;
  return fail(EBUSY,
              "the new file " + shownStagedPath() +
                  " was replaced by a file this replacement did not make, which is left there",
              error);
}

int TBXFileReplacement::holdReplacedStaged(const struct stat &named) {
  if (!stagedIsOurs_)
    return -1;
  const int replacement = replacedStagedFiles().take(madeStatus_);
  if (replacement < 0)
    return -1;
  struct stat status {};
  if (fstat(replacement, &status) != 0 || !SameItem(status, named)) {
    close(replacement);
    return -1;
  }
  close(staged_);
  staged_ = replacement;
  return 0;
}

int TBXFileReplacement::exchangeIntoPlace(const struct stat &target, std::string &error) {
  if (renameat2(stagingFolder_, stagedName_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE) !=
      0) {
    const int failure = errno;
    // A disk that takes no rename flags (NFS, most FUSE mounts) renames what was checked above.
    if (TBXRenameFlagsRefused(failure) &&
        TBXRenameReplacing(stagingFolder_, stagedName_.c_str(), folder_, name_.c_str()) == 0)
      return 0;
    const int refused = TBXRenameFlagsRefused(failure) ? errno : failure;
    if (refused == EPERM || refused == EACCES)
      return kWriteIntoFile;
    return fail(refused, "cannot rename the complete file into place", error);
  }
  // The path leads to the held file and the staged name to the file replaced, or the exchange is
  // undone: a file put at either name meanwhile is never the one that stays.
  struct stat placed {
  }, displaced{}, held{};
  const bool heldPlaced = fstat(staged_, &held) == 0 &&
                          fstatat(folder_, name_.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0 &&
                          SameItem(placed, held);
  const bool targetDisplaced =
      fstatat(stagingFolder_, stagedName_.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameItem(displaced, target);
  if (heldPlaced && targetDisplaced) {
    unlinkat(stagingFolder_, stagedName_.c_str(), 0);
    return 0;
  }
  if (renameat2(stagingFolder_, stagedName_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE) !=
      0) {
    const int failure = errno;
    stagedName_.clear();
    return fail(failure,
                "the new file or the file was replaced during the rename, and putting them back "
                "failed",
                error);
  }
  if (heldPlaced)
    return kLookAgain;
  return fail(EBUSY,
              "the new file " + shownStagedPath() +
                  " was replaced by a file this replacement did not make, which is left there",
              error);
}

int TBXFileReplacement::placeNewFile(std::string &error, bool &secondNameLeft) {
  secondNameLeft = false;
  if (TBXRenameWithoutReplacing(stagingFolder_, stagedName_.c_str(), folder_, name_.c_str()) != 0) {
    if (errno == EEXIST)
      return options_.newFileOnly ? fail(EEXIST, "it appeared, and is left as it is", error)
                                  : kLookAgain;
    return fail(errno, "cannot rename the complete file into place", error);
  }
  // A disk that shows each name of a file with its own number may keep the staged name as a
  // second link: it is left for the release, which removes it while it leads to the held file.
  struct stat named {
  }, held{};
  secondNameLeft = fstatat(stagingFolder_, stagedName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                   fstat(staged_, &held) == 0 && SameItem(named, held);
  return 0;
}

int TBXFileReplacement::writeIntoFile(const struct stat &target, std::string &error,
                                      const std::function<int(const std::string &)> &finish) {
  const int file = openat(folder_, name_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0)
    return fail(errno, kWriteIntoRefused, error);
  // The system's own writers of the file wait for each other, a bounded time: two copies never
  // interleave, and a reader who holds the file for ever does not hold the write with it.
  const int waitMilliseconds = LockWaitMilliseconds(options_);
  if (int failure = LockForCopy(file, waitMilliseconds); failure != 0) {
    close(file);
    if (failure != EBUSY)
      return fail(failure, "cannot lock it", error);
    return fail(failure,
                "another process held its lock (a reader's or a writer's) for " +
                    std::to_string(waitMilliseconds) + " ms, and it is left as it is",
                error);
  }
  struct stat opened {};
  if (fstat(file, &opened) != 0 || opened.st_dev != target.st_dev ||
      opened.st_ino != target.st_ino) {
    close(file);
    return fail(EBUSY, "it was replaced while the new contents were written", error);
  }
  struct stat staged {};
  if (fstat(staged_, &staged) != 0 || fsync(staged_) != 0) {
    const int failure = errno;
    close(file);
    return fail(failure, "cannot sync the new contents", error);
  }
  tbxreplace::reportStep(TBXReplacementStep::stagedSynced, 0);
  // While they are copied, the complete new contents are kept under a name of their own that no
  // later replacement removes, synced with their folder: only a crash or a failing disk during
  // the copy can cut the file, and then they remain.
  const std::string tail = stagedName_.starts_with(options_.stagedPrefix)
                               ? stagedName_.substr(options_.stagedPrefix.size())
                               : stagedName_;
  std::string kept;
  int keepFailure = EEXIST;
  for (int number = 0; number < 1000 && kept.empty(); ++number) {
    const std::string candidate =
        options_.keptPrefix + (number == 0 ? tail : std::to_string(number) + "-" + tail);
    if (TBXRenameWithoutReplacing(stagingFolder_, stagedName_.c_str(), stagingFolder_,
                                  candidate.c_str()) == 0)
      kept = candidate;
    else if ((keepFailure = errno) != EEXIST)
      break;
  }
  if (kept.empty()) {
    close(file);
    return fail(keepFailure, "cannot keep the new contents while they are copied", error);
  }
  stagedName_ = kept;
  // A folder held only to reach what is inside it cannot be synced through its descriptor.
  if (fsync(stagingFolder_) != 0 && errno != EBADF && errno != EINVAL) {
    const int failure = errno;
    close(file);
    return fail(failure, "cannot sync the folder of the kept new contents", error);
  }
  if (finish)
    if (int failure = finish(path_)) {
      close(file);
      return fail(failure, "cannot finish it", error);
    }
  const char *step = nullptr;
  bool changed = false;
  const int failure =
      tbxreplace::copyIntoFile(staged_, file, static_cast<uint64_t>(staged.st_size), step, changed);
  close(file);
  if (failure != 0 && !changed)
    return fail(failure, step, error);
  if (failure != 0) {
    // The file has changed: the kept contents stay, and the answer says where they are.
    const std::string keptPath = shownStagedPath();
    stagedName_.clear();
    error = "cannot write " + path_ + ": " + step + ": " + std::strerror(failure) +
            "; it holds part of its new contents, which are kept whole in " + keptPath;
    abandon();
    keptPath_ = keptPath;
    return failure;
  }
  abandon();
  return 0;
}

int TBXWriteWholeFile(const std::string &path, const std::function<int(int descriptor)> &write,
                      std::string &error,
                      const std::function<int(const std::string &complete)> &finish,
                      const TBXReplacementOptions &options) {
  TBXFileReplacement replacement;
  if (int failure = replacement.begin(path, error, options))
    return failure;
  if (int failure = replacement.writeStaged(write, error))
    return failure;
  return replacement.commit(error, finish);
}

int TBXWriteAllBytes(int descriptor, const void *bytes, std::size_t length) {
  const auto *next = static_cast<const unsigned char *>(bytes);
  while (length > 0) {
    const ssize_t count = ::write(descriptor, next, length);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      return errno;
    if (count == 0)
      return EIO;
    next += count;
    length -= static_cast<std::size_t>(count);
  }
  return 0;
}
