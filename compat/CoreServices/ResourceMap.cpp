// The resource-map reader: every field is read through one bounds-checked cursor.
#include "ResourceMap.h"

#include <set>
#include <utility>

namespace {

// Every read below is measured against these sizes: a fork shorter than the header is refused
// outright, and the entry sizes serve both as the stride through a list and, times the count, as
// the room that list must have in the map.
constexpr std::size_t kHeaderSize = 16;
// Copy of the header, next map, file reference, attributes, type and name list offsets.
constexpr std::size_t kMapFixedSize = 28;
constexpr std::size_t kTypeEntrySize = 8;
constexpr std::size_t kReferenceEntrySize = 12;

// Big-endian, whatever the host's byte order. The test of at comes first because length - at would
// wrap around if at were larger; on failure *value keeps what it had.
bool readU32(const uint8_t *bytes, std::size_t length, std::size_t at, uint32_t *value) {
  if (at > length || length - at < 4)
    return false;
  *value = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
           (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
  return true;
}

bool readU16(const uint8_t *bytes, std::size_t length, std::size_t at, uint16_t *value) {
  if (at > length || length - at < 2)
    return false;
  *value = static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
  return true;
}

// An area of the fork: [start, start + size), entirely inside it.
struct Area {
  std::size_t start;
  std::size_t size;
  // Subtracting instead of adding at + count keeps huge values from wrapping. With start 100 and
  // size 50, holds(140, 10) is true, holds(140, 11) is false, and an empty range at 150 is still
  // held.
  bool holds(std::size_t at, std::size_t count) const {
    return at >= start && at - start <= size && size - (at - start) >= count;
  }
};

} // namespace

OSErr TBXReadResourceMap(const uint8_t *fork, std::size_t length,
                         std::vector<TBXResourceEntry> *entries) {
  if (entries == nullptr)
    return paramErr;
  entries->clear();
  // Tested before the null check, so a null fork of length 0 answers eofErr rather than
  // mapReadErr.
  if (length == 0)
    return eofErr;
  if (fork == nullptr || length < kHeaderSize)
    return mapReadErr;
  uint32_t dataOffset = 0, mapOffset = 0, dataLength = 0, mapLength = 0;
  // The results of these four reads can be ignored, as the header's 16 bytes are known to be
  // there.
  readU32(fork, length, 0, &dataOffset);
  readU32(fork, length, 4, &mapOffset);
  readU32(fork, length, 8, &dataLength);
  readU32(fork, length, 12, &mapLength);
  const Area whole{0, length};
  const Area data{dataOffset, dataLength};
  const Area map{mapOffset, mapLength};
  if (!whole.holds(dataOffset, dataLength) || !whole.holds(mapOffset, mapLength) ||
      mapLength < kMapFixedSize)
    return mapReadErr;
  uint16_t typeListOffset = 0, nameListOffset = 0;
  readU16(fork, length, mapOffset + 24, &typeListOffset);
  readU16(fork, length, mapOffset + 26, &nameListOffset);
  const std::size_t typeList = std::size_t(mapOffset) + typeListOffset;
  const std::size_t nameList = std::size_t(mapOffset) + nameListOffset;
  uint16_t typeCountMinusOne = 0;
  if (!map.holds(typeList, 2) || !readU16(fork, length, typeList, &typeCountMinusOne))
    return mapReadErr;
  // A count of 0xFFFF stands for an empty list.
  const std::size_t typeCount = (typeCountMinusOne + 1u) & 0xFFFF;
  if (!map.holds(typeList + 2, typeCount * kTypeEntrySize))
    return mapReadErr;
  std::set<OSType> seenTypes;
  // Gathered apart and handed over at the end, so a failure halfway leaves the caller's vector
  // empty, not partly filled.
  std::vector<TBXResourceEntry> found;
  for (std::size_t typeIndex = 0; typeIndex < typeCount; ++typeIndex) {
    const std::size_t typeEntry = typeList + 2 + typeIndex * kTypeEntrySize;
    uint32_t type = 0;
    uint16_t countMinusOne = 0, referenceListOffset = 0;
    readU32(fork, length, typeEntry, &type);
    readU16(fork, length, typeEntry + 4, &countMinusOne);
    readU16(fork, length, typeEntry + 6, &referenceListOffset);
    if (!seenTypes.insert(type).second)
      return mapReadErr;
    // Counted from the start of the type list, its count field included: with one type, a list
    // right behind the entries has offset 2 + 8 = 10.
    const std::size_t referenceList = typeList + referenceListOffset;
    // Not masked as the type count is: 0xFFFF means 65536 references here, and a listed type has
    // at least one.
    const std::size_t count = std::size_t(countMinusOne) + 1;
    if (!map.holds(referenceList, count * kReferenceEntrySize))
      return mapReadErr;
    // Made anew for each type, so two types may share an id.
    std::set<SInt16> seenIds;
    for (std::size_t index = 0; index < count; ++index) {
      const std::size_t reference = referenceList + index * kReferenceEntrySize;
      uint16_t id = 0, nameOffset = 0;
      uint32_t attributesAndOffset = 0, resourceLength = 0;
      readU16(fork, length, reference, &id);
      readU16(fork, length, reference + 2, &nameOffset);
      readU32(fork, length, reference + 4, &attributesAndOffset);
      TBXResourceEntry entry;
      entry.type = type;
      entry.id = static_cast<SInt16>(id);
      entry.attributes = static_cast<UInt8>(attributesAndOffset >> 24);
      // The top byte holds the attributes, the low 24 bits an offset into the data area:
      // 0x20000100 with dataOffset 256 gives attributes 0x20, the length field at 512 and the
      // bytes from 516.
      const std::size_t lengthField = std::size_t(dataOffset) + (attributesAndOffset & 0xFFFFFF);
      if (!seenIds.insert(entry.id).second || !data.holds(lengthField, 4))
        return mapReadErr;
      readU32(fork, length, lengthField, &resourceLength);
      if (!data.holds(lengthField + 4, resourceLength))
        return mapReadErr;
      entry.offset = lengthField + 4;
      entry.length = resourceLength;
      // 0xFFFF marks a resource without a name. Otherwise a length byte stands before the
      // characters, and it must be inside the map before it is used to check them.
      if (nameOffset != 0xFFFF) {
        const std::size_t name = nameList + nameOffset;
        if (!map.holds(name, 1) || !map.holds(name + 1, fork[name]))
          return mapReadErr;
        entry.name.assign(reinterpret_cast<const char *>(fork) + name + 1, fork[name]);
      }
      found.push_back(std::move(entry));
    }
  }
  *entries = std::move(found);
  return noErr;
}
