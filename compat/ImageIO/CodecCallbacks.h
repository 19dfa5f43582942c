// Inside the ImageIO stand-in: the callbacks libpng and libjpeg-turbo are given by the header
// readers and the decoders alike (reading through the source's reader, silent warnings, errors by
// a long jump).
#pragma once

#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageReader.h"

#include <CoreGraphics/CGPNGReadLimits.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace imageio {

// The content libpng reads, and how far it has read it.
struct PngInput {
  const ImageReader *content = nullptr;
  uint64_t offset = 0;
};

// The io pointer is a PngInput; reading past its end is a libpng error. Every reader also sets
// TBXSetPNGReadLimits.
void pngReadFromContent(png_structp png, png_bytep target, png_size_t count);
void pngIgnoreWarning(png_structp png, png_const_charp message);
[[noreturn]] void pngJumpOut(png_structp png, png_const_charp message);

// A libjpeg-turbo error manager that jumps back to the caller's setjmp and prints nothing.
struct SilentJpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Installs the silent manager as the codec's error handler.
jpeg_error_mgr *silentJpegErrors(SilentJpegErrors &errors);

// Makes the content the codec's source: read in place when it is in memory, else through the
// reader a buffer at a time. Past the end the codec finds an end-of-image marker, as from memory.
void readJpegFrom(jpeg_decompress_struct &info, const ImageReader &content);

} // namespace imageio
