// The Core Foundation stand-in's reader of .strings tables (old-style lists or property lists,
// UTF-8 or UTF-16).
#include <CoreFoundation/CFStringsTable.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CFDictionaryRef table =
      cfinternal::createStringsTable(std::string_view(reinterpret_cast<const char *>(data), size));
  if (table)
    CFRelease(table);
  return 0;
}
