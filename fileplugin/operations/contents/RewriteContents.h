// VnFile_InsertContents and VnFile_Substitute with their steps: a text inserted at a byte
// position, and every occurrence of a text replaced, in the file itself or into a new file.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_InsertContents with its step.
int32_t insertContentsImpl(int16_t id, const tbx::ExprEnv &environment,
                           const tbx::DataVect &parameters, tbx::Data &result);
// VnFile_Substitute with its step.
int32_t substituteImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                       tbx::Data &result);

// Copies the source to the destination with the text, encoded, inserted after `position` bytes
// (at the end when the source is shorter), then the source's resource fork. Both records are
// passed unopened and are closed again.
int32_t insertTextIntoStream(FileSpecRecord *source, FileSpecRecord *destination,
                             const tbx::Text &text, uint32_t position, int32_t encoding);

} // namespace varnel
