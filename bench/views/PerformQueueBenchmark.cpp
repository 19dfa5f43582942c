// The native UI queue carrying 10,000 small blocks from a background thread to the main thread
// through one commit, beside the same blocks handed to the main run loop one by one with
// CFRunLoopPerformBlock. Each run lasts until the main thread has performed every block.
#include "bench/support/PeerComparison.h"
#include "tests/support/runloop/MainRunLoopHarness.h"

#include "views/queues/PTPerformQueue.h"

#include <CoreFoundation/CFRunLoop.h>

#include <cstdio>

namespace {

constexpr int kBlocks = 10000;

void committedBlocks(benchmark::State &state) {
  NSRef<PTPerformQueue *> queue = PTPerformQueue::nativeUIQueue();
  CFRunLoopRef mainLoop = CFRunLoopGetMain();
  long performed = 0; // main thread only
  long expected = 0;
  bench_support::comparePeerRates(
      state, "perform queue: 10,000 blocks, one commit", "CFRunLoopPerformBlock", kBlocks / 1000.0,
      "kblocks",
      [&] {
        tbx_test::RunMainLoopWhileHostRuns([&] {
          for (int block = 0; block < kBlocks; ++block)
            queue->addBlock([&performed] { ++performed; });
          queue->commit();
        });
        expected += kBlocks;
      },
      [&] {
        tbx_test::RunMainLoopWhileHostRuns([&] {
          for (int block = 0; block < kBlocks; ++block)
            CFRunLoopPerformBlock(mainLoop, kCFRunLoopCommonModes, [&performed] { ++performed; });
          CFRunLoopWakeUp(mainLoop);
        });
        expected += kBlocks;
      });
  if (performed != expected)
    std::fprintf(stderr, "performed %ld blocks of %ld\n", performed, expected);
}

BENCHMARK(committedBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
