// Part of the Core Services stand-in, a Linux extension: the one way every tool, stand-in and
// plug-in replaces a file (images, PDF pages, converted documents, bookmark files, preferences,
// file contents rewritten by the file plug-in, movies with new metadata).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// How a file is replaced, whoever replaces it:
//
// - The new contents are written into a staged file that only this user can read (created with
//   mode 0600 in a folder only this user may change: the per-user temporary folder, or a private
//   ".TemporaryItems.<uid>" folder in the shared temporary folder when it has the sticky bit, or
//   beside the file), so nobody reads them beyond what the replaced file allows; the file's own
//   mode is given to them only when they are complete.
// - What a replacement makes (its staging folder, the staged file) it holds by descriptor from
//   creation to removal and never reaches by name again: another user who may rename entries in
//   the file's folder can move the staging folder away or put another in its place, and the new
//   contents still go where they belong, into nobody else's file. A staging folder is removed only
//   while its name still leads to it.
// - Only the staged file it made and holds takes the file's place (or the file another
//   replacement of this process put at the staged name, as a writer that writes by name through
//   a replacement of its own does), never a file found there that merely shows this user as its
//   owner: the staged name is checked at the moment of the rename, and where the disk exchanges
//   two names, the exchange is checked and undone when either name leads elsewhere (on a disk that
//   takes no rename flags, the check just before the rename is what there is). A staged file that
//   is gone or replaced answers an error, and the path is left as it was.
// - They are synced to the disk before they take the file's place, and the file's folder is
//   synced after the rename, so that a power cut leaves the old contents or the new ones.
// - The file keeps its owner, group, mode, access-control list, extended attributes (Finder
//   information and resource fork among them) and creation date, as far as the process may give
//   them to a new file: root gives all of them, the file's owner a group it belongs to.
// - Where the process may not (another user's file, a group it is no member of, a file with more
//   than one hard link, an attribute it cannot set, a folder it may not change), the file keeps
//   its identity instead: once the new contents are complete and synced, they are kept under the
//   kept prefix (synced with their folder), the file is locked against the system's other writers
//   (flock, exclusive), the space is reserved in it (where the file system cannot reserve, or
//   where the disk may report a refused write only at a later sync, as FUSE disks and network
//   shares do, the part beyond the file's end is written first and synced before any old byte is
//   overwritten, and the file cut back when that fails) and they are copied into it from the kept
//   file. A file that cannot be written so is refused before anything
//   changes, and no file ever gets a new owner.
// - A failure answers an error and leaves the file as it was, with one exception: when the copy
//   into the file fails after it wrote into its old bytes (a disk error, a full disk filling the
//   holes of a sparse file), the file holds part of the new contents, the complete ones stay kept,
//   and changedBeforeFailing() says so with keptPath() naming them (the error text names them too).
// - A kill never leaves the path holding a partial file, but for one during the copy into a file,
//   which leaves it part new and part old with the complete new contents kept, as above. Until the
//   rename, or until that copy begins, only the staged file is written. A staged file that a
//   killed process left is removed by the next replacement staging in that folder; a kept one is
//   never removed. After a power cut the file holds its former contents or all of the new ones on
//   the rename road, and on the copy road what a kill leaves (the kept contents survive where the
//   staging folder is on a disk, not in a temporary file system).
// - A new file gets what a file made in its folder gets (the mode under the umask or the folder's
//   default access-control list, the group of a set-group-id folder).
// - A link, folder, device node, FIFO or socket at the path is left as it is and refused (ELOOP
//   for a link, EISDIR for a folder, EEXIST otherwise), as is a file locked in its Finder flags
//   (EPERM). Every failure's text names the path and what failed.

