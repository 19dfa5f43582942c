// AppleDouble version 2: a big-endian header, a table of entries (offset and length of each in
// the file), with macOS's extended attributes kept in an "ATTR" block after the 32 bytes of the
// Finder information entry.
#include "AppleDouble.h"

namespace {

// Reads and writes AppleDouble files held in memory. Reading checks the header, walks the entry
// table and takes the resource fork and the Finder information, then looks for attributes in what
// follows the latter; ranges are tested with Bytes::fits before they are read. Writing lays out
// header, two table entries, Finder information, attributes and, last, the fork, so that the part
// before the fork can be produced alone from its length. Offsets count from the start of the file,
// in attribute entries too, so each block must know its own position.
constexpr uint32_t kAppleDoubleMagic = 0x00051607;
constexpr uint32_t kAppleDoubleVersion = 0x00020000;
constexpr std::size_t kHeaderSize = kTBXAppleDoubleHeaderSize; // magic, version, filler, count
constexpr std::size_t kEntrySize = kTBXAppleDoubleEntrySize;
constexpr uint32_t kResourceForkEntry = kTBXAppleDoubleResourceForkEntry;
constexpr uint32_t kFinderInfoEntry = 9;
constexpr std::size_t kFinderInfoSize = 32;
constexpr uint32_t kAttributesMagic = 0x41545452; // "ATTR"
// Magic, debug tag, end of data, start of data and data length take 20 bytes, the reserved part
// 12, flags and count 2 each. The count is therefore at 34.
constexpr std::size_t kAttributesHeaderSize = 36;
constexpr std::size_t kAttributeEntryHeaderSize = 11; // offset, length, flags, name length

// A view that does not own its bytes, which must outlive it. The readers below do no checking of
// their own: call fits first.
class Bytes {
public:
  Bytes(const uint8_t *bytes, std::size_t length) : bytes_(bytes), length_(length) {}
  bool fits(std::size_t offset, std::size_t count) const {
    // Comparing with the remaining length avoids a sum that could overflow. Of 100 bytes, offset
    // 90 leaves 10, so a count of 20 does not fit.
    return offset <= length_ && count <= length_ - offset;
  }
  uint32_t big32(std::size_t offset) const {
    // Widened to 32 bits before shifting, since a byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit.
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
                    TBXAppleDoubleContents &contents) {
  // The block must lie within the file and within its Finder information entry, so an entry of
  // just 32 bytes yields no attributes.
  if (!bytes.fits(block, kAttributesHeaderSize) || block + kAttributesHeaderSize > blockEnd ||
      bytes.big32(block) != kAttributesMagic)
    return;
  const uint16_t count = bytes.big16(block + 34);
  std::size_t entry = block + kAttributesHeaderSize;
  for (uint16_t index = 0; index < count; ++index) {
    // Stops the walk when an entry is cut off; attributes from earlier entries stay in contents.
    if (!bytes.fits(entry, kAttributeEntryHeaderSize) ||
        entry + kAttributeEntryHeaderSize > blockEnd)
      return;
    // The offset counts from the start of the file, not of the block, so the value is checked
    // against the whole file below.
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
    // An unusable name or value skips that one attribute, and the walk goes on to the next entry.
    if (!name.empty() && name.find('\0') == std::string::npos &&
        bytes.fits(valueOffset, valueLength))
      contents.attributes.emplace_back(std::move(name), bytes.piece(valueOffset, valueLength));
    // Entries are aligned to four bytes.
    entry = (nameStart + nameLength + 3) & ~std::size_t{3};
  }
}

// Appends big-endian numbers.
void appendBig32(std::string &bytes, uint32_t value) {
  // The highest byte goes first; the cast keeps the low eight bits of each shifted value.
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<char>(value >> shift));
}

void appendBig16(std::string &bytes, uint16_t value) {
  bytes.push_back(static_cast<char>(value >> 8));
  bytes.push_back(static_cast<char>(value));
}

// The attribute block that follows the Finder information at `start` in the file.
std::string attributeBlock(const TBXAppleDoubleContents &contents, std::size_t start) {
  // With no attributes there is no block at all, not even a header, and the Finder information
  // entry stays at 32 bytes.
  if (contents.attributes.empty())
    return {};
  // The values come after the whole table, so its length must be known before the first value
  // offset can be written. A five-letter name takes 11 + 5 + 1 = 17 bytes, rounded up to 20.
  std::size_t entriesLength = 0;
  for (const auto &[name, value] : contents.attributes)
    entriesLength += (kAttributeEntryHeaderSize + name.size() + 1 + 3) & ~std::size_t{3};
  const std::size_t dataStart = start + kAttributesHeaderSize + entriesLength;
  std::string entries, data;
  for (const auto &[name, value] : contents.attributes) {
    std::string entry;
    appendBig32(entry, static_cast<uint32_t>(dataStart + data.size()));
    appendBig32(entry, static_cast<uint32_t>(value.size()));
    appendBig16(entry, 0);
    // The length includes the terminator and has one byte, so a name can have at most 254 bytes.
    entry.push_back(static_cast<char>(name.size() + 1));
    entry += name;
    entry.push_back('\0');
    // Pads to the size counted above, 17 to 20. As start is a multiple of four and the header has
    // 36 bytes, this matches the reader's alignment by file position.
    entry.append((4 - entry.size() % 4) % 4, '\0');
    entries += entry;
    data += value;
  }
  std::string block;
  appendBig32(block, kAttributesMagic);
  appendBig32(block, 0); // debug tag
  // This is the position in the file where the data ends, not the length of the block.
  appendBig32(block, static_cast<uint32_t>(dataStart + data.size()));
  appendBig32(block, static_cast<uint32_t>(dataStart));
  appendBig32(block, static_cast<uint32_t>(data.size()));
  block.append(12, '\0'); // reserved
  appendBig16(block, 0);  // flags
  appendBig16(block, static_cast<uint16_t>(contents.attributes.size()));
  return block + entries + data;
}

} // namespace

