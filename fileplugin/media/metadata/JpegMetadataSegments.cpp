// The JPEG segment walk for metadata. Every reader stays inside the segment it was given: a
// segment's declared length bounds what is read from it.
#include "fileplugin/media/metadata/JpegMetadataSegments.h"

#include "fileplugin/core/ByteStreams.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/media/metadata/ExifText.h"
#include "fileplugin/media/metadata/XmpPackets.h"

#include <cstring>
#include <vector>

namespace varnel {

namespace {

// Walks a JPEG's segments from the start marker and appends what the request asks for to one text.
// readJpegMetaDataBlocks takes a marker code, then hands the stream, now at the segment's length
// field, to a reader; reading or skipping up to the declared end puts the stream at the next
// marker. The readers share the result text and the encoding, which an XMP segment switches to
// UTF-8 for comments behind it. A nonzero status from a reader ends the walk, and text appended
// before it stays in the result.
constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kApp12 = 0xEC;
constexpr uint8_t kComment = 0xFE;

constexpr uint8_t kExifIdentifier[6] = {'E', 'x', 'i', 'f', 0, 0};
// The XMP namespace identifier up to and including the slash behind the host name.
constexpr char kXmpIdentifierStart[] = "http://ns.adobe.com/";
constexpr uint32_t kXmpIdentifierCheckedLength = sizeof(kXmpIdentifierStart) - 1;
constexpr uint64_t kLargestResultText = 2147483648ULL;

// C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) lie inside the frame header
// range but have other layouts.
bool isFrameHeader(uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

int32_t readSegmentLength(FileSpecRecord *record, uint16_t *length) {
  return readStreamWordBE(record, length);
}

// The length counts its own two bytes: 16 leaves 14 to skip and 2 is an empty body. A length of 0
// or 1 would wrap the unsigned subtraction, so it is refused first.
int32_t skipSegment(FileSpecRecord *record) {
  uint16_t length = 0;
  if (int32_t status = readSegmentLength(record, &length); status != 0)
    return status;
  if (length < 2)
    return kBadSegmentLengthError;
  return skipStreamBytes(record, length - 2u);
}

int32_t readFrameHeader(FileSpecRecord *record, JpegFrameHeader *frame) {
  if (int32_t status = readSegmentLength(record, &frame->length); status != 0)
    return status;
  if (int32_t status = readStreamByteStrict(record, &frame->precision); status != 0)
    return status;
  if (int32_t status = readStreamWordBE(record, &frame->height); status != 0)
    return status;
  if (int32_t status = readStreamWordBE(record, &frame->width); status != 0)
    return status;
  if (int32_t status = readStreamByteStrict(record, &frame->components); status != 0)
    return status;
  // The fixed fields take 8 bytes with the length itself, and each component adds 3. Three
  // components therefore need a length of 17, of which 9 bytes are still unread.
  if (frame->length != 8u + 3u * frame->components)
    return kBadSegmentLengthError;
  return skipStreamBytes(record, 3u * frame->components);
}

int32_t readCommentSegment(FileSpecRecord *record, int32_t encoding, tbx::Text &result) {
  uint16_t length = 0;
  if (int32_t status = readSegmentLength(record, &length); status != 0)
    return status;
  // A length of 2 is a comment without bytes, which is refused here although skipSegment accepts
  // it.
  if (length < 3)
    return kBadSegmentLengthError;
  const uint32_t size = length - 2u;
  constexpr uint32_t kMarkerLinesLength = 8 + 7; // CR "##JCOM" CR and CR "##END "
  // The sum is taken in 64 bits and checked before the opening line is appended, so a refusal
  // leaves the text as it was.
  if (uint64_t{result.GetSize()} + kMarkerLinesLength + size >= kLargestResultText)
    return kBufferTooSmallError;
  appendCString("\r##JCOM\r", result, encoding);
  std::vector<uint8_t> comment(size);
  uint32_t got = 0;
  if (int32_t status = readStreamBlock(record, comment.data(), size, &got); status != 0)
    return status;
  // A comment the encoding cannot convert leaves its block empty.
  appendBytesWithEncoding(comment.data(), got, result, encoding);
  appendCString("\r##END ", result, encoding);
  return 0;
}

// The rest of an XMP segment: the identifier (whose first `alreadyCount` bytes were read), a CR
// and the packet.
int32_t readXmpApp1(FileSpecRecord *record, const uint8_t *already, uint32_t alreadyCount,
                    uint32_t left, int32_t *encoding, tbx::Text &result) {
  *encoding = kEncodingUtf8;
  // The encoding is already UTF-8 at this point, so a caller sees that change even when the
  // segment is refused.
  if (left == 0 && alreadyCount == 0)
    return kNotXmpSegmentError;
  std::vector<uint8_t> identifier;
  bool terminated = false;
  // The caller has consumed the first bytes to test for EXIF, so the identifier starts with them
  // and goes on from the stream until its zero byte or the end of the segment.
  for (uint32_t index = 0; index < alreadyCount && !terminated; ++index) {
    if (already[index] == 0)
      terminated = true;
    else
      identifier.push_back(already[index]);
  }
  while (!terminated && left > 0) {
    uint8_t byte = 0;
    if (int32_t status = readStreamByteStrict(record, &byte); status != 0)
      return status;
    --left;
    if (byte == 0)
      terminated = true;
    else
      identifier.push_back(byte);
  }
  // The check covers the start of the identifier, not its whole length. It also needs the closing
  // zero, since without it there is no boundary between identifier and packet.
  if (!terminated || identifier.size() < kXmpIdentifierCheckedLength ||
      std::memcmp(identifier.data(), kXmpIdentifierStart, kXmpIdentifierCheckedLength) != 0)
    return kNotXmpSegmentError;
  // The identifier goes into the text ahead of the packet because writeXmpSegment searches for it
  // to find where the packet starts.
  for (uint8_t byte : identifier)
    appendByteAsChar(byte, result, kEncodingMacRoman);
  appendCString("\r", result, kEncodingMacRoman);
  std::vector<uint8_t> packet(left);
  uint32_t got = 0;
  readStreamBlock(record, packet.data(), left, &got);
  // The count decides here rather than the read's status: a packet cut off by the end of the file
  // is not converted in part.
  if (got < left)
    return kConversionEmptyError;
  if (int32_t status = appendBytesWithEncoding(packet.data(), got, result, kEncodingUtf8);
      status != 0)
    return status;
  wrapXmpPacket(result);
  return 0;
}

// One APP1 segment after its marker: EXIF when EXIF or GPS is asked for, else XMP.
int32_t readApp1Segment(FileSpecRecord *record, const MetaDataRequest &request, int32_t *encoding,
                        tbx::Text &result, bool *found) {
  *found = false;
  uint16_t length = 0;
  if (int32_t status = readSegmentLength(record, &length); status != 0)
    return status;
  if (length < 2)
    return kBadSegmentLengthError;
  uint32_t left = length - 2u;
  // EXIF and GPS data share one segment, so either wish selects the EXIF path. XMP is then passed
  // over, even if it was asked for too.
  const bool wantExifSegment = request.wantExif || request.wantGps;
  if (left < sizeof(kExifIdentifier)) {
    if (wantExifSegment)
      return skipStreamBytes(record, left);
    return kNotXmpSegmentError;
  }
  uint8_t head[sizeof(kExifIdentifier)] = {};
  uint32_t got = 0;
  if (readStreamBlock(record, head, sizeof(head), &got) != 0 || got < sizeof(head))
    return kEndOfFileError;
  left -= sizeof(head);
  const bool isExif = std::memcmp(head, kExifIdentifier, sizeof(head)) == 0;
  if (wantExifSegment) {
    if (!isExif)
      return skipStreamBytes(record, left);
    const int32_t status = appendExifText(record, request, left, *encoding, result);
    *found = status == 0;
    return status;
  }
  if (isExif)
    return skipStreamBytes(record, left);
  // The compared length includes its own two bytes. The test comes before readXmpApp1 sets the
  // encoding or allocates the packet.
  if (length > kLargestXmpSegment)
    return kBufferTooSmallError;
  const int32_t status = readXmpApp1(record, head, sizeof(head), left, encoding, result);
  *found = status == 0;
  return status;
}

} // namespace

int32_t readJpegMetaDataBlocks(FileSpecRecord *record, const MetaDataRequest &request,
                               int32_t *encoding, tbx::Text &result, JpegFrameHeader *frame) {
  uint8_t first = 0;
  uint8_t second = 0;
  if (readStreamByte(record, &first) != 0 || readStreamByte(record, &second) != 0)
    return kEndOfFileError;
  if (first != kMarkerPrefix || second != kStartOfImage)
    return kNotJpegError;
  // This counts wishes, not segments. EXIF and GPS together make 2, but one APP1 answers both and
  // counts once, so such a walk may run on to the scan and still succeed.
  const int needed = int{request.wantExif} + int{request.wantComment} + int{request.wantXmp} +
                     int{request.wantGps};
  int found = 0;
  bool app1Done = false;
  JpegFrameHeader ignored;
  // A caller that passes null gets its frame header read into a local, so the length check still
  // runs.
  JpegFrameHeader *header = frame != nullptr ? frame : &ignored;
  // A request with nothing set skips the loop and ends as "absent".
  while (found < needed) {
    uint8_t code = 0;
    if (int32_t status = readNextJpegMarker(record, &code); status != 0)
      return status;
    int32_t status = 0;
    // Neither marker is followed by metadata this walk reads: compressed image data comes behind a
    // scan header.
    if (code == kEndOfImage || code == kStartOfScan)
      break;
    if (isFrameHeader(code)) {
      status = readFrameHeader(record, header);
    } else if (code == kApp1 && !app1Done &&
               (request.wantExif || request.wantXmp || request.wantGps)) {
      bool segmentFound = false;
      status = readApp1Segment(record, request, encoding, result, &segmentFound);
      // Once an APP1 has been used, later ones fall through to skipSegment. One that was passed
      // over leaves this false, so the search goes on.
      app1Done = segmentFound;
      found += segmentFound ? 1 : 0;
    } else if (code == kComment && request.wantComment) {
      ++found;
      status = readCommentSegment(record, *encoding, result);
    } else if (code == kApp12) {
      // An APP12 body becomes a "##JCOM" block whatever was asked for. It does not count as found,
      // so on its own it does not turn the result into success.
      status = readCommentSegment(record, *encoding, result);
    } else {
      status = skipSegment(record);
    }
    if (status != 0)
      return status;
  }
  return found != 0 ? 0 : kMetadataAbsentError;
}

} // namespace varnel
