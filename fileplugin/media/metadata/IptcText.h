// IPTC-IIM records (record 1, the envelope, and record 2, the application record) as "##IPTC"
// text blocks, and the Photoshop image resources ("8BIM" blocks) that carry them.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// Appends one block per record-2 dataset, from the first record marker (1C 01 or 1C 02) on. The
// coded character set ESC % G in dataset 1:90 makes `*encoding` UTF-8 for the later records when
// autoUtf8 is set. A record other than 1 or 2, or one whose declared length runs past the data,
// ends the walk with 0. 0; -50 for no data; -302 when bytes convert to no text.
int32_t appendIptcText(const uint8_t *data, uint32_t length, int32_t *encoding, bool autoUtf8,
                       tbx::Text &result);

// Where a resource's data lies in a block that starts with its "8BIM" type and 2-byte id.
struct PhotoshopResourceData {
  uint32_t offset = 0;
  uint32_t size = 0;
};
// The name (a length byte and its bytes, padded to an even length) and the 4-byte size behind the
// 6-byte type and id at `start`. 0; -207 when the name, size field or data run past the block.
int32_t locatePhotoshopResourceData(const uint8_t *block, uint32_t length, uint32_t start,
                                    PhotoshopResourceData *data);

} // namespace varnel
