// The reading of one file's metadata over arbitrary files in the scratch folder (JPEG, TIFF, PNG,
// PDF, Photoshop resources and movies alike) for every request the switches can make: it answers
// with a code and leaves no file open.
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/reading/FileMetaData.h"

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzScratch.h"

#include <CoreServices/CoreServices.h>

#include <cstdlib>

namespace {

// The switches a choice byte stands for: one bit per request, the rest a movie kind.
constexpr const char *kRequestSwitches[] = {
    "GetIPTC ", "GetImageURL ",    "GetExif ",     "GetGPS ",
    "GetXMP ",  "GetJPEGComment ", "-GetRawExif ", "-GetPDFDescription "};
constexpr const char *kOtherSwitches[] = {"",
                                          "-GetMovieMetadata ",
                                          "-GetMovieBoxes ",
                                          "-GetMovieGPS ",
                                          "-GetMovieTitle ",
                                          "-GetImageDescription ",
                                          "-DontUseAutoUTF8Detection ",
                                          "-SourceUTF8Charset "};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t requests = input.takeByte();
  const uint8_t other = input.takeByte();
  std::string switches;
  for (int bit = 0; bit < 8; ++bit)
    if ((requests >> bit) & 1)
      switches += kRequestSwitches[bit];
  switches += kOtherSwitches[other % 8];
  const std::filesystem::path file = tbx_fuzz::scratchFolder() / "input.dat";
  tbx_fuzz::writeScratchFile(file, input.rest());
  varnel::FileSpecRecord *record = nullptr;
  varnel::newFileSpec(&record);
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
  varnel::resolveSpecPath(record);
  const varnel::MetaDataRequest request = varnel::metaDataRequestFromSwitches(switches.c_str());
  int32_t encoding = varnel::metaDataEncodingFromSwitches(switches.c_str());
  tbx::TextUniquePtr text;
  const int32_t status = varnel::readFileMetaData(record, request, &encoding, *text);
  if (status > 0 || record->file != nullptr)
    std::abort();
  varnel::disposeFileSpec(&record);
  return 0;
}
