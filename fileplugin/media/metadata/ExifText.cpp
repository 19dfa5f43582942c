// The EXIF walk. Every number of the block is read through ExifBlock, which checks the offset
// against the block's length first; sizes and offsets are computed in 64 bits so that nothing
// wraps around.
#include "fileplugin/media/metadata/ExifText.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/StandardConversions.h"
#include "fileplugin/core/TextFromBytes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace varnel {

namespace {

// Turns one EXIF block into text by walking its directories in a fixed order: IFD0, the EXIF
// directory, the interoperability directory that one points to, and last GPS. appendExifText loads
// the bytes, and appendExifTextFromBlock checks the TIFF header and drives the walk; directoryAt
// must accept a table before entryAt may read from it. Each entry goes through printEntry to
// formatExifTagValue, which finds the value's bytes and lets appendValue print them by type.
// Everything is appended to one result text, so what was written before an error stays there.
constexpr int32_t kNativeEncoding = 0;
constexpr int32_t kUtf8Encoding = 1;
constexpr int32_t kMacRomanEncoding = 4;

constexpr uint16_t kTagExifDirectory = 34665;
constexpr uint16_t kTagGpsDirectory = 34853;
constexpr uint16_t kTagInteropDirectory = 40965;
constexpr uint16_t kTagGpsVersion = 0;
constexpr uint16_t kTagGpsAltitudeReference = 5;
constexpr uint16_t kFirstWindowsTextTag = 40091; // XPTitle ... XPSubject
constexpr uint16_t kLastWindowsTextTag = 40095;

enum ExifType : uint16_t {
  kTypeUnknown = 0,
  kTypeByte = 1,
  kTypeAscii = 2,
  kTypeShort = 3,
  kTypeLong = 4,
  kTypeRational = 5,
  kTypeSignedByte = 6,
  kTypeUndefined = 7,
  kTypeSignedShort = 8,
  kTypeSignedLong = 9,
  kTypeSignedRational = 10,
  kTypeFloat = 11,
  kTypeDouble = 12,
};

// Bytes per item, indexed by the TIFF type. There are 13 places, so a type above kTypeDouble has
// to be ruled out before the lookup; type 0 has size 0 and so never leads to a value offset.
constexpr uint32_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Numbers of the block in its byte order; reads outside the block are never made.
class ExifBlock {
public:
  ExifBlock(const uint8_t *bytes, uint32_t length, bool littleEndian)
      : bytes_(bytes), length_(length), little_(littleEndian) {}

  uint32_t length() const { return length_; }
  bool little() const { return little_; }
  // The count is compared with what is left after the offset, not added to it, so a huge count
  // cannot wrap. With a length of 100, offset 98 and count 2 fit, while offset 99 and count 2 do
  // not.
  bool holds(uint64_t offset, uint64_t count) const {
    return offset <= length_ && count <= length_ - offset;
  }
  // Takes a pointer and checks nothing itself: the caller must know that two bytes are there. The
  // bytes 2A 00 give 42 in little-endian order, 00 2A in big-endian order.
  uint16_t word(const uint8_t *at) const {
    return little_ ? static_cast<uint16_t>(at[0] | (at[1] << 8))
                   : static_cast<uint16_t>((at[0] << 8) | at[1]);
  }
  uint32_t longWord(const uint8_t *at) const {
    return little_ ? (uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) |
                      (uint32_t{at[3]} << 24))
                   : ((uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) |
                      uint32_t{at[3]});
  }
  // The byte order also decides which 32-bit half comes first, so swapping inside the two halves
  // alone would not be enough for a DOUBLE.
  uint64_t quadWord(const uint8_t *at) const {
    const uint64_t first = longWord(at), second = longWord(at + 4);
    return little_ ? (second << 32) | first : (first << 32) | second;
  }
  const uint8_t *at(uint32_t offset) const { return bytes_ + offset; }

private:
  const uint8_t *bytes_;
  uint32_t length_;
  bool little_;
};

// Headers, numbers and markers are plain ASCII, which Mac Roman shares, so the encoding chosen for
// the values has no effect on them.
void appendAscii(const char *ascii, tbx::Text &text) {
  appendCString(ascii, text, kMacRomanEncoding);
}

void appendNumber(long long value, tbx::Text &text) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lld", value);
  appendAscii(digits, text);
}