// Eight bytes are enough, so the beginning of a file can be tested. Shorter input gives false
// without being read.
bool TBXIsAppleDoubleHeader(const uint8_t *data, std::size_t length) {
  const Bytes bytes(data, length);
  return bytes.fits(0, 8) && bytes.big32(0) == kAppleDoubleMagic &&
         bytes.big32(4) == kAppleDoubleVersion;
}

// The count follows four bytes of magic, four of version and 16 of filler. The caller must supply
// a complete header, as nothing is checked here.
uint16_t TBXAppleDoubleEntryCount(const uint8_t *header) {
  return Bytes(header, kHeaderSize).big16(24);
}

// The table pointer is to the first entry, past the header, with count entries readable behind it.
// Offsets and lengths are returned as stored, not compared with the file.
std::vector<TBXAppleDoubleEntry> TBXReadAppleDoubleEntries(const uint8_t *table, uint16_t count) {
  const Bytes bytes(table, std::size_t{count} * kEntrySize);
  std::vector<TBXAppleDoubleEntry> entries;
  for (std::size_t entry = 0; entry < std::size_t{count} * kEntrySize; entry += kEntrySize)
    entries.push_back({bytes.big32(entry), bytes.big32(entry + 4), bytes.big32(entry + 8)});
  return entries;
}

// Fails just for a short or foreign header. Damage further on gives partial contents, with the
// missing parts left unset.
std::optional<TBXAppleDoubleContents> TBXReadAppleDouble(const uint8_t *data, std::size_t length) {
  const Bytes bytes(data, length);
  if (!bytes.fits(0, kHeaderSize) || !TBXIsAppleDoubleHeader(data, length))
    return std::nullopt;
  const uint16_t entryCount = bytes.big16(24);
  TBXAppleDoubleContents contents;
  for (uint16_t index = 0; index < entryCount; ++index) {
    const std::size_t entry = kHeaderSize + index * kEntrySize;
    // A table that is cut off ends the walk, but what earlier entries gave is kept.
    if (!bytes.fits(entry, kEntrySize))
      break;
    const uint32_t id = bytes.big32(entry);
    const uint32_t offset = bytes.big32(entry + 4);
    const uint32_t entryLength = bytes.big32(entry + 8);
    if (!bytes.fits(offset, entryLength))
      continue;
    // The first usable entry of each kind wins; a later duplicate is ignored.
    if (id == kResourceForkEntry && !contents.resourceFork) {
      contents.resourceFork = bytes.piece(offset, entryLength);
    } else if (id == kFinderInfoEntry && !contents.finderInfo && entryLength >= kFinderInfoSize) {
      contents.finderInfo = bytes.piece(offset, kFinderInfoSize);
      // The attribute block follows the Finder information, aligned to four bytes in the file.
      const std::size_t end = std::size_t{offset} + entryLength;
      // For Finder information at 50 this is 82, and the attributes are looked for at the next
      // multiple of four, 84.
      const std::size_t afterInfo = std::size_t{offset} + kFinderInfoSize;
      readAttributes(bytes, (afterInfo + 3) & ~std::size_t{3}, end, contents);
    }
  }
  return contents;
}

// A missing fork is written like an empty one, as an entry of length 0, so reading the file back
// gives an empty fork rather than none.
std::string TBXWriteAppleDouble(const TBXAppleDoubleContents &contents) {
  const std::string fork = contents.resourceFork.value_or(std::string());
  return TBXWriteAppleDoubleBeforeFork(contents, static_cast<uint32_t>(fork.size())) + fork;
}

// The fork itself is not written. The caller must append exactly forkLength bytes right after the
// result, where the entry says they begin.
std::string TBXWriteAppleDoubleBeforeFork(const TBXAppleDoubleContents &contents,
                                          uint32_t forkLength) {
  constexpr std::size_t kEntryCount = 2;
  // A header of 26 bytes and two entries of 12 put the Finder information at 50.
  constexpr std::size_t kFinderInfoOffset = kHeaderSize + kEntryCount * kEntrySize;
  // The attribute block starts at the next four-byte boundary after the Finder information.
  const std::size_t blockStart = (kFinderInfoOffset + kFinderInfoSize + 3) & ~std::size_t{3};
  std::string block = attributeBlock(contents, blockStart);
  // The Finder information ends at 82 and the block starts at 84, so two zero bytes go in front.
  // They count towards the entry's length below.
  if (!block.empty())
    block.insert(0, blockStart - kFinderInfoOffset - kFinderInfoSize, '\0');
  std::string file;
  appendBig32(file, kAppleDoubleMagic);
  appendBig32(file, kAppleDoubleVersion);
  file += "Mac OS X        "; // the filler macOS writes
  appendBig16(file, kEntryCount);
  appendBig32(file, kFinderInfoEntry);
  appendBig32(file, static_cast<uint32_t>(kFinderInfoOffset));
  appendBig32(file, static_cast<uint32_t>(kFinderInfoSize + block.size()));
  appendBig32(file, kResourceForkEntry);
  // The fork begins where this output ends: at 82 without attributes, later by the padded block
  // with them.
  appendBig32(file, static_cast<uint32_t>(kFinderInfoOffset + kFinderInfoSize + block.size()));
  appendBig32(file, forkLength);
  std::string info = contents.finderInfo.value_or(std::string());
  // Absent or short information is filled with zeros and longer information is cut, since the
  // offsets above assume exactly 32 bytes.
  info.resize(kFinderInfoSize, '\0');
  return file + info + block;
}
