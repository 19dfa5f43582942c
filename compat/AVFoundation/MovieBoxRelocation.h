// Puts a freshly muxed movie's movie box ahead of its media data, with new metadata boxes, so
// that a reader can start from the front of the file (a network-ready movie).
#pragma once

#include <string>

namespace avfoundation {

// Writes `outputPath` (which must not exist) from the muxer's file at `muxedPath` (file type
// box first, movie box last): the file type box, the movie box with its "udta" and "meta"
// children replaced by `metadataBoxes` and every chunk offset moved by the movie box's new
// size, then the media data. 0, or the Linux errno of the failure (EINVAL for a layout this
// does not handle, EFBIG for a 32-bit chunk offset that would overflow). The output is synced
// before success is reported; on failure it may be left behind for the caller to remove.
int writeMovieBoxFirst(const std::string &muxedPath, const std::string &outputPath,
                       const std::string &metadataBoxes);

} // namespace avfoundation
