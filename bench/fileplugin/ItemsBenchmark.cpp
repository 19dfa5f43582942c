// One item's questions over big data: VnFile_GetFolderSize over a tree of 100,000 files beside
// du -sb and find -printf %s summed, and VnFile_GetFileHash of a 1 GiB file with MD5 and SHA-1
// beside md5sum and sha1sum, on the same data in one run.
#include "bench/fileplugin/BenchFolder.h"
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/items/ExistenceAndSizes.h"
#include "fileplugin/operations/items/FileHashes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path &benchFolder() {
  return bench_files::benchFolder("tbx-items-bench");
}

// Swaps the two separators: /tmp/a:b becomes Macintosh HD:tmp:a/b. The path must be absolute,
// since its leading slash becomes the colon after the volume name.
std::string hfsOf(const fs::path &path) {
  std::string hfs = "Macintosh HD";
  for (char byte : path.string())
    hfs.push_back(byte == '/' ? ':' : byte == ':' ? '/' : byte);
  return hfs;
}

// 1,000 folders of 100 files of 1 to 4,000 bytes.
const fs::path &sizedTree() {
  static const fs::path tree = [] {
    const fs::path path = benchFolder() / "tree";
    const std::string bytes(4000, 'x');
    for (int folder = 0; folder < 1000; ++folder) {
      const fs::path sub = path / ("folder " + std::to_string(folder));
      fs::create_directories(sub);
      // Sizes rise by 39 bytes from 1 for file 0 to 3,862 for file 99, within the 4,000 bytes at
      // hand. Each folder holds 193,150 bytes, the whole tree 193,150,000.
      for (int file = 0; file < 100; ++file)
        std::ofstream(sub / ("file " + std::to_string(file))) << bytes.substr(0, 1 + file * 39);
    }
    return path;
  }();
  return tree;
}

// 1 GiB of varied bytes (a sparse file would only measure reading zeros from the page cache).
const fs::path &bigFile() {
  static const fs::path file = [] {
    const fs::path path = benchFolder() / "one gibibyte";
    std::vector<char> block(1 << 20);
    // Multiplying by a large odd number and taking higher bits makes neighbouring bytes differ:
    // indexes 0, 1 and 2 give 0, 187 and 119.
    for (std::size_t index = 0; index < block.size(); ++index)
      block[index] = static_cast<char>((index * 2654435761u) >> 13);
    std::ofstream stream(path, std::ios::binary);
    for (int count = 0; count < 1024; ++count) {
      // Only the first byte changes from block to block, and it repeats after 256 blocks. The
      // 1,024 blocks make the 1 << 30 bytes that fileHash reports.
      block[0] = static_cast<char>(count);
      stream.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return path;
  }();
  return file;
}

// Calls an implementation with two text parameters; its result as UTF-8.
std::string callWithPath(varnel::Implementation implementation, int16_t id,
                         const std::string &switches, const fs::path &path) {
  tbx::ExprEnvUniquePtr environment;
  tbx::DataVectUniquePtr parameters;
  tbx::DataUniquePtr value, result;
  tbx::TextUniquePtr text;
  tbx::LocaleUniquePtr locale;
  // The order of this list is the order of the parameters: the switches first, then the path.
  for (const std::string &parameter : {switches, hfsOf(path)}) {
    text->Assign(parameter.c_str(), tbx::kEncodingUTF8);
    value->SetAsText(*text, *locale);
    parameters->PushBack(*value);
  }
  // Success is judged from the result text: folderSize looks for a leading "$$" and fileHash
  // checks the length.
  implementation(id, *environment, *parameters, *result);
  // Room for 255 bytes of text and a closing zero, which is enough for a size or a hash in hex.
  std::string bytes(256, '\0');
  result->GetAsText().GetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), 0,
                               tbx::Text::npos, tbx::kEncodingUTF8);
  // Going through c_str cuts the string at the first zero. Returning the buffer itself would
  // always give 256 bytes, and the length check in fileHash could never fail.
  return bytes.c_str();
}

// The argument picks the reader and its label: 0 is ours, 1 is du, 2 is find with awk.
void folderSize(benchmark::State &state) {
  const int which = static_cast<int>(state.range(0));
  const fs::path &tree = sizedTree();
  const std::string quoted = "'" + tree.string() + "'";
  const char *labels[] = {"VnFile_GetFolderSize", "du -sb", "find -printf %s | awk sum"};
  for (auto _ : state) {
    if (which == 0) {
      // rfind with position 0 tests only the start of the text, so this asks whether the result
      // begins with "$$".
      if (callWithPath(varnel::getFolderSizeImpl, 4315, "", tree).rfind("$$", 0) == 0)
        state.SkipWithError("the folder size failed");
    } else if (std::system((which == 1 ? "du -sb " + quoted + " > /dev/null"
                                       : "find " + quoted +
                                             " -type f -printf '%s\\n' | awk '{s+=$1} END "
                                             "{print s}' > /dev/null")
                               .c_str()) != 0) {
      state.SkipWithError("the peer failed");
    }
  }
  // Counts the 100,000 files only, not the 1,000 folders that hold them.
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetLabel(labels[which]);
}
BENCHMARK(folderSize)
    ->DenseRange(0, 2)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first argument picks the hash (0 for MD5, 1 for SHA-1), the second who computes it (0 for
// us, 1 for the command-line tool).
void fileHash(benchmark::State &state) {
  const bool sha1 = state.range(0) == 1;
  const bool ours = state.range(1) == 0;
  const fs::path &file = bigFile();
  const std::string peer =
      std::string(sha1 ? "sha1sum '" : "md5sum '") + file.string() + "' > /dev/null";
  for (auto _ : state) {
    if (ours) {
      // An MD5 in hex has 32 digits and a SHA-1 has 40, so a shorter text cannot be a hash of
      // either kind.
      if (callWithPath(varnel::getFileHashImpl, 4301, sha1 ? "-SHA1" : "", file).size() < 32)
        state.SkipWithError("the hash failed");
    } else if (std::system(peer.c_str()) != 0) {
      state.SkipWithError("the peer failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{1} << 30));
  state.SetLabel(ours ? (sha1 ? "VnFile_GetFileHash -SHA1" : "VnFile_GetFileHash")
                      : (sha1 ? "sha1sum" : "md5sum"));
}
// Each of our rows is followed by its peer, and the whole set runs twice, so a drift of the
// machine during the run shows up between the two rounds.
BENCHMARK(fileHash)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