// "%g" in the "C" locale; a not-a-number is "nan" whatever its sign bit.
void appendGeneral(double value, tbx::Text &text) {
  if (std::isnan(value)) {
    appendAscii("nan", text);
    return;
  }
  char digits[64];
  formatGeneral(digits, sizeof digits, value);
  appendAscii(digits, text);
}

// Tag numbers have a meaning only within their directory, so the GPS section is left out before
// the range is tested.
bool isWindowsTextTag(uint16_t tag, int32_t section) {
  return section != kGpsSection && tag >= kFirstWindowsTextTag && tag <= kLastWindowsTextTag;
}

void appendBytes(const uint8_t *data, uint32_t size, uint16_t tag, int32_t section,
                 bool altitudeReference, int32_t encoding, tbx::Text &result) {
  if (isWindowsTextTag(tag, section)) {
    // Little-endian UTF-16 whatever the block's byte order, up to a zero unit.
    for (uint32_t index = 0; index + 1 < size; index += 2) {
      // Bytes are joined by hand because ExifBlock::word would follow the block's order. 41 00 42
      // 00 00 00 gives "AB", and an odd last byte is ignored by the loop's bound.
      const uint16_t unit = static_cast<uint16_t>(data[index] | (data[index + 1] << 8));
      if (unit == 0)
        break;
      appendCodePoint(unit, result);
    }
  } else if (section == kGpsSection && tag == kTagGpsVersion) {
    for (uint32_t index = 0; index < size; ++index) {
      if (index > 0)
        appendAscii(".", result);
      appendNumber(data[index], result);
    }
  } else if (altitudeReference) {
    // The reference is a number such as 0 or 1, which would be an unprintable control character if
    // it were appended as text.
    for (uint32_t index = 0; index < size; ++index)
      appendNumber(data[index], result);
  } else {
    for (uint32_t index = 0; index < size; ++index)
      appendByteAsChar(data[index], result, encoding);
  }
}

int32_t appendAsciiValue(const uint8_t *data, uint32_t size, int32_t encoding, tbx::Text &result) {
  // The count of an ASCII entry normally includes the closing zero, so "Canon" with a count of 6
  // gives 5 characters. Without a zero the whole value is used, which keeps the read inside the
  // data.
  const auto *zero = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  const uint32_t textSize = zero ? static_cast<uint32_t>(zero - data) : size;
  if (encoding != kUtf8Encoding) {
    for (uint32_t index = 0; index < textSize; ++index)
      appendByteAsChar(data[index], result, encoding);
    return 0;
  }
  if (textSize == 0)
    return 0;
  // The check runs first, so the conversion sees only bytes that passed it. A failure of either
  // one leads to the marker and the byte-by-byte native text below.
  if (passesUtf8Check(data, textSize) &&
      appendBytesWithEncoding(data, textSize, result, kUtf8Encoding) == 0)
    return 0;
  appendAscii("<INVALID UTF8; trying native encoding>", result);
  for (uint32_t index = 0; index < textSize; ++index)
    appendByteAsChar(data[index], result, kNativeEncoding);
  // The text has been written all the same; the error tells the caller that it is in the fallback
  // encoding, and it ends the walk of a directory below IFD0.
  return kInvalidUtf8Error;
}

void appendRationals(const ExifBlock &block, const uint8_t *data, uint32_t size, bool isSigned,
                     bool raw, tbx::Text &result) {
  // Only whole pairs of 8 bytes are read, so a value cut short at the end of the block loses its
  // last incomplete pair. Several pairs are separated by a carriage return.
  for (uint32_t index = 0; index + 8 <= size; index += 8) {
    if (index > 0)
      appendAscii("\r", result);
    const uint32_t numerator = block.longWord(data + index);
    const uint32_t denominator = block.longWord(data + index + 4);
    // The raw form keeps both numbers, so 1 and 200 give "1/200" where the computed form gives
    // "0.005". Widening to long long lets one print path serve the signed and the unsigned range.
    if (raw) {
      const long long top = isSigned ? static_cast<long long>(static_cast<int32_t>(numerator))
                                     : static_cast<long long>(numerator);
      const long long bottom = isSigned ? static_cast<long long>(static_cast<int32_t>(denominator))
                                        : static_cast<long long>(denominator);
      appendNumber(top, result);
      appendAscii("/", result);
      appendNumber(bottom, result);
    } else if (isSigned) {
      appendGeneral(static_cast<double>(static_cast<int32_t>(numerator)) /
                        static_cast<double>(static_cast<int32_t>(denominator)),
                    result);
    } else if (denominator == 0) {
      // An unsigned zero denominator is printed as "nan" for every numerator, so 1/0 does not come
      // out as infinity.
      appendAscii("nan", result);
    } else {
      appendGeneral(static_cast<double>(numerator) / static_cast<double>(denominator), result);
    }
  }
}

