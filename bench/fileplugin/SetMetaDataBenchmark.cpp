// Setting the EXIF of a 50 MB JPEG in place through VnFile_SetMetaData, beside exiv2 and
// exiftool doing the same to copies of it.
#include "bench/fileplugin/BenchFolder.h"
#include "bench/support/PeerComparison.h"
#include "fileplugin/media/metadata/writing/SetMetaData.h"
#include "host/sdk/HostValues.h"
#include "host/sdk/TbWrapper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs a shell command and only reports a failure on stderr; the caller carries on either way.
void run(const std::string &command) {
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// A noise JPEG of about 50 MB with a little EXIF, and a copy for each peer.
const fs::path &largeJpeg() {
  // The copies are taken after the tagging and before any measured write, so all three files start
  // with the same bytes. Later calls return the path alone and do not restore a file that has been
  // written to.
  static const fs::path file = [] {
    const fs::path folder = bench_files::benchFolder("tbx-set-metadata-bench");
    const fs::path path = folder / "large.jpg";
    run("/usr/bin/convert -size 5000x4400 xc: +noise Random -quality 97 '" + path.string() + "'");
    run("exiftool -q -overwrite_original -Make=Canon -Model='EOS 5D' '" + path.string() + "'");
    fs::copy_file(path, folder / "exiv2.jpg", fs::copy_options::overwrite_existing);
    fs::copy_file(path, folder / "exiftool.jpg", fs::copy_options::overwrite_existing);
    return path;
  }();
  return file;
}

// VnFile_SetMetaData("-SetExif -UTF8Charset"; file; ""; text) as the host would call it.
bool setExifInPlace(const fs::path &file, int round) {
  // The round number changes the text of tag 270, so round 1 writes "Round 1" and round 2 "Round
  // 2", and no call merely repeats the values already there. Each tag's value stands between its
  // ##EXIF and ##END lines, which are parted by carriage returns.
  const std::string metadata =
      "##EXIF 270\rRound " + std::to_string(round) + "\r##END 270\r##EXIF 315\rBench\r##END 315\r";
  tbx::ExprEnvUniquePtr environment;
  tbx::DataVectUniquePtr parameters;
  tbx::DataUniquePtr value, result;
  tbx::TextUniquePtr text;
  tbx::LocaleUniquePtr locale;
  // The order is that of the command's arguments: switches, path, an empty third one, then the
  // metadata text. Changing it would hand the values to the wrong parameters.
  for (const std::string &parameter :
       {std::string("-SetExif -UTF8Charset"), bench_files::hfsOf(file), std::string(), metadata}) {
    text->Assign(parameter.c_str(), tbx::kEncodingUTF8);
    value->SetAsText(*text, *locale);
    parameters->PushBack(*value);
  }
  varnel::setMetaDataImpl(4287, *environment, *parameters, *result);
  // The command reports through its result value, so success is recognized by the text "0".
  return tbx_host::textToUtf8(result->GetAsText()) == "0";
}

// Shared body of both rows: our side edits large.jpg, while the peer edits its own copy in the
// same folder, so neither works on a file the other has changed.
void setExif(benchmark::State &state, const char *peerName, const char *peerFile,
             const std::string &peerCommand) {
  setenv("TBX_ROOT_VOLUME_NAME", "Macintosh HD", 1);
  const fs::path &file = largeJpeg();
  const std::string peerPath = (file.parent_path() / peerFile).string();
  int round = 0;
  // Starts true and can only turn false, so one failed round is enough to skip the benchmark with
  // an error.
  bool written = true;
  bench_support::comparePeers(
      state, "EXIF of a 50 MB JPEG in place", peerName, fs::file_size(file),
      [&] { written = setExifInPlace(file, ++round) && written; },
      [&] { run(peerCommand + " '" + peerPath + "' > /dev/null 2>&1"); }, 5);
  if (!written)
    state.SkipWithError("VnFile_SetMetaData failed");
}

// ImageDescription and Artist are the EXIF tags 270 and 315 that setExifInPlace writes. setExif
// appends the quoted path, so the command must end where a file name may follow.
void setExifBesideExiv2(benchmark::State &state) {
  setExif(state, "exiv2 -M", "exiv2.jpg",
          "exiv2 -M'set Exif.Image.ImageDescription Bench' -M'set Exif.Image.Artist Bench'");
}
BENCHMARK(setExifBesideExiv2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Sets the same two tags as the exiv2 row; -overwrite_original spares exiftool from keeping a
// backup of the file.
void setExifBesideExiftool(benchmark::State &state) {
  setExif(state, "exiftool -overwrite_original", "exiftool.jpg",
          "exiftool -q -overwrite_original -ImageDescription=Bench -Artist=Bench");
}
BENCHMARK(setExifBesideExiftool)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
