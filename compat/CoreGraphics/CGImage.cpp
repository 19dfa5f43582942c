// Bitmap images over a provider's samples, and images from PNG data, read through libpng row by
// row: the whole stream is checked, so a damaged or truncated image is refused, while memory stays
// at one row however large the image.
#include <CoreGraphics/CGImage.h>

#include <CoreGraphics/CGImageSamples.h>

#include <CoreFoundation/CFRuntime.h>
#include <CoreGraphics/CGPNGReadLimits.h>

#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>

// Holds two kinds of image behind one reference-counted type: one made from PNG data, which has a
// size but a null provider and a zero layout, and one over samples, which owns a reference to its
// provider and colour space until the destructor drops them. The creating functions check the
// sizes against the provider's byte count first and then go through makeSampledImage, so later
// readers can step through the rows without checking again. Copies share the provider, while a
// cut-out gets a provider with bytes of its own. Masks are sampled images with two more flags,
// which withMaskOf carries over.
struct CGImage final : CFRuntimeBase {
  CGImage(size_t imageWidth, size_t imageHeight) : width(imageWidth), height(imageHeight) {}
  ~CGImage() override {
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
  }
  CFTypeID typeID() const override { return CGImageGetTypeID(); }
  std::string description() const override {
    return "<CGImage " + std::to_string(width) + " x " + std::to_string(height) + ">";
  }

  size_t width;
  size_t height;
  // Images with samples only.
  size_t bitsPerComponent = 0;
  size_t bitsPerPixel = 0;
  size_t bytesPerRow = 0;
  CGBitmapInfo bitmapInfo = 0;
  CGColorSpaceRef space = nullptr;
  CGDataProviderRef provider = nullptr;
  // Image masks only: whether a sample is the share of the fill colour painted (decode {1, 0})
  // rather than the share left unpainted.
  bool mask = false;
  bool maskSamplesPaint = false;
};

namespace {

// The read position in the PNG bytes, handed to libpng as its io pointer. The bytes are borrowed,
// so their owner must outlive the reading.
struct PngSource {
  const UInt8 *bytes;
  size_t size;
  size_t offset = 0;
  png_bytep row = nullptr; // kept here, not in a local, so that it survives a long jump
};

void PngRead(png_structp png, png_bytep target, png_size_t count) {
  auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
  // offset never passes size, so the subtraction cannot wrap; adding count to offset instead could
  // overflow. png_error does not return, so the copy below runs only when enough bytes are left.
  if (count > source->size - source->offset)
    png_error(png, "truncated data");
  std::memcpy(target, source->bytes + source->offset, count);
  source->offset += count;
}

// Given to libpng because its default handler would print warnings to the standard error stream.
void PngSilentWarning(png_structp, png_const_charp) {}

// libpng requires that an error handler not return. This one jumps back to the setjmp in readPng,
// which cleans up and reports failure.
[[noreturn]] void PngErrorExit(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Reads every row of every pass into one row buffer; true with the size when the stream is a
// complete PNG image. Only plain data lives in this frame, because libpng reports errors by a
// long jump out of it.
bool readPng(PngSource *source, png_uint_32 *width, png_uint_32 *height) {
  static const UInt8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size is tested first so that memcmp never reads past a short input. The source's offset
  // stays at 0, because libpng reads the signature again itself.
  if (source->size < sizeof signature || std::memcmp(source->bytes, signature, 8) != 0)
    return false;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngSilentWarning);
  if (png == nullptr)
    return false;
  png_infop info = png_create_info_struct(png);
  // Each libpng error after this point lands here a second time with a nonzero value. The row is
  // then either null, which png_free accepts, or the buffer allocated below, so one path frees
  // everything. A failed info struct takes the same path without reaching setjmp.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_free(png, source->row);
    source->row = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, source, PngRead);
  // Set before png_read_info, so that the limits already hold for the header and the chunks ahead
  // of the pixels.
  TBXSetPNGReadLimits(png);
  png_read_info(png, info);
  // Gives 7 for an interlaced image and 1 otherwise. It has to come before png_read_update_info,
  // which settles the row size used for the buffer.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // png_malloc reports failure through the error handler, not by returning null, so the result
  // needs no test.
  source->row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
  for (int pass = 0; pass < passes; ++pass) {
    // With interlace handling on, libpng expects a call for each line of the full height in every
    // pass. All of them overwrite the same buffer, since only the success of decoding matters.
    for (png_uint_32 line = 0; line < *height; ++line)
      png_read_row(png, source->row, nullptr);
  }
  // Reads on to the end chunk, so data cut off after the last row fails as well.
  png_read_end(png, nullptr);
  png_free(png, source->row);
  source->row = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

} // namespace

