// The metadata block parser over arbitrary texts for each section name: every block it finds is
// removed from the text, so a walk always ends, and what it reports lies inside the text.
#include "fileplugin/media/metadata/MetadataBlocks.h"

#include "fuzz/support/FuzzInput.h"
#include "host/sdk/TbWrapper.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const kSections[] = {"##IPTC", "##EXIF", "##GPS", "##INTEROP"};
  tbx_fuzz::FuzzInput input(data, size);
  const char *section = kSections[input.takeChoice(4)];
  const std::string_view bytes = input.rest();
  tbx::TextUniquePtr text;
  // Mac OS Roman gives every byte a character, CRs included.
  text->AssignWithLength(bytes.data(), static_cast<uint32_t>(bytes.size()), tbx::kEncodingMacRoman);
  int32_t number = 0;
  tbx::TextUniquePtr value;
  uint32_t length = 0;
  uint32_t before = text->GetSize();
  while (varnel::parseMetadataBlocks(*text, section, &number, *value, &length)) {
    const uint32_t after = text->GetSize();
    if (after >= before || length != value->GetSize() || length > before)
      std::abort();
    before = after;
  }
  return 0;
}
