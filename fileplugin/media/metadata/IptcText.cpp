// The IPTC record decoder and the reading of a Photoshop resource's name and size. No read
// passes the end of the data it is given, whatever the lengths inside it declare.
#include "fileplugin/media/metadata/IptcText.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/TextFromBytes.h"

#include <string>

namespace varnel {

namespace {

// Decodes IPTC datasets into "##IPTC" text blocks and finds the data of a Photoshop resource.
// appendIptcText looks for the first record start and then steps from dataset to dataset by their
// declared sizes; data that stops fitting the format ends the walk with 0 and keeps the text so
// far. locatePhotoshopResourceData works on its own and appends no text.
constexpr uint8_t kRecordMarker = 0x1C;
constexpr uint8_t kCodedCharacterSet = 90;
constexpr uint32_t kRecordHeaderSize = 5;
constexpr uint64_t kLargestTotalDataLength = 2147483646;

bool isRecordStart(const uint8_t *data, uint32_t length, uint32_t at) {
  return at + 1 < length && data[at] == kRecordMarker && (data[at + 1] == 1 || data[at + 1] == 2);
}

void appendLine(const char *line, tbx::Text &result, int32_t encoding) {
  appendCString(line, result, encoding);
}

// The dataset's value: dataset 0 in the native encoding, others in the decoder's encoding, and
// bytes that are no UTF-8 under UTF-8 again in the native encoding.
int32_t appendDatasetValue(uint8_t dataset, const uint8_t *value, uint32_t size, int32_t encoding,
                           tbx::Text &result) {
  const int32_t code = dataset == 0 ? kEncodingNative : encoding;
  int32_t status = appendBytesWithEncoding(value, size, result, code);
  if (status == kInvalidUtf8Error)
    status = appendBytesWithEncoding(value, size, result, kEncodingNative);
  return status;
}

} // namespace

int32_t appendIptcText(const uint8_t *data, uint32_t length, int32_t *encoding, bool autoUtf8,
                       tbx::Text &result) {
  if (data == nullptr || length == 0)
    return kParameterError;
  uint32_t at = 0;
  // Bytes before the first marker are skipped. If there is none, the position reaches the end and
  // the result is 0 with no text.
  while (at < length && !isRecordStart(data, length, at))
    ++at;
  // A switch to UTF-8 is kept in this copy: it applies to the datasets that follow, and the
  // caller's value stays unchanged.
  int32_t decoderEncoding = *encoding;
  uint64_t totalDataLength = 0;
  while (at < length) {
    if (length - at < kRecordHeaderSize || data[at] != kRecordMarker)
      return 0;
    const uint8_t record = data[at + 1];
    const uint8_t dataset = data[at + 2];
    const uint32_t size = (uint32_t{data[at + 3]} << 8) | data[at + 4];
    if (record != 1 && record != 2)
      return 0;
    const uint32_t valueAt = at + kRecordHeaderSize;
    // The header check guarantees that valueAt is not beyond the length, so the subtraction cannot
    // wrap.
    if (size > length - valueAt)
      return 0;
    const uint8_t *value = data + valueAt;
    if (record == 1) {
      // Escape, "%", "G" is the ISO 2022 sequence that announces UTF-8. Record 1 contributes this
      // setting only and prints nothing.
      if (dataset == kCodedCharacterSet && size >= 3 && value[0] == 0x1B && value[1] == '%' &&
          value[2] == 'G' && autoUtf8)
        decoderEncoding = kEncodingUtf8;
    } else {
      const std::string number = std::to_string(dataset);
      appendLine(("\r##IPTC " + number + "\r").c_str(), result, decoderEncoding);
      if (int32_t status = appendDatasetValue(dataset, value, size, decoderEncoding, result);
          status != 0)
        return status;
      appendLine(("\r##END " + number).c_str(), result, decoderEncoding);
    }
    totalDataLength += size;
    // Tested after the dataset has been appended, so the one that crosses the limit is still in
    // the text.
    if (totalDataLength > kLargestTotalDataLength)
      return 0;
    at = valueAt + size;
  }
  return 0;
}

int32_t locatePhotoshopResourceData(const uint8_t *block, uint32_t length, uint32_t start,
                                    PhotoshopResourceData *data) {
  constexpr uint32_t kTypeAndIdSize = 6;
  uint64_t at = uint64_t{start} + kTypeAndIdSize;
  if (at >= length)
    return kBufferTooSmallError;
  const uint32_t nameLength = block[at];
  at += 1 + nameLength;
  // The name with its length byte is padded to an even size, counted from the resource's start.
  // With start 0, an empty name ends at 7 and the size field moves to 8, so the data begins at 12;
  // a name of 3 ends at 10 and needs no padding.
  if ((at - start) % 2 != 0)
    ++at;
  if (at + 4 > length)
    return kBufferTooSmallError;
  const uint32_t size = (uint32_t{block[at]} << 24) | (uint32_t{block[at + 1]} << 16) |
                        (uint32_t{block[at + 2]} << 8) | block[at + 3];
  at += 4;
  if (size > length - at)
    return kBufferTooSmallError;
  // Counted from the start of the block, not of the resource, and set only when the whole data
  // lies inside the block.
  data->offset = static_cast<uint32_t>(at);
  data->size = size;
  return 0;
}

} // namespace varnel