void appendUndefined(const uint8_t *data, uint32_t size, int32_t encoding, tbx::Text &result) {
  if (size > 4) {
    // One piece; a conversion that fails appends nothing.
    appendBytesWithEncoding(data, size, result, encoding);
    return;
  }
  // Up to four bytes are appended one at a time, so 30 32 33 30 gives "0230" and no byte can make
  // the others fail.
  for (uint32_t index = 0; index < size; ++index)
    appendByteAsChar(data[index], result, encoding);
}

// The value of one entry after the header line; 0 or -4280.
int32_t appendValue(const MetaDataRequest &request, int32_t section, const ExifBlock &block,
                    const ExifEntry &entry, const uint8_t *data, uint32_t size,
                    bool altitudeReference, int32_t encoding, tbx::Text &result) {
  // Each case checks the size itself, because a count of 0 or a value cut at the end of the block
  // can leave fewer bytes than one item; then nothing is printed and the result is still 0. The
  // integer types other than BYTE, and the floating types, print their first item only.
  switch (entry.type) {
  case kTypeUnknown:
    appendAscii("???unknown???", result);
    return 0;
  case kTypeByte:
    appendBytes(data, size, entry.tag, section, altitudeReference, encoding, result);
    return 0;
  case kTypeAscii:
    return appendAsciiValue(data, size, encoding, result);
  case kTypeShort:
    if (size >= 2)
      appendNumber(block.word(data), result);
    return 0;
  case kTypeLong:
    if (size >= 4)
      appendNumber(block.longWord(data), result);
    return 0;
  case kTypeSignedByte:
    if (size >= 1)
      appendNumber(static_cast<int8_t>(data[0]), result);
    return 0;
  case kTypeSignedShort:
    if (size >= 2)
      appendNumber(static_cast<int16_t>(block.word(data)), result);
    return 0;
  case kTypeSignedLong:
    if (size >= 4)
      appendNumber(static_cast<int32_t>(block.longWord(data)), result);
    return 0;
  case kTypeRational:
  case kTypeSignedRational:
    appendRationals(block, data, size, entry.type == kTypeSignedRational, request.rawExif, result);
    return 0;
  case kTypeUndefined:
    // With raw values under UTF-8 the bytes are taken in the native encoding, so binary content
    // does not have to be valid UTF-8 to appear.
    appendUndefined(data, size,
                    encoding == kUtf8Encoding && request.rawExif ? kNativeEncoding : encoding,
                    result);
    return 0;
  case kTypeFloat:
    if (size >= 4) {
      const uint32_t bits = block.longWord(data);
      float value = 0;
      // The bits are put into the right byte order as an integer first and then copied, since the
      // data may be unaligned and in the other order. 3FC00000 becomes 1.5.
      std::memcpy(&value, &bits, sizeof value);
      appendGeneral(value, result);
    }
    return 0;
  case kTypeDouble:
    if (size >= 8) {
      const uint64_t bits = block.quadWord(data);
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      appendGeneral(value, result);
    }
    return 0;
  default:
    return 0;
  }
}

// Holds references to the caller's request, block and result, so it must not outlive the call that
// builds it.
struct DirectoryWalk {
  const MetaDataRequest &request;
  const ExifBlock &block;
  int32_t encoding;
  tbx::Text &result;
};

