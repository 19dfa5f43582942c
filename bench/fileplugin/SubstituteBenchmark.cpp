// Substituting in place over a 1 GiB text file: VnFile_Substitute's engine and rewrite beside a
// streaming Python replace and sed on the same text, with the peak memory of each (ours as this
// process's maximum resident size, the peers' through /usr/bin/time -v). The search never spans
// a line, so Python streams line-aligned blocks.
#include "bench/fileplugin/BenchFolder.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileRewrite.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/operations/contents/SearchReplaceStream.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A whole multiple of the 1 MiB block that makeTextFile writes, so the file comes out at exactly
// this size.
constexpr std::size_t kFileBytes = std::size_t(1) << 30;

const fs::path &benchFolder() {
  return bench_files::benchFolder("tbx-substitute-bench");
}

// Opening the stream truncates the file, so a call also restores the text after a substitution has
// changed it.
void makeTextFile(const fs::path &file) {
  std::ofstream out(file, std::ios::binary);
  std::string block;
  while (block.size() < (1 << 20))
    block += "the quick brown fox jumps over the lazy dog, said the needle\n";
  // The line has 61 bytes, so the loop stops after 17,190 of them and the cut leaves 47 bytes of
  // the last. That rest ends before "needle", so each block holds 17,189 matches and the 1,024
  // blocks 17,601,536.
  block.resize(1 << 20);
  for (std::size_t written = 0; written < kFileBytes; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Runs a peer under /usr/bin/time -v and hands back its maximum resident size in kilobytes.
long runMeasured(const std::vector<std::string> &argv) {
  // time writes its figures to this file through -o, which keeps them apart from anything the peer
  // prints.
  const fs::path report = benchFolder() / "time.txt";
  std::vector<std::string> full = {"/usr/bin/time", "-v", "-o", report.string()};
  full.insert(full.end(), argv.begin(), argv.end());
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char *> arguments;
    // The pointers refer to the strings in full, which must stay alive and unchanged until execv.
    // The list has to end with the null pointer added below.
    for (const std::string &argument : full)
      arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    // Reached only when execv fails. _exit ends the child without running the exit handlers or
    // flushing the buffers it inherited from the benchmark.
    _exit(127);
  }
  int status = 0;
  // The report may be read only after the child has ended, since time writes it when the peer is
  // done.
  waitpid(child, &status, 0);
  std::ifstream in(report);
  std::string line;
  // The figure follows the last colon, so "Maximum resident set size (kbytes): 9216" yields 9216.
  // Without such a line the result is -1.
  while (std::getline(in, line))
    if (line.find("Maximum resident set size") != std::string::npos)
      return std::atol(line.substr(line.rfind(':') + 1).c_str());
  return -1;
}

void SubstituteOurs(benchmark::State &state) {
  setenv("TBX_ROOT_VOLUME_NAME", "Macintosh HD", 1);
  const fs::path file = benchFolder() / "ours.txt";
  for (auto _ : state) {
    // Writing 1 GiB is kept out of the timing. It has to happen in each iteration, because the
    // previous one has replaced every needle.
    state.PauseTiming();
    makeTextFile(file);
    state.ResumeTiming();
    tbx::TextUniquePtr path;
    path->Assign(bench_files::hfsOf(file).c_str(), tbx::kEncodingUTF8);
    varnel::FileSpecOwner record;
    varnel::makeFileSpecFromPath(varnel::kSeveralLinePrefixes, *path, 0x1, false, &record.record);
    varnel::InPlaceRewrite rewrite(record.record);
    // From here each step runs only while status is 0, so the first error is kept and the later
    // steps are passed over.
    int32_t status = rewrite.prepare();
    if (status == 0)
      status = varnel::openSpecForRead(rewrite.reading(), varnel::kReadPermission);
    if (status == 0)
      status = varnel::openSpecForRead(rewrite.writing(), varnel::kReadWritePermission);
    // The file being written is emptied before the first byte arrives, so no old content can
    // remain behind the new.
    if (status == 0)
      status = varnel::setSpecFileSize(rewrite.writing(), 0);
    const std::string search = "needle", replacement = "thread";
    // The two sixes are the byte lengths of "needle" and "thread". As they are equal, the result
    // has the size of the original.
    if (status == 0)
      status = varnel::substituteInStream(
          rewrite.reading(), rewrite.writing(), reinterpret_cast<const uint8_t *>(search.data()), 6,
          reinterpret_cast<const uint8_t *>(replacement.data()), 6, false);
    // finish is called with the status in either case, so the rewrite also learns of a failure;
    // its own result decides whether the iteration counts.
    if (rewrite.finish(status) != 0)
      state.SkipWithError("substituting failed");
  }
  // The maximum resident size is a high-water mark over the life of this process, so whatever ran
  // here earlier counts too. Children such as the peers are not included in RUSAGE_SELF.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The path comes separately from argv because the text must be made anew before each run, outside
// the timing. The measured time includes starting the peer and reading its report.
void SubstitutePeer(benchmark::State &state, const std::vector<std::string> &argv,
                    const fs::path &file) {
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    makeTextFile(file);
    state.ResumeTiming();
    peak = runMeasured(argv);
  }
  state.counters["peak_rss_kB"] = static_cast<double>(peak);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// Each block is cut after its last newline and the rest is carried over, so "...\nthe nee" keeps
// "the nee" until the next read brings "dle". A block without a newline gives cut 0 and is carried
// over whole; an empty read writes what is left.
void SubstitutePython(benchmark::State &state) {
  const fs::path file = benchFolder() / "python.txt";
  SubstitutePeer(state,
                 {"/usr/bin/python3", "-c",
                  "import os, sys\n"
                  "path = sys.argv[1]\n"
                  "with open(path, 'rb') as src, open(path + '.new', 'wb') as dst:\n"
                  "    tail = b''\n"
                  "    while True:\n"
                  "        block = src.read(64000)\n"
                  "        data = tail + block\n"
                  "        if not block:\n"
                  "            dst.write(data.replace(b'needle', b'thread'))\n"
                  "            break\n"
                  "        cut = data.rfind(b'\\n') + 1\n"
                  "        dst.write(data[:cut].replace(b'needle', b'thread'))\n"
                  "        tail = data[cut:]\n"
                  "os.replace(path + '.new', path)\n",
                  file.string()},
                 file);
}

// The g flag replaces every match in a line, as the other two do. sed -i also writes a new file
// and renames it over the old one.
void SubstituteSed(benchmark::State &state) {
  const fs::path file = benchFolder() / "sed.txt";
  SubstitutePeer(state, {"/bin/sed", "-i", "s/needle/thread/g", file.string()}, file);
}

// Real time is used in all three rows, since the peers work in child processes whose processor
// time would be missing from the benchmark's own.
BENCHMARK(SubstituteOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(SubstitutePython)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(SubstituteSed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
