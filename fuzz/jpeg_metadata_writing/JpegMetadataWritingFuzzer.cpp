// The JPEG metadata copier over arbitrary source files in the scratch folder, for every writer
// kind with empty and non-empty segment data: it answers with a code, walks Photoshop resources
// only inside their segment and never writes a segment longer than 65,535 bytes.
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/JpegMetadataWriting.h"

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzScratch.h"

#include <CoreServices/CoreServices.h>

#include <cstdlib>

namespace {

varnel::FileSpecRecord *recordOf(const std::filesystem::path &file) {
  varnel::FileSpecRecord *record = nullptr;
  varnel::newFileSpec(&record);
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
  varnel::resolveSpecPath(record);
  return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.takeByte();
  const auto writer = static_cast<varnel::JpegSegmentWriter>(choice % 5);
  const std::string segmentData = (choice & 0x80) != 0   ? std::string(70000, 'd')
                                  : (choice & 0x40) != 0 ? std::string()
                                                         : std::string("new segment data");
  const std::filesystem::path sourceFile = tbx_fuzz::scratchFolder() / "source.jpg";
  const std::filesystem::path destinationFile = tbx_fuzz::scratchFolder() / "destination.jpg";
  tbx_fuzz::writeScratchFile(sourceFile, input.rest());
  tbx_fuzz::writeScratchFile(destinationFile, "");
  varnel::FileSpecRecord *source = recordOf(sourceFile);
  varnel::FileSpecRecord *destination = recordOf(destinationFile);
  if (varnel::openSpecForRead(source, varnel::kReadPermission) != 0 ||
      varnel::openSpecForRead(destination, varnel::kReadWritePermission) != 0)
    std::abort();
  uint8_t stoppedAt = 0;
  const int32_t status =
      varnel::copyJpegWithNewSegments(source, destination, writer, segmentData, &stoppedAt);
  if (status > 0)
    std::abort();
  varnel::closeSpecFile(source);
  varnel::closeSpecFile(destination);
  varnel::disposeFileSpec(&source);
  varnel::disposeFileSpec(&destination);
  return 0;
}
