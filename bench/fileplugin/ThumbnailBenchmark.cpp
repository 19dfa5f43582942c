// A 256-pixel JPEG thumbnail of a 24-megapixel JPEG made by thumbnailFromImageFile, beside
// ImageMagick's `convert -thumbnail 256x256` on the same file, alternately; each side's peak
// resident size is measured in a child process of its own.
#include "bench/fileplugin/BenchFolder.h"
#include "fileplugin/media/images/ImageScaling.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// 6000 by 4000 pixels are the 24 megapixels. The picture is made once, on the first call, and a
// failed command is only reported on stderr.
const fs::path &largeJpeg() {
  static const fs::path file = [] {
    const fs::path path = bench_files::benchFolder("tbx-thumbnail-bench") / "24mp.jpg";
    const std::string command = "/usr/bin/convert -size 6000x4000 gradient:navy-orange -attenuate "
                                "0.3 +noise Gaussian -quality 90 '" +
                                path.string() + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "failed: %s\n", command.c_str());
    return path;
  }();
  return file;
}

// Runs inside the child that measureInChild forks. The encoded bytes belong to the caller and are
// freed here; the picture itself is dropped, as only the status matters.
bool makeOurThumbnail() {
  varnel::ThumbnailOptions options;
  options.size = 256;
  options.outputType = 1;
  CFStringRef path = CFStringCreateWithCString(nullptr, largeJpeg().c_str(), kCFStringEncodingUTF8);
  varnel::EncodedImage output;
  const int32_t status = varnel::thumbnailFromImageFile(&options, path, &output, 0.8f);
  CFRelease(path);
  std::free(output.bytes);
  return status == 0;
}

// Writes its result beside the source as peer.jpg, which each round overwrites. Unlike our side it
// starts a shell and a convert process, and both starts are in its time.
bool makePeerThumbnail() {
  const std::string command = "/usr/bin/convert '" + largeJpeg().string() +
                              "' -thumbnail 256x256 '" +
                              (largeJpeg().parent_path() / "peer.jpg").string() + "'";
  return std::system(command.c_str()) == 0;
}

// Seconds and peak resident KiB of one run in a child process.
std::pair<double, long> measureInChild(bool (*work)()) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  // Only the exit status carries the result of work back to the parent. _exit avoids flushing
  // output buffers copied from the parent a second time.
  if (child == 0)
    _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  // The usage covers the child and the descendants it has waited for, so the memory of the convert
  // process started through system is counted too.
  wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The exit code has a meaning only after a normal exit, so that is tested first; a child killed
  // by a signal also counts as failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "a thumbnail run failed\n");
  return {seconds, usage.ru_maxrss};
}

void BM_Thumbnail24MegapixelJpeg(benchmark::State &state) {
  // Makes the picture in the parent before any fork, so the children inherit the finished path.
  // Otherwise each child would create the picture itself, within its measured time.
  largeJpeg();
  double ours = 0, peer = 0;
  long oursPeak = 0, peerPeak = 0;
  int rounds = 0;
  for (auto _ : state) {
    // The two sides alternate within each round, so a slow spell of the machine is likely to touch
    // both.
    const auto [ourSeconds, ourKiB] = measureInChild(makeOurThumbnail);
    const auto [peerSeconds, peerKiB] = measureInChild(makePeerThumbnail);
    ours += ourSeconds;
    peer += peerSeconds;
    // Times are summed for an average, while of the peaks the largest of all rounds is kept.
    oursPeak = std::max(oursPeak, ourKiB);
    peerPeak = std::max(peerPeak, peerKiB);
    ++rounds;
  }
  state.counters["ours_s"] = ours / rounds;
  state.counters["peer_s"] = peer / rounds;
  // The quotient of the sums equals that of the averages, as both sides ran the same number of
  // rounds; a value below 1 means ours was faster.
  state.counters["ratio"] = ours / peer;
  state.counters["ours_peak_MiB"] = oursPeak / 1024.0;
  state.counters["peer_peak_MiB"] = peerPeak / 1024.0;
  std::printf("thumbnail 24MP JPEG -> 256 px: ours %.3f s / %.0f MiB, convert -thumbnail %.3f s / "
              "%.0f MiB, ratio %.2f\n",
              ours / rounds, oursPeak / 1024.0, peer / rounds, peerPeak / 1024.0, ours / peer);
}
// Five rounds give five children for each side. The seconds to read are the counters, since the
// work happens outside this process.
BENCHMARK(BM_Thumbnail24MegapixelJpeg)->Iterations(5)->Unit(benchmark::kSecond);

} // namespace