// The entry table of the directory at `offset`, checked to lie inside the block: -302 when it
// does not, or when the directory has no entries.
int32_t directoryAt(const ExifBlock &block, uint32_t offset, uint16_t *count) {
  if (!block.holds(offset, 2))
    return kConversionEmptyError;
  *count = block.word(block.at(offset));
  // The table starts after the 2-byte count and takes 12 bytes per entry: at offset 8 with 10
  // entries the block must reach 130 bytes. Later entry offsets can be computed in 32 bits because
  // this check has passed.
  if (*count == 0 || !block.holds(uint64_t{offset} + 2, uint64_t{*count} * 12))
    return kConversionEmptyError;
  return 0;
}

ExifEntry entryAt(const ExifBlock &block, uint32_t offset) {
  const uint8_t *at = block.at(offset);
  ExifEntry entry;
  entry.tag = block.word(at);
  entry.type = block.word(at + 2);
  entry.count = block.longWord(at + 4);
  entry.valueOffset = block.longWord(at + 8);
  return entry;
}

// A pointer tag's directory offset, SHORT or LONG.
uint32_t pointerValue(const ExifBlock &block, uint32_t entryOffset, const ExifEntry &entry) {
  // A SHORT lies in the first two bytes of the field, so in a big-endian block the 32-bit reading
  // is wrong for it: 00 64 00 00 is 100 as a word but 6553600 as a long.
  return entry.type == kTypeShort ? block.word(block.at(entryOffset + 8)) : entry.valueOffset;
}

const char *headerOf(int32_t section) {
  switch (section) {
  case kGpsSection:
    return "##GPS ";
  case kInteropSection:
    return "##INTEROP ";
  default:
    return "##EXIF ";
  }
}

int32_t printEntry(const DirectoryWalk &walk, int32_t section, uint32_t entryOffset,
                   const ExifEntry &entry) {
  const bool altitudeReference = section == kGpsSection && entry.tag == kTagGpsAltitudeReference;
  return formatExifTagValue(walk.request, section, walk.block.at(0), walk.block.length(), entry,
                            walk.block.at(entryOffset + 8), walk.block.little(), altitudeReference,
                            headerOf(section), walk.encoding, walk.result);
}

// A directory below IFD0: each entry printed until one gives a non-zero result, where a corrupt
// entry ends the walk without an error. `remember` receives the value of `rememberTag`.
int32_t walkSubDirectory(const DirectoryWalk &walk, int32_t section, uint32_t offset,
                         uint16_t rememberTag, uint32_t *remember) {
  uint16_t count = 0;
  if (int32_t status = directoryAt(walk.block, offset, &count); status != 0)
    return status;
  for (uint16_t index = 0; index < count; ++index) {
    const uint32_t entryOffset = offset + 2 + 12u * index;
    const ExifEntry entry = entryAt(walk.block, entryOffset);
    // Stored before the entry is printed, so the offset is kept even when this entry ends the
    // walk.
    if (remember && entry.tag == rememberTag)
      *remember = pointerValue(walk.block, entryOffset, entry);
    const int32_t status = printEntry(walk, section, entryOffset, entry);
    // The corrupt marker is already in the text. Turning the status into 0 lets the caller go on
    // with the remaining directories, while an invalid UTF-8 value stops it.
    if (status != 0)
      return status == kCorruptExifEntryError ? 0 : status;
  }
  return 0;
}

} // namespace

int32_t formatExifTagValue(const MetaDataRequest &request, int32_t section, const uint8_t *block,
                           uint32_t length, const ExifEntry &entry, const uint8_t valueField[4],
                           bool littleEndian, bool altitudeReference, const char *header,
                           int32_t encoding, tbx::Text &result) {
  // One entry becomes a header line, the value and an end line, for example "\r##EXIF
  // 271\rCanon\r##END 271". The header brings its own trailing space.
  appendAscii("\r", result);
  appendAscii(header, result);
  appendNumber(entry.tag, result);
  appendAscii("\r", result);
  int32_t status = 0;
  const ExifBlock exifBlock(block, length, littleEndian);
  if (entry.type > kTypeDouble) {
    appendAscii("<CORRUPT EXIF TAG>", result);
    status = kCorruptExifEntryError;
  } else {
    // Computed in 64 bits, since 8 bytes times a 32-bit count can exceed 32 bits. Up to 4 bytes
    // sit in the value field itself (two SHORTs), more lie at the offset (three SHORTs, 6 bytes).
    uint64_t size = uint64_t{kTypeSizes[entry.type]} * entry.count;
    const uint8_t *data = valueField;
    if (size > 4) {
      if (entry.valueOffset > length) {
        appendAscii("<CORRUPT EXIF TAG>", result);
        status = kCorruptExifEntryError;
      } else {
        // A value that runs past the block is shortened, not rejected: at offset 96 of 100 bytes a
        // 24-byte value keeps 4. The offset check above keeps the subtraction from wrapping.
        size = std::min<uint64_t>(size, length - entry.valueOffset);
        data = block + entry.valueOffset;
      }
    }
    if (status == 0)
      status = appendValue(request, section, exifBlock, entry, data, static_cast<uint32_t>(size),
                           altitudeReference, encoding, result);
  }
  // Written for a corrupt entry as well, so each header in the text has its end line.
  appendAscii("\r##END ", result);
  appendNumber(entry.tag, result);
  return status;
}

