// Reading image properties through the image reader: by URL, from bytes, and the retry from
// memory for a file the reader cannot type through its path but may from its bytes.
#include "fileplugin/media/images/ImageProperties.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/HostServices.h"
#include "fileplugin/media/images/ImageKinds.h"

#include <CoreServices/UTCoreTypes.h>
#include <Foundation/NSObject.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace varnel {
namespace {

struct CodecRow {
  CFStringRef typeIdentifier;
  const char *code;
  const char *name;
};

// The first row whose identifier equals the source's type wins.
const CodecRow *findCodec(CFStringRef type) {
  static const CodecRow kCodecs[] = {
      {kUTTypeJPEG, "jpeg", "Photo - JPEG"},
      {kUTTypeTIFF, "tiff", "TIFF"},
      {kUTTypePNG, "png ", "PNG"},
      {kUTTypeGIF, "gif ", "Photo - GIF"},
      {kUTTypePICT, "qdrw", "Quickdraw"},
      {kUTTypeJPEG2000, "mjp2", "JPEG 2000"},
      {kUTTypeQuickTimeImage, "qtif", "QuickTime Image"},
      {kUTTypeAppleICNS, "icns", "Apple icon"},
      {kUTTypeBMP, "BMPf", "Windows Bitmap"},
      {kUTTypeICO, "ICOf", "Windows icon data"},
      {CFSTR("com.adobe.photoshop-image"), "8BPS", ""},
      {CFSTR("public.heic"), "HEIF", "High Efficiency Image File Format"},
      {CFSTR("public.heif"), "HEIF", "High Efficiency Image File Format"},
  };
  for (const CodecRow &row : kCodecs)
    if (CFStringCompare(type, row.typeIdentifier, 0) == kCFCompareEqualTo)
      return &row;
  return nullptr;
}

uint32_t fourCharCode(const char *code) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

int64_t integerValue(CFDictionaryRef dictionary, CFStringRef key) {
  const auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, key));
  int64_t value = 0;
  if (number == nullptr || CFGetTypeID(number) != CFNumberGetTypeID() ||
      !CFNumberGetValue(number, kCFNumberSInt64Type, &value))
    return 0;
  return value;
}

// A number read in single precision, as the image reader's resolution values are; absent gives 0.
float floatValue(CFDictionaryRef dictionary, CFStringRef key) {
  const auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, key));
  double value = 0;
  if (number == nullptr || CFGetTypeID(number) != CFNumberGetTypeID())
    return 0;
  // A value that single precision holds only approximately still counts (the conversion reports
  // it as lossy).
  CFNumberGetValue(number, kCFNumberFloat64Type, &value);
  return static_cast<float>(value);
}

int32_t clampedInt32(int64_t value) {
  return value > INT32_MAX   ? INT32_MAX
         : value < INT32_MIN ? INT32_MIN
                             : static_cast<int32_t>(value);
}

// 16.16 fixed point of a resolution: 2^31 and more is stored as the largest value; the conversion
// truncates.
int32_t fixedResolution(double dotsPerInch) {
  const double product = dotsPerInch * 65536.0;
  if (!(product < 2147483648.0))
    return std::isnan(product) ? 0 : INT32_MAX;
  if (product <= -2147483648.0)
    return INT32_MIN;
  return static_cast<int32_t>(product);
}

int16_t componentsOf(CFDictionaryRef image) {
  const auto model =
      static_cast<CFStringRef>(CFDictionaryGetValue(image, kCGImagePropertyColorModel));
  if (model == nullptr || CFGetTypeID(model) != CFStringGetTypeID())
    return 0;
  int16_t components = 0;
  if (CFStringCompare(model, kCGImagePropertyColorModelRGB, 0) == kCFCompareEqualTo ||
      CFStringCompare(model, kCGImagePropertyColorModelLab, 0) == kCFCompareEqualTo)
    components = 3;
  else if (CFStringCompare(model, kCGImagePropertyColorModelGray, 0) == kCFCompareEqualTo)
    components = 1;
  else if (CFStringCompare(model, kCGImagePropertyColorModelCMYK, 0) == kCFCompareEqualTo)
    components = 4;
  const auto alpha =
      static_cast<CFBooleanRef>(CFDictionaryGetValue(image, kCGImagePropertyHasAlpha));
  if (alpha != nullptr && CFGetTypeID(alpha) == CFBooleanGetTypeID() && CFBooleanGetValue(alpha))
    ++components;
  return components;
}

