// The JPEG segment walk for metadata over arbitrary files in the scratch folder, with every
// combination of wanted EXIF, GPS, XMP and comments (and raw EXIF values): it answers with a code,
// reads no segment past its declared end and leaves the file open for its caller only.
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/JpegMetadataSegments.h"

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzScratch.h"

#include <CoreServices/CoreServices.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.takeByte();
  varnel::MetaDataRequest request;
  request.wantExif = (choice & 1) != 0;
  request.wantGps = (choice & 2) != 0;
  request.wantXmp = (choice & 4) != 0;
  request.wantComment = (choice & 8) != 0;
  request.rawExif = (choice & 16) != 0;
  int32_t encoding = (choice & 32) != 0 ? 1 : 0;
  const std::filesystem::path file = tbx_fuzz::scratchFolder() / "input.jpg";
  tbx_fuzz::writeScratchFile(file, input.rest());
  varnel::FileSpecRecord *record = nullptr;
  varnel::newFileSpec(&record);
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
  varnel::resolveSpecPath(record);
  if (varnel::openSpecForRead(record, varnel::kReadPermission) != 0)
    std::abort();
  tbx::TextUniquePtr text;
  varnel::JpegFrameHeader frame;
  const int32_t status = varnel::readJpegMetaDataBlocks(record, request, &encoding, *text, &frame);
  if (status > 0)
    std::abort();
  varnel::closeSpecFile(record);
  varnel::disposeFileSpec(&record);
  return 0;
}
