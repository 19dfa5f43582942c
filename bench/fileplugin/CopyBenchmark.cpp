// Copying files and trees: the POSIX copy and the catalogue engine beside cp on the same data,
// a 1 GiB file and a tree of 20,000 small files, ours and cp taking turns in one run.
#include "bench/fileplugin/BenchFolder.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/operations/copy/CatalogueCopyEngine.h"
#include "fileplugin/operations/copy/CopyMoveFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path &benchFolder() {
  return bench_files::benchFolder("tbx-copy-bench");
}

// Built on first use and shared by the rows of copyBigFile. It is 1,024 blocks of 1 MiB, which is
// the 1 << 30 bytes reported per pass.
const fs::path &bigFile() {
  static const fs::path path = [] {
    const fs::path file = benchFolder() / "big.bin";
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int megabyte = 0; megabyte < 1024; ++megabyte) {
      // Marks one byte in every 4,096. The index is a multiple of 4,096, so its low byte is zero
      // and the stored value is the block number modulo 256: block 257 stores 1.
      for (size_t index = 0; index < block.size(); index += 4096)
        block[index] = static_cast<char>(megabyte + index);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Gives the source a four-byte extended attribute beside its data, so a copy that keeps
    // attributes has one to carry.
    setxattr(file.c_str(), kTBXResourceForkAttributeName, "fork", 4, 0);
    return file;
  }();
  return path;
}

const fs::path &smallTree() {
  static const fs::path path = [] {
    const fs::path tree = benchFolder() / "tree";
    for (int folder = 0; folder < 200; ++folder) {
      const fs::path sub = tree / ("folder " + std::to_string(folder));
      fs::create_directories(sub);
      for (int file = 0; file < 100; ++file)
        std::ofstream(sub / ("file " + std::to_string(file) + ".txt")) << "small file " << file;
    }
    return tree;
  }();
  return path;
}

// The caller disposes of the record. copyOnce passes 0x11 for the source, which exists, and 0x10
// for the target, which it has just removed.
varnel::FileSpecRecord *recordOf(const fs::path &path, uint32_t flags) {
  tbx::TextUniquePtr text;
  text->Assign(bench_files::hfsOf(path).c_str(), tbx::kEncodingUTF8);
  varnel::FileSpecRecord *record = nullptr;
  varnel::makeFileSpecFromPath(varnel::kSeveralLinePrefixes, *text, flags, false, &record);
  return record;
}

// The values are the benchmark arguments and also index the commands table in copyBigFile, so
// their order must match that table.
enum Engine { kPosix, kCatalogue, kCopyCommand };

// The cp text is read only for kCopyCommand and may be null for the other engines.
void copyOnce(benchmark::State &state, const fs::path &source, Engine engine, const char *cp) {
  setenv("TBX_ROOT_VOLUME_NAME", "Macintosh HD", 1);
  const fs::path target = benchFolder() / "copy";
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, cp would put a second tree inside the existing target folder instead of making
    // the same copy again. The sync then writes out pending data while the clock is stopped, so
    // one pass does not pay for the writes of the one before.
    fs::remove_all(target);
    sync();
    state.ResumeTiming();
    int32_t status = 0;
    if (engine == kCopyCommand) {
      const std::string command =
          std::string(cp) + " '" + source.string() + "' '" + target.string() + "'";
      status = std::system(command.c_str());
    } else {
      varnel::FileSpecRecord *from = recordOf(source, 0x11);
      varnel::FileSpecRecord *to = recordOf(target, 0x10);
      // copyPosixFile is used only for the single file; copyObjectEntry is given both the file and
      // the tree.
      status =
          engine == kPosix ? varnel::copyPosixFile(from, to) : varnel::copyObjectEntry(from, to);
      varnel::disposeFileSpec(&from);
      varnel::disposeFileSpec(&to);
    }
    if (status != 0)
      state.SkipWithError("the copy failed");
  }
  // Removes the last pass's copy, which the loop itself would leave behind.
  fs::remove_all(target);
}

void copyBigFile(benchmark::State &state) {
  static const char *const commands[] = {nullptr, nullptr, "cp --preserve=all"};
  const auto engine = static_cast<Engine>(state.range(0));
  copyOnce(state, bigFile(), engine, commands[engine]);
  state.SetBytesProcessed(state.iterations() * (int64_t{1} << 30));
  state.SetLabel(engine == kPosix       ? "POSIX copy"
                 : engine == kCatalogue ? "catalogue engine"
                                        : "cp --preserve=all");
}
// Ours and cp alternate: each argument runs in turn on the same file.
BENCHMARK(copyBigFile)
    ->Arg(kPosix)
    ->Arg(kCopyCommand)
    ->Arg(kCatalogue)
    ->Arg(kCopyCommand)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void copySmallTree(benchmark::State &state) {
  const auto engine = static_cast<Engine>(state.range(0));
  copyOnce(state, smallTree(), engine, "cp -a");
  // 200 folders with 100 files each make 20,000 files, and the folders themselves bring the count
  // to 20,200.
  state.SetItemsProcessed(state.iterations() * 20200);
  state.SetLabel(engine == kCatalogue ? "-UseCarbonCopy" : "cp -a");
}
// kPosix is left out here, which is why the label only tells the catalogue engine from cp.
BENCHMARK(copySmallTree)
    ->Arg(kCatalogue)
    ->Arg(kCopyCommand)
    ->Arg(kCatalogue)
    ->Arg(kCopyCommand)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
