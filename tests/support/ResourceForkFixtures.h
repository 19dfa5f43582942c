// Resource forks for tests, written in the documented layout from a list of resources.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tbx_test {

// Assembles a resource fork in memory from a list of resources. A first pass lays out the data and
// names and remembers each one's offset; a second groups the resources by type, in order of first
// appearance, and writes the reference lists from those offsets. The parts are joined last, once
// their sizes are known. Types must be exactly four bytes, and names at most 255, for the
// fixed-size entries and the length byte to hold.
struct ForkResource {
  std::string type; // four letters
  int16_t id;
  std::string name; // empty for none
  std::string data;
};

// A resource fork in the documented layout: header, data (each resource's length and bytes),
// then the map with its type list, reference lists and name list.
inline std::string resourceFork(const std::vector<ForkResource> &resources) {
  // Numbers are stored high byte first, whatever the machine's own order.
  auto u16 = [](std::string &out, uint32_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
  };
  auto u32 = [&](std::string &out, uint32_t value) {
    u16(out, value >> 16);
    u16(out, value & 0xFFFF);
  };
  std::string data, names;
  std::vector<uint32_t> dataOffsets, nameOffsets;
  for (const ForkResource &resource : resources) {
    dataOffsets.push_back(static_cast<uint32_t>(data.size()));
    u32(data, static_cast<uint32_t>(resource.data.size()));
    data += resource.data;
    if (resource.name.empty()) {
      // 0xFFFF marks a resource without a name.
      nameOffsets.push_back(0xFFFF);
    } else {
      nameOffsets.push_back(static_cast<uint32_t>(names.size()));
      names.push_back(static_cast<char>(resource.name.size()));
      names += resource.name;
    }
  }
  std::vector<std::string> types;
  for (const ForkResource &resource : resources)
    if (std::find(types.begin(), types.end(), resource.type) == types.end())
      types.push_back(resource.type);
  std::string typeList, referenceLists;
  // Counts are stored less one; an empty list wraps to 0xFFFF.
  u16(typeList, static_cast<uint32_t>(types.size() - 1) & 0xFFFF);
  const std::size_t typeListSize = 2 + 8 * types.size();
  for (const std::string &type : types) {
    std::size_t count = 0;
    // Reference lists are located from the start of the type list. With two types that list takes
    // 18 bytes, so if the first type has one 12-byte reference, the second type's list starts at
    // 30.
    const std::size_t referenceStart = typeListSize + referenceLists.size();
    for (std::size_t index = 0; index < resources.size(); ++index) {
      if (resources[index].type != type)
        continue;
      ++count;
      u16(referenceLists, static_cast<uint16_t>(resources[index].id));
      u16(referenceLists, nameOffsets[index]);
      // The top byte of this word is the attributes and the lower three the data offset, so
      // attributes stay 0 while the data is below 16 MiB.
      u32(referenceLists, dataOffsets[index]);
      u32(referenceLists, 0);
    }
    typeList += type;
    u16(typeList, static_cast<uint32_t>(count - 1));
    u16(typeList, static_cast<uint32_t>(referenceStart));
  }
  const uint32_t dataOffset = 256;
  const uint32_t mapOffset = dataOffset + static_cast<uint32_t>(data.size());
  std::string map(16, '\0');
  u32(map, 0);
  u16(map, 0);
  u16(map, 0);
  // The type list follows the map's 28 fixed bytes: 16 zeros, then 4 + 2 + 2 and the two offsets.
  u16(map, 28);
  u16(map, static_cast<uint32_t>(28 + typeList.size() + referenceLists.size()));
  map += typeList + referenceLists + names;
  std::string fork;
  u32(fork, dataOffset);
  u32(fork, mapOffset);
  u32(fork, static_cast<uint32_t>(data.size()));
  u32(fork, static_cast<uint32_t>(map.size()));
  fork.resize(dataOffset, '\0');
  return fork + data + map;
}

} // namespace tbx_test
