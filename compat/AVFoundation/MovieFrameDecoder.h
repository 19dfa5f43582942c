// Decodes the video frame nearest a requested time, within tolerances before and after it, into
// 32-bit BGRA pixels, turned by a track transform and fitted into a maximum size.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGAffineTransform.h>

#include <cstdint>
#include <string>
#include <vector>

namespace avfoundation {

struct FrameRequest {
  int streamIndex = -1;
  double seconds = 0;
  double toleranceBefore = 0; // seconds; infinity for any frame before
  double toleranceAfter = 0;
  CGAffineTransform transform = CGAffineTransformIdentity; // identity: not applied
  CGSize maximumSize{0, 0};                                // zero: no limit
};

struct DecodedFrame {
  size_t width = 0;
  size_t height = 0;
  std::vector<uint8_t> pixels;   // width × 4 bytes a row, B, G, R, A
  int64_t presentationValue = 0; // the frame's time, in presentationTimescale units
  int32_t presentationTimescale = 1;
};

// 0 with the frame, or an AVError number (see AVError.h).
CFIndex decodeFrameNear(const std::string &path, const FrameRequest &request, DecodedFrame &frame);

} // namespace avfoundation
