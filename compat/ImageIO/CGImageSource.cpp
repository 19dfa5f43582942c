// Image sources over mapped files or retained data: typed once when made, properties built on
// each query from the image headers.
#include <ImageIO/CGImageSource.h>

#include <ImageIO/CGImageProperties.h>

#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageIOTesting.h"

#include <CoreFoundation/CFRuntime.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

const CFStringRef kCGImageSourceShouldCache = CFSTR("kCGImageSourceShouldCache");
const CFStringRef kCGImageSourceShouldCacheImmediately =
    CFSTR("kCGImageSourceShouldCacheImmediately");
const CFStringRef kCGImageSourceThumbnailMaxPixelSize =
    CFSTR("kCGImageSourceThumbnailMaxPixelSize");
const CFStringRef kCGImageSourceCreateThumbnailFromImageIfAbsent =
    CFSTR("kCGImageSourceCreateThumbnailFromImageIfAbsent");
const CFStringRef kCGImageSourceCreateThumbnailFromImageAlways =
    CFSTR("kCGImageSourceCreateThumbnailFromImageAlways");

namespace {

std::atomic<bool> gURLSourcesUntyped{false};

} // namespace

struct CGImageSource final : CFRuntimeBase {
  CFTypeID typeID() const override { return CGImageSourceGetTypeID(); }
  std::string description() const override {
    return "<CGImageSource " + std::string(imageio::typeIdentifierOf(format)) + ">";
  }

  ~CGImageSource() override {
    if (mapping != nullptr)
      munmap(mapping, mappedSize);
    if (data != nullptr)
      CFRelease(data);
    if (type != nullptr)
      CFRelease(type);
  }

  // Types the bytes now held.
  void typeContent() {
    format = imageio::imageFormatOf(bytes);
    const std::string_view identifier = imageio::typeIdentifierOf(format);
    if (!identifier.empty())
      type = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(identifier.data()),
                                     static_cast<CFIndex>(identifier.size()),
                                     kCFStringEncodingASCII, false);
  }

  CFDataRef data = nullptr;
  void *mapping = nullptr;
  std::size_t mappedSize = 0;
  imageio::ImageBytes bytes;
  imageio::ImageFormat format = imageio::ImageFormat::None;
  CFStringRef type = nullptr;
  uint64_t fileSize = 0;
};

void ImageIOSetURLSourcesUntypedForTesting(bool untyped) {
  gURLSourcesUntyped = untyped;
}

CFTypeID CGImageSourceGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

namespace {

// Maps a regular file; false leaves the source without bytes.
bool mapFile(const char *path, CGImageSource &source) {
  // Anything but a regular file is left unopened: opening a FIFO would meet its writer.
  struct stat before {};
  if (stat(path, &before) != 0 || !S_ISREG(before.st_mode))
    return false;
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0)
    return false;
  struct stat status {};
  bool mapped = false;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    source.fileSize = static_cast<uint64_t>(status.st_size);
    if (status.st_size == 0) {
      mapped = true;
    } else {
      void *address = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                           MAP_PRIVATE, descriptor, 0);
      if (address != MAP_FAILED) {
        source.mapping = address;
        source.mappedSize = static_cast<std::size_t>(status.st_size);
        source.bytes = {static_cast<const uint8_t *>(address), source.mappedSize};
        mapped = true;
      }
    }
  }
  close(descriptor);
  return mapped;
}

CFNumberRef newNumber(int64_t value) {
  return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
}

CFNumberRef newNumber(double value) {
  return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
}

CFMutableDictionaryRef newDictionary() {
  return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                   &kCFTypeDictionaryValueCallBacks);
}

template <typename Value>
void setNumber(CFMutableDictionaryRef dictionary, CFStringRef key, Value value) {
  CFNumberRef number = newNumber(value);
  CFDictionarySetValue(dictionary, key, number);
  CFRelease(number);
}

void setDictionary(CFMutableDictionaryRef dictionary, CFStringRef key, CFDictionaryRef value) {
  CFDictionarySetValue(dictionary, key, value);
  CFRelease(value);
}

CFStringRef colorModelKey(imageio::ColorModel model) {
  switch (model) {
  case imageio::ColorModel::Rgb:
    return kCGImagePropertyColorModelRGB;
  case imageio::ColorModel::Gray:
    return kCGImagePropertyColorModelGray;
  case imageio::ColorModel::Cmyk:
    return kCGImagePropertyColorModelCMYK;
  case imageio::ColorModel::Lab:
    return kCGImagePropertyColorModelLab;
  case imageio::ColorModel::None:
    break;
  }
  return nullptr;
}

