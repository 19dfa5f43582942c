// Reading a 100 MB text file line by line through the line layer (8-bit and UTF-8), beside
// std::getline and glibc's getline over the same file, and, since a UTF-8 line is also decoded,
// beside glibc's getline with each line decoded to UTF-16 by ICU. The same text in UTF-16LE is
// read as UCS-2 lines beside a plain loop that reads blocks and cuts them at LF into u16strings.
#include "bench/mailplugin/MixedText.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/PeerComparison.h"
#include "mailplugin/files/HLXFileStream.h"

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using bench_support::comparePeers;

// Sets the line layer's readLine against library readers and a hand-written block scan on the same
// text. Two sample files are made on first use, the UTF-16LE one by converting the UTF-8 one, and
// later calls get the stored path back. Each reader opens its file, goes through to the end and
// hands its line count to DoNotOptimize so that the loop is kept. The benchmark functions give
// comparePeers a pair of readers and the file size; working out that size first creates the file,
// before any reader runs.
const std::string &sampleFile() {
  static const std::string path = [] {
    std::string file = bench_support::benchFolder("tbx-line-reader-bench") / "utf8.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(file, std::ios::binary) << mixedUTF8Text(100 * 1000 * 1000);
    return file;
  }();
  return path;
}

size_t sampleSize() {
  return static_cast<size_t>(std::filesystem::file_size(sampleFile()));
}

// The sample in UTF-16LE.
const std::string &wideSampleFile() {
  static const std::string path = [] {
    std::ifstream source(sampleFile(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(source)), {});
    // One unit a byte is always enough: UTF-8 forms of one, two and three bytes become one unit,
    // and four bytes become two.
    std::u16string units(text.size(), u'\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(units.data()),
                         static_cast<int32_t>(units.size()), &written, text.data(),
                         static_cast<int32_t>(text.size()), '?', nullptr, &status);
    std::string file = bench_support::benchFolder("tbx-line-reader-bench") / "utf16.txt";
    // Writes only the units the conversion produced; the rest of the buffer is still zeros.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(units.data()),
               static_cast<std::streamsize>(written) * 2);
    return file;
  }();
  return path;
}

size_t wideSampleSize() {
  return static_cast<size_t>(std::filesystem::file_size(wideSampleFile()));
}

void readAllUCS2Lines() {
  HLXFileStream stream(65536);
  stream.attachToFile(HLXFileRef(ucstringFromUTF8String(wideSampleFile())), fileStreamRead);
  ucstring wide;
  size_t lines = 0;
  // The end is judged by position and not by what readLine gives back, so an empty line does not
  // stop the loop.
  while (stream.position() < stream.size()) {
    stream.readLine(&wide, lineEndingNone, charSetUCS2, true, true);
    ++lines;
  }
  benchmark::DoNotOptimize(lines);
}

void readUTF16LinesByBlocks() {
  FILE *file = std::fopen(wideSampleFile().c_str(), "rb");
  // 32,768 units of two bytes are 65,536 bytes, the same figure the stream in readAllUCS2Lines is
  // constructed with.
  std::u16string block(32768, u'\0');
  std::u16string line;
  size_t lines = 0;
  size_t count;
  while ((count = std::fread(block.data(), 2, block.size(), file)) > 0) {
    size_t start = 0;
    for (size_t index = 0; index < count; ++index) {
      if (block[index] == u'\n') {
        // Adds what lies between the last cut and this LF. With start at 4 and an LF at 10, six
        // units are added and start becomes 11. A line begun in an earlier block already has its
        // first part in the string.
        line.append(block, start, index - start);
        line.clear();
        ++lines;
        start = index + 1;
      }
    }
    // Keeps the unfinished end of the block for the next round, since the next fread overwrites
    // it. When the block ends in LF, start equals count and nothing is added.
    line.append(block, start, count - start);
  }
  std::fclose(file);
  benchmark::DoNotOptimize(lines);
}

