// GIF through giflib: the logical screen, a walk over the records that passes each frame's
// compressed blocks by without decompressing them, and the first frame decoded.
#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageReader.h"

#include <CoreGraphics/CGImage.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace imageio {
namespace {

// Reads GIF data from an ImageReader through giflib's read callback, in two separate ways.
// Counting and header reading run openAndWalk, which gathers the frame count and the first frame's
// transparency in a GifWalk. Decoding opens the data afresh, picks up the transparent index from
// the extensions ahead of the first image and paints that frame onto an RGBA screen. giflib reads
// strictly forward, so a record's blocks have to be drained before the next record type is asked
// for, and the GifInput has to outlive the giflib handle that points to it.
struct GifInput {
  const ImageReader *content = nullptr;
  uint64_t offset = 0;
};

// Returns the number of bytes delivered; giflib takes a count below the one it asked for as a
// failed read.
int readFromContent(GifFileType *gif, GifByteType *target, int count) {
  auto *input = static_cast<GifInput *>(gif->UserData);
  if (count <= 0)
    return 0;
  const std::size_t taken =
      input->content->read(input->offset, target, static_cast<std::size_t>(count));
  input->offset += taken;
  return static_cast<int>(taken);
}

struct GifWalk {
  // Counts image descriptors read, so a frame whose compressed data is cut short is included.
  std::size_t frames = 0;
  bool transparentFirstFrame = false;
};

// Walks every record; false when the structure breaks before the trailer and no frame was seen.
bool walk(GifFileType *gif, GifWalk &result) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // A break after at least one descriptor still counts as success, which keeps the frames found
    // so far in a truncated file.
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
      // A null block marks the end of the frame's data. Failures from here on return true outright
      // because this frame has already been counted.
      if (DGifGetCode(gif, &codeSize, &block) != GIF_OK)
        return true;
      while (block != nullptr)
        if (DGifGetCodeNext(gif, &block) != GIF_OK)
          return true;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      // giflib's extension blocks carry their length first: extension[0] is the byte count and the
      // data starts at extension[1]. The pointer is null when no block is left.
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
bool openAndWalk(const ImageReader &content, GifWalk &result, uint32_t *width, uint32_t *height) {
  GifInput input{&content};
  int error = 0;
  GifFileType *gif = DGifOpen(&input, readFromContent, &error);
  if (gif == nullptr)
    return false;
  *width = gif->SWidth > 0 ? static_cast<uint32_t>(gif->SWidth) : 0;
  *height = gif->SHeight > 0 ? static_cast<uint32_t>(gif->SHeight) : 0;
  const bool walked = walk(gif, result);
  // Runs whether or not the walk succeeded, and while input, which giflib still points to, is
  // alive.
  DGifCloseFile(gif, &error);
  return walked;
}

} // namespace

std::size_t countGifImages(const ImageReader &content) {
  GifWalk result;
  uint32_t width = 0, height = 0;
  return openAndWalk(content, result, &width, &height) ? result.frames : 0;
}

bool readGifHeader(const ImageReader &content, std::size_t index, ImageHeader &header) {
  GifWalk result;
  // The screen size goes straight into the header before the index is checked, so the header can
  // be changed even when the result is false.
  if (!openAndWalk(content, result, &header.width, &header.height) || index >= result.frames)
    return false;
  header.colorModel = ColorModel::Rgb;
  header.bitsPerComponent = 8;
  // Whatever the index, the values are the same: the screen's size and the first frame's
  // transparency.
  header.hasAlpha = result.transparentFirstFrame;
  return true;
}

namespace {

struct GifCloser {
  void operator()(GifFileType *gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

struct SamplesDeleter {
  // Matches the calloc in decodeGifImage, and the free that imageOfSamples arranges once it takes
  // the block over.
  void operator()(unsigned char *samples) const { std::free(samples); }
};
using Samples = std::unique_ptr<unsigned char, SamplesDeleter>;

// Reads the first frame's indices row by row (interlaced frames in their four passes) and paints
// them onto the RGBA screen, clipped to it.
bool paintFirstFrame(GifFileType *gif, int transparentIndex, unsigned char *screen) {
  // DGifGetImageDesc fills gif->Image, so it has to succeed before this function is called.
  const GifImageDesc &frame = gif->Image;
  // A frame's own colour table takes precedence over the screen's.
  const ColorMapObject *colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (colors == nullptr || frame.Width <= 0 || frame.Height <= 0 ||
      static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height) >
          kMaximumDecodedPixels)
    return false;
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // Interlaced rows arrive out of order. For a height of 10 the passes deliver rows 0 and 8, then
  // 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  static constexpr int kPassStarts[] = {0, 4, 2, 1};
  static constexpr int kPassSteps[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = frame.Interlace ? kPassStarts[pass] : 0;
    const int step = frame.Interlace ? kPassSteps[pass] : 1;
    for (int row = start; row < frame.Height; row += step) {
      // Read before the clipping test, since giflib hands lines out in sequence: skipping a read
      // for a row off the screen would shift the rows after it.
      if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK)
        return false;
      const int y = frame.Top + row;
      if (y < 0 || y >= gif->SHeight)
        continue;
      for (int column = 0; column < frame.Width; ++column) {
        const int x = frame.Left + column;
        const int index = line[static_cast<std::size_t>(column)];
        // A skipped pixel keeps what the screen already holds, and an index past the colour table
        // is treated like a transparent one.
        if (x < 0 || x >= gif->SWidth || index == transparentIndex || index >= colors->ColorCount)
          continue;
        unsigned char *pixel =
            screen + (static_cast<std::size_t>(y) * static_cast<std::size_t>(gif->SWidth) +
                      static_cast<std::size_t>(x)) *
                         4;
        pixel[0] = colors->Colors[index].Red;
        pixel[1] = colors->Colors[index].Green;
        pixel[2] = colors->Colors[index].Blue;
        pixel[3] = 255;
      }
    }
  }
  return true;
}

} // namespace

CGImageRef decodeGifImage(const ImageReader &content) {
  GifInput input{&content};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, readFromContent, &error));
  if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0)
    return nullptr;
  const std::size_t width = static_cast<std::size_t>(gif->SWidth);
  const std::size_t height = static_cast<std::size_t>(gif->SHeight);
  if (width * height > kMaximumDecodedPixels)
    return nullptr;
  // Zeroed memory makes the screen transparent black, which remains wherever the frame does not
  // paint.
  Samples screen(static_cast<unsigned char *>(std::calloc(width * height, 4)));
  if (!screen)
    return nullptr;
  // This constant is negative, so no pixel index equals it until a control block names a
  // transparent colour.
  int transparentIndex = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK || type == TERMINATE_RECORD_TYPE)
      return nullptr;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) != GIF_OK ||
          !paintFirstFrame(gif.get(), transparentIndex, screen.get()))
        return nullptr;
      // release hands the block to imageOfSamples, which frees it even when it makes no image.
      return imageOfSamples(screen.release(), width, height, 8, 4);
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *extension = nullptr;
      if (DGifGetExtension(gif.get(), &code, &extension) != GIF_OK)
        return nullptr;
      if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr) {
        GraphicsControlBlock control;
        // A later control block ahead of the image replaces the value of an earlier one.
        if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
          transparentIndex = control.TransparentColor;
      }
      while (extension != nullptr)
        if (DGifGetExtensionNext(gif.get(), &extension) != GIF_OK)
          return nullptr;
    }
  }
}

} // namespace imageio