void readResolution(CFDictionaryRef image, CFStringRef type, ImagePropertiesRecord *properties) {
  const bool isPng = CFStringCompare(type, kUTTypePNG, 0) == kCFCompareEqualTo;
  const auto png =
      static_cast<CFDictionaryRef>(CFDictionaryGetValue(image, kCGImagePropertyPNGDictionary));
  if (isPng && png != nullptr && CFGetTypeID(png) == CFDictionaryGetTypeID() &&
      CFDictionaryContainsKey(png, kCGImagePropertyPNGXPixelsPerMeter) &&
      CFDictionaryContainsKey(png, kCGImagePropertyPNGYPixelsPerMeter)) {
    // Pixels per metre to whole dots per inch, halves away from zero.
    properties->horizontalResolution =
        fixedResolution(std::round(floatValue(png, kCGImagePropertyPNGXPixelsPerMeter) * 0.0254));
    properties->verticalResolution =
        fixedResolution(std::round(floatValue(png, kCGImagePropertyPNGYPixelsPerMeter) * 0.0254));
    return;
  }
  properties->horizontalResolution = fixedResolution(floatValue(image, kCGImagePropertyDPIWidth));
  properties->verticalResolution = fixedResolution(floatValue(image, kCGImagePropertyDPIHeight));
  const bool isJpeg = CFStringCompare(type, kUTTypeJPEG, 0) == kCFCompareEqualTo;
  if ((isJpeg || isPng) && properties->horizontalResolution == 0) {
    properties->horizontalResolution = 72 * 65536;
    properties->verticalResolution = 72 * 65536;
  }
}

// The options of every query after the type: no decoded image is to be cached.
CFDictionaryRef noCacheOptions() {
  const void *keys[] = {kCGImageSourceShouldCache};
  const void *values[] = {kCFBooleanFalse};
  return CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                            &kCFTypeDictionaryValueCallBacks);
}

} // namespace

int32_t readImageSourceProperties(CGImageSourceRef source, ImagePropertiesRecord *properties) {
  if (properties != nullptr)
    std::memset(properties, 0, sizeof *properties);
  if (source == nullptr || properties == nullptr)
    return kParameterError;
  const CFStringRef type = CGImageSourceGetType(source);
  if (type == nullptr)
    return kImageHeaderError;
  if (const CodecRow *codec = findCodec(type)) {
    properties->codecType = fourCharCode(codec->code);
    std::strncpy(properties->codecName, codec->name, sizeof properties->codecName - 1);
  }
  const auto options = NSRef<CFDictionaryRef>::adopt(noCacheOptions());
  if (const auto sourceProperties =
          NSRef<CFDictionaryRef>::adopt(CGImageSourceCopyProperties(source, options.get()));
      sourceProperties)
    properties->dataSize = integerValue(sourceProperties.get(), kCGImagePropertyFileSize);
  properties->imageCount = clampedInt32(static_cast<int64_t>(CGImageSourceGetCount(source)));
  const auto image =
      NSRef<CFDictionaryRef>::adopt(CGImageSourceCopyPropertiesAtIndex(source, 0, options.get()));
  if (!image)
    return kMetadataAbsentError;
  properties->width = clampedInt32(integerValue(image.get(), kCGImagePropertyPixelWidth));
  properties->height = clampedInt32(integerValue(image.get(), kCGImagePropertyPixelHeight));
  properties->depth = static_cast<int16_t>(componentsOf(image.get()) *
                                           integerValue(image.get(), kCGImagePropertyDepth));
  readResolution(image.get(), type, properties);
  if (CFStringCompare(type, kUTTypeTIFF, 0) == kCFCompareEqualTo) {
    const auto tiff = static_cast<CFDictionaryRef>(
        CFDictionaryGetValue(image.get(), kCGImagePropertyTIFFDictionary));
    if (tiff != nullptr && CFGetTypeID(tiff) == CFDictionaryGetTypeID())
      properties->tiffCompression =
          clampedInt32(integerValue(tiff, kCGImagePropertyTIFFCompression));
  }
  return 0;
}

