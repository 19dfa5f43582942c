// Writing a byte buffer into the file of a file-spec record, as the export of container data does.
#pragma once

#include "fileplugin/core/ByteChunks.h"
#include "fileplugin/core/PathParameterRecord.h"

#include <cstdint>

namespace varnel {

// Writes the bytes at the end of the file (append) or as its whole new contents. A replace keeps
// the file's former contents, Finder information, resource fork and creation date until every
// new byte is written: a failure (a full disk, a file-size limit, an I/O error) returns its code
// and leaves the file as it was. 0, -50 without a record, -4284 for container data, or the error
// of opening or writing the file.
int32_t writeHostBinaryToFile(FileSpecRecord *record, const void *bytes, uint32_t count,
                              bool append);
// The same with bytes the source hands over a piece at a time, so that they are never held whole
// (but where a replace cannot go through a new file beside the old one); an append that fails is
// cut back to the file's former size.
int32_t writeBytePiecesToFile(FileSpecRecord *record, const BytePieceSource &source, bool append);

} // namespace varnel
