// The JPEG metadata writer. The source is outside data: every segment and resource is read within
// its declared bounds, and a new segment is checked against the 16-bit length before any byte of
// it is written.
#include "fileplugin/media/metadata/JpegMetadataWriting.h"

#include "fileplugin/core/ByteStreams.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextToBytes.h"
#include "fileplugin/media/metadata/ExifBuilder.h"
#include "fileplugin/media/metadata/MetadataBlocks.h"

#include <cstring>
#include <memory>
#include <vector>

namespace varnel {

namespace {

// Puts one kind of metadata into a JPEG while copying it from source to destination.
// writeJpegMetaData opens both files and writeSelected turns the text into bytes for one writer.
// copyJpegWithNewSegments then copies segments until the old data is replaced or a frame header
// shows that there is none before it. finishCopy passes on the rest of the source from where that
// copy stopped. The source is read forward without seeking back, so bytes taken from it to
// identify a segment must be written again if the segment is kept. Empty data means removal.
constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kApp13 = 0xED;
constexpr uint8_t kComment = 0xFE;
// The length field counts itself, so a body may have at most 65,533 bytes.
constexpr uint32_t kLargestSegmentLength = 65535;
constexpr uint16_t kIptcResource = 1028;
constexpr uint16_t kUrlResource = 1035;

// The explicit lengths keep the zero bytes inside these identifiers; built from the bare literal,
// the string would end at the first zero.
const std::string kPhotoshopName("Photoshop 3.0\0", 14);
const std::string kExifIdentifier("Exif\0\0", 6);
// The identifier below is built from this constant, so this one must stay defined first. It is
// also used alone, because the zero byte may be absent when the identifier appears in a text.
const std::string kXmpNamespace = "http://ns.adobe.com/xap/1.0/";
const std::string kXmpIdentifier = kXmpNamespace + std::string(1, '\0');

bool isFrameHeader(uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// High byte first: 1028 gives 04 04. Bits above the low 16 are dropped, so callers check sizes
// beforehand.
std::string bigEndian16(uint32_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value)};
}
std::string bigEndian32(uint32_t value) {
  return bigEndian16(value >> 16) + bigEndian16(value & 0xFFFF);
}

int32_t writeBytes(FileSpecRecord *destination, const std::string &bytes) {
  return bytes.empty()
             ? 0
             : writeStreamBytes(destination, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A whole segment: FF, code, length and body; -207 when the length would not fit 16 bits.
int32_t writeSegment(FileSpecRecord *destination, uint8_t code, const std::string &body) {
  // Checked before the marker goes out, so a refused segment leaves no partial header in the
  // destination.
  if (body.size() + 2 > kLargestSegmentLength)
    return kBufferTooSmallError;
  return writeBytes(destination,
                    std::string{static_cast<char>(kMarkerPrefix), static_cast<char>(code)} +
                        bigEndian16(static_cast<uint32_t>(body.size() + 2)) + body);
}

// One Photoshop resource: "8BIM", number, empty name, size, data and an even pad.
std::string photoshopResource(uint16_t number, const std::string &data) {
  // The empty name is two zero bytes, its length and the pad to an even size. The size field holds
  // the data length without the trailing pad: 5 data bytes store 5 but make a resource of 12 + 5 +
  // 1 = 18 bytes.
  std::string resource = "8BIM" + bigEndian16(number) + std::string(2, '\0') +
                         bigEndian32(static_cast<uint32_t>(data.size())) + data;
  if (data.size() % 2 != 0)
    resource.push_back('\0');
  return resource;
}

// A short read is reported as the end of the file, with the string cut to the bytes that did
// arrive. The stream's own status is not passed on.
int32_t readBytes(FileSpecRecord *source, uint32_t count, std::string *bytes) {
  bytes->assign(count, '\0');
  uint32_t got = 0;
  readStreamBlock(source, bytes->data(), count, &got);
  bytes->resize(got);
  return got < count ? kEndOfFileError : 0;
}

int32_t readSegmentLength(FileSpecRecord *source, uint16_t *length) {
  if (int32_t status = readStreamWordBE(source, length); status != 0)
    return status;
  // Later code subtracts 2 from this length without a further test, so smaller values must stop
  // here.
  return *length < 2 ? kImageHeaderError : 0;
}

// Writes FF, the code, the length and the bytes already read, then copies the rest of the body.
int32_t copySegmentRest(FileSpecRecord *source, FileSpecRecord *destination, uint8_t code,
                        uint16_t length, const std::string &alreadyRead) {
  if (int32_t status = writeBytes(
          destination, std::string{static_cast<char>(kMarkerPrefix), static_cast<char>(code)} +
                           bigEndian16(length) + alreadyRead);
      status != 0)
    return status;
  // The bytes already read must not outnumber the body, or this count would wrap. Callers keep to
  // that by reading no more than length - 2.
  return copyStreamBytes(source, destination,
                         static_cast<uint32_t>(length - 2u - alreadyRead.size()));
}

int32_t copySegment(FileSpecRecord *source, FileSpecRecord *destination, uint8_t code) {
  uint16_t length = 0;
  if (int32_t status = readSegmentLength(source, &length); status != 0)
    return status;
  return copySegmentRest(source, destination, code, length, "");
}

// Consumes a segment without writing anything, which is how old comments disappear.
int32_t dropSegment(FileSpecRecord *source) {
  uint16_t length = 0;
  if (int32_t status = readSegmentLength(source, &length); status != 0)
    return status;
  return skipStreamBytes(source, length - 2u);
}

std::string newApp1Body(JpegSegmentWriter writer, const std::string &data) {
  return (writer == JpegSegmentWriter::Exif ? kExifIdentifier : kXmpIdentifier) + data;
}

// An APP1 of the writer's kind is replaced (or removed for empty data): *replaced tells.
int32_t replaceApp1(FileSpecRecord *source, FileSpecRecord *destination, JpegSegmentWriter writer,
                    const std::string &data, bool *replaced) {
  *replaced = false;
  uint16_t length = 0;
  if (int32_t status = readSegmentLength(source, &length); status != 0)
    return status;
  const std::string &identifier =
      writer == JpegSegmentWriter::Exif ? kExifIdentifier : kXmpIdentifier;
  std::string head;
  // A segment shorter than the identifier is read just to its end. With a length of 10, 8 bytes
  // are read; they cannot equal the 29-byte XMP identifier, so the segment is copied as foreign.
  const auto wanted = static_cast<uint32_t>(std::min<std::size_t>(identifier.size(), length - 2u));
  if (int32_t status = readBytes(source, wanted, &head); status != 0)
    return status;
  if (head != identifier)
    return copySegmentRest(source, destination, kApp1, length, head);
  // Tested before the old body is skipped. The identifier counts too: EXIF data may have up to
  // 65,527 bytes, XMP data up to 65,504.
  if (!data.empty() && newApp1Body(writer, data).size() + 2 > kLargestSegmentLength)
    return kBufferTooSmallError;
  if (int32_t status = skipStreamBytes(source, length - 2u - wanted); status != 0)
    return status;
  *replaced = true;
  // For empty data nothing is written, yet the segment counts as replaced, which stops the copy
  // and tells the caller not to write its marker again.
  return data.empty() ? 0 : writeSegment(destination, kApp1, newApp1Body(writer, data));
}

// Where the resource of a number lies in a Photoshop resource area.
struct ResourceSpan {
  // The span runs from the "8BIM" type to just behind the pad byte, so cutting it out leaves the
  // neighbouring resources intact.
  bool found = false;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Steps from resource to resource by their sizes. A missing number returns 0 with the span unset;
// an error means a name or size that runs past the area.
int32_t findResource(const std::string &area, uint16_t number, ResourceSpan *span) {
  std::size_t at = 0;
  // `at` never passes the end, because `next` is limited to the area's size below, so this
  // subtraction cannot wrap. Fewer than 14 bytes left end the search as not found.
  while (area.size() - at >= 14) {
    // Bytes of another type have no known size to step over, so the search ends here without an
    // error.
    if (area.compare(at, 4, "8BIM") != 0)
      return 0;
    const auto id = static_cast<uint16_t>((static_cast<uint8_t>(area[at + 4]) << 8) |
                                          static_cast<uint8_t>(area[at + 5]));
    std::size_t next = at + 6;
    const std::size_t nameLength = static_cast<uint8_t>(area[next]);
    // The length byte and the name together are rounded up to an even count: an empty name takes 2
    // bytes, one of 3 takes 4, one of 4 takes 6.
    next += (1 + nameLength + 1) & ~std::size_t{1};
    if (next + 4 > area.size())
      return kImageHeaderError;
    const uint32_t size = (uint32_t{static_cast<uint8_t>(area[next])} << 24) |
                          (uint32_t{static_cast<uint8_t>(area[next + 1])} << 16) |
                          (uint32_t{static_cast<uint8_t>(area[next + 2])} << 8) |
                          static_cast<uint8_t>(area[next + 3]);
    next += 4;
    // The size is compared with what is left instead of being added to the offset first, so a huge
    // declared size cannot overflow the sum.
    if (size > area.size() - next)
      return kImageHeaderError;
    // The limit accepts a last resource of odd size whose pad byte is absent.
    next = std::min<std::size_t>(next + size + (size % 2), area.size());
    if (id == number) {
      *span = {true, at, next};
      return 0;
    }
    at = next;
  }
  return 0;
}

// A Photoshop APP13 gets the new resource in place of its old one (or first, without one); any
// other APP13 is copied and *merged stays false.
int32_t mergeApp13(FileSpecRecord *source, FileSpecRecord *destination, uint16_t number,
                   const std::string &data, bool *merged) {
  *merged = false;
  uint16_t length = 0;
  if (int32_t status = readSegmentLength(source, &length); status != 0)
    return status;
  std::string head;
  const auto wanted =
      static_cast<uint32_t>(std::min<std::size_t>(kPhotoshopName.size(), length - 2u));
  if (int32_t status = readBytes(source, wanted, &head); status != 0)
    return status;
  // The marker and length were consumed with the head, so a foreign APP13 is put together again
  // from them. The caller then goes on looking for a Photoshop one.
  if (head != kPhotoshopName)
    return copySegmentRest(source, destination, kApp13, length, head);
  std::string area;
  if (int32_t status = readBytes(source, length - 2u - wanted, &area); status != 0)
    return status;
  ResourceSpan span;
  if (int32_t status = findResource(area, number, &span); status != 0)
    return status;
  *merged = true;
  const std::string resource = data.empty() ? "" : photoshopResource(number, data);
  std::string body;
  if (span.found) {
    // Removing the sole resource would leave a segment with just its name, so the whole APP13 is
    // dropped.
    if (data.empty() && span.start == 0 && span.end == area.size())
      return 0;
    // The resources before and after the old one keep their order and bytes. With a span of 12 to
    // 30 in an area of 40, the first 12 and last 10 bytes surround the new resource.
    body = kPhotoshopName + area.substr(0, span.start) + resource + area.substr(span.end);
  } else {
    // With empty data and no old resource this rebuilds the segment as it was.
    body = kPhotoshopName + resource + area;
  }
  return writeSegment(destination, kApp13, body);
}

// How many of the first `limit` bytes can be kept without cutting a UTF-8 character.
std::size_t cutAtCharacter(const std::string &bytes, std::size_t limit, int32_t encoding) {
  if (bytes.size() <= limit)
    return bytes.size();
  if (encoding != kEncodingUtf8)
    return limit;
  std::size_t cut = limit;
  // bytes[cut] is the first byte to be dropped. While it is a continuation byte, its character
  // began earlier and must go as a whole. For a two-byte character at 1999 and 2000 and a limit of
  // 2000, the cut moves back to 1999.
  while (cut > 0 && (static_cast<uint8_t>(bytes[cut]) & 0xC0) == 0x80)
    --cut;
  return cut;
}

// After the copy: FF and the code it stopped at (unless that segment was rewritten), then the
// rest of the source unchanged.
int32_t finishCopy(FileSpecRecord *source, FileSpecRecord *destination, uint8_t stoppedAt,
                   bool rewritten) {
  // Reading the marker took it from the source, so it has to be written before the segment's
  // length and body can follow.
  if (!rewritten)
    if (int32_t status = writeBytes(destination, std::string{static_cast<char>(kMarkerPrefix),
                                                             static_cast<char>(stoppedAt)});
        status != 0)
      return status;
  return copyStreamToEnd(source, destination);
}

int32_t writeWithCopy(FileSpecRecord *source, FileSpecRecord *destination, JpegSegmentWriter writer,
                      const std::string &data, uint8_t rewrittenCode) {
  uint8_t stoppedAt = 0;
  if (int32_t status = copyJpegWithNewSegments(source, destination, writer, data, &stoppedAt);
      status != 0)
    return status;
  // The copy stops at this code after a replacement or removal, since foreign segments of the same
  // code are copied and passed. Equality therefore means that the segment has been dealt with.
  return finishCopy(source, destination, stoppedAt, stoppedAt == rewrittenCode);
}

int32_t writeComment(FileSpecRecord *source, FileSpecRecord *destination, const tbx::Text &metadata,
                     int32_t encoding) {
  std::string bytes;
  if (int32_t status = textToByteString(metadata, encoding, &bytes); status != 0)
    return status;
  // The comment ends at its first zero byte. Without one, find returns the largest value and min
  // keeps the full size.
  bytes.resize(std::min(bytes.find('\0'), bytes.size()));
  bytes.resize(cutAtCharacter(bytes, kLargestJpegComment, encoding));
  uint8_t stoppedAt = 0;
  if (int32_t status = copyJpegWithNewSegments(source, destination, JpegSegmentWriter::Comment,
                                               bytes, &stoppedAt);
      status != 0)
    return status;
  // The copy stopped in front of a frame header or the end marker, with the comments before it
  // dropped. The new comment goes there, and an empty one leaves just the removal.
  if (!bytes.empty())
    if (int32_t status = writeSegment(destination, kComment, bytes); status != 0)
      return status;
  return finishCopy(source, destination, stoppedAt, false);
}

int32_t writeSelected(const SetMetaDataRequest &request, FileSpecRecord *source,
                      FileSpecRecord *destination, const char *switches, const tbx::Text &metadata,
                      int32_t *encoding) {
  // The switch wins over the request. Below it, the first flag set decides, in the order IPTC,
  // URL, XMP, EXIF.
  if (hasSwitch(switches, "JPEGComment"))
    return writeComment(source, destination, metadata, *encoding);
  std::string data;
  if (request.setIptc) {
    if (int32_t status = writeIptcSegment(metadata, *encoding, &data); status != 0)
      return status;
    return writeWithCopy(source, destination, JpegSegmentWriter::Iptc, data, kApp13);
  }
  if (request.setImageUrl) {
    *encoding = kEncodingUtf8;
    if (int32_t status = textToByteString(metadata, kEncodingUtf8, &data); status != 0)
      return status;
    return writeWithCopy(source, destination, JpegSegmentWriter::Url, data, kApp13);
  }
  if (request.setXmp) {
    if (int32_t status = writeXmpSegment(metadata, encoding, &data); status != 0)
      return status;
    return writeWithCopy(source, destination, JpegSegmentWriter::Xmp, data, kApp1);
  }
  if (request.setExif) {
    std::vector<uint8_t> block;
    if (int32_t status = writeExifSegment(request, metadata, *encoding, &block); status != 0)
      return status;
    data.assign(block.begin(), block.end());
    return writeWithCopy(source, destination, JpegSegmentWriter::Exif, data, kApp1);
  }
  return kParameterError;
}

} // namespace

// Returns with the source just behind the marker it stopped at, or behind the whole segment if
// that was replaced. The caller needs `*stoppedAt` to tell these apart and must finish the copy
// itself.
int32_t copyJpegWithNewSegments(FileSpecRecord *source, FileSpecRecord *destination,
                                JpegSegmentWriter writer, const std::string &data,
                                uint8_t *stoppedAt) {
  *stoppedAt = 0;
  uint8_t first = 0;
  uint8_t second = 0;
  if (readStreamByteStrict(source, &first) != 0 || readStreamByteStrict(source, &second) != 0)
    return kEndOfFileError;
  if (first != kMarkerPrefix || second != kStartOfImage)
    return kNotJpegError;
  if (int32_t status = writeBytes(destination, "\xFF\xD8"); status != 0)
    return status;
  const bool resourceWriter = writer == JpegSegmentWriter::Iptc || writer == JpegSegmentWriter::Url;
  const bool app1Writer = writer == JpegSegmentWriter::Xmp || writer == JpegSegmentWriter::Exif;
  const uint16_t resourceNumber = writer == JpegSegmentWriter::Iptc ? kIptcResource : kUrlResource;
  for (;;) {
    uint8_t code = 0;
    if (int32_t status = readNextJpegMarker(source, &code); status != 0)
      return status;
    *stoppedAt = code;
    // A scan needs a frame header before it, and the loop would have returned at that header.
    if (code == kStartOfScan)
      return kCorruptExifEntryError;
    if (code == kEndOfImage)
      return 0;
    int32_t status = 0;
    if (isFrameHeader(code)) {
      // With empty data there was nothing to remove. A comment is written by writeComment after
      // the return, not here.
      if (data.empty() || writer == JpegSegmentWriter::Comment)
        return 0;
      // Reaching the frame header means that no matching segment came before it, so a new one is
      // inserted here, ahead of the header's own marker.
      if (resourceWriter)
        return writeSegment(destination, kApp13,
                            kPhotoshopName + photoshopResource(resourceNumber, data));
      return writeSegment(destination, kApp1, newApp1Body(writer, data));
    }
    if (code == kApp1 && app1Writer) {
      bool replaced = false;
      status = replaceApp1(source, destination, writer, data, &replaced);
      if (status == 0 && replaced)
        return 0;
    } else if (code == kApp13 && resourceWriter) {
      bool merged = false;
      status = mergeApp13(source, destination, resourceNumber, data, &merged);
      if (status == 0 && merged)
        return 0;
    } else if (code == kComment && writer == JpegSegmentWriter::Comment) {
      // Dropping does not end the loop, so several old comments before the frame header are
      // removed in one pass.
      status = dropSegment(source);
    } else {
      status = copySegment(source, destination, code);
    }
    if (status != 0)
      return status;
  }
}

int32_t writeIptcSegment(const tbx::Text &metadata, int32_t encoding, std::string *data) {
  data->clear();
  if (metadata.GetSize() == 0)
    return 0;
  // The limit on the record bytes grows with the text: 100 characters give 427, or 442 in UTF-8,
  // where the 15 extra bytes are the two envelope records below.
  const uint64_t capacity =
      uint64_t{metadata.GetSize()} * 4 + 27 + (encoding == kEncodingUtf8 ? 15 : 0);
  // The second record is dataset 1:90 with ESC % G, which marks the values as UTF-8 and which
  // appendIptcText recognises on reading. The lengths are explicit because of the zero bytes.
  if (encoding == kEncodingUtf8)
    *data += std::string("\x1C\x01\x00\x00\x02\x00\x04", 7) +
             std::string("\x1C\x01\x5A\x00\x03\x1B\x25\x47", 8);
  // The version value lies behind the 5 header bytes of the record appended next: at offset 5, or
  // at 20 behind the UTF-8 envelope.
  const std::size_t versionAt = data->size() + 5;
  *data += std::string("\x1C\x02\x00\x00\x02\x00\x04", 7);
  tbx::TextUniquePtr text;
  text->AppendText(metadata);
  int32_t number = 0;
  tbx::TextUniquePtr value;
  uint32_t length = 0;
  while (data->size() < capacity &&
         parseMetadataBlocks(*text, "##IPTC", &number, *value, &length)) {
    std::string bytes;
    // Block 0 is the version, whose record already exists. Its value is overwritten in place if it
    // has exactly two bytes; otherwise the default 4 stays, and no second record is added.
    if (number == 0) {
      if (int32_t status = textToByteString(*value, kEncodingNative, &bytes); status != 0)
        return data->clear(), status;
      if (bytes.size() == 2)
        data->replace(versionAt, 2, bytes);
      continue;
    }
    if (int32_t status = textToByteString(*value, encoding, &bytes); status != 0)
      return data->clear(), status;
    // A plain 16-bit length reaches 32,767, as its top bit marks the extended form. There, 80 04
    // announces a 4-byte length, making the header 9 bytes instead of 5: 32,768 is stored as 80 04
    // 00 00 80 00.
    const bool extended = bytes.size() > 32767;
    const std::size_t header = extended ? 9 : 5;
    // The min turns a header that no longer fits into a room of 0 instead of a wrapped, huge
    // value.
    const std::size_t room = capacity - std::min<uint64_t>(capacity, data->size() + header);
    bytes.resize(cutAtCharacter(bytes, room, encoding));
    *data += std::string{'\x1C', '\x02', static_cast<char>(number & 0xFF)};
    *data += extended ? "\x80\x04" + bigEndian32(static_cast<uint32_t>(bytes.size()))
                      : bigEndian16(static_cast<uint32_t>(bytes.size()));
    *data += bytes;
  }
  return 0;
}

int32_t writeXmpSegment(const tbx::Text &metadata, int32_t *encoding, std::string *data) {
  data->clear();
  *encoding = kEncodingUtf8;
  if (metadata.GetSize() == 0)
    return 0;
  std::string text;
  if (int32_t status = textToByteString(metadata, kEncodingUtf8, &text); status != 0)
    return status;
  std::size_t at = text.find(kXmpNamespace);
  if (at == std::string::npos)
    return kParameterError;
  at += kXmpNamespace.size();
  // The zero byte and the CR are both optional here. The text from readXmpApp1 has just the CR, as
  // the zero is not appended there.
  if (at < text.size() && text[at] == '\0')
    ++at;
  if (at < text.size() && text[at] == '\r')
    ++at;
  text.erase(0, at);
  const std::string wrapped = "<?xpacket begin=\"0xEFBBBF\"";
  // In the text, the byte-order mark stands as the eight characters 0xEFBBBF. They start 17
  // characters into the match, behind the opening quote, and the three real bytes take their
  // place.
  if (const std::size_t mark = text.find(wrapped); mark != std::string::npos)
    text.replace(mark + 17, 8, "\xEF\xBB\xBF");
  *data = text;
  return 0;
}

int32_t writeJpegMetaData(const SetMetaDataRequest &request, FileSpecRecord *source,
                          FileSpecRecord *destination, const char *switches,
                          const tbx::Text &metadata, int32_t *encoding) {
  if (int32_t status = openSpecForRead(source, kReadPermission); status != 0)
    return status;
  // The source is already open here, so this failure path has to close it before returning.
  if (int32_t status = openSpecForRead(destination, kReadWritePermission); status != 0) {
    closeSpecFile(source);
    return status;
  }
  // The status is held back so that both files are closed whether or not the writing succeeded.
  const int32_t status = writeSelected(request, source, destination,
                                       switches != nullptr ? switches : "", metadata, encoding);
  closeSpecFile(source);
  // Buffered bytes reach the destination as it is closed: a failure there is the write's.
  const int32_t closeStatus = closeSpecFile(destination);
  // The writing error comes first, because a failed close after it would hide the cause.
  if (status != 0)
    return status;
  if (closeStatus != 0)
    return closeStatus;
  // Runs after both files are closed, and only when the data was written completely.
  return copyResourceForkTo(source, destination);
}

} // namespace varnel
