// Collecting 25, 50 and 100 MB of command output through the command runner (decoded into a
// host text), beside Python's subprocess capturing the same command's output as bytes.
#include "bench/support/PeerComparison.h"
#include "fileplugin/core/ShellCommand.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using bench_support::comparePeers;

// The M suffix of head means 1,048,576 bytes, so 25 gives 26,214,400, the same as 25 << 20 in the
// benchmark. tr turns each zero byte into one letter, which keeps the count and makes the output
// plain text.
std::string outputCommand(int64_t megabytes) {
  return "head -c " + std::to_string(megabytes) + "M /dev/zero | tr '\\000' 'a'";
}

// Output of the letter "a" decodes to one character a byte, so the text's size can be compared
// with the byte count. A failure or a short text aborts the whole process, so no time is reported
// for incomplete output.
void collectWithRunner(const std::string &command, int64_t bytes) {
  tbx::TextUniquePtr text;
  text->Assign(command.c_str(), tbx::kEncodingUTF8);
  varnel::ShellCommandOptions options;
  options.timeoutTicks = 60 * 600;
  tbx::TextUniquePtr output;
  int32_t exitStatus = 0;
  if (varnel::runShellCommand(&options, *text, tbx::kEncodingUTF8, *output, 1, &exitStatus) != 0 ||
      output->GetSize() != static_cast<uint32_t>(bytes))
    std::abort();
}

// The script sits in single quotes and therefore contains none itself. The command goes in double
// quotes, where its own single quotes and the backslash before 000 reach Python unchanged for the
// inner shell.
void collectWithPython(const std::string &command, int64_t bytes) {
  const std::string script = "import subprocess, sys\n"
                             "out = subprocess.run(sys.argv[1], shell=True, capture_output=True)\n"
                             "sys.exit(0 if len(out.stdout) == int(sys.argv[2]) else 1)\n";
  const std::string line =
      "/usr/bin/python3 -c '" + script + "' \"" + command + "\" " + std::to_string(bytes);
  // The script exits with 0 only when the captured length equals the expected one, so this is the
  // same check as the runner's.
  if (std::system(line.c_str()) != 0)
    std::abort();
}

void CommandOutputAgainstPythonSubprocess(benchmark::State &state) {
  const int64_t megabytes = state.range(0);
  // Shifting by 20 matches head's binary M; a decimal million would make both length checks fail.
  const int64_t bytes = megabytes << 20;
  const std::string command = outputCommand(megabytes);
  const std::string row = "shell output, " + std::to_string(megabytes) + " MB";
  comparePeers(
      state, row.c_str(), "Python subprocess capture", static_cast<size_t>(bytes),
      [&] { collectWithRunner(command, bytes); }, [&] { collectWithPython(command, bytes); }, 5);
}
BENCHMARK(CommandOutputAgainstPythonSubprocess)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
