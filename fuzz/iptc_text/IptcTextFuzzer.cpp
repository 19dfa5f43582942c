// The IPTC record decoder and the Photoshop resource reader over arbitrary bytes in a buffer of
// exactly their length, with and without the automatic UTF-8 switch, in the native encoding and
// in UTF-8: both answer with a code and never read outside the buffer.
#include "fileplugin/media/metadata/IptcText.h"

#include "fuzz/support/FuzzInput.h"
#include "host/sdk/TbWrapper.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.takeByte();
  const std::string_view rest = input.rest();
  const auto length = static_cast<uint32_t>(rest.size());
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[length > 0 ? length : 1]);
  std::memcpy(bytes.get(), rest.data(), length);
  int32_t encoding = (choice & 1) != 0 ? 1 : 0;
  tbx::TextUniquePtr text;
  if (varnel::appendIptcText(bytes.get(), length, &encoding, (choice & 2) != 0, *text) > 0)
    std::abort();
  for (uint32_t start = 0; start + 4 <= length; ++start) {
    if (std::memcmp(bytes.get() + start, "8BIM", 4) != 0)
      continue;
    varnel::PhotoshopResourceData resource;
    if (varnel::locatePhotoshopResourceData(bytes.get(), length, start, &resource) == 0 &&
        (resource.offset > length || resource.size > length - resource.offset))
      std::abort();
  }
  return 0;
}
