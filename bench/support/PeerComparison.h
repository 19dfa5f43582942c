// Runs our implementation and an in-process peer alternately on the same data, round after
// round, and reports both medians and their ratio as benchmark counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench_support {

inline double secondsOf(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ours_MBps, peer_MBps and ratio (our time over the peer's: below 1 means we are faster), from
// the medians of `rounds` alternating runs over `bytes` bytes each; one line is also printed so
// that scripts/bench can gather a table.
inline void comparePeers(benchmark::State &state, const char *row, const char *peerName,
                         size_t bytes, const std::function<void()> &ours,
                         const std::function<void()> &peer, int rounds = 7) {
  std::vector<double> ourTimes;
  std::vector<double> peerTimes;
  for (auto _ : state) {
    ours();
    peer();
    for (int round = 0; round < rounds; ++round) {
      if (round % 2 == 0) {
        ourTimes.push_back(secondsOf(ours));
        peerTimes.push_back(secondsOf(peer));
      } else {
        peerTimes.push_back(secondsOf(peer));
        ourTimes.push_back(secondsOf(ours));
      }
    }
  }
  const double ourSeconds = median(ourTimes);
  const double peerSeconds = median(peerTimes);
  const double megabytes = static_cast<double>(bytes) / 1e6;
  state.counters["ours_MBps"] = megabytes / ourSeconds;
  state.counters["peer_MBps"] = megabytes / peerSeconds;
  state.counters["ratio"] = ourSeconds / peerSeconds;
  std::printf("PEER-ROW\t%s\t%.0f MB/s\t%s\t%.0f MB/s\t%.2f\n", row, megabytes / ourSeconds,
              peerName, megabytes / peerSeconds, ourSeconds / peerSeconds);
  std::fflush(stdout);
}

} // namespace bench_support
