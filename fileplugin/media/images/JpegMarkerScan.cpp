// The JPEG marker walk. Every read is checked against the data's length first, so a segment
// length or a component count that points beyond the data ends the scan with -39.
#include "fileplugin/media/images/JpegMarkerScan.h"

#include "fileplugin/core/ErrorCodes.h"

#include <cstring>

namespace varnel {

namespace {

// Walks the segments of a JPEG held in memory and collects the frame's size and precision and the
// JFIF density. A reader object keeps the position, which only moves forward; each segment is
// consumed to its end, so the next marker search starts right behind it. The walk ends once the
// wanted headers are counted, or at the start of the scan or the end of the image, so compressed
// picture data is not searched.
constexpr uint8_t kMarkerStartOfImage = 0xD8;
constexpr uint8_t kMarkerEndOfImage = 0xD9;
constexpr uint8_t kMarkerStartOfScan = 0xDA;
constexpr uint8_t kMarkerApp0 = 0xE0;

// SOF0 to SOF15 without DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

class SegmentReader {
public:
  SegmentReader(const uint8_t *bytes, std::size_t length) : bytes_(bytes), length_(length) {}

  // The position never passes the length, so the subtraction cannot wrap, whereas adding a large
  // count to the position could.
  bool has(std::size_t count) const { return length_ - position_ >= count; }
  std::size_t position() const { return position_; }
  const uint8_t *here() const { return bytes_ + position_; }

  bool readByte(uint8_t *value) {
    if (!has(1))
      return false;
    *value = bytes_[position_++];
    return true;
  }
  bool readWord(uint16_t *value) {
    if (!has(2))
      return false;
    *value = static_cast<uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return true;
  }
  bool skip(std::size_t count) {
    if (!has(count))
      return false;
    position_ += count;
    return true;
  }
  // Moves to the byte after the next 0xFF and its fill bytes: the marker.
  bool nextMarker(uint8_t *marker) {
    // For the bytes 00 FF FF D9 the first loop stops at the first FF, the second passes both, and
    // D9 is returned as the marker.
    while (position_ < length_ && bytes_[position_] != 0xFF)
      ++position_;
    while (position_ < length_ && bytes_[position_] == 0xFF)
      ++position_;
    return readByte(marker);
  }

private:
  const uint8_t *bytes_;
  std::size_t length_;
  std::size_t position_ = 0;
};

// A frame header after its marker: length, precision, height, width, components.
int32_t readFrameHeader(SegmentReader &reader, JpegFrameInfo *info) {
  uint16_t length = 0, height = 0, width = 0;
  uint8_t precision = 0, components = 0;
  if (!reader.readWord(&length) || !reader.readByte(&precision) || !reader.readWord(&height) ||
      !reader.readWord(&width) || !reader.readByte(&components))
    return kEndOfFileError;
  // The length counts itself: 2 + 1 + 2 + 2 + 1 = 8 bytes, then 3 for each component, so three
  // components need 17.
  if (length != 8 + 3 * components)
    return kBadSegmentLengthError;
  // The component bytes must be present before anything is stored, so a cut-off header leaves the
  // info unchanged.
  if (!reader.skip(3u * components))
    return kEndOfFileError;
  info->precision = precision;
  info->width = width;
  info->height = height;
  return 0;
}

// An APP0 segment after its marker; *isJfif tells whether it was a JFIF header.
int32_t readApp0(SegmentReader &reader, JpegFrameInfo *info, bool *isJfif) {
  *isJfif = false;
  uint16_t length = 0;
  if (!reader.readWord(&length))
    return kEndOfFileError;
  if (length < 2)
    return kBadSegmentLengthError;
  const std::size_t body = length - 2u;
  // The first test keeps the identifier inside the segment, the second inside the data. APP0
  // segments with another identifier are skipped without an error.
  if (body > 4 && reader.has(5) && std::memcmp(reader.here(), "JFIF", 5) == 0) {
    // A length of 16 leaves exactly the 14 bytes read below, so a header with an embedded
    // thumbnail is refused.
    if (length != 16)
      return kBadSegmentLengthError;
    // Identifier (5), major and minor version, unit, X and Y density, thumbnail size (2).
    if (!reader.has(14))
      return kEndOfFileError;
    const uint8_t *header = reader.here();
    if (header[5] != 1)
      return kUnsupportedVersionError;
    info->densityUnit = header[7];
    info->densityX = static_cast<uint16_t>((header[8] << 8) | header[9]);
    info->densityY = static_cast<uint16_t>((header[10] << 8) | header[11]);
    *isJfif = true;
    return reader.skip(body) ? 0 : kEndOfFileError;
  }
  return reader.skip(body) ? 0 : kEndOfFileError;
}

int wantedCount(uint32_t wanted) {
  return ((wanted & kWantFrameHeader) ? 1 : 0) + ((wanted & kWantJfifHeader) ? 1 : 0);
}

} // namespace

int32_t scanJpegMarkers(const uint8_t *bytes, std::size_t length, uint32_t wanted,
                        JpegFrameInfo *info) {
  if (!bytes || length < 2)
    return kEndOfFileError;
  if (bytes[0] != 0xFF || bytes[1] != kMarkerStartOfImage)
    return kNotJpegError;
  SegmentReader reader(bytes, length);
  reader.skip(2);
  const int needed = wantedCount(wanted);
  int found = 0;
  while (true) {
    uint8_t marker = 0;
    if (!reader.nextMarker(&marker))
      return kEndOfFileError;
    // The frame header is read and checked even when it is not wanted; it just does not count as
    // found.
    if (isFrameHeader(marker)) {
      if (int32_t status = readFrameHeader(reader, info); status != 0)
        return status;
      if (wanted & kWantFrameHeader)
        ++found;
    } else if (marker == kMarkerApp0 && (wanted & kWantJfifHeader)) {
      bool isJfif = false;
      if (int32_t status = readApp0(reader, info, &isJfif); status != 0)
        return status;
      if (isJfif)
        ++found;
    } else if (marker == kMarkerStartOfScan || marker == kMarkerEndOfImage) {
      // One of two wanted headers is enough for success here. With nothing wanted the count stays
      // 0, and the walk ends with the absent error.
      return found > 0 ? 0 : kMetadataAbsentError;
    } else {
      uint16_t segmentLength = 0;
      if (!reader.readWord(&segmentLength))
        return kEndOfFileError;
      if (segmentLength < 2)
        return kBadSegmentLengthError;
      // The length includes its own two bytes, which are already read: a length of 67 skips 65.
      if (!reader.skip(segmentLength - 2u))
        return kEndOfFileError;
    }
    if (needed > 0 && found >= needed)
      return 0;
  }
}

int32_t findJpegMarker(const uint8_t *bytes, std::size_t length, uint16_t *width,
                       uint16_t *height) {
  *width = 0;
  *height = 0;
  JpegFrameInfo info;
  if (int32_t status = scanJpegMarkers(bytes, length, kWantFrameHeader, &info); status != 0)
    return status;
  *width = info.width;
  *height = info.height;
  // Both sizes are stored before this test, so one of them can be nonzero although an error is
  // returned.
  return (info.width == 0 || info.height == 0) ? kImageHeaderError : 0;
}

} // namespace varnel
