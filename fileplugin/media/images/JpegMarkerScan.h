// Reading a JPEG's frame size and JFIF density from its marker segments in memory, without
// decoding or allocating anything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel {

// What a scan looks for: a frame header, a JFIF header, or both.
inline constexpr uint32_t kWantFrameHeader = 0x1;
inline constexpr uint32_t kWantJfifHeader = 0x2;

struct JpegFrameInfo {
  uint8_t precision = 0; // bits per sample
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t densityUnit = 0; // 0 none (aspect ratio only), 1 per inch, 2 per centimetre
  uint16_t densityX = 0;
  uint16_t densityY = 0;
};

// Walks the segments up to the first scan or the end of the image and stops as soon as every
// wanted header was found. 0, or -39 (the data ends first; fewer than 2 bytes), -71 (no start of
// image), -92 (a segment length that disagrees with its contents), -5502 (a JFIF major version
// other than 1), -2026 (the scan began before any wanted header).
int32_t scanJpegMarkers(const uint8_t *bytes, std::size_t length, uint32_t wanted,
                        JpegFrameInfo *info);

// The frame size; -4247 when the header gives a width or height of 0, else the scan's error.
int32_t findJpegMarker(const uint8_t *bytes, std::size_t length, uint16_t *width, uint16_t *height);

} // namespace varnel
