// The platform's base of images: what every image of this platform answers beyond IImage.
#pragma once

#include "views/graphics/IImage.h"

class NativeImageBase : public IImage {
public:
  // No device-independent bitmap exists here: the outputs are left as they are.
  virtual void Create_DIB(unsigned char *&, std::size_t &) {}
  // Whether the image is drawn as pixels (false for a picture drawn as vectors).
  virtual bool UsesImageModeRendering() { return true; }
};
