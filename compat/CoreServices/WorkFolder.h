// Part of the Core Services stand-in, a Linux extension: a private folder the process makes for
// its own work in a folder that others may change (an archive's expansion, a movie's export),
// held by descriptor from creation to removal and never reached by name again.
#pragma once

#include <sys/stat.h>

#include <string>

// Opens the folder `name` that the caller has just made in the open folder `parent` (mkdirat with
// `mode`), never through a link, and answers its descriptor (read-only, close-on-exec) only when
// it is still that folder as far as the disk can tell: on the mount of `parent` (never a disk
// someone mounted at the name), empty and, on a disk that keeps owners and modes, a folder of
// this user's without any permission beyond `mode` (a set-group-id bit taken from the parent
// aside); on a disk whose mount fixes every item's owner and mode, any empty folder (the disk
// learned by TBXKindOfDiskInFolderJustMade). Someone who may
// write the parent may have renamed it and put an item of theirs, or of the caller's, under its
// name meanwhile (or taken it away): -1 with errno EEXIST then, or the errno of an open that
// failed otherwise (no descriptor left). Its status goes to *status. Tests act on the new folder
// first, through TBXSetNewItemHook.
int TBXOpenFolderJustMade(int parent, const char *name, mode_t mode, struct stat *status);

// How many fresh random names a maker of a private folder tries before it gives up: a name is
// taken only by chance, and a folder refused as swapped is left where it is, so that someone who
// swaps every new folder gets a failure, not a folder littered with the caller's.
constexpr int TBXFreshNameAttempts = 4;

class TBXWorkFolder {
public:
  TBXWorkFolder() = default;
  // Removes the folder with what is left in it, as remove() does.
  ~TBXWorkFolder();
  TBXWorkFolder(const TBXWorkFolder &) = delete;
  TBXWorkFolder &operator=(const TBXWorkFolder &) = delete;

  // Makes the folder `prefix` and six random characters, mode 0700, in the open folder `parent`
  // (which it keeps a descriptor of), and holds it: 0, or the errno of the failure.
  int make(int parent, const std::string &prefix);
  bool made() const { return descriptor_ >= 0; }

  // The folder, open for reading (for *at() calls, and for a child's fchdir).
  int descriptor() const { return descriptor_; }
  // The folder it was made in, and the name it was made under (someone may have renamed it since:
  // only the descriptors are to be trusted).
  int parent() const { return parent_; }
  const std::string &name() const { return name_; }
  // A path to the folder, or to an entry of it, that the kernel resolves through the descriptor;
  // only for this process, as a child does not inherit the descriptor.
  std::string path(const std::string &entry = {}) const;

  // Removes the folder and its tree while its name in the parent still leads to it; where someone
  // renamed it away, the item now under its name is left as it is (ESTALE), and what the folder
  // holds is removed through its descriptor (nobody else may change a folder of mode 0700), the
  // folder itself from where it was moved (TBXRemoveHeldOwnTree). Either way the descriptors are
  // closed: 0 or the errno.
  int remove();
  // Leaves the folder with what is in it where it is, for contents the caller has told the user
  // about (complete new contents kept after a failure), and closes the descriptors.
  void keep();

private:
  int parent_ = -1, descriptor_ = -1;
  std::string name_;
  struct stat status_ {};
};
