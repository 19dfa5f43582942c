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

// Rates of ours and the peer in units per second (counters ours_<unit>ps and peer_<unit>ps) and
// their ratio (our time over the peer's: below 1 means we are faster), from the medians of
// `rounds` alternating runs that each handle `units` of the named unit; one line is also printed
// so that scripts/bench can gather a table.
inline void comparePeerRates(benchmark::State &state, const char *row, const char *peerName,
                             double units, const char *unitName, const std::function<void()> &ours,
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
  const std::string counterUnit = std::string(unitName) + "ps";
  state.counters["ours_" + counterUnit] = units / ourSeconds;
  state.counters["peer_" + counterUnit] = units / peerSeconds;
  state.counters["ratio"] = ourSeconds / peerSeconds;
  std::printf("PEER-ROW\t%s\t%.0f %s/s\t%s\t%.0f %s/s\t%.2f\n", row, units / ourSeconds, unitName,
              peerName, units / peerSeconds, unitName, ourSeconds / peerSeconds);
  std::fflush(stdout);
}

// The same over `bytes` bytes each run, in megabytes per second (ours_MBps, peer_MBps).
inline void comparePeers(benchmark::State &state, const char *row, const char *peerName,
                         size_t bytes, const std::function<void()> &ours,
                         const std::function<void()> &peer, int rounds = 7) {
  comparePeerRates(state, row, peerName, static_cast<double>(bytes) / 1e6, "MB", ours, peer,
                   rounds);
}

} // namespace bench_support
