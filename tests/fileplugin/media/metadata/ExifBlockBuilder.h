// Builds small EXIF blocks (TIFF structures) in either byte order for the EXIF tests: IFD0 with
// pointers to an EXIF, an interoperability and a GPS directory, values in the entry or behind it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace media_test {

// One entry's value before its byte order is known: TIFF type, count and a function that yields
// the bytes for either order. Nothing checks the encoded length against type and count, so a test
// can also build an entry of a type the walk does not accept.
class ExifValue {
public:
  using Encoder = std::function<std::string(bool little)>;
  ExifValue(uint16_t type, uint32_t count, Encoder encode)
      : type(type), count(count), encode(std::move(encode)) {}
  uint16_t type;
  uint32_t count;
  Encoder encode;
};

// Only the low 16 bits are kept, so sizes and tag numbers pass without a cast. 42 becomes 2A 00 in
// little and 00 2A in big endian.
inline std::string word(uint32_t value, bool little) {
  std::string bytes(2, '\0');
  bytes[little ? 0 : 1] = static_cast<char>(value & 0xFF);
  bytes[little ? 1 : 0] = static_cast<char>((value >> 8) & 0xFF);
  return bytes;
}

// Shifts pick the bytes from the least significant up, so the result does not depend on the byte
// order of the host.
inline std::string longWord(uint32_t value, bool little) {
  std::string bytes(4, '\0');
  for (int index = 0; index < 4; ++index)
    bytes[little ? index : 3 - index] = static_cast<char>((value >> (8 * index)) & 0xFF);
  return bytes;
}

inline ExifValue shorts(std::vector<uint16_t> values, uint16_t type = 3) {
  // The encoder runs later, inside buildExifBlock, so it holds its own copy of the values.
  return {type, static_cast<uint32_t>(values.size()), [values](bool little) {
            std::string bytes;
            for (uint16_t value : values)
              bytes += word(value, little);
            return bytes;
          }};
}

inline ExifValue longs(std::vector<uint32_t> values, uint16_t type = 4) {
  return {type, static_cast<uint32_t>(values.size()), [values](bool little) {
            std::string bytes;
            for (uint32_t value : values)
              bytes += longWord(value, little);
            return bytes;
          }};
}

// The count is the number of pairs, each taking 8 bytes. The 64-bit parameters hold signed and
// unsigned terms alike; the cast keeps the low 32 bits, so -1 is stored as FFFFFFFF and reads as
// -1 under the signed type 10.
inline ExifValue rationals(std::vector<std::pair<int64_t, int64_t>> values, uint16_t type = 5) {
  return {type, static_cast<uint32_t>(values.size()), [values](bool little) {
            std::string bytes;
            for (const auto &[top, bottom] : values)
              bytes += longWord(static_cast<uint32_t>(top), little) +
                       longWord(static_cast<uint32_t>(bottom), little);
            return bytes;
          }};
}

// Bytes as they stand, whatever the byte order (BYTE, ASCII, UNDEFINED, SBYTE).
inline ExifValue bytesOf(uint16_t type, std::string bytes) {
  // The count is the string's length, so a terminating NUL counts only if the caller includes it:
  // std::string("Canon\0", 6) gives 6.
  return {type, static_cast<uint32_t>(bytes.size()), [bytes](bool) { return bytes; }};
}

inline ExifValue floatValue(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return {11, 1, [bits](bool little) { return longWord(bits, little); }};
}

inline ExifValue doubleValue(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  // The halves swap along with the bytes inside them. -2.25 has the bits C002000000000000: big
  // endian starts with C0 02, little endian ends with 02 C0.
  return {12, 1, [bits](bool little) {
            const std::string high = longWord(static_cast<uint32_t>(bits >> 32), little);
            const std::string low = longWord(static_cast<uint32_t>(bits), little);
            return little ? low + high : high + low;
          }};
}

struct ExifTag {
  uint16_t tag;
  ExifValue value;
};

