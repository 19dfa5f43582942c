// The "##EXIF", "##GPS" and "##INTEROP" blocks of a metadata text turned back into a little-endian
// TIFF structure (IFD0, the EXIF, GPS and interoperability directories and their values) through
// a fixed table of tag directories and types.
#pragma once

#include "fileplugin/media/metadata/SetMetaDataRequest.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <vector>

namespace varnel {

enum class ExifDirectory { None, Ifd0, Exif, Gps, Interop };

// The TIFF type a block's tag is written with, and its directory; 0 (and None) for a dropped tag.
// `section` is kExifSection, kGpsSection or kInteropSection.
uint16_t exifTagTypeAndDirectory(const SetMetaDataRequest &request, int32_t section, int32_t tag,
                                 ExifDirectory *directory);

// Builds the TIFF block of the text's blocks (empty for an empty text). 0; -108 when a directory
// holds more than 398 entries or the values or the block outgrow their room (2 bytes per text
// character plus 2,007); or a text conversion error.
int32_t writeExifSegment(const SetMetaDataRequest &request, const tbx::Text &metadata,
                         int32_t encoding, std::vector<uint8_t> *block);

} // namespace varnel