int32_t readImageSourcePropertiesFromURL(CFStringRef posixPath, ImagePropertiesRecord *properties) {
  if (posixPath == nullptr || properties == nullptr)
    return kParameterError;
  std::memset(properties, 0, sizeof *properties);
  const auto url = NSRef<CFURLRef>::adopt(
      CFURLCreateWithFileSystemPath(nullptr, posixPath, kCFURLPOSIXPathStyle, false));
  if (!url)
    return kFileNotFoundError;
  const auto source =
      NSRef<CGImageSourceRef>::adopt(CGImageSourceCreateWithURL(url.get(), nullptr));
  if (!source)
    return 0;
  // A file cut short while it was read (or whose read failed) is an I/O error, never read again
  // as the shorter file it has become.
  if (CGImageSourceGetStatus(source.get()) == kCGImageStatusUnexpectedEOF)
    return kIOError;
  return readImageSourceProperties(source.get(), properties);
}

int32_t readImageSourcePropertiesFromData(const uint8_t *bytes, uint64_t count,
                                          ImagePropertiesRecord *properties) {
  if (bytes == nullptr || properties == nullptr)
    return kParameterError;
  std::memset(properties, 0, sizeof *properties);
  if (count == 0 || count > static_cast<uint64_t>(INTPTR_MAX))
    return 0;
  const auto data = NSRef<CFDataRef>::adopt(
      CFDataCreateWithBytesNoCopy(nullptr, bytes, static_cast<CFIndex>(count), kCFAllocatorNull));
  if (!data)
    return 0;
  const auto source =
      NSRef<CGImageSourceRef>::adopt(CGImageSourceCreateWithData(data.get(), nullptr));
  if (!source)
    return 0;
  return readImageSourceProperties(source.get(), properties);
}

namespace {

// The leading bytes of a file in which every kind of image the reader knows is told by its
// signature.
constexpr uint32_t kImageSignatureBytes = 4096;

// Whether the file's leading bytes are of a kind of image the reader knows, read as bytes in
// memory are read. A file whose leading bytes are not is refused from memory as it was through
// its path, so it is not read whole for that: a file of gigabytes would take as much memory.
// True where there are none (an empty file answers all zeros) or they cannot be read, so that the
// whole read answers as it does.
bool leadingBytesAreAnImage(FileSpecRecord *record) {
  if (openSpecForRead(record, kReadPermission) != 0)
    return true;
  uint8_t head[kImageSignatureBytes];
  uint32_t got = 0;
  const int32_t read = readSpecFile(record, sizeof head, head, &got);
  closeSpecFile(record);
  if ((read != 0 && read != kEndOfFileError) || got == 0)
    return true;
  const auto data = NSRef<CFDataRef>::adopt(
      CFDataCreateWithBytesNoCopy(nullptr, head, static_cast<CFIndex>(got), kCFAllocatorNull));
  const auto source =
      data ? NSRef<CGImageSourceRef>::adopt(CGImageSourceCreateWithData(data.get(), nullptr))
           : NSRef<CGImageSourceRef>();
  return !source || CGImageSourceGetType(source.get()) != nullptr;
}

} // namespace

int32_t readImagePropertiesOfSpec(FileSpecRecord *record, ImagePropertiesRecord *properties) {
  if (record == nullptr || properties == nullptr)
    return kParameterError;
  const int32_t status = readImageSourcePropertiesFromURL(record->posixPath, properties);
  if (status != kImageHeaderError)
    return status;
  char extension[32] = {};
  getSpecExtension(record, sizeof extension, extension);
  if (!isSupportedImageKind(extension) || !leadingBytesAreAnImage(record))
    return status;
  tbx::BinaryDataUniquePtr container;
  int32_t result = readFileIntoContainerData(record, *container);
  if (result != 0 || container->GetCount() < 1 || container->GetSize(0) == 0)
    return result;
  uint8_t *buffer = nullptr;
  uint32_t size = 0;
  result = copyContainerStream(*container, 0, &buffer, &size);
  const std::unique_ptr<uint8_t[]> owned(buffer);
  if (result == 0 && size > 0)
    result = readImageSourcePropertiesFromData(owned.get(), size, properties);
  return result;
}

} // namespace varnel
