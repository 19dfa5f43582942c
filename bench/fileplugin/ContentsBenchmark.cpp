// Reading and writing file contents as text: VnFile_GetContents of a 100 MB UTF-8 file and
// VnFile_SetContentsOfFile of 100 MB in UTF-8 and in Windows-1252, in-process calls, beside
// processes of Python reading and writing the same text and of iconv converting it (their starts
// included), ours and the peers taking turns in one run. The whole-process rows (tabrix beside
// iconv and Python) are in bench/fileplugin/contents_rows.sh; the conversions alone beside iconv
// in-process are in bench/host/TextConversionPeersBenchmark.cpp.
#include "bench/fileplugin/BenchFolder.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/operations/contents/ReadContents.h"
#include "fileplugin/operations/contents/WriteContents.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Decimal megabytes, and a floor rather than an exact size: utf8File writes whole blocks until it
// is reached, so the file ends up slightly larger.
constexpr std::size_t kTextBytes = 100 * 1000 * 1000;

const fs::path &benchFolder() {
  return bench_files::benchFolder("tbx-contents-bench");
}

// 100 MB of UTF-8 text that Windows-1252 can also hold.
const fs::path &utf8File() {
  static const fs::path path = [] {
    const fs::path file = benchFolder() / "text-utf8.txt";
    // Each non-ASCII character here has a single byte in Windows-1252, so a line takes 67 bytes in
    // UTF-8 and 58 in Windows-1252. A character outside that code page would make the Windows-1252
    // rows fail or measure something else.
    const std::string line = "Grüße aus Köln, café — naïve résumé 0123456789 ABCDEFGHIJ\r";
    std::ofstream out(file, std::ios::binary);
    std::string block;
    // Whole lines only, so no character is split between blocks: 15,651 lines give 1,048,617
    // bytes, and 96 such blocks make a file of 100,667,232 bytes.
    while (block.size() < (1 << 20))
      block += line;
    for (std::size_t written = 0; written < kTextBytes; written += block.size())
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    // Leaving the lambda destroys the stream, which flushes and closes it before a caller gets the
    // path.
    return file;
  }();
  return path;
}

// Goes from the POSIX path through HFS text to a new record. The caller owns the record and must
// give it to disposeFileSpec.
varnel::FileSpecRecord *recordOf(const fs::path &path) {
  tbx::TextUniquePtr text;
  text->Assign(bench_files::hfsOf(path).c_str(), tbx::kEncodingUTF8);
  varnel::FileSpecRecord *record = nullptr;
  varnel::makeFileSpecFromPath(varnel::kSeveralLinePrefixes, *text, 0x1, false, &record);
  return record;
}

// Runs a program without a shell and waits for it. The list needs at least the program's name. The
// result is the exit code, 127 if the program could not be started, or -1 if a signal ended it.
int runPeer(const std::vector<std::string> &argv) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
      arguments.push_back(const_cast<char *>(argument.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    // The child is a copy of the benchmark process, so it must not return into the benchmark loop,
    // nor run the parent's exit handlers or flush its copied buffers.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ReadUtf8Ours(benchmark::State &state) {
  // The same name that hfsOf puts at the front of each path, so it is set before the first
  // recordOf.
  setenv("TBX_ROOT_VOLUME_NAME", "Macintosh HD", 1);
  const fs::path &file = utf8File();
  for (auto _ : state) {
    // Making and disposing of the record are inside the timed loop, so they count towards our
    // time.
    varnel::FileSpecRecord *record = recordOf(file);
    tbx::TextUniquePtr text;
    if (varnel::readFileContentsAsText(record, 0, -1, varnel::kEncodingUtf8, *text) != 0)
      state.SkipWithError("reading failed");
    benchmark::DoNotOptimize(text->GetSize());
    varnel::disposeFileSpec(&record);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(file)));
}

// newline='' keeps Python from translating the carriage returns, so it decodes the text without
// rewriting the line ends.
void ReadUtf8Python(benchmark::State &state) {
  const fs::path &file = utf8File();
  for (auto _ : state)
    if (runPeer({"/usr/bin/python3", "-c",
                 "import sys; open(sys.argv[1], encoding='utf-8', newline='').read()",
                 file.string()}) != 0)
      state.SkipWithError("/usr/bin/python3 failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(file)));
}

// The text in memory once, as the host would hand it to the function.
const tbx::Text &bigText() {
  // Read once through the function that ReadUtf8Ours measures. It goes through recordOf, so the
  // volume name must be set before the first call, as WriteOurs does.
  static tbx::TextUniquePtr text = [] {
    tbx::TextUniquePtr made;
    varnel::FileSpecRecord *record = recordOf(utf8File());
    varnel::readFileContentsAsText(record, 0, -1, varnel::kEncodingUtf8, *made);
    varnel::disposeFileSpec(&record);
    return made;
  }();
  return *text;
}

void WriteOurs(benchmark::State &state, int32_t encoding) {
  setenv("TBX_ROOT_VOLUME_NAME", "Macintosh HD", 1);
  const tbx::Text &text = bigText();
  const fs::path target = benchFolder() / "written.txt";
  // Leaves a one-byte file in place, so the first pass replaces an existing file just as the later
  // ones do.
  std::ofstream(target).put('x');
  for (auto _ : state) {
    varnel::FileSpecRecord *record = recordOf(target);
    if (varnel::writeTextToFile(record, text, encoding, false) != 0)
      state.SkipWithError("writing failed");
    varnel::disposeFileSpec(&record);
  }
  // Counts the UTF-8 source bytes for both encodings, so the rates can be compared although the
  // Windows-1252 output is smaller.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(utf8File())));
}

void WriteUtf8Ours(benchmark::State &state) {
  WriteOurs(state, varnel::kEncodingUtf8);
}
void WriteWindows1252Ours(benchmark::State &state) {
  WriteOurs(state, varnel::kEncodingAsciiWindows);
}

// Each pass also starts Python and reads the source file, while WriteOurs begins with the text
// already in memory.
void WritePython(benchmark::State &state, const char *codec) {
  const fs::path target = benchFolder() / "written-python.txt";
  for (auto _ : state)
    if (runPeer({"/usr/bin/python3", "-c",
                 "import sys\n"
                 "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
                 "open(sys.argv[2], 'w', encoding=sys.argv[3], newline='').write(text)\n",
                 utf8File().string(), target.string(), codec}) != 0)
      state.SkipWithError("/usr/bin/python3 failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(utf8File())));
}

void WriteUtf8Python(benchmark::State &state) {
  WritePython(state, "utf-8");
}
void WriteWindows1252Python(benchmark::State &state) {
  WritePython(state, "cp1252");
}

// The second "sh" fills $0, so the two paths arrive as $1 and $2 and the shell does not parse them
// as part of the command.
void Windows1252Iconv(benchmark::State &state) {
  const fs::path target = benchFolder() / "written-iconv.txt";
  for (auto _ : state)
    if (runPeer({"sh", "-c", "iconv -f UTF-8 -t WINDOWS-1252 \"$1\" > \"$2\"", "sh",
                 utf8File().string(), target.string()}) != 0)
      state.SkipWithError("iconv failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(utf8File())));
}

// Real time is needed because the peers work in child processes, whose processor time is not
// counted as this process's own. The order of registration puts each peer right after our row.
BENCHMARK(ReadUtf8Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ReadUtf8Python)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WriteUtf8Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WriteUtf8Python)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WriteWindows1252Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WriteWindows1252Python)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Windows1252Iconv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
