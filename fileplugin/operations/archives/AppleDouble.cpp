// AppleDouble version 2: a big-endian header, a table of entries (offset and length of each in
// the file), with macOS's extended attributes kept in an "ATTR" block after the 32 bytes of the
// Finder information entry.
#include "fileplugin/operations/archives/AppleDouble.h"

namespace varnel {

namespace {

constexpr uint32_t kAppleDoubleMagic = 0x00051607;
constexpr uint32_t kAppleDoubleVersion = 0x00020000;
constexpr std::size_t kHeaderSize = 26; // magic, version, 16 filler bytes, entry count
constexpr std::size_t kEntrySize = 12;
constexpr uint32_t kResourceForkEntry = 2;
constexpr uint32_t kFinderInfoEntry = 9;
constexpr std::size_t kFinderInfoSize = 32;
constexpr uint32_t kAttributesMagic = 0x41545452; // "ATTR"
constexpr std::size_t kAttributesHeaderSize = 36;
constexpr std::size_t kAttributeEntryHeaderSize = 11; // offset, length, flags, name length

class Bytes {
public:
  Bytes(const uint8_t *bytes, std::size_t length) : bytes_(bytes), length_(length) {}
  bool fits(std::size_t offset, std::size_t count) const {
    return offset <= length_ && count <= length_ - offset;
  }
  uint32_t big32(std::size_t offset) const {
    return uint32_t{bytes_[offset]} << 24 | uint32_t{bytes_[offset + 1]} << 16 |
           uint32_t{bytes_[offset + 2]} << 8 | bytes_[offset + 3];
  }
  uint16_t big16(std::size_t offset) const {
    return static_cast<uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
  }
  std::string piece(std::size_t offset, std::size_t count) const {
    return std::string(reinterpret_cast<const char *>(bytes_) + offset, count);
  }
  uint8_t at(std::size_t offset) const { return bytes_[offset]; }

private:
  const uint8_t *bytes_;
  std::size_t length_;
};

// The attributes of an "ATTR" block at the offset; nothing is taken from a block that is cut off.
void readAttributes(const Bytes &bytes, std::size_t block, std::size_t blockEnd,
                    AppleDoubleContents &contents) {
  if (!bytes.fits(block, kAttributesHeaderSize) || block + kAttributesHeaderSize > blockEnd ||
      bytes.big32(block) != kAttributesMagic)
    return;
  const uint16_t count = bytes.big16(block + 34);
  std::size_t entry = block + kAttributesHeaderSize;
  for (uint16_t index = 0; index < count; ++index) {
    if (!bytes.fits(entry, kAttributeEntryHeaderSize) ||
        entry + kAttributeEntryHeaderSize > blockEnd)
      return;
    const uint32_t valueOffset = bytes.big32(entry);
    const uint32_t valueLength = bytes.big32(entry + 4);
    const uint8_t nameLength = bytes.at(entry + 10);
    const std::size_t nameStart = entry + kAttributeEntryHeaderSize;
    if (!bytes.fits(nameStart, nameLength) || nameStart + nameLength > blockEnd)
      return;
    std::string name = bytes.piece(nameStart, nameLength);
    // The stored name ends with its terminator; a name with an inner zero is no name.
    while (!name.empty() && name.back() == '\0')
      name.pop_back();
    if (!name.empty() && name.find('\0') == std::string::npos &&
        bytes.fits(valueOffset, valueLength))
      contents.attributes.emplace_back(std::move(name), bytes.piece(valueOffset, valueLength));
    // Entries are aligned to four bytes.
    entry = (nameStart + nameLength + 3) & ~std::size_t{3};
  }
}

} // namespace

std::optional<AppleDoubleContents> readAppleDouble(const uint8_t *data, std::size_t length) {
  const Bytes bytes(data, length);
  if (!bytes.fits(0, kHeaderSize) || bytes.big32(0) != kAppleDoubleMagic ||
      bytes.big32(4) != kAppleDoubleVersion)
    return std::nullopt;
  const uint16_t entryCount = bytes.big16(24);
  AppleDoubleContents contents;
  for (uint16_t index = 0; index < entryCount; ++index) {
    const std::size_t entry = kHeaderSize + index * kEntrySize;
    if (!bytes.fits(entry, kEntrySize))
      break;
    const uint32_t id = bytes.big32(entry);
    const uint32_t offset = bytes.big32(entry + 4);
    const uint32_t entryLength = bytes.big32(entry + 8);
    if (!bytes.fits(offset, entryLength))
      continue;
    if (id == kResourceForkEntry && !contents.resourceFork) {
      contents.resourceFork = bytes.piece(offset, entryLength);
    } else if (id == kFinderInfoEntry && !contents.finderInfo && entryLength >= kFinderInfoSize) {
      contents.finderInfo = bytes.piece(offset, kFinderInfoSize);
      // The attribute block follows the Finder information, aligned to four bytes in the file.
      const std::size_t end = std::size_t{offset} + entryLength;
      const std::size_t afterInfo = std::size_t{offset} + kFinderInfoSize;
      readAttributes(bytes, (afterInfo + 3) & ~std::size_t{3}, end, contents);
    }
  }
  return contents;
}

} // namespace varnel
