// A companion bundle for tests: answers its version and writes back what each export received, so
// that a test sees the plug-in's binding and its request records from the bundle's side.
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

#if defined(COMPANION_VARIANT_MOVIES)
// A movie writer for the tests of VnFile_SetMovieMetaData: each request is recorded in the file
// TBX_TEST_COMPANION_LOG names, and the value decides the answer. "answer N" answers N and writes
// nothing; "write nothing" and "write empty" answer 0 and leave no file or an empty one; any other
// value gives a new file at the destination: a line with the value, then the source's bytes.
int32_t writeTestMovie(int32_t code, const char *switches, const std::string &source,
                       const std::string &destination, const std::string &value) {
  if (const char *log = std::getenv("TBX_TEST_COMPANION_LOG"); log != nullptr) {
    if (FILE *stream = std::fopen(log, "a")) {
      std::fprintf(stream, "code=%d switches=%s source=%s destination=%s value=%s\n", code,
                   switches ? switches : "(null)", source.c_str(), destination.c_str(),
                   value.c_str());
      std::fclose(stream);
    }
  }
  if (value.rfind("answer ", 0) == 0)
    return std::atoi(value.c_str() + 7);
  if (value == "write nothing")
    return 0;
  FILE *output = std::fopen(destination.c_str(), "wb");
  if (output == nullptr)
    return -43;
  if (value != "write empty") {
    std::fprintf(output, "movie by test bundle: %s\n", value.c_str());
    if (FILE *input = std::fopen(source.c_str(), "rb")) {
      char buffer[4096];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, input)) > 0;)
        std::fwrite(buffer, 1, got, output);
      std::fclose(input);
    }
  }
  return std::fclose(output) == 0 ? 0 : -36;
}
#endif

// The request as the plug-in lays it out, read at its byte offsets.
EXPORT int32_t vnfile_VnCocoa_CALLDispatcher(unsigned char *request) {
  if (request == nullptr)
    return -50;
  auto slot = [&](int offset) { return *reinterpret_cast<void **>(request + offset); };
  const int32_t code = *reinterpret_cast<int32_t *>(request);
#if defined(COMPANION_VARIANT_MOVIES)
  if (code == 4320 || code == 7320)
    return writeTestMovie(
        code, static_cast<const char *>(slot(8)), utf8Of(static_cast<CFStringRef>(slot(16))),
        utf8Of(static_cast<CFStringRef>(slot(24))), utf8Of(static_cast<CFStringRef>(slot(32))));
#endif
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
