// HEIF, HEIC and AVIF through libheif: the top-level images and their item properties, read through
// the source's reader as libheif asks for the boxes (data in memory in place), and an image
// decoded to interleaved RGB(A). libheif is loaded when the first such file is read.
#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageReader.h"

#include <CoreFoundation/CFLibraryOnFirstUse.h>
#include <CoreGraphics/CGImage.h>

#include <cstdlib>
#include <cstring>

#include <memory>
#include <vector>

#include <libheif/heif.h>

namespace imageio {
namespace {

// Reads HEIF-family images through a table of libheif functions found at run time. Each public
// function builds its own Context over the content and tests it before going on, because that is
// where a failed load or an unreadable file shows up. imageHandle then turns an index into a
// top-level image. Header reading stops at that handle, while decoding goes on to copy interleaved
// rows into one malloc block for imageOfSamples. The context is declared before the handle, so the
// handle is released first.
struct HeifFunctions {
  // decltype does not evaluate its operand, so each pointer gets the exact signature from
  // libheif's header without a reference to the function itself.
  decltype(&::heif_context_alloc) heif_context_alloc;
  decltype(&::heif_context_free) heif_context_free;
  decltype(&::heif_context_get_image_handle) heif_context_get_image_handle;
  decltype(&::heif_context_get_list_of_top_level_image_IDs)
      heif_context_get_list_of_top_level_image_IDs;
  decltype(&::heif_context_get_number_of_top_level_images)
      heif_context_get_number_of_top_level_images;
  decltype(&::heif_context_read_from_memory_without_copy)
      heif_context_read_from_memory_without_copy;
  decltype(&::heif_context_read_from_reader) heif_context_read_from_reader;
  decltype(&::heif_decode_image) heif_decode_image;
  decltype(&::heif_image_get_height) heif_image_get_height;
  decltype(&::heif_image_get_plane_readonly) heif_image_get_plane_readonly;
  decltype(&::heif_image_get_width) heif_image_get_width;
  decltype(&::heif_image_handle_get_height) heif_image_handle_get_height;
  decltype(&::heif_image_handle_get_luma_bits_per_pixel) heif_image_handle_get_luma_bits_per_pixel;
  decltype(&::heif_image_handle_get_width) heif_image_handle_get_width;
  decltype(&::heif_image_handle_has_alpha_channel) heif_image_handle_has_alpha_channel;
  decltype(&::heif_image_handle_release) heif_image_handle_release;
  decltype(&::heif_image_release) heif_image_release;

  // A pointer added above needs its line here as well, or nothing sets it.
  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, heif_context_alloc);
    CF_BIND_FUNCTION(symbols, heif_context_free);
    CF_BIND_FUNCTION(symbols, heif_context_get_image_handle);
    CF_BIND_FUNCTION(symbols, heif_context_get_list_of_top_level_image_IDs);
    CF_BIND_FUNCTION(symbols, heif_context_get_number_of_top_level_images);
    CF_BIND_FUNCTION(symbols, heif_context_read_from_memory_without_copy);
    CF_BIND_FUNCTION(symbols, heif_context_read_from_reader);
    CF_BIND_FUNCTION(symbols, heif_decode_image);
    CF_BIND_FUNCTION(symbols, heif_image_get_height);
    CF_BIND_FUNCTION(symbols, heif_image_get_plane_readonly);
    CF_BIND_FUNCTION(symbols, heif_image_get_width);
    CF_BIND_FUNCTION(symbols, heif_image_handle_get_height);
    CF_BIND_FUNCTION(symbols, heif_image_handle_get_luma_bits_per_pixel);
    CF_BIND_FUNCTION(symbols, heif_image_handle_get_width);
    CF_BIND_FUNCTION(symbols, heif_image_handle_has_alpha_channel);
    CF_BIND_FUNCTION(symbols, heif_image_handle_release);
    CF_BIND_FUNCTION(symbols, heif_image_release);
  }
};

const HeifFunctions *loadLibheif() {
  // A static local is initialised once, even with several threads, so all callers share one table.
  // The result can be null, which Context checks.
  static cfinternal::LibraryFunctions<HeifFunctions> functions({TBX_SONAME_LIBHEIF},
                                                               "reading HEIF images");
  return functions.get();
}

