// Fuzz target: metadata query texts, parsed by the Core Services stand-in's query language.
#include <CoreServices/CoreServices.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CFStringRef text = CFStringCreateWithBytes(nullptr, data, static_cast<CFIndex>(size),
                                             kCFStringEncodingUTF8, false);
  if (text == nullptr)
    return 0;
  if (MDQueryRef query = MDQueryCreate(nullptr, text, nullptr, nullptr))
    CFRelease(query);
  CFRelease(text);
  TBXMDQueryClearRecordedTexts();
  return 0;
}
