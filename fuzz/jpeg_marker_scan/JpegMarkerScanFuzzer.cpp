// The JPEG marker scan over arbitrary data, for every set of wanted headers: it answers with a
// code, never reads outside the data, and a size it reports
// without an error has no zero side.
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/images/JpegMarkerScan.h"

#include "fuzz/support/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint32_t wanted = input.takeChoice(4);
  const std::string_view bytes = input.rest();
  const auto *start = reinterpret_cast<const uint8_t *>(bytes.data());

  varnel::JpegFrameInfo info;
  const int32_t status = varnel::scanJpegMarkers(start, bytes.size(), wanted, &info);
  if (status > 0)
    std::abort();

  uint16_t width = 1, height = 1;
  const int32_t sizeStatus = varnel::findJpegMarker(start, bytes.size(), &width, &height);
  if (sizeStatus == 0 && (width == 0 || height == 0))
    std::abort();
  // Only a frame header with a zero side reports its size together with an error.
  if (sizeStatus != 0 && sizeStatus != varnel::kImageHeaderError && (width != 0 || height != 0))
    std::abort();
  if (sizeStatus == varnel::kImageHeaderError && width != 0 && height != 0)
    std::abort();
  return 0;
}
