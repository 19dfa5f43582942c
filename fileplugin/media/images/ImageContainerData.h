// Container data holding one encoded image, as thumbnails and icons hand their images to the host:
// the image stream ("JPEG" or "PNGf"), SIZE, and FNAM when a file name is given.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// 0, -50 for null bytes (nothing added), or the SDK's error of the image or SIZE stream; streams
// added before a failure stay in the container.
int32_t buildJpegContainerData(const void *bytes, uint32_t count, int16_t width, int16_t height,
                               const tbx::Text &name, tbx::BinaryData &container);
int32_t buildPngContainerData(const void *bytes, uint32_t count, int16_t width, int16_t height,
                              const tbx::Text &name, tbx::BinaryData &container);

} // namespace varnel
