// Bitmap representations sharing an image's samples (copied only when written), and their JPEG,
// PNG and TIFF encoders.
#include <AppKit/NSImageRep.h>

#include "compat/AppKit/TiffEncoding.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

// Keeps a CGImage's samples as a bitmap representation and encodes them as JPEG, PNG or TIFF.
// initWithCGImage shares the image until bitmapData is first called, which swaps it for a private
// writable copy; samples and copyCGImage work from whichever of the two is held.
// representationUsingType checks the size, reads the properties and picks an encoder. All three
// encoders get their pixels through encodableRow, which turns each line into packed 8-bit samples
// without premultiplication. libjpeg and libpng report fatal errors by longjmp, which the encoders
// turn into a null result.
const CFStringRef NSImageCompressionFactor = CFSTR("NSImageCompressionFactor");
const CFStringRef NSImageColorSyncProfileData = CFSTR("NSImageColorSyncProfileData");

namespace {

struct JpegErrors {
  // Has to stay the first member: jpegJumpOut casts the library's pointer to it back to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return; this goes back to the setjmp in encodeJpeg.
[[noreturn]] void jpegJumpOut(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
}

void jpegIgnoreMessage(j_common_ptr, int) {}

// What the JPEG encoder keeps outside the frame that calls setjmp.
struct JpegEncoding {
  // Allocated by libjpeg with malloc, so it is released with free, on the error path too.
  unsigned char *output = nullptr;
  unsigned long size = 0;
};

// The PNG encoder's input and output, outside the frame that calls setjmp.
struct PngEncoding {
  std::vector<unsigned char> output;
  // Borrowed, like profile below: encodePng's buffers and the caller's data have to outlive the
  // writePng call.
  png_bytep *rows;
  size_t width;
  size_t height;
  bool alpha;
  CFDataRef profile;
  // Zero means that no resolution is written.
  png_uint_32 perMetreX;
  png_uint_32 perMetreY;
};

void pngWrite(png_structp png, png_bytep data, png_size_t count) {
  auto *state = static_cast<PngEncoding *>(png_get_io_ptr(png));
  state->output.insert(state->output.end(), data, data + count);
}

// Nothing to do, as pngWrite has already appended every byte to the output.
void pngFlush(png_structp) {}

void pngQuiet(png_structp, png_const_charp) {}

[[noreturn]] void pngJumpOut(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// On false the output may hold part of a PNG, which the caller must discard.
bool writePng(PngEncoding &state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngJumpOut, pngQuiet);
  if (png == nullptr)
    return false;
  png_infop info = png_create_info_struct(png);
  // Set before any further libpng call that can fail, since pngJumpOut comes back here. png and
  // info are not changed after this point, so both still hold their values after a jump and can be
  // destroyed.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, pngWrite, pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(state.width),
               static_cast<png_uint_32>(state.height), 8,
               state.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The profile and the resolution have to be set before png_write_info, which writes them out
  // ahead of the pixels.
  if (state.profile != nullptr)
    png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                 CFDataGetBytePtr(state.profile),
                 static_cast<png_uint_32>(CFDataGetLength(state.profile)));
  if (state.perMetreX != 0)
    png_set_pHYs(png, info, state.perMetreX, state.perMetreY, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, state.rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

} // namespace

// Shares the image's samples instead of copying them, and returns null for a layout it does not
// keep; bitmapRepOfImage in NSImage.cpp relies on that null to redraw the image as RGBA first.
NSRef<NSBitmapImageRep *> NSBitmapImageRep::initWithCGImage(CGImageRef image) {
  CGDataProviderRef provider = CGImageGetDataProvider(image);
  // Only RGB samples with alpha last (or none), 8-bit or 16-bit in this machine's order, are kept
  // as representations here.
  const CGBitmapInfo order = CGImageGetBitmapInfo(image) & kCGBitmapByteOrderMask;
  const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
  // For 8-bit samples, the default order and 32-bit big-endian both mean the bytes lie in memory
  // as R, G, B, A.
  const bool eightBit = CGImageGetBitsPerComponent(image) == 8 &&
                        (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder32Big);
  const bool sixteenBit =
      CGImageGetBitsPerComponent(image) == 16 && order == kCGBitmapByteOrder16Host;
  if (provider == nullptr || TBXDataProviderGetBytes(provider) == nullptr ||
      CGColorSpaceGetModel(CGImageGetColorSpace(image)) != kCGColorSpaceModelRGB ||
      !(eightBit || sixteenBit) ||
      !(alpha == kCGImageAlphaNone || alpha == kCGImageAlphaLast ||
        alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaNoneSkipLast))
    return nullptr;
  NSRef<NSBitmapImageRep *> rep = NSRef<NSBitmapImageRep *>::adopt(new NSBitmapImageRep);
  rep->width_ = CGImageGetWidth(image);
  rep->height_ = CGImageGetHeight(image);
  rep->bitsPerSample_ = CGImageGetBitsPerComponent(image);
  // Counts a skipped fourth sample too: 32 bits a pixel at 8 bits a sample give 4, and 24 bits
  // give 3. bitsPerSample_ has to be set first.
  rep->samplesPerPixel_ = CGImageGetBitsPerPixel(image) / rep->bitsPerSample_;
  rep->bytesPerRow_ = CGImageGetBytesPerRow(image);
  rep->alpha_ = CGImageGetAlphaInfo(image);
  rep->space_ = CGColorSpaceRetain(CGImageGetColorSpace(image));
  rep->size_ = {static_cast<CGFloat>(rep->width_), static_cast<CGFloat>(rep->height_)};
  rep->image_ = CGImageRetain(image);
  return rep;
}

NSBitmapImageRep::~NSBitmapImageRep() {
  // image_ is null once bitmapData has made its copy. CGImageRelease accepts null but CFRelease
  // does not, hence the check on ownSamples_ alone.
  CGImageRelease(image_);
  if (ownSamples_ != nullptr)
    CFRelease(ownSamples_);
  CGColorSpaceRelease(space_);
}

const unsigned char *NSBitmapImageRep::samples() const {
  if (ownSamples_ != nullptr)
    return CFDataGetBytePtr(ownSamples_);
  return static_cast<const unsigned char *>(
      TBXDataProviderGetBytes(CGImageGetDataProvider(image_)));
}

// The first call makes the private copy; later calls return the same buffer, so earlier writes are
// kept.
unsigned char *NSBitmapImageRep::bitmapData() {
  if (ownSamples_ == nullptr) {
    const size_t count = bytesPerRow_ * height_;
    CFMutableDataRef copy = CFDataCreateMutable(nullptr, 0);
    CFDataSetLength(copy, static_cast<CFIndex>(count));
    // samples() still reads from the image here because ownSamples_ is not yet set; assigning it
    // earlier would copy the new buffer onto itself.
    std::memcpy(CFDataGetMutableBytePtr(copy), samples(), count);
    ownSamples_ = copy;
    // Dropping the image makes copyCGImage build a new one from the written samples instead of
    // returning the unwritten original.
    CGImageRelease(image_);
    image_ = nullptr;
  }
  return CFDataGetMutableBytePtr(ownSamples_);
}

NSBitmapFormat NSBitmapImageRep::bitmapFormat() const {
  return alpha_ == kCGImageAlphaLast ? NSBitmapFormatAlphaNonpremultiplied : NSBitmapFormat{};
}

namespace {

void releaseOwnSamples(void *samples, const void *, size_t) {
  CFRelease(static_cast<CFDataRef>(samples));
}

} // namespace

// The caller owns the returned reference in both cases: the retained original, or a new image over
// the private samples.
CGImageRef NSBitmapImageRep::copyCGImage() const {
  if (image_ != nullptr)
    return CGImageRetain(image_);
  // The image holds a reference to the samples written here, so it may outlive the representation.
  CFRetain(ownSamples_);
  CGDataProviderRef provider = CGDataProviderCreateWithData(
      ownSamples_, CFDataGetBytePtr(ownSamples_), static_cast<size_t>(CFDataGetLength(ownSamples_)),
      releaseOwnSamples);
  if (provider == nullptr)
    return nullptr;
  // Rebuilds the layout initWithCGImage accepted; 8-bit big-endian images come out with the
  // default order, which has the same bytes.
  const CGBitmapInfo info =
      alpha_ | (bitsPerSample_ == 16 ? kCGBitmapByteOrder16Host : kCGBitmapByteOrderDefault);
  CGImageRef image =
      CGImageCreate(width_, height_, bitsPerSample_, bitsPerSample_ * samplesPerPixel_,
                    bytesPerRow_, space_, info, provider, nullptr, true, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

// Answers for the colour profile only, with a reference the caller has to release; any other
// property gives null.
CFTypeRef NSBitmapImageRep::copyValueForProperty(CFStringRef property) const {
  if (property != nullptr && CFEqual(property, NSImageColorSyncProfileData))
    return CGColorSpaceCopyICCData(space_);
  return nullptr;
}

// Returns one line as tightly packed 8-bit samples, four a pixel when alpha is both wanted and
// present, otherwise three. Padding at the end of the source rows is left behind.
std::vector<unsigned char> NSBitmapImageRep::encodableRow(size_t line, bool keepAlpha) const {
  const bool alpha = keepAlpha && hasAlpha();
  const size_t outputSamples = alpha ? 4 : 3;
  std::vector<unsigned char> row(width_ * outputSamples);
  const unsigned char *source = samples() + line * bytesPerRow_;
  for (size_t x = 0; x < width_; ++x) {
    // Alpha starts as opaque for pixels that have only three samples.
    unsigned sample[4] = {0, 0, 0, 255};
    for (size_t c = 0; c < samplesPerPixel_ && c < 4; ++c) {
      if (bitsPerSample_ == 16) {
        uint16_t value;
        std::memcpy(&value, source + (x * samplesPerPixel_ + c) * 2, 2);
        // Scales 16 bits to 8, rounding to nearest; 257 is 65535 / 255. So 65535 gives 255, and
        // 32768 gives 32896 / 257 = 128.
        sample[c] = (value + 128u) / 257u;
      } else {
        sample[c] = source[x * samplesPerPixel_ + c];
      }
    }
    // Divides the alpha back out, also when it is then dropped, so a JPEG gets the plain colours,
    // not blended with a background. Sample 20 at alpha 51 gives (5100 + 25) / 51 = 100. Alpha 0
    // keeps its stored values, as there is nothing to divide by.
    if (premultiplied() && sample[3] != 0 && sample[3] != 255)
      for (int c = 0; c < 3; ++c)
        sample[c] = std::min(255u, (sample[c] * 255 + sample[3] / 2) / sample[3]);
    for (size_t c = 0; c < outputSamples; ++c)
      row[x * outputSamples + c] = static_cast<unsigned char>(sample[c]);
  }
  return row;
}

CFDataRef NSBitmapImageRep::encodeJpeg(double quality, CFDataRef profile) const {
  // Rows are converted first, so that no C++ object lives in the frame libjpeg may jump out of.
  std::vector<unsigned char> pixels;
  pixels.reserve(width_ * height_ * 3);
  for (size_t line = 0; line < height_; ++line) {
    const std::vector<unsigned char> row = encodableRow(line, false);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  JpegEncoding state;
  jpeg_compress_struct info;
  JpegErrors errors;
  // Fills in the default handlers, so the two replacements below have to come after it.
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegJumpOut;
  errors.manager.emit_message = jpegIgnoreMessage;
  // Set before jpeg_create_compress, which can already report an error through jpegJumpOut.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(state.output);
    return nullptr;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &state.output, &state.size);
  info.image_width = static_cast<JDIMENSION>(width_);
  info.image_height = static_cast<JDIMENSION>(height_);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, set above, and would overwrite the quality if they came
  // after it.
  jpeg_set_defaults(&info);
  // Quality 0.85 becomes 85 on libjpeg's scale, which raises 0 to 1.
  jpeg_set_quality(&info, static_cast<int>(std::lround(quality * 100)), TRUE);
  jpeg_start_compress(&info, TRUE);
  // libjpeg takes the profile only between the start of compression and the first scanline.
  if (profile != nullptr)
    jpeg_write_icc_profile(&info, CFDataGetBytePtr(profile),
                           static_cast<unsigned>(CFDataGetLength(profile)));
  // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = pixels.data() + static_cast<size_t>(info.next_scanline) * width_ * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes the last bytes and settles output and size, so neither may be read before it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  CFDataRef data = CFDataCreate(nullptr, state.output, static_cast<CFIndex>(state.size));
  std::free(state.output);
  return data;
}

CFDataRef NSBitmapImageRep::encodePng(CFDataRef profile) const {
  const bool alpha = hasAlpha();
  std::vector<unsigned char> pixels;
  std::vector<png_bytep> rows(height_);
  pixels.reserve(width_ * height_ * (alpha ? 4 : 3));
  for (size_t line = 0; line < height_; ++line) {
    const std::vector<unsigned char> row = encodableRow(line, true);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  // The row pointers are taken only once pixels is complete, as growing the vector could move its
  // storage.
  for (size_t line = 0; line < height_; ++line)
    rows[line] = pixels.data() + line * width_ * (alpha ? 4 : 3);
  // Pixels per metre when the point size is not the pixel size (72 points an inch).
  const bool resized = size_.width > 0 && size_.height > 0 &&
                       (size_.width != static_cast<CGFloat>(width_) ||
                        size_.height != static_cast<CGFloat>(height_));
  // 144 pixels shown at 72 points are 2 pixels a point, 144 an inch, and so 5669 a metre. Without
  // a differing, positive point size the result is 0 and writePng leaves the resolution out.
  const auto perMetre = [resized](size_t pixels, CGFloat points) {
    return resized ? static_cast<png_uint_32>(std::lround(pixels / points * 72 / 0.0254)) : 0u;
  };
  const png_uint_32 perMetreX = perMetre(width_, size_.width);
  const png_uint_32 perMetreY = perMetre(height_, size_.height);
  PngEncoding state{{}, rows.data(), width_, height_, alpha, profile, perMetreX, perMetreY};
  if (!writePng(state))
    return nullptr;
  return CFDataCreate(nullptr, state.output.data(), static_cast<CFIndex>(state.output.size()));
}

CFDataRef NSBitmapImageRep::representationUsingType(NSBitmapImageFileType type,
                                                    CFDictionaryRef properties) const {
  // An empty image, or one over 65535 pixels in either direction, gives null whatever the type.
  if (width_ == 0 || height_ == 0 || width_ > 65535 || height_ > 65535)
    return nullptr;
  double quality = 1.0;
  CFDataRef profile = nullptr;
  if (properties != nullptr) {
    auto factor =
        static_cast<CFNumberRef>(CFDictionaryGetValue(properties, NSImageCompressionFactor));
    // A value of the wrong type is ignored and the quality stays 1.0.
    if (factor != nullptr && CFGetTypeID(factor) == CFNumberGetTypeID())
      CFNumberGetValue(factor, kCFNumberDoubleType, &quality);
    auto bytes =
        static_cast<CFDataRef>(CFDictionaryGetValue(properties, NSImageColorSyncProfileData));
    // Borrowed from the dictionary without a retain, so properties has to stay alive until the
    // encoder returns.
    if (bytes != nullptr && CFGetTypeID(bytes) == CFDataGetTypeID())
      profile = bytes;
  }
  quality = std::clamp(quality, 0.0, 1.0);
  switch (type) {
  case NSBitmapImageFileTypeJPEG:
    return encodeJpeg(quality, profile);
  case NSBitmapImageFileTypePNG:
    return encodePng(profile);
  case NSBitmapImageFileTypeTIFF:
    // TIFF takes neither the quality nor the profile.
    return encodeTiff();
  default:
    return nullptr;
  }
}

// No PICT data is decoded here, so callers get null for every input.
NSRef<NSPICTImageRep *> NSPICTImageRep::imageRepWithData(CFDataRef) {
  return nullptr;
}

CFDataRef NSBitmapImageRep::encodeTiff() const {
  // The alpha flag and the rows have to agree: with keepAlpha true, encodableRow gives four
  // samples a pixel exactly when hasAlpha() holds. 16-bit samples are reduced to 8 on the way.
  return appkit::encodeTiff(width_, height_, hasAlpha(),
                            [this](size_t line) { return encodableRow(line, true); });
}
