// VnFile_SetMetaData, VnFile_SetMovieMetaData and their steps: one kind of metadata written into a
// JPEG or a movie, either into a new file or back into the source through a temporary file.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/SetMetaDataRequest.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_SetMetaData and VnFile_SetMovieMetaData with their steps. The result is "0", or "$$" and
// the code of the failure; whatever fails, the source keeps its former contents and a destination
// this call created is removed.
int32_t setMetaDataImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);

// The writers' text encoding: Mac Roman, Windows Latin or UTF-8 as the request and switches
// ask, else the call's encoding when it is one of those three, else the platform's.
int32_t metaDataWriterEncoding(const SetMetaDataRequest &request, const char *switches,
                               int32_t callEncoding);

// Writes the metadata into the destination: a movie through the companion bundle (which must
// leave a non-empty file there, else -2003), an image by emptying the destination and copying
// the JPEG with the new segment into it.
int32_t writeMetaDataToFile(int16_t id, const SetMetaDataRequest &request, FileSpecRecord *source,
                            FileSpecRecord *destination, const char *switches,
                            const tbx::Text &metadata, int32_t encoding);

} // namespace varnel
