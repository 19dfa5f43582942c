// What the POSIX file and folder copies share: the buffer of copies the kernel cannot make, one
// file copied between folders, and an item's status copied between two open descriptors.
#pragma once

#include "fileplugin/core/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

// The buffer of the copies that the kernel cannot make itself: allocated once for a whole tree and
// never filled with zeros first.
class CopyBuffer {
public:
  static constexpr std::size_t kBytes = 1 << 20;
  char *bytes() {
    if (!bytes_)
      bytes_.reset(new char[kBytes]);
    return bytes_.get();
  }
  std::size_t size() const { return kBytes; }

private:
  std::unique_ptr<char[]> bytes_;
};

// Where an item lies: the open folder that holds it and its name there (AT_FDCWD and a path),
// where its companion "._name" lies on a disk that keeps no extended attributes (no name:
// unknown).
struct ItemPlace {
  int folder = -1;
  const char *name = nullptr;
};

// Copies the open regular file `input`, which lies at `source`, to a new file `destinationName` of
// the folder `destinationFolder` (AT_FDCWD and a path), with its data and status; the new file is
// created exclusively and never through a link, and removed again when the copy fails, while its
// name still leads to it. A copy whose name no longer leads to it once complete (someone renamed
// it away while it was filled) answers -43 and is emptied through its descriptor where it stands.
// Its status once complete goes to *made when given. 0 or the error. Tests act on the new file as
// it is made, through TBXSetNewItemHook.
int32_t copyOpenFileAt(int input, const ItemPlace &source, int destinationFolder,
                       const char *destinationName, CopyBuffer &buffer,
                       struct stat *made = nullptr);

// Owner and group where the process may set them, mode, every extended attribute (after the
// mode, so that an access-control list stays as it was), then the access and modification times.
// On a disk that keeps no attributes, the Finder information, resource fork and user attributes
// go into the item's companion "._name" at `to` instead; a source on such a disk gives what its
// companion at `from` keeps (the companion is copied whole, of any size, where the destination's
// disk keeps none either).
bool copyDescriptorStatus(int source, int destination, const struct stat &status,
                          const ItemPlace &from, const ItemPlace &to);
// For a folder that stays closed to everyone but its maker until a whole copy is complete: every
// extended attribute (or its companion, as above), an access-control list made to give no one
// but the owner anything, and the times; givePrivateItemItsOwnerAndMode then gives it (open with
// O_PATH or otherwise) the owner, group and mode of `status`, which also gives the list's mask and
// others theirs back.
bool copyStatusKeepingPrivate(int source, int destination, const struct stat &status,
                              const ItemPlace &from, const ItemPlace &to);
bool givePrivateItemItsOwnerAndMode(int item, const struct stat &status);

} // namespace varnel
