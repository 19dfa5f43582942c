// Listing the boxes of a 2 GiB movie (a small ffmpeg movie whose media data is a sparse 2 GiB mdat
// box): the walker's plain listing, an in-process call, beside a process of `ffprobe -show_format
// -show_streams` on the same file (its start included), in listings a second, with the bytes the
// walker read, which must stay far below the file's size. The whole-process row (tabrix beside
// ffprobe) is in bench/fileplugin/media_rows.sh.
#include "bench/fileplugin/BenchFolder.h"
#include "bench/support/PeerComparison.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/movies/MovieBoxParseContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMediaBytes = 2ULL << 30;

void run(const std::string &command) {
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// ffmpeg's movie with the moov box first, its mdat replaced by a 64-bit mdat of 2 GiB that the
// file holds as a hole.
const fs::path &largeMovie() {
  static const fs::path file = [] {
    const fs::path folder = bench_files::benchFolder("tbx-movie-boxes-bench");
    const fs::path small = folder / "small.mp4";
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v mpeg4 "
        "-metadata title=Large -movflags faststart '" +
        small.string() + "'");
    std::ifstream in(small, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.rfind("mdat") - 4);
    std::string header = {0, 0, 0, 1, 'm', 'd', 'a', 't'};
    for (int shift = 56; shift >= 0; shift -= 8)
      header.push_back(static_cast<char>(kMediaBytes >> shift));
    const fs::path large = folder / "large.mp4";
    std::ofstream(large, std::ios::binary) << bytes << header;
    fs::resize_file(large, bytes.size() + kMediaBytes);
    return large;
  }();
  return file;
}

// One plain listing; the bytes it read.
uint64_t listBoxes(const fs::path &file) {
  varnel::FileSpecRecord *record = nullptr;
  varnel::newFileSpec(&record);
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
  varnel::resolveSpecPath(record);
  varnel::openSpecForRead(record, varnel::kReadPermission);
  varnel::MovieBoxParseContext context;
  varnel::initMovieBoxParseContext(&context);
  tbx::TextUniquePtr output;
  context.mode = varnel::kBoxListingMode;
  context.form = varnel::kPlainListing;
  context.file = record;
  context.output = &*output;
  const int32_t status = varnel::runMovieBoxParse(&context);
  varnel::closeSpecFile(record);
  varnel::disposeFileSpec(&record);
  return status == 0 ? context.bytesRead : UINT64_MAX;
}

void listingBesideFfprobe(benchmark::State &state) {
  const fs::path &file = largeMovie();
  uint64_t bytesRead = 0;
  bench_support::comparePeerRates(
      state, "movie box listing, in-process (2 GiB)", "ffprobe process", 1, "listing",
      [&] { bytesRead = listBoxes(file); },
      [&] {
        run("ffprobe -v error -show_format -show_streams '" + file.string() + "' > /dev/null 2>&1");
      });
  if (bytesRead == UINT64_MAX)
    state.SkipWithError("the listing failed");
  state.counters["bytes_read"] = static_cast<double>(bytesRead);
  state.counters["file_mib"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}
BENCHMARK(listingBesideFfprobe)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
