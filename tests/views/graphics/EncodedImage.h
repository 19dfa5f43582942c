// An image's PNG or JPEG file bytes as a string, for tests that hand them back to the decoders.
#pragma once

#include "views/graphics/IImage.h"

#include <cstdlib>
#include <string>

inline std::string encodedImage(IImage &image, bool jpeg = false) {
  unsigned char *bytes = nullptr;
  std::size_t length = 0;
  if (jpeg)
    image.Create_JPEG(bytes, length);
  else
    image.Create_PNG(bytes, length);
  std::string encoded = bytes ? std::string(reinterpret_cast<const char *>(bytes), length) : "";
  std::free(bytes);
  return encoded;
}
