// Image sources over files read into memory or retained data: typed once when made, properties
// built on each query from the image headers.
#include <ImageIO/CGImageSource.h>

#include <ImageIO/CGImageProperties.h>

#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageIOTesting.h"

#include <CoreFoundation/CFRuntime.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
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
std::atomic<void (*)(int, uint64_t)> gFileReadObserver{nullptr};

// Bytes asked for by one read of a file.
constexpr std::size_t kFileReadBlock = std::size_t{4} << 20;

} // namespace

struct CGImageSource final : CFRuntimeBase {
  CFTypeID typeID() const override { return CGImageSourceGetTypeID(); }
  std::string description() const override {
    return "<CGImageSource " + std::string(imageio::typeIdentifierOf(format)) + ">";
  }

  ~CGImageSource() override {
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
  std::unique_ptr<uint8_t[]> contents; // a file's bytes, read whole
  CGImageSourceStatus status = kCGImageStatusComplete;
  imageio::ImageBytes bytes;
  imageio::ImageFormat format = imageio::ImageFormat::None;
  CFStringRef type = nullptr;
  uint64_t fileSize = 0;
};

void ImageIOSetURLSourcesUntypedForTesting(bool untyped) {
  gURLSourcesUntyped = untyped;
}

void ImageIOObserveFileReadsForTesting(void (*observer)(int descriptor, uint64_t bytesRead)) {
  gFileReadObserver = observer;
}

CFTypeID CGImageSourceGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

namespace {

// Reads a regular file whole. The file is read, not mapped: another program that cuts a mapped
// file short (an import or a sync client rewriting it) would end this process with SIGBUS at the
// first byte touched past the new end, where a read only comes back short. A file that ends before
// the size it had when opened, or a read that fails, leaves the source without bytes and with the
// status kCGImageStatusUnexpectedEOF; a file that cannot be opened, without bytes only.
void readFile(const char *path, CGImageSource &source) {
  // Anything but a regular file is left unopened: opening a FIFO would meet its writer.
  struct stat before {};
  if (stat(path, &before) != 0 || !S_ISREG(before.st_mode))
    return;
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0)
    return;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<uint64_t>(status.st_size) > SIZE_MAX) {
    close(descriptor);
    return;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  source.fileSize = size;
  std::unique_ptr<uint8_t[]> contents(size > 0 ? new (std::nothrow) uint8_t[size] : nullptr);
  std::size_t done = 0;
  bool complete = size == 0 || contents != nullptr;
  while (complete && done < size) {
    if (void (*observer)(int, uint64_t) = gFileReadObserver.load())
      observer(descriptor, done);
    const ssize_t count = pread(descriptor, contents.get() + done,
                                std::min(size - done, kFileReadBlock), static_cast<off_t>(done));
    if (count > 0)
      done += static_cast<std::size_t>(count);
    else if (count == 0 || errno != EINTR)
      complete = false;
  }
  close(descriptor);
  if (!complete) {
    source.status = kCGImageStatusUnexpectedEOF;
    return;
  }
  source.contents = std::move(contents);
  source.bytes = {source.contents.get(), size};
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
  readFile(reinterpret_cast<const char *>(path), *source);
  if (source->status == kCGImageStatusComplete && !gURLSourcesUntyped)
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

CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef source) {
  if (source == nullptr)
    return kCGImageStatusInvalidData;
  if (source->status != kCGImageStatusComplete)
    return source->status;
  return source->type == nullptr ? kCGImageStatusUnknownType : kCGImageStatusComplete;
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
