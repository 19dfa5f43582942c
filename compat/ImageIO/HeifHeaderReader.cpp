// HEIF, HEIC and AVIF headers through libheif: the top-level images and their item properties,
// read from the bytes without copying them and without decoding an image.
#include "compat/ImageIO/ImageHeaders.h"

#include <memory>
#include <vector>

#include <libheif/heif.h>

namespace imageio {
namespace {

struct ContextDeleter {
  void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};

using Context = std::unique_ptr<heif_context, ContextDeleter>;

Context openContext(ImageBytes bytes) {
  Context context(heif_context_alloc());
  if (!context ||
      heif_context_read_from_memory_without_copy(context.get(), bytes.data, bytes.size, nullptr)
              .code != heif_error_Ok)
    return nullptr;
  return context;
}

} // namespace

std::size_t countHeifImages(ImageBytes bytes) {
  const Context context = openContext(bytes);
  if (!context)
    return 0;
  const int count = heif_context_get_number_of_top_level_images(context.get());
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool readHeifHeader(ImageBytes bytes, std::size_t index, ImageHeader &header) {
  const Context context = openContext(bytes);
  if (!context)
    return false;
  const int count = heif_context_get_number_of_top_level_images(context.get());
  if (count <= 0 || index >= static_cast<std::size_t>(count))
    return false;
  std::vector<heif_item_id> identifiers(static_cast<std::size_t>(count));
  heif_context_get_list_of_top_level_image_IDs(context.get(), identifiers.data(), count);
  heif_image_handle *rawHandle = nullptr;
  if (heif_context_get_image_handle(context.get(), identifiers[index], &rawHandle).code !=
      heif_error_Ok)
    return false;
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  header.width = width > 0 ? static_cast<uint32_t>(width) : 0;
  header.height = height > 0 ? static_cast<uint32_t>(height) : 0;
  header.colorModel = ColorModel::Rgb;
  header.hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  header.bitsPerComponent = bits > 0 ? static_cast<uint32_t>(bits) : 0;
  return true;
}

} // namespace imageio
