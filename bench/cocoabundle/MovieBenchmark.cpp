// The bundle's movie work on an hour-long 25 fps movie beside FFmpeg's command-line tools: the
// movie's properties beside `ffprobe -show_streams -show_format`, and the frame at 12.5 s beside
// `ffmpeg -ss 12.5 -i … -frames:v 1`. The tools' times include starting a process, which is their
// normal use; the ratio is our time over theirs.
#include "bench/support/BenchFolder.h"
#include "bench/support/PeerComparison.h"
#include "cocoabundle/services/MovieFrameImage.h"
#include "cocoabundle/services/MovieProperties.h"
#include "cocoabundle/services/RequestRouter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void run(const std::string &command) {
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// One hour at 25 fps, 320×240 H.264 with AAC sound and a timecode track, key frames every 10 s.
const fs::path &hourLongMovie() {
  static const fs::path movie = [] {
    const fs::path file = bench_support::benchFolder("tbx-movie-bench") / "hour.mov";
    run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=3600 "
        "-f lavfi -i sine=duration=3600 -c:v libx264 -preset ultrafast -g 250 -pix_fmt yuv420p "
        "-c:a aac -timecode 01:00:00:00 '" +
        file.string() + "'");
    return file;
  }();
  return movie;
}

CFStringRef pathText() {
  static const CFStringRef text = CFStringCreateWithCString(
      kCFAllocatorDefault, hourLongMovie().c_str(), kCFStringEncodingUTF8);
  return text;
}

void movieProperties(benchmark::State &state) {
  const size_t bytes = fs::file_size(hourLongMovie());
  bench_support::comparePeers(
      state, "movie properties, 1 h at 25 fps", "ffprobe", bytes,
      [] {
        varnel::MoviePropertiesRecord record{};
        if (vn7::readMoviePropertiesAV(pathText(), &record) != 0 || record.frameCount != 90000)
          std::fprintf(stderr, "properties failed\n");
      },
      [] {
        run("ffprobe -v error -show_streams -show_format '" + hourLongMovie().string() +
            "' > /dev/null");
      });
}

void frameAtTwelveAndAHalfSeconds(benchmark::State &state) {
  const size_t bytes = fs::file_size(hourLongMovie());
  bench_support::comparePeers(
      state, "movie frame at 12.5 s", "ffmpeg -ss", bytes,
      [] {
        varnel::CocoaDispatchRequest request{};
        request.code = varnel::kMovieFrameImageRequest;
        request.switches = "-MovieTimeSecs=12.5";
        request.sourcePath = pathText();
        if (vn7::dispatchCocoaRequest(&request) != 0 || request.image == nullptr)
          std::fprintf(stderr, "frame failed\n");
        else
          CFRelease(request.image);
      },
      [] {
        run("ffmpeg -nostdin -v error -y -ss 12.5 -i '" + hourLongMovie().string() +
            "' -frames:v 1 -f rawvideo -pix_fmt bgra /dev/null");
      });
}

} // namespace

BENCHMARK(movieProperties)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(frameAtTwelveAndAHalfSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);
