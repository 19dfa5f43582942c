// Stream speed: lines read from a 100 MB file, and a memory stream filled by 64-byte writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/BenchFolder.h"
#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/files/HLXMemoryStream.h"

namespace {

// A 100 MB text file of lines from 0 to 120 bytes, made once per process.
const std::filesystem::path &lineFile() {
  static const std::filesystem::path path = [] {
    std::filesystem::path file = bench_support::benchFolder("stream-bench") / "lines.txt";
    std::ofstream out(file, std::ios::binary);
    std::string line;
    size_t written = 0;
    // Stops after the line that reaches 104,857,600 bytes, so the file can run over by part of a
    // line.
    for (size_t index = 0; written < 100u * 1024 * 1024; ++index) {
      line.assign(index % 121, static_cast<char>('a' + index % 26));
      line += index % 4 ? "\r\n" : "\n";
      out << line;
      written += line.size();
    }
    return file;
  }();
  return path;
}

void readLinesFromFile(benchmark::State &state, bool decodeUTF8) {
  HLXFileRef reference(ucstringFromUTF8String(lineFile().string()));
  int64_t bytes = 0;
  for (auto _ : state) {
    // A new stream for each pass starts at the beginning of the file, so opening it is part of the
    // measured time.
    HLXFileStream stream(HLXFileStream::defaultBufferSize);
    stream.attachToFile(reference, fileStreamRead);
    std::string line8;
    ucstring line16;
    size_t lines = 0;
    while (stream.position() < stream.size()) {
      if (decodeUTF8)
        stream.readLine(&line16, lineEndingNone, charSetUTF8, false, true);
      else
        stream.readLine(&line8, lineEndingNone, true);
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
    // Adds the file's real size, which includes line endings that readLine may leave out of the
    // strings.
    bytes += stream.size();
  }
  state.SetBytesProcessed(bytes);
}

void BM_ReadLine8BitFrom100MBFile(benchmark::State &state) {
  readLinesFromFile(state, false);
}
void BM_ReadLineUTF8From100MBFile(benchmark::State &state) {
  readLinesFromFile(state, true);
}

// Megabytes written as the argument; equal time per byte at every size shows linear growth.
void BM_MemoryStreamOf64ByteWrites(benchmark::State &state) {
  char chunk[64];
  for (size_t index = 0; index < sizeof chunk; ++index)
    chunk[index] = static_cast<char>(index);
  // One megabyte is 16,384 writes, and the largest argument, 64, is 1,048,576.
  const int writes = static_cast<int>(state.range(0) * 1024 * 1024 / 64);
  for (auto _ : state) {
    // Made anew in each pass so that growth from an empty stream is measured every time.
    HLXMemoryStream stream(0);
    for (int index = 0; index < writes; ++index)
      stream.writeBytes(chunk, sizeof chunk);
    benchmark::DoNotOptimize(stream.size());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(writes) * 64);
}

} // namespace

BENCHMARK(BM_ReadLine8BitFrom100MBFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineUTF8From100MBFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryStreamOf64ByteWrites)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
