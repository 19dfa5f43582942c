// What ffprobe and exiftool report of a movie, for comparing the stand-in against them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tbx_test {

struct ProbedStream {
  std::string codecType; // "video", "audio", "data", "subtitle"
  std::string codecTag;  // "avc1", "mp4a", "tmcd", …
  int width = 0;
  int height = 0;
  double averageFrameRate = 0; // 0 for "0/0"
};

std::vector<ProbedStream> probeStreams(const std::filesystem::path &movie);
// The sizes of the packets ffprobe lists, of the streams a selector ("a:0") picks or of all.
std::vector<size_t> probePacketSizes(const std::filesystem::path &movie,
                                     const std::string &streamSelector);
// The sum of the sizes of every packet ffprobe lists.
int64_t probePacketBytes(const std::filesystem::path &movie);
// One tag of exiftool -n -s3; empty when missing.
std::string exifTag(const std::filesystem::path &movie, const std::string &tag);

} // namespace tbx_test
