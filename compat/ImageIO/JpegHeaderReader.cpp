// JPEG headers through libjpeg-turbo: jpeg_read_header reads the markers up to the first scan and
// never the entropy-coded data, so no pixel is decoded.
#include "compat/ImageIO/CodecCallbacks.h"

#include <cstring>

namespace imageio {
namespace {

// The resolution of the first "Exif" APP1 segment the header kept.
bool exifResolution(jpeg_decompress_struct &info, double &dpiWidth, double &dpiHeight) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0)
      return readExifResolution({marker->data + 6, marker->data_length - 6}, dpiWidth, dpiHeight);
  return false;
}

// Fills the header from a read JPEG header; plain data only, so that a long jump cannot skip a
// destructor.
void describe(jpeg_decompress_struct &info, ImageHeader &header) {
  header.width = info.image_width;
  header.height = info.image_height;
  header.bitsPerComponent = static_cast<uint32_t>(info.data_precision);
  switch (info.jpeg_color_space) {
  case JCS_GRAYSCALE:
    header.colorModel = ColorModel::Gray;
    break;
  case JCS_CMYK:
  case JCS_YCCK:
    header.colorModel = ColorModel::Cmyk;
    break;
  case JCS_UNKNOWN:
    break;
  default:
    header.colorModel = ColorModel::Rgb;
    break;
  }
  // A JFIF density in dots per inch or per centimetre is the resolution; a JFIF header that only
  // gives an aspect ratio (unit 0) leaves it to the EXIF data.
  if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2) &&
      info.X_density > 0 && info.Y_density > 0) {
    const double scale = info.density_unit == 2 ? 2.54 : 1.0;
    header.dpiWidth = info.X_density * scale;
    header.dpiHeight = info.Y_density * scale;
    return;
  }
  double dpiWidth = 0, dpiHeight = 0;
  if (exifResolution(info, dpiWidth, dpiHeight)) {
    header.dpiWidth = dpiWidth;
    header.dpiHeight = dpiHeight;
  }
}

} // namespace

bool readJpegHeader(const ImageReader &content, ImageHeader &header) {
  jpeg_decompress_struct info;
  SilentJpegErrors errors;
  info.err = silentJpegErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  readJpegFrom(info, content);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  describe(info, header);
  jpeg_destroy_decompress(&info);
  return true;
}

} // namespace imageio
