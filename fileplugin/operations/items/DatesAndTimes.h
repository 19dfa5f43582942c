// The nine date and time getters and VnFile_SetTimestampCreated, VnFile_SetTimestampModified
// with their steps: an item's creation, modification and last-access dates as host dates, times
// and timestamps.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// 4230, 4231, 4232, 4233, 4250, 4251, 4291, 4292 and 4293.
int32_t getFileDateTimeImpl(int16_t id, const tbx::ExprEnv &environment,
                            const tbx::DataVect &parameters, tbx::Data &result);
// 4285, 4286, 7285 and 7286.
int32_t setTimestampImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

// The creation and modification dates as 1904-based local seconds; the first failure's code (the
// creation count is set when only the modification date fails).
int32_t getCatalogDates(const FileSpecRecord *record, uint32_t *created, uint32_t *modified);
// Writes the modification date for ids 4286 and 7286, the creation date for any other id.
int32_t setCatalogDate(int16_t id, const FileSpecRecord *record, uint32_t seconds);

} // namespace varnel
