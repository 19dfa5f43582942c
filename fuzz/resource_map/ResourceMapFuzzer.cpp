// The Core Services stand-in's resource-map reader over any bytes: every resource it gives must
// lie inside the fork, and a second reading must agree with the first.
#include <CoreServices/ResourceMap.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<TBXResourceEntry> entries, again;
  const OSErr status = TBXReadResourceMap(data, size, &entries);
  if (status != noErr && !entries.empty())
    std::abort();
  for (const TBXResourceEntry &entry : entries)
    if (entry.offset > size || size - entry.offset < entry.length || entry.name.size() > 255)
      std::abort();
  if (TBXReadResourceMap(data, size, &again) != status || again.size() != entries.size())
    std::abort();
  return 0;
}