// The names of a replacement's staged file.
struct TBXReplacementOptions {
  // The staged file's name begins with this; a staged file of this beginning, or of the default
  // one, in a staging folder no replacement holds was left by a killed one and is removed.
  std::string stagedPrefix = ".tbx-staged-";
  // Follows the prefix: empty for a random text. A number is added while the name is taken.
  std::string stagedName;
  // Ends the name (an extension a writer needs, with its "."), or empty.
  std::string stagedExtension;
  // The new contents are kept under this beginning (in place of the staged one) while they are
  // copied into a file that keeps its identity.
  std::string keptPrefix = ".tbx-kept-";
  // The mode asked for a new file, which the umask or the folder's default access-control list
  // narrows as for open(2).
  mode_t newFileMode = 0666;
  // The replacement only makes a new file: a file at the path, also one that appears meanwhile,
  // answers EEXIST and is left as it is.
  bool newFileOnly = false;
  // How long a copy into a file that keeps its identity waits for the file's lock, which any
  // process that may read the file can hold (a shared flock), before it answers EBUSY with the
  // file left as it is: in milliseconds, or below 0 for the setting TBX_FILE_LOCK_WAIT_MS
  // (default 5000).
  int lockWaitMilliseconds = -1;
};

// One replacement of the file at a path: begin, write the new contents into the staged file,
// commit. Without a commit (or after a failed one) the path is left as it was and the staged file
// is removed.
class TBXFileReplacement {
public:
  TBXFileReplacement() = default;
  ~TBXFileReplacement();
  TBXFileReplacement(const TBXFileReplacement &) = delete;
  TBXFileReplacement &operator=(const TBXFileReplacement &) = delete;

  // Looks at what stands at the path and makes the staged file, empty and open for reading and
  // writing. 0, or the errno of a refusal with `error` saying what failed on which path.
  int begin(const std::string &path, std::string &error, const TBXReplacementOptions &options = {});
  // As begin, with new contents this process already wrote complete into the entry
  // `completeName` of the open folder `completeFolder`, a folder only it may change and that it
  // holds: that file takes the path's place (or is copied into the file where the file keeps its
  // identity); whatever remains of it is the caller's.
  int beginWithCompleteFile(const std::string &path, int completeFolder,
                            const std::string &completeName, std::string &error,
                            const TBXReplacementOptions &options = {});
  // Runs `write` on the staged file's descriptor (it answers 0 or the errno of its failure). When
  // it runs out of room (ENOSPC, EDQUOT, EFBIG) in a staging folder on another disk than the
  // file's (a small temporary folder), the new contents are staged again on the file's own disk,
  // beside it, and `write` runs once more on the new, empty staged file: a temporary folder that
  // cannot hold them never fails a file whose disk can. 0, or the errno with `error` saying what
  // failed, naming the staging folder that had no room when it is not on the file's disk. The path
  // is left as it was either way.
  int writeStaged(const std::function<int(int descriptor)> &write, std::string &error);

  // The staged file: a descriptor for writing, and for writers that write by name a path that
  // the kernel resolves through the held staging folder (TBXPathThroughDescriptor), valid in this
  // process until commit or abandon. File Manager references made from it reach the staged file
  // through the held folder as well.
  int descriptor() const { return staged_; }
  std::string heldStagedPath() const;

  // Puts the new contents in the file's place as above: 0, or the errno with `error` saying what
  // failed, the path then left as it was unless changedBeforeFailing(). `finish`, when given, is
  // called with the held path of the complete new file before it takes the file's place (or with
  // the file's own path, before the new contents are copied into it), for what is set by path
  // (catalogue information); 0 or an errno.
  int commit(std::string &error,
             const std::function<int(const std::string &complete)> &finish = {});
  // Removes the staged file; the path is left as it was.
  void abandon();

  // After a failed commit: whether the copy into the file had changed it, and where its complete
  // new contents are kept then.
  bool changedBeforeFailing() const { return !keptPath_.empty(); }
  const std::string &keptPath() const { return keptPath_; }

