// Text files through the file functions: a 100 MB file read in lines mode into one host text, and
// 100 MB of text written in Windows-1252 (compare_text_files_with_python_iconv.sh runs the peers).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/BenchFolder.h"
#include "host/app/testing/PluginTestHarness.h"
#include "mailplugin/core/FunctionRegistration.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/filefunctions/TextFiles.h"

namespace {

constexpr size_t kHundredMegabytes = 100u * 1024 * 1024;

// The same text the comparison script gives its peers: lines of 0 to 120 characters, every
// seventh one with a few Windows-1252 letters.
std::string sampleText() {
  std::string text;
  text.reserve(kHundredMegabytes + 256);
  std::string line;
  for (size_t index = 0; text.size() < kHundredMegabytes; ++index) {
    line.assign(index % 121, static_cast<char>('a' + index % 26));
    if (index % 7 == 0)
      line += "caf\xC3\xA9 \xE2\x82\xAC";
    text += line;
    text += '\n';
  }
  return text;
}

const std::filesystem::path &benchFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path &path = bench_support::benchFolder("text-files-bench");
    std::ofstream(path / "lines.txt", std::ios::binary) << sampleText();
    return path;
  }();
  return folder;
}

void linkedEntry(TbExternCallBlock *block) {
  installPluginRegistration();
  glueExternCallProc(block);
}

// The host the functions run under: texts, and the newer host's byte conversion.
tbx_host::PluginTestHarness &host() {
  static tbx_host::PluginTestHarness harness;
  static const bool linked = (harness.linkPlugin("Mailvane_Plus", linkedEntry), true);
  return linked ? harness : harness;
}

void readLinesFromFile(benchmark::State &state) {
  host();
  HLXVariableArray parameters;
  parameters.addStringVariable(ucstringFromUTF8CStr("File"),
                               ucstringFromUTF8String((benchFolder() / "lines.txt").string()));
  parameters.addStringVariable(ucstringFromUTF8CStr("ReadLines"), ucstringFromUTF8CStr("Yes"));
  for (auto _ : state) {
    tbx::DataUniquePtr result;
    const ucstring error = File_ReadImp(parameters, *result);
    if (!error.empty())
      state.SkipWithError(ucstringToUTF8String(error).c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          std::filesystem::file_size(benchFolder() / "lines.txt"));
}
BENCHMARK(readLinesFromFile)->Unit(benchmark::kMillisecond);

void writeWindows1252(benchmark::State &state) {
  host();
  HLXVariableArray parameters;
  parameters.addStringVariable(ucstringFromUTF8CStr("Data"), ucstringFromUTF8String(sampleText()));
  parameters.addStringVariable(ucstringFromUTF8CStr("File"),
                               ucstringFromUTF8String((benchFolder() / "written.txt").string()));
  parameters.addIntegerVariable(ucstringFromUTF8CStr("FileExistsAction"), fileExistsOverwrite);
  parameters.addIntegerVariable(ucstringFromUTF8CStr("CharacterSet"), 16); // Windows-1252
  parameters.addIntegerVariable(ucstringFromUTF8CStr("LineEndingType"), 0);
  for (auto _ : state) {
    HLXVariable result;
    const ucstring error = File_WriteImp(parameters, &result);
    if (!error.empty())
      state.SkipWithError(ucstringToUTF8String(error).c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          std::filesystem::file_size(benchFolder() / "written.txt"));
}
BENCHMARK(writeWindows1252)->Unit(benchmark::kMillisecond);

} // namespace
