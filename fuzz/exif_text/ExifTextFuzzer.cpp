// The EXIF walk over arbitrary blocks, with every combination of wanted EXIF, wanted GPS and raw
// values, in the native encoding and in UTF-8: it answers with a code and never reads outside the
// block, which sits in a buffer of exactly its length.
#include "fileplugin/media/metadata/ExifText.h"

#include "fuzz/support/FuzzInput.h"
#include "host/sdk/TbWrapper.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.takeByte();
  varnel::MetaDataRequest request;
  request.wantExif = (choice & 1) != 0;
  request.wantGps = (choice & 2) != 0;
  request.rawExif = (choice & 4) != 0;
  const int32_t encoding = (choice & 8) != 0 ? 1 : 0;
  const std::string_view block = input.rest();
  tbx::TextUniquePtr text;
  const int32_t status = varnel::appendExifTextFromBlock(
      reinterpret_cast<const uint8_t *>(block.data()), static_cast<uint32_t>(block.size()), request,
      encoding, *text);
  if (status > 0)
    std::abort();
  return 0;
}
