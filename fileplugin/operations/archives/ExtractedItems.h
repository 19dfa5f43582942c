// Moving the items an archive tool extracted into a private staging folder into their
// destination, through descriptors: no item lands outside the destination, even where an earlier
// archive or another user put a link in it.
#pragma once

#include <cstdint>
#include <string>

namespace varnel {

// The refusal of an archive whose items would go through something in the destination that is
// not a folder (a link planted there, or a file), where the archive has a folder.
inline constexpr int32_t kExtractedItemThroughLinkError = -1407; // errFSNotAFolder

// Moves everything in the staging folder into the destination folder (both paths of existing
// folders on one file system). A folder of the archive that exists as a folder in the destination
// is merged; an item that exists as a file or link is replaced when `overwrite`, else kept. All
// the items are checked before any moves: when an item of the archive would go through a link or
// a file of the destination, nothing moves and the answer is -1407; a file where the destination
// has a folder gives -48. 0, or the error.
int32_t moveExtractedItems(const std::string &stagingFolder, const std::string &destinationFolder,
                           bool overwrite);

} // namespace varnel