struct ExifDirectories {
  std::vector<ExifTag> ifd0, exif, interop, gps;
};

// The whole block: header, IFD0, then the EXIF, interoperability and GPS directories, each
// followed by the values that do not fit into their entries. Pointer tags are added.
inline std::string buildExifBlock(ExifDirectories directories, bool little) {
  const auto valueSize = [&](const ExifTag &tag) { return tag.value.encode(little).size(); };
  // Must agree with writeDirectory byte for byte, since the offsets come from here: 2 bytes of
  // count, 12 per entry, 4 for the next-directory offset, then the values over 4 bytes, rounded up
  // to even. A single "Canon\0" entry takes 2 + 12 + 4 + 6 = 24.
  const auto directorySize = [&](const std::vector<ExifTag> &tags) {
    std::size_t size = 2 + 12 * tags.size() + 4;
    for (const ExifTag &tag : tags)
      if (valueSize(tag) > 4)
        size += (valueSize(tag) + 1) & ~std::size_t{1};
    return size;
  };
  // Pointers take a place before their offsets are known.
  if (!directories.exif.empty())
    directories.ifd0.push_back({34665, longs({0})});
  if (!directories.gps.empty())
    directories.ifd0.push_back({34853, longs({0})});
  if (!directories.interop.empty())
    directories.exif.push_back({40965, longs({0})});
  const uint32_t ifd0At = 8;
  // Each directory starts where the one before it ends, and an empty one takes no room. The
  // pointer entries must already be in place here, as they add to the sizes.
  const uint32_t exifAt = ifd0At + static_cast<uint32_t>(directorySize(directories.ifd0));
  const uint32_t interopAt =
      exifAt +
      static_cast<uint32_t>(directories.exif.empty() ? 0 : directorySize(directories.exif));
  const uint32_t gpsAt =
      interopAt +
      static_cast<uint32_t>(directories.interop.empty() ? 0 : directorySize(directories.interop));
  // A real offset is one LONG like its placeholder, so the sizes computed above still hold.
  for (ExifTag &tag : directories.ifd0) {
    if (tag.tag == 34665)
      tag.value = longs({exifAt});
    if (tag.tag == 34853)
      tag.value = longs({gpsAt});
  }
  for (ExifTag &tag : directories.exif)
    if (tag.tag == 40965)
      tag.value = longs({interopAt});

  std::string block = std::string(little ? "II" : "MM") + word(42, little) + longWord(8, little);
  // Appends to the end of the block, so `at` must equal the block's length at the call; it serves
  // only to work out the value offsets.
  const auto writeDirectory = [&](const std::vector<ExifTag> &tags, uint32_t at) {
    std::string entries = word(static_cast<uint32_t>(tags.size()), little);
    std::string values;
    uint32_t valuesAt = at + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
    for (const ExifTag &tag : tags) {
      std::string data = tag.value.encode(little);
      entries +=
          word(tag.tag, little) + word(tag.value.type, little) + longWord(tag.value.count, little);
      // Short values stand at the left of the 4-byte field in both orders: the SHORT 8 in big
      // endian is 00 08 00 00.
      if (data.size() <= 4) {
        entries += data + std::string(4 - data.size(), '\0');
      } else {
        entries += longWord(valuesAt + static_cast<uint32_t>(values.size()), little);
        // Keeps the next value at an even offset, matching the rounding in directorySize.
        if (data.size() % 2)
          data += '\0';
        values += data;
      }
    }
    block += entries + longWord(0, little) + values;
  };
  // The calls must follow the order in which the offsets were laid out.
  writeDirectory(directories.ifd0, ifd0At);
  if (!directories.exif.empty())
    writeDirectory(directories.exif, exifAt);
  if (!directories.interop.empty())
    writeDirectory(directories.interop, interopAt);
  if (!directories.gps.empty())
    writeDirectory(directories.gps, gpsAt);
  return block;
}

} // namespace media_test
