// VnFile_ExchangeFiles and its step: two files trade places, so that each path then names what
// the other named.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <functional>

namespace varnel {

// VnFile_ExchangeFiles with its step.
int32_t exchangeFilesImpl(int16_t id, const tbx::ExprEnv &environment,
                          const tbx::DataVect &parameters, tbx::Data &result);

// Moves one file to a free path, never replacing anything; across file systems by copy and
// delete. 0 or the error.
using FileMove = std::function<int32_t(const char *from, const char *to)>;
int32_t moveFileToFreePath(const char *from, const char *to);

// Swaps two files through a temporary name beside the second, made from the second file's own
// name, with three moves. A failed second or third move undoes the moves made before it, so that
// each file is back at its own path.
int32_t exchangeFilesByMoving(const FileSpecRecord *first, const FileSpecRecord *second,
                              const FileMove &move = moveFileToFreePath);

} // namespace varnel
