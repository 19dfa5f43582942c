// The plain program a fuzz target becomes outside the fuzz build: feeds every file of the folders
// (or the files) it is given to the target once, so that the kept corpus and every stored crash
// reproducer run as an ordinary test. With --mutations=N it then feeds N inputs made by mutating
// those files, chosen by a seeded generator (--seed=S, default 1), so that a run repeats exactly;
// --keep=FILE writes each mutated input to FILE before it runs, so that after a crash FILE holds
// the input that caused it.
#include "fuzz/support/Mutator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

namespace fs = std::filesystem;

// Files of a folder in name order (so a failure replays the same way), or the file itself.
std::vector<fs::path> inputsOf(const fs::path &argument) {
  std::vector<fs::path> inputs;
  if (fs::is_directory(argument)) {
    for (const auto &entry : fs::directory_iterator(argument))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
  } else if (fs::is_regular_file(argument)) {
    inputs.push_back(argument);
  }
  return inputs;
}

struct Options {
  unsigned long long mutations = 0;
  unsigned long long seed = 1;
  std::string keep;
  std::vector<std::string> paths;
};

bool parseOptions(int argc, char **argv, Options *options) {
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument.rfind("--mutations=", 0) == 0)
      options->mutations = std::stoull(argument.substr(12));
    else if (argument.rfind("--seed=", 0) == 0)
      options->seed = std::stoull(argument.substr(7));
    else if (argument.rfind("--keep=", 0) == 0)
      options->keep = argument.substr(7);
    else if (argument.rfind("--", 0) == 0)
      return false;
    else
      options->paths.push_back(argument);
  }
  return true;
}

// The mutated input goes to disk before it runs: a crash leaves it behind.
void keepInput(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The target reads a copy of exactly the input's size, so that a read past its end is seen.
void runExactCopy(const std::vector<uint8_t> &bytes) {
  const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  LLVMFuzzerTestOneInput(exact.get(), bytes.size());
}

} // namespace

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s [--mutations=N] [--seed=S] [--keep=FILE] CORPUS...\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::string &argument : options.paths) {
    for (const fs::path &input : inputsOf(argument)) {
      std::ifstream file(input, std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
        return 1;
      }
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
      // Printed first, so that the input of a crash is the last line before it.
      std::printf("replay: %s\n", input.c_str());
      std::fflush(stdout);
      runExactCopy(bytes);
      seeds.push_back(std::move(bytes));
    }
  }
  std::printf("replay: %zu inputs, no failure\n", seeds.size());
  if (options.mutations == 0)
    return 0;
  std::printf("replay: %llu mutated inputs from seed %llu (repeat with the same options)\n",
              options.mutations, options.seed);
  std::fflush(stdout);
  tbx_fuzz::Mutator mutator(options.seed);
  for (unsigned long long round = 0; round < options.mutations; ++round) {
    const std::vector<uint8_t> &seed =
        seeds.empty() ? std::vector<uint8_t>{} : seeds[mutator.choose(seeds.size())];
    std::vector<uint8_t> input = mutator.mutate(seed, seeds);
    if (!options.keep.empty())
      keepInput(options.keep, input);
    runExactCopy(input);
  }
  std::printf("replay: %llu mutated inputs, no failure\n", options.mutations);
  return 0;
}
