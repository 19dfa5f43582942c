// Inside the ImageIO stand-in: the callbacks libpng and libjpeg-turbo are given by the header
// readers and the decoders alike (reading from memory, silent warnings, errors by a long jump).
#pragma once

#include "compat/ImageIO/ImageHeaders.h"

#include <CoreGraphics/CGPNGReadLimits.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace imageio {

// The bytes libpng reads, and how far it has read them.
struct PngInput {
  ImageBytes bytes;
  std::size_t offset = 0;
};

// The io pointer is a PngInput; reading past its end is a libpng error. Every reader also sets
// TBXSetPNGReadLimits.
void pngReadFromBytes(png_structp png, png_bytep target, png_size_t count);
void pngIgnoreWarning(png_structp png, png_const_charp message);
[[noreturn]] void pngJumpOut(png_structp png, png_const_charp message);

// A libjpeg-turbo error manager that jumps back to the caller's setjmp and prints nothing.
struct SilentJpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Installs the silent manager as the codec's error handler.
jpeg_error_mgr *silentJpegErrors(SilentJpegErrors &errors);

} // namespace imageio
