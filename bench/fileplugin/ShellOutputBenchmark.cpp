// Appending command output to a host text grows linearly: 25, 50 and 100 MB of output read
// through the command runner (bytes per second should stay level as the size grows).
#include "fileplugin/core/ShellCommand.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void collectOutput(benchmark::State &state) {
  const int64_t megabytes = state.range(0);
  const std::string command =
      "head -c " + std::to_string(megabytes) + "M /dev/zero | tr '\\000' 'a'";
  tbx::TextUniquePtr text;
  text->Assign(command.c_str(), tbx::kEncodingUTF8);
  varnel::ShellCommandOptions options;
  options.timeoutTicks = 60 * 600;
  for (auto _ : state) {
    tbx::TextUniquePtr output;
    int32_t exitStatus = 0;
    const int32_t status =
        varnel::runShellCommand(&options, *text, tbx::kEncodingUTF8, *output, 1, &exitStatus);
    if (status != 0 || output->GetSize() != static_cast<uint32_t>(megabytes << 20))
      state.SkipWithError("the command's output did not arrive whole");
    benchmark::DoNotOptimize(output->GetSize());
  }
  state.SetBytesProcessed(state.iterations() * (megabytes << 20));
}
BENCHMARK(collectOutput)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
