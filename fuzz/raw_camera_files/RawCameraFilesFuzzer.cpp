// The raw-file readers over arbitrary files in the scratch folder: each answers with one of its
// codes, and a success hands back a JPEG stream with an EXIF orientation, or the seven blocks.
#include "fileplugin/media/images/RawCameraFiles.h"

#include "fuzz/support/FuzzScratch.h"

#include <cstdlib>
#include <string>

namespace {

bool isKnownPreviewError(int32_t error) {
  return error > 0 || error == -8994 || error == -39 || error == -108;
}

bool isKnownInfoError(int32_t error) {
  return error > 0 || error == -2026;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::filesystem::path file = tbx_fuzz::scratchFolder() / "input.dng";
  tbx_fuzz::writeScratchFile(file, std::string_view(reinterpret_cast<const char *>(data), size));
  const std::string software = varnel::rawReaderSoftwareName();

  uint8_t *bytes = nullptr;
  uint32_t count = 0;
  uint16_t width = 0, height = 0;
  int32_t orientation = 0;
  const int32_t previewError = varnel::extractRawEmbeddedJpeg(
      file.c_str(), software.c_str(), &bytes, &count, &width, &height, &orientation);
  if (previewError == 0) {
    if (bytes == nullptr || count < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || orientation < 1 ||
        orientation > 8)
      std::abort();
  } else if (!isKnownPreviewError(previewError) || bytes != nullptr) {
    std::abort();
  }
  std::free(bytes);

  char text[2000];
  const int32_t infoError =
      varnel::readRawCameraInfo(file.c_str(), software.c_str(), text, sizeof text);
  const std::string written(text);
  if (infoError == 0 ? !written.starts_with("##EXIF 271\r") || !written.ends_with("##END 37378\r")
                     : !isKnownInfoError(infoError) || !written.empty())
    std::abort();
  return 0;
}
