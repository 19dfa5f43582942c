// The walk of an EXIF structure (a small TIFF: header, directories of 12-byte entries, values) in
// either byte order into "##EXIF", "##INTEROP" and "##GPS" text blocks, every tag by number and
// every value in the text form of its TIFF type.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/MetaDataRequest.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// The sections of the blocks: IFD0 and the EXIF directory, GPS, interoperability.
inline constexpr int32_t kExifSection = 1;
inline constexpr int32_t kGpsSection = 3;
inline constexpr int32_t kInteropSection = 4;

struct ExifEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t valueOffset = 0; // the value field read as a 32-bit number
};

// Reads `length` bytes at the record's position and appends the blocks asked for. 0; -302 for a
// short read or a broken structure (byte order, magic, a directory offset or entry table outside
// the block, an empty directory); -4249 for a corrupt last entry of IFD0; -4280 for an ASCII value
// that is not UTF-8 when UTF-8 is chosen; or the read error.
int32_t appendExifText(FileSpecRecord *record, const MetaDataRequest &request, uint32_t length,
                       int32_t encoding, tbx::Text &result);
// The same over a block already in memory.
int32_t appendExifTextFromBlock(const uint8_t *block, uint32_t length,
                                const MetaDataRequest &request, int32_t encoding,
                                tbx::Text &result);
// Appends one block for one entry; `valueField` is the entry's raw 4-byte value field. 0, -4249
// (type above 12 or a value outside the block: "<CORRUPT EXIF TAG>") or -4280.
int32_t formatExifTagValue(const MetaDataRequest &request, int32_t section, const uint8_t *block,
                           uint32_t length, const ExifEntry &entry, const uint8_t valueField[4],
                           bool littleEndian, bool altitudeReference, const char *header,
                           int32_t encoding, tbx::Text &result);

} // namespace varnel
