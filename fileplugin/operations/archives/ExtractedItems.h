// Moving the items an archive tool extracted into a private staging folder into their
// destination, through descriptors: no item lands outside the destination, even where an earlier
// archive or another user put a link in it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace varnel {

// The refusal of an archive whose items would go through something in the destination that is
// not a folder (a link planted there, or a file), where the archive has a folder.
inline constexpr int32_t kExtractedItemThroughLinkError = -1407; // errFSNotAFolder

// Whether a folder the tool wrote at the top of the staging folder stands for an entry of the
// archive's own ("name/"), rather than one it made for entries inside it: 0 or the error of
// finding out.
using ListedFolderTest = std::function<int32_t(const std::string &name, bool *listed)>;

// What a move of extracted items has to tell beyond its answer: an item of someone else's that an
// undone replacement brought into the staging folder, put back into the destination under a free
// name (its path as the user named the destination), or, where no name took it, left in the
// staging folder, which must then be kept (its name there).
struct ExtractionNotes {
  std::string putBack;
  bool keepWorkFolder = false;
};

// Moves everything in the staging folder into the destination folder (both open folders on one
// file system, reached through their descriptors only). All the items are checked before any moves:
// when an item of the archive would go through a link or a file of the destination, nothing moves
// and the answer is -1407; a file where the destination has a folder gives -48. At the top, what
// exists already refuses the archive (-48) unless `overwrite`: every file, and every folder
// `isListedFolder` says the archive lists; a folder the archive only implies is merged. Below the
// top, a folder that exists is merged, and an item that exists as a file or link is replaced when
// `overwrite`, else kept. 0, or the error. `shownDestination` is the destination's path as the
// user named it, for *notes.
int32_t moveExtractedItems(int stagingFolder, int destinationFolder,
                           const std::string &shownDestination, bool overwrite,
                           const ListedFolderTest &isListedFolder, ExtractionNotes *notes);

} // namespace varnel
