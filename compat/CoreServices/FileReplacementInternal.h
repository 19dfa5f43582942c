// Part of the Core Services stand-in: the pieces of a file replacement (WholeFileWriter.h), shared
// by its files only.
#pragma once

#include "WholeFileWriter.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tbxreplace {

// Where a staged file may lie: in the file's own folder (so that a new file gets what a file made
// there gets), on the file's file system (so that it can be renamed into place), or anywhere
// (where it is only read back).
enum class Placement { besideFile, sameFileSystem, anywhere };

// A folder only this user may change, held (a shared lock on its descriptor) while a replacement
// stages its file in it: the per-user temporary folder when it is private, else
// ".TemporaryItems.<uid>" made in the shared temporary folder when it has the sticky bit (for a
// file it reaches) or in the file's own folder (a fresh private ".TemporaryItems.<uid>-XXXXXX"
// beside that name when someone else has it).
struct StagingFolder {
  int descriptor = -1;
  // Where it was when it was taken, for error texts only: it is reached by its descriptor.
  std::string path;
  // The folder it was made in, and its name there, which it leaves when empty while that name
  // still leads to it.
  int parent = -1;
  std::string name;
  struct stat status {};
};

// Takes a staging folder for a file of the open folder `fileFolder` (at `fileFolderPath`, on
// `device`); the staged files of a prefix that killed replacements left in it are removed first,
// when no other replacement holds it. Its shared lock is waited for `waitMilliseconds` at most:
// a folder someone else holds locked beyond that is passed over for a fresh one made beside it.
// 0, or the errno with `reason`.
int openStagingFolder(int fileFolder, const std::string &fileFolderPath, dev_t device,
                      Placement placement, const std::vector<std::string> &prefixes,
                      int waitMilliseconds, StagingFolder &folder, std::string &reason);
// Lets go of the folder; one that was made for replacements goes when it is empty and no other
// replacement holds it.
void releaseStagingFolder(StagingFolder &folder);

// The beginnings of the staged files a replacement with these options clears: its own and the
// default one.
std::vector<std::string> stagedPrefixes(const TBXReplacementOptions &options);

// Creates the staged file, mode 0600, in the folder under a free name made from the options:
// the descriptor (and the name), or -1 with errno.
int createStagedFile(int folder, const TBXReplacementOptions &options, std::string &name);

// Gives the staged file open as `staged` (one this replacement made and holds, never one found at
// a name) the owner, group, extended attributes, access-control list, mode and creation date of
// the file at `targetPath` (a path through its held folder), whose status is `target`: 0, or the
// errno of what this process may not give it (`step` says what). A disk whose mount fixes owners
// and modes excuses a refused change of them; the new file is never more open than the file.
int giveIdentity(int staged, const std::string &targetPath, const struct stat &target,
                 const char *&step);
// The mode open(2) gives a file made with `requested` in the open folder: narrowed by the
// folder's default access-control list when it has one, else by the umask.
mode_t modeOfNewFileIn(int folder, mode_t requested);

// Copies `size` bytes of the staged file into the file open as `target` from its start and cuts
// it there, then syncs it: 0 or the errno, with `step` saying what failed and `changed` whether
// any byte of the file had been written by then. The space is reserved first; where the file
// system cannot reserve it, or the disk may report a refused write only later (FUSE, network
// shares: TBXDiskRefusesWritesAtOnce), the part beyond the file's end is written first (and synced
// on such a disk) and the file cut back to its length when that fails, so that a full disk changes
// nothing.
int copyIntoFile(int staged, int target, uint64_t size, const char *&step, bool &changed);

void reportStep(TBXReplacementStep step, uint64_t bytes);

// How long a replacement waits for a lock: the option, else the setting TBX_FILE_LOCK_WAIT_MS,
// else the default (5000 ms).
int lockWaitMilliseconds(const TBXReplacementOptions &options);
// Takes the lock `operation` (LOCK_SH or LOCK_EX) on the open item, polled against a deadline
// `waitMilliseconds` away. 0 once locked, 0 without a lock where the file system keeps none (NFS
// without a lock manager answers ENOLCK: the work goes on unlocked, as editors do there), EBUSY
// once the wait is over, or the errno of another failure.
int lockWithin(int descriptor, int operation, int waitMilliseconds);

} // namespace tbxreplace
