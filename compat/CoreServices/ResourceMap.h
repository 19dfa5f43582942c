// Part of the Core Services stand-in: reading the resource map of a resource fork in the
// documented layout (a 16-byte header with the offsets and lengths of the data and the map; in the
// map the type list, one reference list per type and the name list; every resource's data is a
// 4-byte length and its bytes). The fork comes from outside, so every offset, count and length is
// checked against the fork before the map is taken.
#pragma once

#include <CoreServices/MacErrors.h>
#include <CoreServices/MacTypes.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TBXResourceEntry {
  OSType type = 0;
  SInt16 id = 0;
  UInt8 attributes = 0;
  std::string name;       // the Mac Roman bytes of the name; empty when it has none
  std::size_t offset = 0; // of the resource's bytes in the fork
  std::size_t length = 0;
};

inline constexpr OSErr mapReadErr = -199;

// The resources of the fork in the order of the map (types in their order, each type's
// references in theirs). noErr; eofErr for an empty fork; mapReadErr when any part of the map or
// of a resource's data lies outside the fork or outside its own area, or a type or reference
// appears twice.
OSErr TBXReadResourceMap(const uint8_t *fork, std::size_t length,
                         std::vector<TBXResourceEntry> *entries);