// The functions of a process that has read a HEIF file through them (openContext).
const HeifFunctions &libheif() {
  // Dereferences without a test, so loadLibheif has to have returned a table before this is
  // called.
  return *loadLibheif();
}

struct ContextDeleter {
  // unique_ptr runs its deleter only for a non-null pointer, so a Context whose load failed never
  // gets here.
  void operator()(heif_context *context) const { libheif().heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle *handle) const { libheif().heif_image_handle_release(handle); }
};

struct ImageDeleter {
  void operator()(heif_image *image) const { libheif().heif_image_release(image); }
};

using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// libheif's reader over the source's reader; it must outlive the context that reads through it.
struct HeifInput {
  const ImageReader *content = nullptr;
  uint64_t position = 0;
};

int64_t heifPosition(void *input) {
  return static_cast<int64_t>(static_cast<HeifInput *>(input)->position);
}

int heifRead(void *target, size_t count, void *opaque) {
  auto *input = static_cast<HeifInput *>(opaque);
  // The position moves only after a complete read; a failed one leaves it where it was.
  if (!input->content->readExactly(input->position, target, count))
    return 1;
  input->position += count;
  return 0;
}

int heifSeek(int64_t position, void *opaque) {
  auto *input = static_cast<HeifInput *>(opaque);
  // The end itself is a valid position: with 1000 bytes, 1000 is accepted and 1001 refused. The
  // sign is tested first because a negative value would turn into a huge unsigned one.
  if (position < 0 || static_cast<uint64_t>(position) > input->content->size())
    return 1;
  input->position = static_cast<uint64_t>(position);
  return 0;
}

heif_reader_grow_status heifWaitForSize(int64_t size, void *opaque) {
  auto *input = static_cast<HeifInput *>(opaque);
  // The content's size is fixed, so there is nothing to wait for: a size is either within reach
  // already or beyond the end.
  return size >= 0 && static_cast<uint64_t>(size) <= input->content->size()
             ? heif_reader_grow_status_size_reached
             : heif_reader_grow_status_size_beyond_eof;
}

// The leading 1 is the version of the reader interface, and the callbacks follow in the order of
// heif_reader's members.
constexpr heif_reader kHeifReader = {1, heifPosition, heifRead, heifSeek, heifWaitForSize};

// A context with the input its reads go through; the context is freed first.
class Context {
public:
  explicit Context(const ImageReader &content) : input_{&content} {
    // Every early return leaves context_ null, which is how callers learn of a failure through
    // operator bool.
    if (loadLibheif() == nullptr)
      return;
    context_.reset(libheif().heif_context_alloc());
    if (!context_)
      return;
    const ImageBytes bytes = content.inMemory();
    // Neither way copies the content up front: libheif keeps using the bytes or the reader later,
    // so the content has to outlive this object.
    const heif_error error = bytes.data != nullptr
                                 ? libheif().heif_context_read_from_memory_without_copy(
                                       context_.get(), bytes.data, bytes.size, nullptr)
                                 : libheif().heif_context_read_from_reader(
                                       context_.get(), &kHeifReader, &input_, nullptr);
    if (error.code != heif_error_Ok)
      context_.reset();
  }
  // libheif holds the address of input_, so a copy would share a context tied to another object's
  // input.
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  explicit operator bool() const { return context_ != nullptr; }
  heif_context *get() const { return context_.get(); }

private:
  // Declared ahead of context_ because members are destroyed in reverse order; swapping the two
  // would end the input's life before the context's.
  HeifInput input_;
  std::unique_ptr<heif_context, ContextDeleter> context_;
};

// The top-level image at the index; null when there is none.
Handle imageHandle(heif_context *context, std::size_t index) {
  const int count = libheif().heif_context_get_number_of_top_level_images(context);
  // The test for a count of zero or less comes first, since a negative count would become huge in
  // the cast and let any index through.
  if (count <= 0 || index >= static_cast<std::size_t>(count))
    return nullptr;
  // Item IDs are numbers chosen by the file and need not start at 0 or be consecutive, so the
  // index is a place in this list and not an ID.
  std::vector<heif_item_id> identifiers(static_cast<std::size_t>(count));
  libheif().heif_context_get_list_of_top_level_image_IDs(context, identifiers.data(), count);
  heif_image_handle *handle = nullptr;
  if (libheif().heif_context_get_image_handle(context, identifiers[index], &handle).code !=
      heif_error_Ok)
    return nullptr;
  return Handle(handle);
}

} // namespace

