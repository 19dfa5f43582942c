// What the QuickTime movie header ('moov') says and libavformat does not expose: the movie's time
// scale, duration and preferred rate, and per track its size, matrix, handler, sample
// descriptions (compressor name, timecode fields) and the total length of its samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace avfoundation {

struct TimecodeSampleEntry {
  uint32_t flags = 0;
  uint32_t timeScale = 0;
  uint32_t frameDuration = 0;
  uint8_t frameQuanta = 0;
};

struct SampleEntry {
  uint32_t format = 0;        // the sample entry's four-character code
  std::string compressorName; // video entries: the Pascal string of the description
  std::optional<TimecodeSampleEntry> timecode; // 'tmcd' and 'tc64' entries
};

struct TrackHeader {
  uint32_t trackID = 0;
  uint32_t handlerType = 0; // 'vide', 'soun', 'text', 'tmcd', …
  uint32_t mediaTimeScale = 0;
  double width = 0; // the track header's 16.16 presentation size
  double height = 0;
  // a, b, c, d, tx, ty of the track header's matrix, applied to row vectors [x y 1].
  std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
  std::vector<SampleEntry> sampleEntries;
  uint64_t sampleCount = 0;
  uint64_t sampleDataLength = 0; // the sum of the sample size table
};

struct MovieHeader {
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  int32_t preferredRate = 0x10000; // 16.16 fixed point
  std::vector<TrackHeader> tracks;
};

// Reads the payload of a 'moov' box. Nothing when the movie header ('mvhd') is missing or a box
// runs past its parent; never reads outside the given bytes.
std::optional<MovieHeader> parseMovieBox(const uint8_t *payload, size_t length);

// Finds the top-level 'moov' box of a file (read with pread, box by box, without reading the
// media data) and parses it. Nothing when the file cannot be read, has no movie box, or its
// movie box is cut off or larger than maximumMovieBoxLength.
std::optional<MovieHeader> readMovieHeader(const std::string &path,
                                           uint64_t maximumMovieBoxLength = 512ull << 20);

} // namespace avfoundation
