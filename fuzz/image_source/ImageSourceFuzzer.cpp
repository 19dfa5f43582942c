// The ImageIO stand-in's typing, header readers (JPEG, PNG, GIF, TIFF, BMP, ICO, Photoshop, HEIF
// and camera raw) and decoders: any bytes give a type or none, a count, properties or none, and a
// first image of the size its properties tell (a camera raw file's preview of its own size) or
// none, and a thumbnail within the size asked for. The same bytes in a file, read on demand, give
// the same type, count and properties as in memory.
#include "fuzz/support/FuzzScratch.h"

#include <ImageIO/ImageIO.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void checkProperties(CFDictionaryRef properties) {
  if (properties == nullptr)
    return;
  if (!CFDictionaryContainsKey(properties, kCGImagePropertyPixelWidth) ||
      !CFDictionaryContainsKey(properties, kCGImagePropertyPixelHeight))
    abort();
  CFRelease(properties);
}

int64_t integerOf(CFDictionaryRef properties, CFStringRef key) {
  int64_t value = 0;
  const auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(properties, key));
  if (number != nullptr)
    CFNumberGetValue(number, kCFNumberSInt64Type, &value);
  return value;
}

// A thumbnail within 64 pixels a side, however the image decodes at a reduced scale.
void checkThumbnail(CGImageSourceRef source) {
  const double maximum = 64;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberDoubleType, &maximum);
  const void *keys[] = {kCGImageSourceCreateThumbnailFromImageAlways,
                        kCGImageSourceThumbnailMaxPixelSize};
  const void *values[] = {kCFBooleanTrue, number};
  CFDictionaryRef options = CFDictionaryCreate(
      nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFRelease(number);
  CGImageRef thumbnail = CGImageSourceCreateThumbnailAtIndex(source, 0, options);
  CFRelease(options);
  if (thumbnail == nullptr)
    return;
  if (CGImageGetWidth(thumbnail) == 0 || CGImageGetHeight(thumbnail) == 0 ||
      CGImageGetWidth(thumbnail) > 64 || CGImageGetHeight(thumbnail) > 64)
    abort();
  CGImageRelease(thumbnail);
}

// Decodes the first image when its header tells a size small enough to decode quickly.
void checkDecoding(CGImageSourceRef source) {
  CFDictionaryRef properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
  if (properties == nullptr)
    return;
  const int64_t width = integerOf(properties, kCGImagePropertyPixelWidth);
  const int64_t height = integerOf(properties, kCGImagePropertyPixelHeight);
  CFRelease(properties);
  if (width <= 0 || height <= 0 || width > (int64_t{1} << 20) || height > (int64_t{1} << 20) ||
      width * height > (int64_t{1} << 20))
    return;
  CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
  if (image == nullptr)
    return;
  // A camera raw file's image is its embedded preview, smaller than the sensor's size that its
  // properties tell.
  CFStringRef type = CGImageSourceGetType(source);
  const bool cameraRaw = type != nullptr && CFEqual(type, CFSTR("public.camera-raw-image"));
  if (!cameraRaw && (static_cast<int64_t>(CGImageGetWidth(image)) != width ||
                     static_cast<int64_t>(CGImageGetHeight(image)) != height))
    abort();
  CGImageRelease(image);
  checkThumbnail(source);
}

// A source over the bytes written to a file.
CGImageSourceRef fileSourceOf(const uint8_t *data, size_t size) {
  const std::filesystem::path path = tbx_fuzz::scratchFolder() / "input";
  tbx_fuzz::writeScratchFile(path, std::string_view(reinterpret_cast<const char *>(data), size));
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(path.c_str()),
      static_cast<CFIndex>(path.string().size()), false);
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
  CFRelease(url);
  return source;
}

bool sameValues(CFTypeRef first, CFTypeRef second) {
  return first == second || (first != nullptr && second != nullptr && CFEqual(first, second));
}

// The file source tells what the data source tells.
void checkFileSourceAgrees(CGImageSourceRef fromData, const uint8_t *data, size_t size) {
  CGImageSourceRef fromFile = fileSourceOf(data, size);
  if (fromFile == nullptr || CGImageSourceGetStatus(fromFile) != CGImageSourceGetStatus(fromData) ||
      !sameValues(CGImageSourceGetType(fromFile), CGImageSourceGetType(fromData)) ||
      CGImageSourceGetCount(fromFile) != CGImageSourceGetCount(fromData))
    abort();
  CFDictionaryRef fileProperties = CGImageSourceCopyPropertiesAtIndex(fromFile, 0, nullptr);
  CFDictionaryRef dataProperties = CGImageSourceCopyPropertiesAtIndex(fromData, 0, nullptr);
  if (!sameValues(fileProperties, dataProperties))
    abort();
  if (fileProperties != nullptr)
    CFRelease(fileProperties);
  if (dataProperties != nullptr)
    CFRelease(dataProperties);
  CFRelease(fromFile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CFDataRef bytes =
      CFDataCreateWithBytesNoCopy(nullptr, data, static_cast<CFIndex>(size), kCFAllocatorNull);
  CGImageSourceRef source = CGImageSourceCreateWithData(bytes, nullptr);
  CFRelease(bytes);
  const bool typed = CGImageSourceGetType(source) != nullptr;
  const size_t count = CGImageSourceGetCount(source);
  if (!typed && count != 0)
    abort();
  CFDictionaryRef sourceProperties = CGImageSourceCopyProperties(source, nullptr);
  if (typed != (sourceProperties != nullptr))
    abort();
  if (sourceProperties != nullptr)
    CFRelease(sourceProperties);
  for (size_t index = 0; index < count && index < 3; ++index)
    checkProperties(CGImageSourceCopyPropertiesAtIndex(source, index, nullptr));
  // One past the count has no properties (a GIF's frames, a TIFF's pages, an icon's entries).
  if (typed && count > 0 && count < 1000 &&
      CGImageSourceCopyPropertiesAtIndex(source, count, nullptr) != nullptr)
    abort();
  checkFileSourceAgrees(source, data, size);
  if (count > 0)
    checkDecoding(source);
  CFRelease(source);
  return 0;
}
