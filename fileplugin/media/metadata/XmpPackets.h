// The XMP packet of a PNG file, and the header fix-up every XMP reader applies: the byte-order
// mark of "<?xpacket begin=" is written as the visible text 0xEFBBBF.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// Appends the packet of the file's "XML:com.adobe.xmp" iTXt chunk as UTF-8 text, wrapped. 0; -50
// without a record; -2026 for no PNG or no such chunk; -39 for a cut chunk header; -302 for a
// chunk whose data the file does not hold; -4280 for invalid UTF-8; or the file's error.
int32_t readXmpPacket(FileSpecRecord *record, tbx::Text &text);
// Replaces the first "<?xpacket begin=" with a double-quoted byte-order mark by
// "<?xpacket begin=\"0xEFBBBF\""; any other text stays as it is.
void wrapXmpPacket(tbx::Text &text);

} // namespace varnel
