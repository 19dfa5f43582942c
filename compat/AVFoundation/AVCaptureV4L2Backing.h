// The capture backing over Video4Linux (through libv4l2, which converts what a camera sends):
// the capture devices under /dev named by their card names, frames converted to 32-bit ARGB.
#pragma once

#include <AVFoundation/AVCaptureBacking.h>

#include <cstddef>
#include <cstdint>
#include <memory>

std::shared_ptr<TBXCaptureBacking> makeVideo4LinuxCaptureBacking();

// Packed RGB rows to 32-bit ARGB rows with an opaque alpha.
void convertRGB24ToARGB(const uint8_t *rgb, size_t sourceBytesPerRow, size_t width, size_t height,
                        uint8_t *argb, size_t destinationBytesPerRow);