  // After the new contents ran out of room as writeStaged says (`failure` the errno): stages
  // again beside the file, with an empty staged file, for the caller to write them again. 0 when
  // it did; else `failure`, with `error` naming the staging folder that had no room.
  int restageForRoom(int failure, std::string &error);

private:
  int start(const std::string &path, std::string &error, const TBXReplacementOptions &options);
  // Takes a staging folder where the placement allows and makes the staged file in it.
  int stage(int placement, dev_t device, std::string &error);
  // Removes the staged file and lets go of its staging folder; the file's folder stays open.
  void releaseStaged();
  // The text of a failed write of the new contents: the staging folder is named only where it
  // lies on another disk than the file (the temporary folder), the one the user may need to make
  // room on; beside the file it is a name of ours that would only mislead.
  std::string stagedWriteFailure(int failure) const;
  int fail(int failure, const std::string &what, std::string &error);
  // What stands at the path, looked at as begin and commit do: 0, or the refusal (abandoned).
  int inspect(bool &exists, struct stat &target, std::string &error);
  int replaceByRename(const struct stat *target, std::string &error,
                      const std::function<int(const std::string &)> &finish);
  int writeIntoFile(const struct stat &target, std::string &error,
                    const std::function<int(const std::string &)> &finish);
  // The staged name leads to the held file, or (with `takeReplacement`) to the file a replacement
  // of this process put in its place, which is held from then on: 0, or the failure (abandoned)
  // with `error`.
  int holdStagedAtItsName(bool takeReplacement, std::string &error);
  // Holds the file a replacement of this process put in the staged file's place when `named`, the
  // status of what stands at the staged name, is that file: 0, else -1.
  int holdReplacedStaged(const struct stat &named);
  // Exchanges the held file with the file (status `target`) and checks both names, undoing the
  // exchange when either leads elsewhere; a disk without the exchange renames. 0 when the file
  // took the path, else what replaceByRename answers.
  int exchangeIntoPlace(const struct stat &target, std::string &error);
  // Renames the held file to the path where nothing stands: 0, or what replaceByRename answers.
  // `secondNameLeft` says that the staged name still leads to the file (a disk that shows each
  // name of a file with its own number keeps it after the rename), for the release to remove.
  int placeNewFile(std::string &error, bool &secondNameLeft);

  // Holds the staging folder for references made from the held staged path.
  void holdStagingForReferences();
  // The staging folder and the staged file as a reader of an error text would find them.
  std::string shownStagedPath() const;

  std::string path_, folderPath_, name_;
  int folder_ = -1;
  // The staged file: open, in the staging folder (held, and made in stagingParent_ under
  // stagingName_ when it was) under stagedName_. stagingPath_ is where the folder was made, for
  // error texts only.
  int staged_ = -1;
  int stagingFolder_ = -1, stagingParent_ = -1;
  std::string stagingPath_, stagingName_, stagedName_;
  struct stat stagingStatus_ {};
  // The staged file as it was made, by which the file another replacement puts in its place is
  // found.
  struct stat madeStatus_ {};
  std::shared_ptr<void> heldForReferences_;
  bool stagedIsOurs_ = false;
  std::string keptPath_;
  TBXReplacementOptions options_;
};

// Writes the file at `path` whole through a replacement: `write` fills the staged file's
// descriptor and answers 0 or the errno of its failure (run once more where writeStaged says).
// When it fails, or throws (the exception
// goes on to the caller), or anything else fails, the path is left as it was. `finish` as for
// TBXFileReplacement::commit. 0, or the errno with `error` saying what failed on which path.
int TBXWriteWholeFile(const std::string &path, const std::function<int(int descriptor)> &write,
                      std::string &error,
                      const std::function<int(const std::string &complete)> &finish = {},
                      const TBXReplacementOptions &options = {});

// Writes all of the bytes to the descriptor, going on after interruptions: 0 or the errno.
int TBXWriteAllBytes(int descriptor, const void *bytes, std::size_t length);

// For tests that watch a replacement, act on its folders at a chosen point as another user would,
// or stop the process there as a kill would: the observer is called at each step (`staged` once
// the staged file is made, before anything is written into it) with the bytes copied into the
// file so far (null: none).
enum class TBXReplacementStep { staged, stagedSynced, renamed, folderSynced, copiedIntoFile };
void TBXObserveFileReplacements(void (*observer)(TBXReplacementStep step, uint64_t bytes));
