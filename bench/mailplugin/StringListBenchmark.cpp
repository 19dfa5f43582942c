// Joining and splitting a list of 100,000 items, as the MIME writer and the address and line
// splitting do with long recipient lists and bodies.
#include "bench/mailplugin/MixedText.h"
#include "mailplugin/text/stringlist.h"

#include <benchmark/benchmark.h>

namespace {

constexpr size_t itemCount = 100000;

// The list is built on the first call and shared by the three benchmarks, so it is handed out
// const. Each benchmark calls this before its timed loop, which keeps the building out of the
// figures.
const ucstringlist &sampleList() {
  static const ucstringlist list = [] {
    ucstringlist items;
    stringlistSplitStringByLines(&items, ucstringFromUTF8String(mixedUTF8Text(8 * 1000 * 1000)),
                                 lineEndingLF, trimLineNone);
    // Brings the list to exactly itemCount: surplus lines are cut off, and if the text gave fewer,
    // empty items fill the rest. The two split benchmarks report itemCount items a pass and rely
    // on this.
    items.resize(itemCount);
    return items;
  }();
  return list;
}

void JoinWithLineEnding(benchmark::State &state) {
  const ucstringlist &list = sampleList();
  for (auto _ : state) {
    ucstring joined = stringlistJoinWithLineEnding(list, lineEndingCRLF);
    benchmark::DoNotOptimize(joined.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(JoinWithLineEnding)->Unit(benchmark::kMillisecond);

void SplitByLines(benchmark::State &state) {
  // Joined once outside the loop, so only the splitting is timed.
  const ucstring joined = stringlistJoinWithLineEnding(sampleList(), lineEndingCRLF);
  for (auto _ : state) {
    ucstringlist lines;
    stringlistSplitStringByLines(&lines, joined, lineEndingNone, trimLineNone);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * itemCount));
}
BENCHMARK(SplitByLines)->Unit(benchmark::kMillisecond);

void SplitAtCharacterWithTrim(benchmark::State &state) {
  const ucstring joined = stringlistJoinWithChar(sampleList(), ',');
  for (auto _ : state) {
    ucstringlist items;
    stringlistSplitString(&items, joined, ',', trimLineBoth, false);
    benchmark::DoNotOptimize(items.data());
  }
  // The rate counts the items that were joined, not the pieces the split returns.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * itemCount));
}
BENCHMARK(SplitAtCharacterWithTrim)->Unit(benchmark::kMillisecond);

} // namespace
