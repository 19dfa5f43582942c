// Searching a tree of 100,000 entries by name: the enumeration and the metadata query of
// VnFile_Search beside find -iname, alternately on the same tree in one run.
#include "bench/fileplugin/BenchFolder.h"
#include "fileplugin/operations/folders/SystemQuerySearch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// 1,000 folders of 99 files each; one file in 100 holds the searched name.
const fs::path &searchedTree() {
  // Built on the first call and kept for the later runs, so every engine searches the same tree.
  // The 1,000 folders and their 99,000 files make up the 100,000 entries.
  static const fs::path tree = [] {
    const fs::path path = bench_files::benchFolder("tbx-search-bench") / "searched";
    for (int folder = 0; folder < 1000; ++folder) {
      const fs::path sub = path / ("folder " + std::to_string(folder));
      fs::create_directories(sub);
      // File 7 of each folder becomes "Quarterly Report 7.txt" and the others "file 0.txt" and so
      // on, which gives 1,000 matches in all.
      for (int file = 0; file < 99; ++file)
        std::ofstream(
            sub / ((file == 7 ? "Quarterly Report " : "file ") + std::to_string(file) + ".txt"));
    }
    return path;
  }();
  return tree;
}

void searchTree(benchmark::State &state) {
  // 0 is the enumeration, 1 the metadata query and 2 the find process; the first two differ only
  // in the -Exhaustive switch.
  const int engine = static_cast<int>(state.range(0));
  const char *switches = engine == 0 ? "-Files -Exhaustive" : "-Files";
  CFStringRef path =
      CFStringCreateWithCString(nullptr, searchedTree().c_str(), kCFStringEncodingUTF8);
  // The -iname pattern ignores case, so it matches "Report", and -type f leaves out folders as
  // -Files is meant to.
  const std::string command =
      "find '" + searchedTree().string() + "' -mindepth 1 -type f -iname '*report*' > /dev/null";
  for (auto _ : state) {
    if (engine == 2) {
      if (std::system(command.c_str()) != 0)
        state.SkipWithError("find failed");
      continue;
    }
    // A new string for each iteration, so the length test below cannot be satisfied by hits of an
    // earlier search.
    CFMutableStringRef hits = CFStringCreateMutable(nullptr, 0);
    if (varnel::runSpotlightSearch(switches, path, CFSTR("report"), hits) != 0 ||
        CFStringGetLength(hits) == 0)
      state.SkipWithError("the search failed");
    CFRelease(hits);
  }
  CFRelease(path);
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel(engine == 0 ? "enumeration" : engine == 1 ? "metadata query" : "find -iname");
}
// The three engines are listed twice so that they take turns and a drift of the machine shows
// between the rounds. Real time is needed because find works in a child process, whose processor
// time is not counted as this one's.
BENCHMARK(searchTree)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
