// The codec callbacks shared by the header readers and the decoders.
#include "compat/ImageIO/CodecCallbacks.h"

#include <cstring>

namespace imageio {
namespace {

[[noreturn]] void jpegJumpOut(j_common_ptr info) {
  std::longjmp(reinterpret_cast<SilentJpegErrors *>(info->err)->jump, 1);
}

void jpegIgnoreMessage(j_common_ptr, int) {}

} // namespace

void pngReadFromBytes(png_structp png, png_bytep target, png_size_t count) {
  auto *input = static_cast<PngInput *>(png_get_io_ptr(png));
  if (count > input->bytes.size - input->offset)
    png_error(png, "truncated data");
  std::memcpy(target, input->bytes.data + input->offset, count);
  input->offset += count;
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

void pngJumpOut(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

jpeg_error_mgr *silentJpegErrors(SilentJpegErrors &errors) {
  jpeg_error_mgr *manager = jpeg_std_error(&errors.manager);
  manager->error_exit = jpegJumpOut;
  manager->emit_message = jpegIgnoreMessage;
  return manager;
}

} // namespace imageio
