// Reading the IPTC, EXIF and GPS of 1,000 JPEGs of a few hundred kilobytes each through the
// plug-in's metadata reader, in-process calls, beside one process of `exiv2 -pa` and one of
// `exiftool -n` over the same files (their starts included). The whole-process row (tabrix beside
// exiftool) is in bench/fileplugin/media_rows.sh.
#include "bench/fileplugin/BenchFolder.h"
#include "bench/support/PeerComparison.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/reading/FileMetaData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The number of paths taggedJpegs returns, the tagged original among them.
constexpr int kFiles = 1000;

// Passes the command to a shell, which is why callers put paths in single quotes. A non-zero
// status is only printed to stderr and the benchmark goes on, so a caller learns nothing of the
// failure.
void run(const std::string &command) {
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// One tagged noise JPEG of about 300 kB, copied 1,000 times.
const std::vector<fs::path> &taggedJpegs() {
  // The lambda runs once, on the first call, and both benchmarks then share the same files. Each
  // of them asks for the list before it calls comparePeers, so making the files is not part of the
  // compared work.
  static const std::vector<fs::path> files = [] {
    const fs::path folder = bench_files::benchFolder("tbx-metadata-bench");
    const fs::path first = folder / "photo-0.jpg";
    run("/usr/bin/convert -size 640x480 xc: +noise Random -quality 95 '" + first.string() + "'");
    // The one file gets tags of all three kinds that readAll asks for. The two Keywords
    // assignments in a single command make two list entries, and -overwrite_original keeps
    // exiftool from leaving a backup beside the photo in the folder the peers read.
    run("exiftool -q -overwrite_original -Make=Canon -Model='EOS 5D' -ExposureTime=1/250 "
        "-FNumber=5.6 -GPSLatitude='48 51 30' -GPSLatitudeRef=N -GPSAltitude=35 "
        "-IPTC:By-line=Ann -IPTC:Keywords=one -IPTC:Keywords=two '" +
        first.string() + "'");
    std::vector<fs::path> paths = {first};
    // Starts at 1 because photo-0.jpg is the original itself, so the last copy is photo-999.jpg
    // and the list holds 1,000 paths.
    for (int index = 1; index < kFiles; ++index) {
      paths.push_back(folder / ("photo-" + std::to_string(index) + ".jpg"));
      // Without overwrite_existing, copy_file would throw when an earlier run had left its copies
      // in the folder.
      fs::copy_file(first, paths.back(), fs::copy_options::overwrite_existing);
    }
    return paths;
  }();
  return files;
}

// The bytes of text read; 0 when a read failed.
std::size_t readAll(const std::vector<fs::path> &files) {
  std::size_t total = 0;
  // Each file is read twice, once for IPTC and once for EXIF and GPS together, so 1,000 files mean
  // 2,000 calls of the reader, each with a record and a text of its own.
  for (const char *switches : {"GetIPTC", "GetExif GetGPS"})
    for (const fs::path &file : files) {
      varnel::FileSpecRecord *record = nullptr;
      varnel::newFileSpec(&record);
      FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
      varnel::resolveSpecPath(record);
      const varnel::MetaDataRequest request = varnel::metaDataRequestFromSwitches(switches);
      int32_t encoding = 0;
      tbx::TextUniquePtr text;
      const int32_t status = varnel::readFileMetaData(record, request, &encoding, *text);
      // The record is given back before the status is looked at, so the early return below does
      // not leak it.
      varnel::disposeFileSpec(&record);
      // One failed read drops the total gathered so far, since 0 is the mark both benchmarks test
      // for.
      if (status != 0)
        return 0;
      total += text->GetSize();
    }
  return total;
}

// The size of the files on disk, which the benchmarks hand to comparePeers; it is unrelated to the
// text length that readAll counts.
std::uint64_t sizeOf(const std::vector<fs::path> &files) {
  std::uint64_t bytes = 0;
  for (const fs::path &file : files)
    bytes += fs::file_size(file);
  return bytes;
}

void metadataBesideExiv2(benchmark::State &state) {
  const std::vector<fs::path> &files = taggedJpegs();
  // Set through the lambda's reference, so after comparePeers it holds the result of the latest
  // pass of readAll.
  std::size_t read = 0;
  // All the photos share one folder, so the parent of the first path serves for the peer's
  // command. The *.jpg pattern stands outside the quotes there, because the shell would not expand
  // it inside them.
  const std::string folder = files.front().parent_path().string();
  bench_support::comparePeers(
      state, "IPTC, EXIF, GPS of 1,000 JPEGs, in-process", "exiv2 -pa, one process", sizeOf(files),
      [&] { read = readAll(files); },
      [&] { run("exiv2 -pa '" + folder + "'/*.jpg > /dev/null 2>&1"); }, 3);
  if (read == 0)
    state.SkipWithError("a metadata read failed");
}
BENCHMARK(metadataBesideExiv2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Differs from the exiv2 row in its peer, which is given the folder and finds the photos itself.
// exiftool counts the GPS tags to its EXIF group, so -EXIF:all covers them.
void metadataBesideExiftool(benchmark::State &state) {
  const std::vector<fs::path> &files = taggedJpegs();
  std::size_t read = 0;
  const std::string folder = files.front().parent_path().string();
  bench_support::comparePeers(
      state, "IPTC, EXIF, GPS of 1,000 JPEGs, in-process", "exiftool -n, one process",
      sizeOf(files), [&] { read = readAll(files); },
      [&] { run("exiftool -q -n -IPTC:all -EXIF:all '" + folder + "' > /dev/null 2>&1"); }, 3);
  if (read == 0)
    state.SkipWithError("a metadata read failed");
}
BENCHMARK(metadataBesideExiftool)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
