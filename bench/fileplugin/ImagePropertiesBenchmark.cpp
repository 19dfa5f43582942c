// Image properties from headers only: a 10,000 × 10,000 JPEG beside a 1,000 × 1,000 one (time and
// peak memory must not grow with the pixel count), and 1,000 small images of each kind, each
// read by readImagePropertiesOfSpec beside `exiv2 -ps` and `identify -ping` on the same files.
#include "bench/fileplugin/BenchFolder.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/images/ImageProperties.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path &benchFolder() {
  return bench_files::benchFolder("tbx-image-properties-bench");
}

bool run(const std::string &command) {
  if (std::system(command.c_str()) == 0)
    return true;
  std::fprintf(stderr, "failed: %s\n", command.c_str());
  return false;
}

// A grey JPEG of that size, made by cjpeg from a streamed pixmap.
fs::path jpegOfSide(int side) {
  const fs::path file = benchFolder() / ("side-" + std::to_string(side) + ".jpg");
  if (!fs::exists(file))
    run("{ printf 'P6\\n" + std::to_string(side) + " " + std::to_string(side) +
        "\\n255\\n'; head -c " + std::to_string(3LL * side * side) +
        " /dev/zero | tr '\\000' '\\200'; } | cjpeg -outfile '" + file.string() + "'");
  return file;
}

const std::vector<std::string> kKinds = {"jpg", "png", "gif", "tif", "bmp", "ico", "psd", "heic"};

// 1,000 copies of one small image of the kind, in a folder of their own.
const std::vector<fs::path> &smallImages(const std::string &kind) {
  static std::map<std::string, std::vector<fs::path>> made;
  std::vector<fs::path> &files = made[kind];
  if (!files.empty())
    return files;
  const fs::path folder = benchFolder() / kind;
  fs::create_directories(folder);
  const fs::path source = folder / ("source." + kind);
  const fs::path png = benchFolder() / "small.png";
  if (!fs::exists(png))
    run("/usr/bin/convert -size 64x48 gradient:red-blue -depth 8 '" + png.string() + "'");
  if (kind == "heic")
    run("heif-enc -q 50 -o '" + source.string() + "' '" + png.string() + "' > /dev/null");
  else if (kind == "psd") // ImageMagick writes the gradient as an indexed PSD it cannot read back
    run("/usr/bin/convert '" + png.string() + "' -type TrueColor '" + source.string() + "'");
  else
    run("/usr/bin/convert '" + png.string() + "' '" + source.string() + "'");
  for (int copy = 0; copy < 1000; ++copy) {
    const fs::path file = folder / ("image " + std::to_string(copy) + "." + kind);
    fs::copy_file(source, file, fs::copy_options::overwrite_existing);
    files.push_back(file);
  }
  fs::remove(source);
  return files;
}

int32_t readProperties(const fs::path &file, varnel::ImagePropertiesRecord *properties) {
  varnel::FileSpecRecord *record = nullptr;
  varnel::newFileSpec(&record);
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
  varnel::resolveSpecPath(record);
  const int32_t status = varnel::readImagePropertiesOfSpec(record, properties);
  varnel::disposeFileSpec(&record);
  return status;
}

// The peak resident size in KiB of a child process that reads the file's properties ten times.
long childPeakKilobytes(const fs::path &file) {
  const pid_t child = fork();
  if (child == 0) {
    varnel::ImagePropertiesRecord properties;
    for (int time = 0; time < 10; ++time)
      readProperties(file, &properties);
    _exit(properties.width > 0 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

// Argument: the side of the JPEG (1,000 or 10,000).
void largeJpeg(benchmark::State &state) {
  const fs::path file = jpegOfSide(static_cast<int>(state.range(0)));
  varnel::ImagePropertiesRecord properties;
  for (auto _ : state)
    if (readProperties(file, &properties) != 0 || properties.width != state.range(0))
      state.SkipWithError("the properties were not read");
  state.counters["peak_rss_kib"] = static_cast<double>(childPeakKilobytes(file));
  state.counters["file_mib"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}
BENCHMARK(largeJpeg)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Arguments: the kind's index; 0 ours, 1 exiv2 -ps, 2 identify -ping over the 1,000 files.
void smallImagesOfKind(benchmark::State &state) {
  const std::string &kind = kKinds[static_cast<std::size_t>(state.range(0))];
  const std::vector<fs::path> &files = smallImages(kind);
  const int reader = static_cast<int>(state.range(1));
  const std::string folder = (benchFolder() / kind).string();
  for (auto _ : state) {
    if (reader == 1) {
      // exiv2 exits 253 for a file without metadata although it read the size; a run counts when
      // it gave the size of every file.
      if (!run("test \"$(exiv2 -ps '" + folder + "'/*." + kind +
               " 2>/dev/null | grep -c 'Image size')\" = 1000"))
        state.SkipWithError("exiv2 could not read the files");
      continue;
    }
    if (reader == 2) {
      // A peer that fails is not timed: it would only show how fast it gives up.
      if (!run("identify -ping '" + folder + "'/*." + kind + " > /dev/null"))
        state.SkipWithError("identify could not read the files");
      continue;
    }
    for (const fs::path &file : files) {
      varnel::ImagePropertiesRecord properties;
      if (readProperties(file, &properties) != 0)
        state.SkipWithError("the properties were not read");
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.SetLabel(kind + (reader == 0   ? " readImagePropertiesOfSpec, in-process calls"
                         : reader == 1 ? " exiv2 -ps, one process over the files"
                                       : " identify -ping, one process over the files"));
}
BENCHMARK(smallImagesOfKind)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