std::size_t countHeifImages(const ImageReader &content) {
  const Context context(content);
  if (!context)
    return 0;
  const int count = libheif().heif_context_get_number_of_top_level_images(context.get());
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool readHeifHeader(const ImageReader &content, std::size_t index, ImageHeader &header) {
  const Context context(content);
  if (!context)
    return false;
  const Handle handle = imageHandle(context.get(), index);
  if (!handle)
    return false;
  const int width = libheif().heif_image_handle_get_width(handle.get());
  const int height = libheif().heif_image_handle_get_height(handle.get());
  // A size that is not positive becomes 0 instead of wrapping to a large unsigned value.
  header.width = width > 0 ? static_cast<uint32_t>(width) : 0;
  header.height = height > 0 ? static_cast<uint32_t>(height) : 0;
  header.colorModel = ColorModel::Rgb;
  header.hasAlpha = libheif().heif_image_handle_has_alpha_channel(handle.get()) != 0;
  // This is the stored depth, for example 10, although decodeHeifImage delivers 8 bits a
  // component. An unknown depth comes back negative and is recorded as 0.
  const int bits = libheif().heif_image_handle_get_luma_bits_per_pixel(handle.get());
  header.bitsPerComponent = bits > 0 ? static_cast<uint32_t>(bits) : 0;
  return true;
}

CGImageRef decodeHeifImage(const ImageReader &content, std::size_t index) {
  const Context context(content);
  if (!context)
    return nullptr;
  const Handle handle = imageHandle(context.get(), index);
  if (!handle)
    return nullptr;
  const int width = libheif().heif_image_handle_get_width(handle.get());
  const int height = libheif().heif_image_handle_get_height(handle.get());
  // Checked before decoding, so an oversized image costs no pixel memory. The casts widen before
  // multiplying: 50000 by 50000 is 2,500,000,000, more than a 32-bit int holds.
  if (width <= 0 || height <= 0 ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaximumDecodedPixels)
    return nullptr;
  const bool alpha = libheif().heif_image_handle_has_alpha_channel(handle.get()) != 0;
  heif_image *decoded = nullptr;
  // These interleaved layouts have 8 bits a channel, so libheif converts deeper images, and the
  // samples can be passed on below as 8-bit.
  if (libheif()
          .heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                             alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                             nullptr)
          .code != heif_error_Ok)
    return nullptr;
  // Takes ownership at once, so that each return below releases the decoded image.
  const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
  int stride = 0;
  // The plane belongs to the decoded image and goes away with it, which is why its rows are copied
  // out.
  const uint8_t *plane =
      libheif().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int planeWidth = libheif().heif_image_get_width(image.get(), heif_channel_interleaved);
  const int planeHeight = libheif().heif_image_get_height(image.get(), heif_channel_interleaved);
  // The image is the size its header tells, or none.
  if (plane == nullptr || planeWidth != width || planeHeight != height)
    return nullptr;
  const std::size_t components = alpha ? 4 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(planeWidth) * components;
  // A stride shorter than a row would make the copy run into the next row and past the plane's
  // end.
  if (stride < 0 || static_cast<std::size_t>(stride) < rowBytes)
    return nullptr;
  // malloc is required here, since imageOfSamples gives the block up with free.
  auto *samples = static_cast<unsigned char *>(std::malloc(rowBytes * planeHeight));
  if (samples == nullptr)
    return nullptr;
  // Drops the padding between rows. With 101 RGB pixels a row takes 303 bytes; at a stride of 320,
  // row 2 is copied from offset 640 to offset 606.
  for (int row = 0; row < planeHeight; ++row)
    std::memcpy(samples + rowBytes * row, plane + static_cast<std::size_t>(stride) * row, rowBytes);
  return imageOfSamples(samples, planeWidth, planeHeight, 8, components);
}

} // namespace imageio
