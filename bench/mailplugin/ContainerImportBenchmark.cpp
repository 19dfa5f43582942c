// Container import speed for a 200 MB file: in 1 MiB pieces for newer hosts, whole for older ones.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/BenchFolder.h"
#include "mailplugin/containers/ContainerImport.h"
#include "mailplugin/files/HLXFileStream.h"

namespace {

constexpr int64_t largeFileSize = 200ll * 1024 * 1024;

// A sparse 200 MB file, made once per process.
const std::string &largeFile() {
  static const std::string path = [] {
    std::string file =
        (bench_support::benchFolder("container-import-bench") / "large.bin").string();
    int descriptor = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (descriptor < 0 || ftruncate(descriptor, largeFileSize) != 0)
      std::abort();
    close(descriptor);
    return file;
  }();
  return path;
}

// The process's peak resident size in MiB.
double peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stod(line.substr(6)) / 1024;
  return 0;
}

void importLargeFile(benchmark::State &state, ContainerImportHost host) {
  HLXFileRef reference(ucstringFromUTF8String(largeFile()));
  int64_t bytes = 0;
  for (auto _ : state) {
    HLXFileStream stream(0);
    if (!stream.attachToFile(reference, fileStreamRead)) {
      state.SkipWithError("could not open the file");
      break;
    }
    tbx::DataUniquePtr value;
    ucstring error = importContainer(*value, &stream, ucstringFromUTF8CStr("Boot:"),
                                     ucstringFromUTF8CStr("large.bin"), host);
    if (!error.empty()) {
      state.SkipWithError(ucstringToUTF8String(error).c_str());
      break;
    }
    bytes += largeFileSize;
  }
  state.SetBytesProcessed(bytes);
  // The host stand-in keeps the container in this process, so the peak includes its copy.
  state.counters["peakResidentMiB"] = peakResidentMiB();
}

void BM_ImportContainer200MBInPieces(benchmark::State &state) {
  importLargeFile(state, ContainerImportHost::tabrix14Plus);
}
void BM_ImportContainer200MBWhole(benchmark::State &state) {
  importLargeFile(state, ContainerImportHost::tabrix13);
}

} // namespace

BENCHMARK(BM_ImportContainer200MBInPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportContainer200MBWhole)->Unit(benchmark::kMillisecond);