// Needs a reader whose error jump is already set up, and must be called before any chunk is read.
void TBXSetPNGReadLimits(png_struct_def *reader) {
  png_set_user_limits(reader, kTBXLongestPNGSide, kTBXLongestPNGSide);
  png_set_chunk_cache_max(reader, kTBXMostPNGChunks);
  png_set_chunk_malloc_max(reader, kTBXLargestPNGChunk);
  // libpng only warns about a chunk past that size, and its handlers of these chunks then
  // allocate whatever length the chunk claims: none of them is read here, so they are passed
  // over unread.
  static const png_byte kUnreadChunks[] = "tEXt\0zTXt\0iTXt\0eXIf\0iCCP\0sPLT\0pCAL\0sCAL";
  // A name takes four letters and a zero, and the literal's own closing zero completes the last
  // one: 40 bytes divided by 5 gives 8 names.
  png_set_keep_unknown_chunks(reader, PNG_HANDLE_CHUNK_NEVER, kUnreadChunks,
                              static_cast<int>(sizeof kUnreadChunks / 5));
}

CFTypeID CGImageGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

// Copies the provider's data, decodes it once as a check, and keeps only the width and height.
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat *, bool,
                                            CGColorRenderingIntent) {
  if (!source)
    return nullptr;
  CFDataRef data = CGDataProviderCopyData(source);
  if (!data)
    return nullptr;
  PngSource input{CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data))};
  png_uint_32 width = 0, height = 0;
  const bool decoded = readPng(&input, &width, &height);
  // input points into data, so data can go only once readPng has returned; releasing it before the
  // test covers both outcomes.
  CFRelease(data);
  if (!decoded)
    return nullptr;
  return new CGImage(width, height);
}

namespace {

// Release callback for the provider of a cut-out: info is the CFData that holds the copied rows.
void releaseCopiedSamples(void *info, const void *, size_t) {
  CFRelease(static_cast<CFDataRef>(info));
}

// An image over the provider's samples (retained, never copied) with the layout given.
CGImageRef makeSampledImage(size_t width, size_t height, size_t bitsPerComponent,
                            size_t bitsPerPixel, size_t bytesPerRow, CGColorSpaceRef space,
                            CGBitmapInfo bitmapInfo, CGDataProviderRef provider) {
  auto *image = new CGImage(width, height);
  image->bitsPerComponent = bitsPerComponent;
  image->bitsPerPixel = bitsPerPixel;
  image->bytesPerRow = bytesPerRow;
  image->bitmapInfo = bitmapInfo;
  // The image takes its own references to the space and the provider, so callers still have to
  // release theirs.
  image->space = CGColorSpaceRetain(space);
  image->provider = CGDataProviderRetain(provider);
  return image;
}

} // namespace

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat *, bool,
                         CGColorRenderingIntent) {
  // Filled by sampleLayoutOf in the middle of the condition below, so the tests that use
  // bytesPerPixel must stay after that call.
  coregraphics::SampleLayout layout;
  // Dividing avoids products that could overflow: rows of 40 bytes with 4-byte pixels allow a
  // width of up to 10. As the width is at least 1, passing that test also proves bytesPerRow is
  // not zero before it is used as a divisor.
  if (width == 0 || height == 0 || provider == nullptr ||
      !coregraphics::sampleLayoutOf(bitsPerComponent, bitsPerPixel, space, bitmapInfo, layout) ||
      width > bytesPerRow / layout.bytesPerPixel || height > SIZE_MAX / bytesPerRow)
    return nullptr;
  // The provider's bytes are shared, as the platform shares them: samples decoded once are never
  // copied again.
  if (TBXDataProviderGetBytes(provider) == nullptr ||
      TBXDataProviderGetSize(provider) / bytesPerRow < height)
    return nullptr;
  // Past the checks above the provider holds whole rows, padding of the last one included: 10 rows
  // of 44 bytes need 440 bytes, and 436 count as 9 rows and are refused.
  if (space != nullptr)
    return makeSampledImage(width, height, bitsPerComponent, bitsPerPixel, bytesPerRow, space,
                            bitmapInfo, provider);
  CGColorSpaceRef deviceRGB = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = makeSampledImage(width, height, bitsPerComponent, bitsPerPixel, bytesPerRow,
                                      deviceRGB, bitmapInfo, provider);
  // makeSampledImage has retained the space, so this gives up only the local reference.
  CGColorSpaceRelease(deviceRGB);
  return image;
}

CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent,
                             size_t bitsPerPixel, size_t bytesPerRow, CGDataProviderRef provider,
                             const CGFloat *decode, bool) {
  // The width test precedes the divisions by bytesPerRow: with a width of at least 1 it rules out
  // zero-length rows.
  if (width == 0 || height == 0 || provider == nullptr || bitsPerComponent != 8 ||
      bitsPerPixel != 8 || width > bytesPerRow || height > SIZE_MAX / bytesPerRow ||
      TBXDataProviderGetBytes(provider) == nullptr ||
      TBXDataProviderGetSize(provider) / bytesPerRow < height)
    return nullptr;
  // The space is null because mask samples are not colours. The alpha-only kind also makes
  // sampleLayoutOf refuse the image, so a mask cannot be read as an ordinary picture.
  CGImage *image =
      makeSampledImage(width, height, 8, 8, bytesPerRow, nullptr, kCGImageAlphaOnly, provider);
  image->mask = true;
  // Only exactly {1, 0} reverses the samples; a null array or any other pair keeps the default
  // meaning.
  image->maskSamplesPaint = decode != nullptr && decode[0] == 1 && decode[1] == 0;
  return image;
}

