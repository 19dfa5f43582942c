// The text writers (VnFile_SetContents, VnFile_AppendContents, VnFile_SetContentsOfFile,
// VnFile_AppendToFile and their steps) and VnFile_ExportToFile.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_AppendContents.
int32_t appendContentsImpl(int16_t id, const tbx::ExprEnv &environment,
                           const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_SetContents.
int32_t setContentsImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_AppendToFile with its step.
int32_t appendToFileImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_SetContentsOfFile with its step.
int32_t setContentsOfFileImpl(int16_t id, const tbx::ExprEnv &environment,
                              const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_ExportToFile.
int32_t exportToFileImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

// Writes the text, encoded without a byte-order mark, into an existing file: at its end, or as
// its whole new contents. A failure leaves the file as it was (an append is cut back to the
// former size). 0 or an error code.
int32_t writeTextToFile(FileSpecRecord *record, const tbx::Text &text, int32_t encoding,
                        bool append);

} // namespace varnel
