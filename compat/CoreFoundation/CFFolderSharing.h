// Part of the Core Foundation stand-in, a Linux extension: whether other users may rename items
// in a folder, shared by the temporary folders of Foundation and of PostScript conversions.
#pragma once

#include <sys/stat.h>

// True when no other user can rename or remove this user's items in the folder of this status:
// it is this user's or root's, and only they may change it or it has the sticky bit, as /tmp has.
// The owner of a sticky folder may still rename every entry in it. A folder of our own made
// elsewhere and reached again by its path could be renamed away and another put there.
bool CFFileOthersCannotRenameIn(const struct stat &folder);
