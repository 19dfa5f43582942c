// GIF headers through giflib: the logical screen, and a walk over the records that passes each
// frame's compressed blocks by without decompressing them.
#include "compat/ImageIO/ImageHeaders.h"

#include <cstring>

#include <gif_lib.h>

namespace imageio {
namespace {

struct GifInput {
  ImageBytes bytes;
  std::size_t offset = 0;
};

int readFromBytes(GifFileType *gif, GifByteType *target, int count) {
  auto *input = static_cast<GifInput *>(gif->UserData);
  const std::size_t left = input->bytes.size - input->offset;
  const std::size_t taken =
      count < 0 ? 0
                : (static_cast<std::size_t>(count) < left ? static_cast<std::size_t>(count) : left);
  std::memcpy(target, input->bytes.data + input->offset, taken);
  input->offset += taken;
  return static_cast<int>(taken);
}

struct GifWalk {
  std::size_t frames = 0;
  bool transparentFirstFrame = false;
};

// Walks every record; false when the structure breaks before the trailer and no frame was seen.
bool walk(GifFileType *gif, GifWalk &result) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK)
      return result.frames > 0;
    if (type == TERMINATE_RECORD_TYPE)
      return true;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK)
        return result.frames > 0;
      ++result.frames;
      int codeSize = 0;
      GifByteType *block = nullptr;
      if (DGifGetCode(gif, &codeSize, &block) != GIF_OK)
        return true;
      while (block != nullptr)
        if (DGifGetCodeNext(gif, &block) != GIF_OK)
          return true;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *extension = nullptr;
      if (DGifGetExtension(gif, &code, &extension) != GIF_OK)
        return result.frames > 0;
      // The graphic control block of the first frame tells whether it has a transparent colour.
      if (code == GRAPHICS_EXT_FUNC_CODE && result.frames == 0 && extension != nullptr &&
          extension[0] >= 1 && (extension[1] & 0x01) != 0)
        result.transparentFirstFrame = true;
      while (extension != nullptr)
        if (DGifGetExtensionNext(gif, &extension) != GIF_OK)
          return result.frames > 0;
    } else {
      return result.frames > 0;
    }
  }
}

// Opens the data, runs the walk and tells the logical screen's size; false when giflib refuses
// the header.
bool openAndWalk(ImageBytes bytes, GifWalk &result, uint32_t *width, uint32_t *height) {
  GifInput input{bytes};
  int error = 0;
  GifFileType *gif = DGifOpen(&input, readFromBytes, &error);
  if (gif == nullptr)
    return false;
  *width = gif->SWidth > 0 ? static_cast<uint32_t>(gif->SWidth) : 0;
  *height = gif->SHeight > 0 ? static_cast<uint32_t>(gif->SHeight) : 0;
  const bool walked = walk(gif, result);
  DGifCloseFile(gif, &error);
  return walked;
}

} // namespace

std::size_t countGifImages(ImageBytes bytes) {
  GifWalk result;
  uint32_t width = 0, height = 0;
  return openAndWalk(bytes, result, &width, &height) ? result.frames : 0;
}

bool readGifHeader(ImageBytes bytes, std::size_t index, ImageHeader &header) {
  GifWalk result;
  if (!openAndWalk(bytes, result, &header.width, &header.height) || index >= result.frames)
    return false;
  header.colorModel = ColorModel::Rgb;
  header.bitsPerComponent = 8;
  header.hasAlpha = result.transparentFirstFrame;
  return true;
}

} // namespace imageio