int32_t appendExifTextFromBlock(const uint8_t *bytes, uint32_t length,
                                const MetaDataRequest &request, int32_t encoding,
                                tbx::Text &result) {
  if (length < 8)
    return kConversionEmptyError;
  bool little = false;
  if (bytes[0] == 'I' && bytes[1] == 'I')
    little = true;
  else if (!(bytes[0] == 'M' && bytes[1] == 'M'))
    return kConversionEmptyError;
  const ExifBlock block(bytes, length, little);
  const uint32_t ifd0 = block.longWord(bytes + 4);
  // The directory cannot start inside the 8-byte header. An offset equal to the length passes here
  // but fails in directoryAt, which needs two bytes for the count.
  if (block.word(bytes + 2) < 42 || ifd0 < 8 || ifd0 > length)
    return kConversionEmptyError;
  const DirectoryWalk walk{request, block, encoding, result};

  uint16_t count = 0;
  if (int32_t status = directoryAt(block, ifd0, &count); status != 0)
    return status;
  uint32_t exifOffset = 0, gpsOffset = 0, interopOffset = 0;
  int32_t status = 0;
  // The loop runs even when EXIF text is not wanted, because the GPS pointer is found only here.
  // Each printed entry replaces the status, so an error in the middle leaves its text and the walk
  // goes on; only the last entry's status counts afterwards.
  for (uint16_t index = 0; index < count; ++index) {
    const uint32_t entryOffset = ifd0 + 2 + 12u * index;
    const ExifEntry entry = entryAt(block, entryOffset);
    if (entry.tag == kTagExifDirectory)
      exifOffset = pointerValue(block, entryOffset, entry);
    if (entry.tag == kTagGpsDirectory)
      gpsOffset = pointerValue(block, entryOffset, entry);
    if (request.wantExif)
      status = printEntry(walk, kExifSection, entryOffset, entry);
  }
  if (status != 0)
    return status;

  // An offset of 0 means that IFD0 had no pointer tag, which is no error.
  if (request.wantExif && exifOffset != 0) {
    if (exifOffset >= length)
      return kConversionEmptyError;
    status = walkSubDirectory(walk, kExifSection, exifOffset, kTagInteropDirectory, &interopOffset);
    if (status == 0 && interopOffset != 0) {
      if (interopOffset >= length)
        return kConversionEmptyError;
      status = walkSubDirectory(walk, kInteropSection, interopOffset, 0, nullptr);
    }
  }
  // Independent of wantExif, but skipped when the EXIF or interoperability walk ended with an
  // error.
  if (request.wantGps && status == 0 && gpsOffset != 0) {
    if (gpsOffset >= length)
      return kConversionEmptyError;
    status = walkSubDirectory(walk, kGpsSection, gpsOffset, 0, nullptr);
  }
  return status;
}

int32_t appendExifText(FileSpecRecord *record, const MetaDataRequest &request, uint32_t length,
                       int32_t encoding, tbx::Text &result) {
  std::vector<uint8_t> bytes(length);
  uint32_t got = 0;
  const int32_t status = readSpecFile(record, length, bytes.data(), &got);
  // An end of file with too few bytes is let through to the next check, which reports it as a
  // broken structure; every other non-zero status is returned as it is.
  if (status != 0 && !(status == kEndOfFileError && got < length))
    return status;
  if (got < length)
    return kConversionEmptyError;
  return appendExifTextFromBlock(bytes.data(), length, request, encoding, result);
}

} // namespace varnel
