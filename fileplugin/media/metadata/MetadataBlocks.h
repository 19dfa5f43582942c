// The metadata text blocks in which image metadata crosses to the host and back: CR, "##EXIF ",
// the tag number, CR, the value, CR, "##END " and the number (likewise "##IPTC", "##INTEROP",
// "##GPS"), and the parser that finds them again.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// Finds the first block of the section ("##IPTC", "##EXIF", "##GPS", "##INTEROP"; matched
// without case), gives its number and value and removes the block from the text (with the CR in
// front of it and the rest of its end line), so that repeated calls walk the section's blocks in
// text order while other text stays in place. False when no further block can be read: no header,
// a header line without a number, or no CR "##END" behind it. The value may hold CRs and be empty.
bool parseMetadataBlocks(tbx::Text &metadata, const char *sectionName, int32_t *number,
                         tbx::Text &value, uint32_t *valueLength);

} // namespace varnel
