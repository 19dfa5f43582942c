// VnFile_GetContents: a file's data, or a stretch of it, as host text in one of the plug-in's
// encodings.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// Files whose size cannot be learned (pipes, devices) are read in pieces of this size.
inline constexpr uint32_t kContentsChunkSize = 102400;

// VnFile_GetContents.
int32_t getContentsImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);

// Reads `count` bytes (-1 or 0: up to the end) from `start` and decodes them into the text,
// which is written only when bytes were read. A start at or past the end reads nothing. 0 or an
// error code; the end of the file is no error.
int32_t readFileContentsAsText(FileSpecRecord *record, uint32_t start, int32_t count,
                               int32_t encoding, tbx::Text &text);

// How many leading bytes of the buffer form whole characters of the encoding: a multi-byte
// sequence cut at the end is left for the next piece.
std::size_t wholeCharacterLength(const uint8_t *bytes, std::size_t length, int32_t encoding);

} // namespace varnel