CFDictionaryRef propertiesOf(const imageio::ImageHeader &header) {
  CFMutableDictionaryRef properties = newDictionary();
  setNumber(properties, kCGImagePropertyPixelWidth, static_cast<int64_t>(header.width));
  setNumber(properties, kCGImagePropertyPixelHeight, static_cast<int64_t>(header.height));
  if (header.bitsPerComponent > 0)
    setNumber(properties, kCGImagePropertyDepth, static_cast<int64_t>(header.bitsPerComponent));
  if (CFStringRef model = colorModelKey(header.colorModel); model != nullptr)
    CFDictionarySetValue(properties, kCGImagePropertyColorModel, model);
  CFDictionarySetValue(properties, kCGImagePropertyHasAlpha,
                       header.hasAlpha ? kCFBooleanTrue : kCFBooleanFalse);
  if (header.dpiWidth && header.dpiHeight && std::isfinite(*header.dpiWidth) &&
      std::isfinite(*header.dpiHeight)) {
    setNumber(properties, kCGImagePropertyDPIWidth, *header.dpiWidth);
    setNumber(properties, kCGImagePropertyDPIHeight, *header.dpiHeight);
  }
  if (header.pngXPixelsPerMeter && header.pngYPixelsPerMeter) {
    CFMutableDictionaryRef png = newDictionary();
    setNumber(png, kCGImagePropertyPNGXPixelsPerMeter,
              static_cast<int64_t>(*header.pngXPixelsPerMeter));
    setNumber(png, kCGImagePropertyPNGYPixelsPerMeter,
              static_cast<int64_t>(*header.pngYPixelsPerMeter));
    setDictionary(properties, kCGImagePropertyPNGDictionary, png);
  }
  if (header.tiffCompression) {
    CFMutableDictionaryRef tiff = newDictionary();
    setNumber(tiff, kCGImagePropertyTIFFCompression, static_cast<int64_t>(*header.tiffCompression));
    setDictionary(properties, kCGImagePropertyTIFFDictionary, tiff);
  }
  return properties;
}

} // namespace

CGImageSourceRef CGImageSourceCreateWithURL(CFURLRef url, CFDictionaryRef) {
  if (url == nullptr)
    return nullptr;
  UInt8 path[PATH_MAX];
  if (!CFURLGetFileSystemRepresentation(url, true, path, sizeof path))
    return nullptr;
  auto *source = new CGImageSource();
  if (mapFile(reinterpret_cast<const char *>(path), *source) && !gURLSourcesUntyped)
    source->typeContent();
  return source;
}

CGImageSourceRef CGImageSourceCreateWithData(CFDataRef data, CFDictionaryRef) {
  if (data == nullptr)
    return nullptr;
  auto *source = new CGImageSource();
  source->data = static_cast<CFDataRef>(CFRetain(data));
  source->bytes = {CFDataGetBytePtr(data), static_cast<std::size_t>(CFDataGetLength(data))};
  source->fileSize = source->bytes.size;
  source->typeContent();
  return source;
}

CFStringRef CGImageSourceGetType(CGImageSourceRef source) {
  return source == nullptr ? nullptr : source->type;
}

size_t CGImageSourceGetCount(CGImageSourceRef source) {
  if (source == nullptr)
    return 0;
  return imageio::imageCountOf(source->format, source->bytes);
}

CFDictionaryRef CGImageSourceCopyProperties(CGImageSourceRef source, CFDictionaryRef) {
  if (source == nullptr || source->type == nullptr)
    return nullptr;
  CFMutableDictionaryRef properties = newDictionary();
  setNumber(properties, kCGImagePropertyFileSize, static_cast<int64_t>(source->fileSize));
  return properties;
}

CFDictionaryRef CGImageSourceCopyPropertiesAtIndex(CGImageSourceRef source, size_t index,
                                                   CFDictionaryRef) {
  if (source == nullptr || source->type == nullptr)
    return nullptr;
  imageio::ImageHeader header;
  if (!imageio::readImageHeader(source->format, source->bytes, index, header))
    return nullptr;
  return propertiesOf(header);
}

namespace {

bool optionIsTrue(CFDictionaryRef options, CFStringRef key) {
  const void *value = options != nullptr ? CFDictionaryGetValue(options, key) : nullptr;
  return value != nullptr && CFGetTypeID(value) == CFBooleanGetTypeID() &&
         CFBooleanGetValue(static_cast<CFBooleanRef>(value));
}

} // namespace

CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, size_t index,
                                           CFDictionaryRef options) {
  if (source == nullptr || index >= CGImageSourceGetCount(source))
    return nullptr;
  return imageio::decodeImage(source->format, source->bytes, index,
                              optionIsTrue(options, kCGImageSourceShouldCacheImmediately)
                                  ? imageio::SampleForm::kDrawing
                                  : imageio::SampleForm::kPlain);
}

namespace {

// The option's maximum side; 0 (no limit) when it is missing, not a number or not above 0.
std::size_t maximumPixelSizeOf(CFDictionaryRef options) {
  const void *value = options != nullptr
                          ? CFDictionaryGetValue(options, kCGImageSourceThumbnailMaxPixelSize)
                          : nullptr;
  double size = 0;
  if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberDoubleType, &size) ||
      !(size >= 1))
    return 0;
  return size >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<std::size_t>(size);
}

} // namespace

CGImageRef CGImageSourceCreateThumbnailAtIndex(CGImageSourceRef source, size_t index,
                                               CFDictionaryRef options) {
  if (source == nullptr || index >= CGImageSourceGetCount(source))
    return nullptr;
  if (!optionIsTrue(options, kCGImageSourceCreateThumbnailFromImageAlways) &&
      !optionIsTrue(options, kCGImageSourceCreateThumbnailFromImageIfAbsent))
    return nullptr;
  return imageio::decodeThumbnail(source->format, source->bytes, index,
                                  maximumPixelSizeOf(options));
}
