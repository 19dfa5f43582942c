// Writing a byte buffer into the file of a file-spec record, as the export of container data does.
#pragma once

#include "fileplugin/core/ByteChunks.h"
#include "fileplugin/core/PathParameterRecord.h"

#include <cstdint>
#include <string>

namespace varnel {

// Writes the bytes at the end of the file (append) or as its whole new contents. A replace goes
// through the system's file replacement (CoreServices/WholeFileWriter.h): the file keeps its
// former contents until every new byte is written and synced, and keeps its Finder information,
// resource fork, rights, owner, group, links and creation date; a failure (a full disk, a
// file-size limit, an I/O error) returns its code and leaves the file as it was. 0, -50 without a
// record, -4284 for container data, or the error of opening or writing the file.
int32_t writeHostBinaryToFile(FileSpecRecord *record, const void *bytes, uint32_t count,
                              bool append);
// The same with bytes the source hands over a piece at a time, so that they are never held whole;
// an append opens the file with O_APPEND, and one that fails is cut back to the file's former
// size only while everything after it reads back as the append's own bytes (-4301 otherwise).
int32_t writeBytePiecesToFile(FileSpecRecord *record, const BytePieceSource &source, bool append);
// Writes the pieces as the whole contents of the file at the POSIX path through a replacement;
// with newFileOnly, only as a new file (-48 when one exists or appears meanwhile). 0 or the code.
int32_t replaceFileWithBytePieces(const std::string &path, const BytePieceSource &source,
                                  bool newFileOnly);

} // namespace varnel