bool CGImageIsMask(CGImageRef image) {
  return image != nullptr && image->mask;
}

namespace coregraphics {

bool maskSamplesPaint(CGImageRef image) {
  return image != nullptr && image->maskSamplesPaint;
}

} // namespace coregraphics

namespace {

// The copy or part keeps the original's being a mask.
CGImageRef withMaskOf(CGImageRef original, CGImage *image) {
  if (image != nullptr) {
    image->mask = original->mask;
    image->maskSamplesPaint = original->maskSamplesPaint;
  }
  return image;
}

} // namespace

CGImageRef CGImageCreateCopy(CGImageRef image) {
  if (image == nullptr)
    return nullptr;
  // An image from PNG data has no samples to share, so its copy carries just the size.
  if (image->provider == nullptr)
    return new CGImage(image->width, image->height);
  return withMaskOf(image, makeSampledImage(image->width, image->height, image->bitsPerComponent,
                                            image->bitsPerPixel, image->bytesPerRow, image->space,
                                            image->bitmapInfo, image->provider));
}

CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect) {
  if (image == nullptr || image->provider == nullptr)
    return nullptr;
  // Rounding outwards keeps partly covered pixels: an x of 1.5 with a width of 2 gives left 1 and
  // right 4, so three columns.
  const double left = std::max(0.0, std::floor(static_cast<double>(rect.origin.x)));
  const double top = std::max(0.0, std::floor(static_cast<double>(rect.origin.y)));
  const double right = std::min(static_cast<double>(image->width),
                                std::ceil(static_cast<double>(rect.origin.x + rect.size.width)));
  const double bottom = std::min(static_cast<double>(image->height),
                                 std::ceil(static_cast<double>(rect.origin.y + rect.size.height)));
  // A rectangle wholly outside the image, or one with no width or height, ends up here with
  // nothing left.
  if (!(right > left) || !(bottom > top))
    return nullptr;
  const auto x = static_cast<size_t>(left), y = static_cast<size_t>(top);
  const auto width = static_cast<size_t>(right) - x, height = static_cast<size_t>(bottom) - y;
  // Accepted layouts have whole bytes per pixel, so this division is exact.
  const size_t pixelBytes = image->bitsPerPixel / 8;
  // The part's rows are packed without padding, whatever bytesPerRow the original has.
  const size_t rowBytes = width * pixelBytes;
  const auto *source = static_cast<const UInt8 *>(TBXDataProviderGetBytes(image->provider));
  if (source == nullptr)
    return nullptr;
  CFMutableDataRef part = CFDataCreateMutable(nullptr, 0);
  CFDataSetLength(part, static_cast<CFIndex>(rowBytes * height));
  // Taking 4-byte pixels, 40-byte rows and a part starting at x 1, y 2, the first copy begins at
  // byte 2 * 40 + 1 * 4 = 84.
  for (size_t line = 0; line < height; ++line)
    std::memcpy(CFDataGetMutableBytePtr(part) + line * rowBytes,
                source + (y + line) * image->bytesPerRow + x * pixelBytes, rowBytes);
  // The provider takes over the reference to part and drops it through releaseCopiedSamples, so
  // the bytes live as long as the provider does.
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(const_cast<void *>(static_cast<const void *>(part)),
                                   CFDataGetBytePtr(part), rowBytes * height, releaseCopiedSamples);
  if (provider == nullptr)
    return nullptr;
  CGImageRef piece = withMaskOf(image, makeSampledImage(width, height, image->bitsPerComponent,
                                                        image->bitsPerPixel, rowBytes, image->space,
                                                        image->bitmapInfo, provider));
  // The piece holds its own reference to the provider by now.
  CGDataProviderRelease(provider);
  return piece;
}

size_t CGImageGetBitsPerComponent(CGImageRef image) {
  return image ? image->bitsPerComponent : 0;
}

size_t CGImageGetBitsPerPixel(CGImageRef image) {
  return image ? image->bitsPerPixel : 0;
}

size_t CGImageGetBytesPerRow(CGImageRef image) {
  return image ? image->bytesPerRow : 0;
}

CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image) {
  // The bitmap info also carries the byte order, so the mask leaves just the alpha kind.
  return static_cast<CGImageAlphaInfo>(image ? image->bitmapInfo & kCGBitmapAlphaInfoMask : 0);
}

CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image) {
  return image ? image->bitmapInfo : 0;
}

CGColorSpaceRef CGImageGetColorSpace(CGImageRef image) {
  return image ? image->space : nullptr;
}

CGDataProviderRef CGImageGetDataProvider(CGImageRef image) {
  return image ? image->provider : nullptr;
}

CGImageRef CGImageRetain(CGImageRef image) {
  if (image)
    CFRetain(image);
  return image;
}

size_t CGImageGetWidth(CGImageRef image) {
  return image ? image->width : 0;
}

size_t CGImageGetHeight(CGImageRef image) {
  return image ? image->height : 0;
}

void CGImageRelease(CGImageRef image) {
  if (image)
    CFRelease(image);
}
