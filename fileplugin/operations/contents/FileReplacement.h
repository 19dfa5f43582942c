// Replacing the contents of an open file so that either all new bytes are in it or the file is
// left as it was.
#pragma once

#include "fileplugin/core/ByteChunks.h"

#include <cstdint>
#include <string>

namespace varnel {

// Gives the file at `path`, open as `descriptor`, the new contents, which the source hands over a
// piece at a time. Where the file can be replaced by a sibling file with the same owner, mode and
// extended attributes (one link, a folder we may write), the pieces go there as they come and the
// sibling takes the file's place by rename once the last is written; otherwise they are gathered
// and the space is reserved in the file itself before it is overwritten. Returns 0 or the Mac OS
// code of the failure (the source's own among them), and leaves the file as it was on a failure.
int32_t replaceFileContents(const std::string &path, int descriptor, const BytePieceSource &source);

} // namespace varnel
