// Builds the container streams of one encoded image in the order the host stores them.
#include "fileplugin/media/images/ImageContainerData.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/ErrorCodes.h"

namespace varnel {

namespace {

int32_t buildImageContainerData(uint32_t streamType, const void *bytes, uint32_t count,
                                int16_t width, int16_t height, const tbx::Text &name,
                                tbx::BinaryData &container) {
  if (!bytes)
    return kParameterError;
  tbx::QuadCharUniquePtr type;
  type->SetMacType(streamType);
  if (tbx::errcode error = container.Add(*type, count, bytes); error != 0)
    return error;
  if (tbx::errcode error = container.AddSIZEData(width, height); error != 0)
    return error;
  // The name is a courtesy to the host: an image without it is still whole.
  if (name.GetSize() > 0)
    container.AddFNAMData(name);
  return 0;
}

} // namespace

int32_t buildJpegContainerData(const void *bytes, uint32_t count, int16_t width, int16_t height,
                               const tbx::Text &name, tbx::BinaryData &container) {
  return buildImageContainerData(makeFourCharCode('J', 'P', 'E', 'G'), bytes, count, width, height,
                                 name, container);
}

int32_t buildPngContainerData(const void *bytes, uint32_t count, int16_t width, int16_t height,
                              const tbx::Text &name, tbx::BinaryData &container) {
  return buildImageContainerData(makeFourCharCode('P', 'N', 'G', 'f'), bytes, count, width, height,
                                 name, container);
}

} // namespace varnel
