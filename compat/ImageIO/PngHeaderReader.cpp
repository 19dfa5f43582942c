// PNG headers through libpng: png_read_info reads the chunks in front of the first IDAT chunk
// (IHDR, tRNS, pHYs, …) and never the image data.
#include "compat/ImageIO/CodecCallbacks.h"

namespace imageio {
namespace {

void describe(png_structp png, png_infop info, ImageHeader &header) {
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  header.colorModel = (colorType & PNG_COLOR_MASK_COLOR) != 0 ? ColorModel::Rgb : ColorModel::Gray;
  header.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  // A palette image is told as the RGB samples its entries hold.
  header.bitsPerComponent = colorType == PNG_COLOR_TYPE_PALETTE
                                ? 8u
                                : static_cast<uint32_t>(png_get_bit_depth(png, info));
  png_uint_32 xPerUnit = 0, yPerUnit = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(png, info, &xPerUnit, &yPerUnit, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    header.pngXPixelsPerMeter = xPerUnit;
    header.pngYPixelsPerMeter = yPerUnit;
    header.dpiWidth = xPerUnit * 0.0254;
    header.dpiHeight = yPerUnit * 0.0254;
  }
}

} // namespace

bool readPngHeader(const ImageReader &content, ImageHeader &header) {
  PngInput input{&content};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngJumpOut, pngIgnoreWarning);
  if (png == nullptr)
    return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &input, pngReadFromContent);
  TBXSetPNGReadLimits(png);
  png_read_info(png, info);
  describe(png, info, header);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

} // namespace imageio
