// Reading a block of a file at an offset, and finding a byte string in an open file.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include <cstdint>
#include <memory>

namespace varnel {

// Reads `count` bytes at `offset` (0 or -1: up to the end) of the record's file, which it opens
// and closes; fewer at the end of the file. An offset beyond a known size becomes 0 with `clamp`,
// else gives -39; -4243 for "everything" of a file without a known size; -4212 for a skip read
// that delivers nothing. On a failure nothing is handed out.
int32_t readFileBlock(FileSpecRecord *record, int64_t offset, int64_t count, bool clamp,
                      std::unique_ptr<uint8_t[]> *buffer, uint32_t *length);

// Searches the open file from `*position` on for the pattern (with ignoreCase, A to Z of the file
// match the pattern's small letters). On a match `*position` becomes its offset and `*found` is
// set; the end of the file is no error (0, position unchanged, found clear). -50 for an empty
// pattern or no record; else a read error.
int32_t findBytesInFile(FileSpecRecord *record, const uint8_t *pattern, uint32_t patternLength,
                        bool ignoreCase, int64_t *position, bool *found);

} // namespace varnel
