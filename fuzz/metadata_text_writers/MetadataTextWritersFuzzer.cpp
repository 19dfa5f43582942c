// The builders of new segment data over arbitrary metadata texts (read as UTF-8 or Mac Roman
// bytes): the EXIF builder with and without the maker note, the IPTC records in UTF-8 and Mac
// Roman, and the XMP packet. Each answers with a code; the EXIF block stays within its room.
#include "fileplugin/media/metadata/ExifBuilder.h"
#include "fileplugin/media/metadata/JpegMetadataWriting.h"

#include "fuzz/support/FuzzInput.h"
#include "host/sdk/TbWrapper.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.takeByte();
  const std::string_view rest = input.rest();
  const int32_t textEncoding = (choice & 1) != 0 ? 1 : 4;
  tbx::TextUniquePtr text;
  text->AssignWithLength(rest.data(), static_cast<uint32_t>(rest.size()), textEncoding);
  int32_t encoding = (choice & 2) != 0 ? 1 : 4;
  varnel::SetMetaDataRequest request;
  request.dropMakerNote = (choice & 4) == 0;
  std::vector<uint8_t> block;
  const int32_t exif = varnel::writeExifSegment(request, *text, encoding, &block);
  if (exif > 0 || block.size() > uint64_t{text->GetSize()} * 2 + 2007)
    std::abort();
  std::string iptc;
  if (varnel::writeIptcSegment(*text, encoding, &iptc) > 0)
    std::abort();
  std::string xmp;
  if (varnel::writeXmpSegment(*text, &encoding, &xmp) > 0)
    std::abort();
  return 0;
}
