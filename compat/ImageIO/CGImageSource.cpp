// Image sources over files read on demand or retained data: typed once when made, properties
// built on each query from the image headers, which are all that a query reads.
#include <ImageIO/CGImageSource.h>

#include <ImageIO/CGImageProperties.h>

#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageIOTesting.h"
#include "compat/ImageIO/ImageReader.h"

#include <CoreFoundation/CFRuntime.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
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
    reader.reset();
    if (data != nullptr)
      CFRelease(data);
    if (type != nullptr)
      CFRelease(type);
  }

  // Types the content by its leading bytes.
  void typeContent() {
    format = imageio::imageFormatOf(*reader);
    if (cutShort())
      return;
    const std::string_view identifier = imageio::typeIdentifierOf(format);
    if (!identifier.empty())
      type = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(identifier.data()),
                                     static_cast<CFIndex>(identifier.size()),
                                     kCFStringEncodingASCII, false);
  }

  // Whether the file was found cut short, by a read or by its size now: from then on the source
  // has no type, no images and the status kCGImageStatusUnexpectedEOF, since what its queries
  // read may be a mixture of the file before and after the cut.
  bool cutShort() {
    if (status == kCGImageStatusUnexpectedEOF)
      return true;
    if (reader == nullptr || !reader->cutShort())
      return false;
    status = kCGImageStatusUnexpectedEOF;
    return true;
  }

  // The type while the source is whole.
  CFStringRef currentType() { return cutShort() ? nullptr : type; }

  CFDataRef data = nullptr;
  std::unique_ptr<imageio::ImageReader> reader; // null for a file that could not be opened
  CGImageSourceStatus status = kCGImageStatusComplete;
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

// Opens a regular file for reading on demand. The file is read, never mapped: another program
// that cuts a mapped file short (an import or a sync client rewriting it) would end this process
// with SIGBUS at the first byte touched past the new end, where a read only comes back short. A
// file that cannot be opened leaves the source without a reader.
void openFile(const char *path, CGImageSource &source) {
  // Anything but a regular file is left unopened: opening a FIFO would meet its writer.
  struct stat before {};
  if (stat(path, &before) != 0 || !S_ISREG(before.st_mode))
    return;
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0)
    return;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return;
  }
  source.fileSize = static_cast<uint64_t>(status.st_size);
  source.reader = std::make_unique<imageio::FileImageReader>(descriptor, source.fileSize);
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
  openFile(reinterpret_cast<const char *>(path), *source);
  if (source->reader != nullptr && !gURLSourcesUntyped)
    source->typeContent();
  return source;
}

CGImageSourceRef CGImageSourceCreateWithData(CFDataRef data, CFDictionaryRef) {
  if (data == nullptr)
    return nullptr;
  auto *source = new CGImageSource();
  source->data = static_cast<CFDataRef>(CFRetain(data));
  source->reader = std::make_unique<imageio::MemoryImageReader>(
      imageio::ImageBytes{CFDataGetBytePtr(data), static_cast<std::size_t>(CFDataGetLength(data))});
  source->fileSize = source->reader->size();
  source->typeContent();
  return source;
}

CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef source) {
  if (source == nullptr)
    return kCGImageStatusInvalidData;
  if (source->cutShort())
    return kCGImageStatusUnexpectedEOF;
  return source->type == nullptr ? kCGImageStatusUnknownType : kCGImageStatusComplete;
}

CFStringRef CGImageSourceGetType(CGImageSourceRef source) {
  return source == nullptr ? nullptr : source->currentType();
}

size_t CGImageSourceGetCount(CGImageSourceRef source) {
  if (source == nullptr || source->currentType() == nullptr)
    return 0;
  const std::size_t count = imageio::imageCountOf(source->format, *source->reader);
  return source->cutShort() ? 0 : count;
}

CFDictionaryRef CGImageSourceCopyProperties(CGImageSourceRef source, CFDictionaryRef) {
  if (source == nullptr || source->currentType() == nullptr)
    return nullptr;
  CFMutableDictionaryRef properties = newDictionary();
  setNumber(properties, kCGImagePropertyFileSize, static_cast<int64_t>(source->fileSize));
  return properties;
}

CFDictionaryRef CGImageSourceCopyPropertiesAtIndex(CGImageSourceRef source, size_t index,
                                                   CFDictionaryRef) {
  if (source == nullptr || source->currentType() == nullptr)
    return nullptr;
  imageio::ImageHeader header;
  if (!imageio::readImageHeader(source->format, *source->reader, index, header) ||
      source->cutShort())
    return nullptr;
  return propertiesOf(header);
}

namespace {

bool optionIsTrue(CFDictionaryRef options, CFStringRef key) {
  const void *value = options != nullptr ? CFDictionaryGetValue(options, key) : nullptr;
  return value != nullptr && CFGetTypeID(value) == CFBooleanGetTypeID() &&
         CFBooleanGetValue(static_cast<CFBooleanRef>(value));
}

// An image decoded from the source, or null when the file was cut short while it was decoded.
CGImageRef unlessCutShort(CGImageSourceRef source, CGImageRef image) {
  if (image != nullptr && source->cutShort()) {
    CGImageRelease(image);
    return nullptr;
  }
  return image;
}

} // namespace

CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, size_t index,
                                           CFDictionaryRef options) {
  if (source == nullptr || index >= CGImageSourceGetCount(source))
    return nullptr;
  return unlessCutShort(
      source, imageio::decodeImage(source->format, *source->reader, index,
                                   optionIsTrue(options, kCGImageSourceShouldCacheImmediately)
                                       ? imageio::SampleForm::kDrawing
                                       : imageio::SampleForm::kPlain));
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
  return unlessCutShort(source, imageio::decodeThumbnail(source->format, *source->reader, index,
                                                         maximumPixelSizeOf(options)));
}
