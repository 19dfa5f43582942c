// The nine date and time getters and VnFile_SetTimestampCreated, VnFile_SetTimestampModified
// with their steps: an item's creation, modification and last-access dates as host dates, times
// and timestamps.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_GetDateCreated, VnFile_GetDateModified, VnFile_GetTimestampCreated,
// VnFile_GetTimestampModified, VnFile_GetTimeCreated, VnFile_GetTimeModified,
// VnFile_GetDateLastAccessed, VnFile_GetTimeLastAccessed and VnFile_GetTimeStampLastAccessed.
int32_t getFileDateTimeImpl(int16_t id, const tbx::ExprEnv &environment,
                            const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_SetTimestampCreated and VnFile_SetTimestampModified with their steps.
int32_t setTimestampImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

// Writes the modification date for VnFile_SetTimestampModified and its step, the creation date
// for any other id.
int32_t setCatalogDate(int16_t id, const FileSpecRecord *record, uint32_t seconds);

} // namespace varnel
