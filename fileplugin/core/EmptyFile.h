// Creating empty files with a creator and type, the building block of the functions that create
// files and of rewrites into a new destination.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// Creates an empty file at the path with that creator and type in its Finder information (each 0
// when its flag is set; a file with neither gets no Finder information). -48 when the item
// exists, also when it appears between the check and the creation, which never touches it. With
// an out pointer the caller receives a record of the new file (with its POSIX path when the
// options hold 0x4) and frees it.
int32_t createEmptyFile(bool noCreator, bool noType, const tbx::Text &path, uint32_t creator,
                        uint32_t type, FileSpecRecord **newFileOut, uint32_t options);
// The creation step of createEmptyFile on a record made for the new file: -48 when the record
// names an existing item, the record maker's code when it is not parent-only.
int32_t createEmptyFileAtRecord(const FileSpecRecord *record, uint32_t creator, uint32_t type,
                                FSRef *newRefOut);
// Hands the caller a record of a new item, with its POSIX path when the options hold 0x4; 0 for
// a null out pointer.
int32_t handOutRecordOfRef(const FSRef &ref, FileSpecRecord **out, uint32_t options);

} // namespace varnel
