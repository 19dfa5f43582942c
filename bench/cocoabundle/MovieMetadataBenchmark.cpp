// Setting the title of a movie of about 500 MB through the bundle (a stream copy with the movie
// box moved to the front, written beside the destination and renamed) beside
// `ffmpeg -i in -map 0 -c copy -metadata title=… out.mov` on the same file, made for the run in
// the benchmark's scratch folder; the ratio is our time over ffmpeg's.
#include "bench/support/BenchFolder.h"
#include "bench/support/PeerComparison.h"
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

const fs::path &benchFolder() {
  return bench_support::benchFolder("tbx-movie-bench");
}

// 33 s of uncompressed 640×480 4:2:2 video (about 500 MB) with AAC sound and a timecode track.
const fs::path &largeMovie() {
  static const fs::path movie = [] {
    const fs::path file = benchFolder() / "large.mov";
    run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=33 "
        "-f lavfi -i sine=duration=33 -c:v rawvideo -pix_fmt uyvy422 -c:a aac "
        "-timecode 01:00:00:00 -metadata title=Before '" +
        file.string() + "'");
    return file;
  }();
  return movie;
}

CFStringRef textOf(const fs::path &path) {
  return CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8);
}

void setTitleOfLargeMovie(benchmark::State &state) {
  const size_t bytes = fs::file_size(largeMovie());
  const CFStringRef source = textOf(largeMovie());
  const CFStringRef destination = textOf(benchFolder() / "titled-ours.mov");
  const CFStringRef title = CFSTR("After");
  bench_support::comparePeers(
      state, "set the title of a 500 MB movie", "ffmpeg -c copy", bytes,
      [&] {
        varnel::CocoaDispatchRequest request{};
        request.code = varnel::kSetMovieMetadataRequest;
        request.switches = "-SetTitle";
        request.sourcePath = source;
        request.destinationPath = destination;
        request.value = title;
        if (vn7::dispatchCocoaRequest(&request) != 0)
          std::fprintf(stderr, "setting the title failed\n");
      },
      [] {
        run("ffmpeg -nostdin -v error -y -i '" + largeMovie().string() +
            "' -map 0 -c copy -metadata title=After '" +
            (benchFolder() / "titled-ffmpeg.mov").string() + "'");
      },
      3);
  CFRelease(source);
  CFRelease(destination);
}

} // namespace

BENCHMARK(setTitleOfLargeMovie)->Iterations(1)->Unit(benchmark::kMillisecond);
