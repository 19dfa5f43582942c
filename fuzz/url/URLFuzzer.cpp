// The Core Foundation stand-in's URLs: parsed from text (alone and against a base), taken apart,
// turned into paths and back, and percent escapes decoded.
#include <CoreFoundation/CoreFoundation.h>

#include "fuzz/support/FuzzInput.h"

#include <string>

namespace {

// The result can be null, for instance for bytes that do not form UTF-8, so it is checked before
// use. The caller owns it.
CFStringRef makeString(std::string_view bytes) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                 static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, false);
}

// CFRelease must not be given null, so this guard lets the result of a Copy or Create call be
// passed straight in.
void release(CFTypeRef object) {
  if (object)
    CFRelease(object);
}

// The results are dropped, since running the calls is the whole test. What a Copy or Create call
// returns is owned here and released at once.
void takeApart(CFURLRef url) {
  if (!url)
    return;
  release(CFURLCopyScheme(url));
  release(CFURLCopyPath(url));
  release(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  release(CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle));
  release(CFURLCopyLastPathComponent(url));
  release(CFURLCopyPathExtension(url));
  CFURLHasDirectoryPath(url);
  UInt8 buffer[1024];
  CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer);
  CFURLRef absolute = CFURLCopyAbsoluteURL(url);
  release(absolute);
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
  release(parent);
  CFURLRef child =
      CFURLCreateCopyAppendingPathComponent(nullptr, url, CFSTR("name with space"), false);
  release(child);
}

} // namespace

// The first byte holds the choices, the bytes up to a newline are the base URL's text, and the
// rest is the text under test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t choices = input.takeByte();
  const std::string_view baseText = input.takeUntil('\n');
  const std::string_view text = input.rest();
  CFStringRef string = makeString(text);
  CFStringRef baseString = makeString(baseText);
  // One string may exist while the other failed, so both go through release.
  if (!string || !baseString) {
    release(string);
    release(baseString);
    return 0;
  }
  CFURLRef base = CFURLCreateWithString(nullptr, baseString, nullptr);
  takeApart(base);
  // The base may itself be null when its text did not parse; the text is then read alone, whatever
  // the bit says.
  CFURLRef url = CFURLCreateWithString(nullptr, string, (choices & 1) ? base : nullptr);
  takeApart(url);
  // Choices of 6, for example, read the text as an HFS path to a folder.
  CFURLRef path = CFURLCreateWithFileSystemPath(
      nullptr, string, (choices & 2) ? kCFURLHFSPathStyle : kCFURLPOSIXPathStyle, choices & 4);
  takeApart(path);
  // With bit 8 set, an escaped slash, %2F, stays escaped.
  release(CFURLCreateStringByReplacingPercentEscapesUsingEncoding(
      nullptr, string, (choices & 8) ? CFSTR("/") : CFSTR(""),
      (choices & 16) ? kCFStringEncodingMacRoman : kCFStringEncodingUTF8));
  release(CFURLCreateStringByAddingPercentEscapes(nullptr, string, nullptr, CFSTR("&;"),
                                                  kCFStringEncodingUTF8));
  release(url);
  release(path);
  release(base);
  release(string);
  release(baseString);
  return 0;
}