void readAllLines(bool utf8) {
  HLXFileStream stream(65536);
  stream.attachToFile(HLXFileRef(ucstringFromUTF8String(sampleFile())), fileStreamRead);
  std::string narrow;
  ucstring wide;
  size_t lines = 0;
  while (stream.position() < stream.size()) {
    // The target picks the work: the wide string takes a character set and is decoded, the narrow
    // one receives 8-bit text.
    if (utf8)
      stream.readLine(&wide, lineEndingNone, charSetUTF8, false, true);
    else
      stream.readLine(&narrow, lineEndingNone, true);
    ++lines;
  }
  benchmark::DoNotOptimize(lines);
}

void readWithStdGetline() {
  std::ifstream file(sampleFile(), std::ios::binary);
  std::string line;
  size_t lines = 0;
  while (std::getline(file, line))
    ++lines;
  benchmark::DoNotOptimize(lines);
}

void readWithGlibcGetline() {
  FILE *file = std::fopen(sampleFile().c_str(), "rb");
  // A null pointer and zero capacity make getline allocate the buffer itself; it grows and reuses
  // it from call to call, so one free after the loop is enough.
  char *line = nullptr;
  size_t capacity = 0;
  size_t lines = 0;
  while (getline(&line, &capacity, file) >= 0)
    ++lines;
  std::free(line);
  std::fclose(file);
  benchmark::DoNotOptimize(lines);
}

void readWithGlibcGetlineAndICU() {
  FILE *file = std::fopen(sampleFile().c_str(), "rb");
  char *line = nullptr;
  size_t capacity = 0;
  std::u16string units;
  size_t lines = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, file)) >= 0) {
    // getline counts the LF in its length, so it is taken off before decoding; a last line may
    // have none.
    if (length > 0 && line[length - 1] == '\n')
      --length;
    // Sized for the worst case of one unit a byte, then cut to the real length below: "café" is
    // five bytes and ends as four units.
    units.resize(static_cast<size_t>(length));
    int32_t written = 0;
    // Reset for each line, because ICU functions return at once when the status they are given
    // already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(units.data()), static_cast<int32_t>(length),
                         &written, line, static_cast<int32_t>(length), '?', nullptr, &status);
    units.resize(static_cast<size_t>(written));
    ++lines;
  }
  std::free(line);
  std::fclose(file);
  benchmark::DoNotOptimize(lines);
}

void ReadLineEightBitAgainstStdGetline(benchmark::State &state) {
  comparePeers(
      state, "readLine, 8-bit", "std::getline", sampleSize(), [] { readAllLines(false); },
      readWithStdGetline, 5);
}
// A fixed count of one stops the library from calling the function repeatedly to settle on an
// iteration count, so the whole comparison runs once.
BENCHMARK(ReadLineEightBitAgainstStdGetline)->Unit(benchmark::kMillisecond)->Iterations(1);

void ReadLineUTF8AgainstGlibcGetline(benchmark::State &state) {
  comparePeers(
      state, "readLine, UTF-8", "glibc getline", sampleSize(), [] { readAllLines(true); },
      readWithGlibcGetline, 5);
}
BENCHMARK(ReadLineUTF8AgainstGlibcGetline)->Unit(benchmark::kMillisecond)->Iterations(1);

void ReadLineUTF8AgainstGlibcGetlineAndICU(benchmark::State &state) {
  comparePeers(
      state, "readLine, UTF-8", "glibc getline + ICU u_strFromUTF8", sampleSize(),
      [] { readAllLines(true); }, readWithGlibcGetlineAndICU, 5);
}
BENCHMARK(ReadLineUTF8AgainstGlibcGetlineAndICU)->Unit(benchmark::kMillisecond)->Iterations(1);

// The size passed is that of the UTF-16LE file, where an ASCII letter takes two bytes, so byte
// rates here do not line up with those of the UTF-8 rows.
void ReadLineUCS2AgainstBlockScan(benchmark::State &state) {
  comparePeers(state, "readLine, UCS-2", "fread + scan for LF into u16string", wideSampleSize(),
               readAllUCS2Lines, readUTF16LinesByBlocks, 5);
}
BENCHMARK(ReadLineUCS2AgainstBlockScan)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
