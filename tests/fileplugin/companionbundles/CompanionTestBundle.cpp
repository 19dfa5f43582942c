// A companion bundle for tests: answers its version and writes back what each export received, so
// that a test sees the plug-in's binding and its request records from the bundle's side.
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <cstdio>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string utf8Of(CFStringRef string) {
  if (string == nullptr)
    return "(null)";
  char buffer[1024] = {};
  CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

} // namespace

EXPORT int32_t Vn7Bundle_VersionFunc() {
#if defined(COMPANION_VARIANT_OLD)
  return 1254;
#else
  return 1255;
#endif
}

// The request as the plug-in lays it out, read at its byte offsets.
EXPORT int32_t vnfile_VnCocoa_CALLDispatcher(unsigned char *request) {
  if (request == nullptr)
    return -50;
  auto slot = [&](int offset) { return *reinterpret_cast<void **>(request + offset); };
  const int32_t code = *reinterpret_cast<int32_t *>(request);
  auto *text = static_cast<CFMutableStringRef>(slot(96));
  if (text == nullptr)
    return -50;
  char line[2048];
  std::snprintf(line, sizeof line, "code=%d switches=%s source=%s destination=%s value=%s image=%s",
                code, slot(8) ? static_cast<const char *>(slot(8)) : "(null)",
                utf8Of(static_cast<CFStringRef>(slot(16))).c_str(),
                utf8Of(static_cast<CFStringRef>(slot(24))).c_str(),
                utf8Of(static_cast<CFStringRef>(slot(32))).c_str(), slot(88) ? "set" : "null");
  CFStringAppendCString(text, line, kCFStringEncodingUTF8);
  return 0;
}

EXPORT int32_t FileCocoa_CALLGetMovieProperties(CFStringRef path, void *record) {
  return path == nullptr || record == nullptr ? -50 : 7;
}

struct Bounds {
  double x, y, width, height;
};

EXPORT int32_t Vn7DragCocoa_InitDragHandler(void (*)(void *), void *record, Bounds bounds) {
  return record == nullptr ? -50 : static_cast<int32_t>(bounds.width + bounds.height);
}

#if !defined(COMPANION_VARIANT_NOREMOVER)
EXPORT int32_t Vn7DragCocoa_RemoveDragHandler(void *view) {
  return view == nullptr ? 0 : 3;
}
#endif
