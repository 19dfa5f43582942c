// The codec callbacks shared by the header readers and the decoders.
#include "compat/ImageIO/CodecCallbacks.h"

#include <cstring>

namespace imageio {
namespace {

// Connects libjpeg and libpng to an ImageReader, and turns their fatal errors into a long jump to
// the setjmp made by the caller. silentJpegErrors has to be installed, and its jump buffer set,
// before a libjpeg call that can fail. readJpegFrom then chooses the source: bytes in memory go to
// libjpeg's own memory source, other content to a JpegContentSource whose offset moves forward
// with refills and long skips. For PNG the position lives in the caller's PngInput.
[[noreturn]] void jpegJumpOut(j_common_ptr info) {
  // The cast holds because manager is the first member of SilentJpegErrors.
  std::longjmp(reinterpret_cast<SilentJpegErrors *>(info->err)->jump, 1);
}

void jpegIgnoreMessage(j_common_ptr, int) {}

// Bytes asked of the reader by one refill of libjpeg's buffer.
constexpr std::size_t kJpegBufferSize = std::size_t{64} << 10;

// libjpeg's source over a reader, allocated in the codec's permanent pool.
struct JpegContentSource {
  // Has to stay the first member: the callbacks cast info->src back to the whole struct.
  jpeg_source_mgr manager;
  const ImageReader *content;
  uint64_t offset; // of the next refill
  JOCTET buffer[kJpegBufferSize];
};

void jpegInitSource(j_decompress_ptr) {}

void jpegTermSource(j_decompress_ptr) {}

boolean jpegFillBuffer(j_decompress_ptr info) {
  auto *source = reinterpret_cast<JpegContentSource *>(info->src);
  static const JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};
  const std::size_t got = source->content->read(source->offset, source->buffer, kJpegBufferSize);
  source->offset += got;
  if (got == 0) {
    // The made-up marker ends the decoding of truncated data instead of leaving libjpeg without
    // input.
    source->manager.next_input_byte = kEndOfImage;
    source->manager.bytes_in_buffer = sizeof kEndOfImage;
  } else {
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
  }
  return TRUE;
}

void jpegSkipData(j_decompress_ptr info, long count) {
  auto *source = reinterpret_cast<JpegContentSource *>(info->src);
  if (count <= 0)
    return;
  const auto skipped = static_cast<std::size_t>(count);
  if (skipped <= source->manager.bytes_in_buffer) {
    source->manager.next_input_byte += skipped;
    source->manager.bytes_in_buffer -= skipped;
    return;
  }
  // Past the buffer: the next refill starts where the skip ends.
  source->offset += skipped - source->manager.bytes_in_buffer;
  // With 100 bytes buffered and 300 to skip, offset has moved by 200, and the zero count forces a
  // refill there.
  source->manager.bytes_in_buffer = 0;
}

} // namespace

void pngReadFromContent(png_structp png, png_bytep target, png_size_t count) {
  auto *input = static_cast<PngInput *>(png_get_io_ptr(png));
  if (!input->content->readExactly(input->offset, target, count))
    png_error(png, "truncated data");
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

void readJpegFrom(jpeg_decompress_struct &info, const ImageReader &content) {
  if (const ImageBytes bytes = content.inMemory(); bytes.data != nullptr) {
    jpeg_mem_src(&info, bytes.data, static_cast<unsigned long>(bytes.size));
    return;
  }
  // jpeg_destroy_decompress releases this pool, so the source needs no freeing of its own after a
  // long jump.
  auto *source = static_cast<JpegContentSource *>((*info.mem->alloc_large)(
      reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(JpegContentSource)));
  source->manager.init_source = jpegInitSource;
  source->manager.fill_input_buffer = jpegFillBuffer;
  source->manager.skip_input_data = jpegSkipData;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = jpegTermSource;
  source->manager.next_input_byte = nullptr;
  source->manager.bytes_in_buffer = 0;
  // Only the address is kept, so the reader has to outlive the decompression.
  source->content = &content;
  source->offset = 0;
  info.src = &source->manager;
}

} // namespace imageio
