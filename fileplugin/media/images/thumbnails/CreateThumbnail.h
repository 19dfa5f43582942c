// VnFile_CreateThumbnail and the "Create Thumbnail" script step: a small image of a file as
// container data, or "$$" and the error.
#pragma once

#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/images/ImageScaling.h"
#include "fileplugin/media/images/thumbnails/ThumbnailRoads.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_CreateThumbnail(switches; filePath; {thumbnailName}), and its step with the path,
// name, size, make-square and type parameters at positions 1 to 5. Always 0; the result is the
// container, or "$$" and the code in the locale of parameter 0.
int32_t createThumbnailImpl(int16_t id, const tbx::ExprEnv &environment,
                            const tbx::DataVect &parameters, tbx::Data &result);

// Runs the roads the switches choose for the item (null when no record could be made) when
// recordStatus is 0, and judges the outcome, retrying through the raw road where the judging asks
// for it. The container collects what the successful road made.
int32_t runThumbnailRoads(ThumbnailOptions *options, const ThumbnailItem *item,
                          int32_t recordStatus, bool isRawFile, const tbx::Text &name,
                          tbx::BinaryData &container);

} // namespace varnel
