// The movie-metadata element list and the ISO 6709 location text: any text ends, with values
// taken from the text itself.
#include "cocoabundle/services/MovieMetadataText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  for (const vn7::MetadataChange &change : vn7::parseMetadataList(text))
    if (text.find(change.value) == std::string_view::npos)
      abort();
  vn7::iso6709Location(text);
  return 0;
}
