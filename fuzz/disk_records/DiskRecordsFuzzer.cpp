// The records a disk's kind is read from, over arbitrary bytes: a line of /proc/self/mountinfo
// and a udev database record. A mount record's fields lie within the line (an escape decodes to
// one byte) and a udev property is a piece of the record.
#include <CoreServices/DiskRecords.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  if (const auto record = TBXParseMountRecord(input)) {
    if (record->type.size() + record->source.size() + record->options.size() > size ||
        size > TBXLongestDiskRecord)
      std::abort();
  }
  for (std::string_view name : {"ID_FS_TYPE", "", "E"})
    if (const auto value = TBXUdevRecordProperty(input, name))
      if (input.find(*value) == std::string_view::npos)
        std::abort();
  return 0;
}
