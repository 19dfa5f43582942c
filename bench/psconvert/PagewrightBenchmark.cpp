// Converting a 5 MB PostScript file: through Pagewright on a first connection (which starts the
// service), on later connections to a running service, and with Ghostscript's command line.
// Compare the three times; the two Pagewright figures differ by the cost of starting it. Every
// figure is of real time: the work is done in other processes (the service and its Ghostscript
// child, or gs), so this process's own processor time says nothing of it.
#include "bench/support/BenchFolder.h"
#include "psconvert/PagewrightServiceName.h"

#include <dispatch/dispatch.h>
#include <xpc/xpc.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char **environ;

namespace {

// About 5 MB of PostScript: pages of text lines and stroked paths.
const std::string &program() {
  static const std::string text = [] {
    std::string result = "%!PS-Adobe-3.0\n/Times-Roman findfont 9 scalefont setfont\n";
    int page = 0;
    while (result.size() < (5u << 20)) {
      ++page;
      for (int line = 0; line < 70; ++line) {
        result += "36 " + std::to_string(760 - line * 10) + " moveto (Page " +
                  std::to_string(page) + ", line " + std::to_string(line) +
                  ": the quick brown fox jumps over the lazy dog) show\n";
        result += "newpath 400 " + std::to_string(760 - line * 10) + " moveto 560 " +
                  std::to_string(765 - line * 10) + " lineto stroke\n";
      }
      result += "showpage\n";
    }
    return result;
  }();
  return text;
}

// The run's folder, which also holds the temporary folder of the services it starts, so that the
// conversion folders they leave go with it. Its name is short: the services' sockets lie below it
// and a socket's path has at most 107 bytes.
const std::filesystem::path &scratchRoot() {
  static const std::filesystem::path root = [] {
    const std::filesystem::path &folder = bench_support::benchFolder("tbx-pw");
    std::ofstream(folder / "input.ps", std::ios::binary) << program();
    std::filesystem::create_directories(folder / "tmp");
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    return folder;
  }();
  return root;
}

constexpr const char *kNotConverted =
    "Pagewright did not convert the file (where the benchmark's folder lies deep, its sockets' "
    "paths grow too long: set TBX_BENCH_DIR to a shorter folder)";

// Points the private service folder at a new place, so the next connection starts a service.
void useFreshServiceFolder(int generation) {
  auto folder = scratchRoot() / ("r" + std::to_string(generation));
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("TBX_XPC_IDLE_EXIT_SECONDS", "5", 1);
  setenv("TBX_PS_CONVERSION_TIME_LIMIT", "300", 1);
}

// One request on a new connection, waiting as long as it takes; the PDF's length.
size_t convertThroughPagewright() {
  dispatch_queue_t queue = dispatch_queue_create("bench", DISPATCH_QUEUE_SERIAL);
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  size_t length = 0;
  xpc_connection_t connection = xpc_connection_create(kPagewrightServiceName, queue);
  xpc_connection_set_event_handler(connection, [](xpc_object_t) {});
  xpc_connection_resume(connection);
  xpc_object_t request = xpc_dictionary_create(nullptr, nullptr, 0);
  xpc_dictionary_set_string(request, "msg", "convert");
  xpc_dictionary_set_data(request, "PSData", program().data(), program().size());
  xpc_connection_send_message_with_reply(connection, request, queue, [&](xpc_object_t reply) {
    xpc_dictionary_get_data(reply, "PDFData", &length);
    dispatch_semaphore_signal(done);
  });
  dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
  xpc_connection_cancel(connection);
  xpc_release(connection);
  xpc_release(request);
  dispatch_release(done);
  dispatch_release(queue);
  return length;
}

void firstConnection(benchmark::State &state) {
  static int generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    useFreshServiceFolder(++generation);
    state.ResumeTiming();
    if (convertThroughPagewright() == 0) {
      state.SkipWithError(kNotConverted);
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(program().size()));
}
BENCHMARK(firstConnection)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void laterConnection(benchmark::State &state) {
  useFreshServiceFolder(0);
  convertThroughPagewright();
  for (auto _ : state) {
    if (convertThroughPagewright() == 0) {
      state.SkipWithError(kNotConverted);
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(program().size()));
}
BENCHMARK(laterConnection)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void ghostscriptCommandLine(benchmark::State &state) {
  std::string input = (scratchRoot() / "input.ps").string();
  std::string output = "-sOutputFile=" + (scratchRoot() / "gs.pdf").string();
  for (auto _ : state) {
    const char *arguments[] = {"gs",           "-q",          "-dSAFER",
                               "-dBATCH",      "-dNOPAUSE",   "-sDEVICE=pdfwrite",
                               output.c_str(), input.c_str(), nullptr};
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "gs", nullptr, nullptr, const_cast<char **>(arguments), environ) !=
            0 ||
        waitpid(child, &status, 0) != child || status != 0)
      state.SkipWithError("gs failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(program().size()));
}
BENCHMARK(ghostscriptCommandLine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
