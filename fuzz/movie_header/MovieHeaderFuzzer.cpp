// The AVFoundation stand-in's movie-box reader: any bytes give a header whose tracks stay within
// what the bytes can hold, or no header.
#include "compat/AVFoundation/QuickTimeMovieHeader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto movie = avfoundation::parseMovieBox(data, size);
  // Each track needs at least its own 8-byte box header.
  if (movie && movie->tracks.size() > size / 8)
    abort();
  return 0;
}
