// Listing and deleting a tree of 100,000 entries: the folder lister ("files folders -recursive")
// beside find sorted, and the tree deletion beside rm -rf, on the same tree in one run.
#include "bench/fileplugin/BenchFolder.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/operations/folders/ListFolder.h"
#include "fileplugin/operations/items/DeleteItems.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path &benchFolder() {
  return bench_files::benchFolder("tbx-folder-bench");
}

// 1,000 folders of 99 files each: 100,000 entries with the folders.
void makeTree(const fs::path &tree) {
  for (int folder = 0; folder < 1000; ++folder) {
    const fs::path sub = tree / ("folder " + std::to_string(folder));
    fs::create_directories(sub);
    for (int file = 0; file < 99; ++file)
      std::ofstream(sub / ("file " + std::to_string(file) + ".txt"));
  }
}

// Built once and kept for all rows of listTree. deleteTree works on a folder of its own, so it
// cannot take this one away.
const fs::path &listedTree() {
  static const fs::path tree = [] {
    const fs::path path = benchFolder() / "listed";
    makeTree(path);
    return path;
  }();
  return tree;
}

void listTree(benchmark::State &state) {
  // Argument 0 runs our lister and 1 the peer; deleteTree uses the same convention.
  const bool ours = state.range(0) == 0;
  FSRef folder{};
  // The first call of listedTree builds the tree, so this has to stay ahead of the timed loop.
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(listedTree().c_str()), &folder, nullptr);
  // -mindepth 1 leaves out the root folder, so find prints the 100,000 entries below it.
  const std::string command = "find '" + listedTree().string() + "' -mindepth 1 | sort > /dev/null";
  for (auto _ : state) {
    if (!ours) {
      if (std::system(command.c_str()) != 0)
        state.SkipWithError("find failed");
      continue;
    }
    varnel::FolderListOptions options;
    options.listFiles = options.listFolders = options.recursive = options.encodeSlashes = true;
    tbx::TextUniquePtr prefix, listing;
    // The options hold only a pointer to the prefix, so the prefix must live until the listing is
    // done.
    options.pathPrefix = &*prefix;
    if (varnel::listFolderEntries(&folder, 1, *listing, options) != 0)
      state.SkipWithError("the listing failed");
    // Uses the result, so the compiler cannot drop the work as unneeded.
    benchmark::DoNotOptimize(listing->GetSize());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel(ours ? "VnFile_ListFolder files folders -recursive" : "find | sort");
}
BENCHMARK(listTree)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A deletion uses up its tree, so each pass builds a new one with the clock stopped and times only
// the removal.
void deleteTree(benchmark::State &state) {
  const bool ours = state.range(0) == 0;
  const fs::path tree = benchFolder() / "deleted";
  for (auto _ : state) {
    state.PauseTiming();
    makeTree(tree);
    // Writes the new tree out before the clock starts; otherwise the deletion could be charged for
    // the writes of its creation.
    sync();
    state.ResumeTiming();
    if (!ours) {
      if (std::system(("rm -rf '" + tree.string() + "'").c_str()) != 0)
        state.SkipWithError("rm failed");
      continue;
    }
    // The record gets its item reference straight from the POSIX path, with no HFS text in
    // between. It is disposed of within the timed part.
    varnel::FileSpecRecord *record = nullptr;
    varnel::newFileSpec(&record);
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(tree.c_str()), &record->itemRef, nullptr);
    if (varnel::deleteFolderTree(record) != 0)
      state.SkipWithError("the deletion failed");
    varnel::disposeFileSpec(&record);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel(ours ? "-deleteAllSubFoldersAndAllContents noWarning" : "rm -rf");
}
// Two passes are fixed because each costs the untimed creation of 100,000 entries, and the library
// would otherwise choose the number from the timed part alone.
BENCHMARK(deleteTree)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
