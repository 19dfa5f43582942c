// The PDF information reader over arbitrary files in the scratch folder: it answers with a code,
// reads only inside its windows and the file, and closes the file.
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/PdfInformation.h"

#include "fuzz/support/FuzzScratch.h"

#include <CoreServices/CoreServices.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::filesystem::path file = tbx_fuzz::scratchFolder() / "input.pdf";
  tbx_fuzz::writeScratchFile(file, std::string_view(reinterpret_cast<const char *>(data), size));
  varnel::FileSpecRecord *record = nullptr;
  varnel::newFileSpec(&record);
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
  varnel::resolveSpecPath(record);
  tbx::TextUniquePtr text;
  const int32_t status = varnel::readPdfInfo(record, *text);
  if (status > 0 || record->file != nullptr)
    std::abort();
  varnel::disposeFileSpec(&record);
  return 0;
}
