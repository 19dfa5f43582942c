// Whether an expansion left out any entry of its archive, told from what it wrote: unzip's exit
// status says "warnings" alike for an entry it skipped and for a folder whose mode or times a disk
// would not keep, and nothing of a link a disk cannot hold or of two entries a disk that folds
// case writes into one item.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace varnel {

// True when each of `names` (entry names as the listing gives them; one ending in "/" is a folder;
// "__MACOSX/" entries aside) stands below the open folder `expanded`, reached without following
// a link, a folder where the name says so, and under its own name among its folder's entries: on a
// disk that folds case, two entries whose names differ only in case are one item, which the
// second name finds too. False as soon as one is missing, or cannot be looked up there at all (an
// absolute name, one through ".." or a link, a kernel without openat2): nothing is taken as
// written then. Each name is looked for as unzip writes it: without a leading "/", "." and ".."
// components and a version number (";1"); an entry whose name the listing shows with a control
// character ("^" and a letter, which unzip writes otherwise) is not looked for. Each of `links`
// (names among `names` the listing shows as symbolic links) must stand as a link: on a disk that
// refuses links unzip may leave the file it wrote in a link's place.
bool everyListedEntryIsIn(int expanded, const std::vector<std::string> &names,
                          const std::set<std::string> &links = {});

// Removes the file unzip wrote below the open folder `expanded` in the place of each of `links`
// (names among `names` the listing shows as symbolic links) that the disk would not make a link:
// a regular file holding the link's text, not an item of the archive. A name the archive lists for
// another entry too is left alone.
void removeLinkPlaceholders(int expanded, const std::vector<std::string> &names,
                            const std::set<std::string> &links);

} // namespace varnel
