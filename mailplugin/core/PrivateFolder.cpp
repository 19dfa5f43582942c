// Opening private folders with their ownership and mode checked on the opened folder itself.
#include "mailplugin/core/PrivateFolder.h"

#include <CoreServices/PrivateFolderAtPath.h>

int openPrivateFolder(const std::string &path, PrivateFolderAccess access) {
  // Others may read (0755) or not even enter (0700); on a disk whose mount gives every item one
  // owner and mode (a USB disk, a share with forced owners), any folder there is as private as
  // one can be.
  return TBXOpenPrivateFolderAtPath(
      path, access == PrivateFolderAccess::othersShutOut ? mode_t(0700) : mode_t(0755), true);
}
