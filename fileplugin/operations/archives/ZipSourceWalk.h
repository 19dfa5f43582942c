// The walk over what zip is about to archive, so that an archive that left a name out never
// passes for the whole tree.
#pragma once

#include <cstdint>
#include <string>

namespace varnel {

// The longest name zip stores whole: longer names it cuts, or leaves out with a warning only.
inline constexpr std::size_t kLongestZipName = 4095;

// Walks the item `operand` of the open working folder (or, for ".", everything inside it) as
// zip -r -y will, through directory descriptors and never through a link, and counts the entries
// the archive must hold: every file, link and folder. Refuses at once what zip would leave out: a
// FIFO, a device or a socket (-23), a folder that may not be read (its errno mapped, -47 for
// one closed to the caller), a name of more than kLongestZipName bytes as zip names it (-37).
int32_t countZipEntries(int workingFolder, const std::string &operand, uint64_t *entries);

} // namespace varnel
