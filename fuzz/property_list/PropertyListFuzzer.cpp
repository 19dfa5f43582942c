// The Core Foundation stand-in's XML property-list reader, in each mutability.
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

// Parses the same bytes once per mutability option and releases whatever comes back; no result is
// checked, so an input fails by crashing or hanging the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CFDataRef bytes = CFDataCreate(nullptr, data, static_cast<CFIndex>(size));
  for (CFOptionFlags options :
       {kCFPropertyListImmutable, kCFPropertyListMutableContainersAndLeaves}) {
    CFPropertyListFormat format = 0;
    CFErrorRef error = nullptr;
    CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, bytes, options, &format, &error);
    // CFRelease must not be given null, hence the test before it.
    if (list)
      CFRelease(list);
    if (error)
      CFRelease(error);
  }
  CFRelease(bytes);
  return 0;
}
