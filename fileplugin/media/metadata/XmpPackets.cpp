// Reading the XMP chunk of a PNG file: the chunks are walked by their lengths, and a length is
// believed only as far as the file holds it.
#include "fileplugin/media/metadata/XmpPackets.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/TextFromBytes.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

namespace varnel {

namespace {

constexpr uint32_t kHeadSize = 1024;
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";
constexpr uint32_t kXmpKeywordLength = 17;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t bigEndian32(const uint8_t *at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// Reads exactly `count` bytes at `offset`; the number delivered, or -1 on a read error other
// than the end of the file.
int64_t readAt(FileSpecRecord *record, int64_t offset, uint32_t count, uint8_t *buffer,
               int32_t *error) {
  *error = seekSpecFile(record, kSeekFromStart, offset);
  if (*error != 0)
    return -1;
  uint32_t got = 0;
  *error = readSpecFile(record, count, buffer, &got);
  if (*error == kEndOfFileError)
    *error = 0;
  return *error != 0 ? -1 : got;
}

// The iTXt data behind the keyword: its null separator, compression flag and method, language
// tag and translated keyword stand before the text.
uint32_t textStartInChunk(const std::vector<uint8_t> &data) {
  uint32_t position = 0;
  if (position < data.size() && data[position] == 0)
    ++position;  // null separator
  position += 2; // compression flag and method
  for (int field = 0; field < 2 && position < data.size(); ++field) {
    const void *zero = std::memchr(data.data() + position, 0, data.size() - position);
    position = zero ? static_cast<uint32_t>(static_cast<const uint8_t *>(zero) - data.data()) + 1
                    : static_cast<uint32_t>(data.size());
  }
  return std::min<uint32_t>(position, static_cast<uint32_t>(data.size()));
}

int32_t findXmpChunk(FileSpecRecord *record, tbx::Text &text) {
  uint8_t head[kHeadSize];
  int32_t error = 0;
  const int64_t got = readAt(record, 0, kHeadSize, head, &error);
  if (got < 0)
    return error;
  if (got < 30 || std::memcmp(head, kPngSignature, 8) != 0)
    return kMetadataAbsentError;
  const bool appleFirst = std::memcmp(head + 12, "CgBI", 4) == 0;
  if (!appleFirst && std::memcmp(head + 12, "IHDR", 4) != 0)
    return kMetadataAbsentError;
  int64_t position = 8;
  if (appleFirst) {
    const int64_t next = 8 + 8 + int64_t{bigEndian32(head + 8)} + 4;
    if (next + 16 > got || std::memcmp(head + next + 4, "IHDR", 4) != 0)
      return kMetadataAbsentError;
  }
  int64_t fileSize = 0;
  if (int32_t status = getSpecFileSize(record, &fileSize); status != 0)
    return status;

  // From the end of the first chunk on.
  position += 8 + int64_t{bigEndian32(head + 8)} + 4;
  while (true) {
    uint8_t header[8];
    const int64_t headerGot = readAt(record, position, 8, header, &error);
    if (headerGot < 0)
      return error;
    if (headerGot == 0)
      return kMetadataAbsentError;
    if (headerGot < 8)
      return kEndOfFileError;
    const uint32_t length = bigEndian32(header);
    const int64_t dataStart = position + 8;
    if (std::memcmp(header + 4, "iTXt", 4) == 0 && length > kXmpKeywordLength) {
      uint8_t keyword[kXmpKeywordLength];
      const int64_t keywordGot = readAt(record, dataStart, kXmpKeywordLength, keyword, &error);
      if (keywordGot < 0)
        return error;
      if (keywordGot == kXmpKeywordLength && strncasecmp(reinterpret_cast<const char *>(keyword),
                                                         kXmpKeyword, kXmpKeywordLength) == 0) {
        const uint32_t rest = length - kXmpKeywordLength;
        // A length the file cannot hold is refused before anything is allocated.
        if (dataStart + length > fileSize)
          return kConversionEmptyError;
        std::vector<uint8_t> data(rest);
        const int64_t dataGot =
            readAt(record, dataStart + kXmpKeywordLength, rest, data.data(), &error);
        if (dataGot < 0)
          return error;
        if (dataGot < rest)
          return kConversionEmptyError;
        const uint32_t textStart = textStartInChunk(data);
        if (int32_t status = appendBytesWithEncoding(data.data() + textStart, rest - textStart,
                                                     text, tbx::kEncodingUTF8);
            status != 0)
          return status;
        wrapXmpPacket(text);
        return 0;
      }
    }
    position = dataStart + int64_t{length} + 4;
  }
}

} // namespace

int32_t readXmpPacket(FileSpecRecord *record, tbx::Text &text) {
  if (!record)
    return kParameterError;
  if (int32_t status = openSpecForRead(record, kReadPermission); status != 0)
    return status;
  const int32_t status = findXmpChunk(record, text);
  closeSpecFile(record);
  return status;
}

void wrapXmpPacket(tbx::Text &text) {
  static const char16_t kMarked[] = u"<?xpacket begin=\"\uFEFF\"";
  tbx::TextUniquePtr marked;
  marked->AssignUnicodeWithLength(kMarked, 19);
  const uint32_t at = text.Find(*marked, 0);
  if (at == tbx::Text::npos || at >= text.GetSize())
    return;
  tbx::TextUniquePtr visible;
  visible->Assign("<?xpacket begin=\"0xEFBBBF\"", tbx::kEncodingMacRoman);
  text.DeleteText(at, 19);
  text.InsertText(*visible, at);
}

} // namespace varnel
