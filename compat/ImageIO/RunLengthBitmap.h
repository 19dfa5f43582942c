// Inside the ImageIO stand-in: the run-length encodings of BMP palette pictures (RLE8 and RLE4)
// expanded into palette indices.
#pragma once

#include "compat/ImageIO/ImageHeaders.h"

#include <cstdint>
#include <vector>

namespace imageio {

// A pixel the stream leaves out (moved over by a delta, or past an early end of line or bitmap).
inline constexpr int16_t kSkippedPixel = -1;

// Expands the stream of width x height pixels of `bits` (8 or 4) a pixel into one index a pixel,
// row after row in the stored order. Runs that reach past a row's end are cut at its end. False
// when the stream ends (or leaves its bytes) before its end-of-bitmap mark and before its last
// row is complete, or when there is no memory for the indices.
bool expandRunLengthIndices(ImageBytes stream, std::size_t width, std::size_t height, unsigned bits,
                            std::vector<int16_t> &indices);

} // namespace imageio
