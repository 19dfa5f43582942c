// Replacing the contents of an open file so that either all new bytes are in it or the file is
// left as it was.
#pragma once

#include <cstdint>
#include <string>

namespace varnel {

// Gives the file at `path`, open as `descriptor`, the new contents. Where the file can be
// replaced by a sibling file with the same owner, mode and extended attributes (one link, a
// folder we may write), the new bytes go there first and the sibling takes the file's place by
// rename; otherwise the space is reserved in the file itself before it is overwritten. Returns 0
// or the Mac OS code of the failure.
int32_t replaceFileContents(const std::string &path, int descriptor, const void *bytes,
                            uint32_t count);

} // namespace varnel
