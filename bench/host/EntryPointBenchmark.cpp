// A cheap SDK call from one and from several threads: what the entry-point frame (call counting,
// the fault-injection check, the error record) costs a plug-in on every call it makes.
#include "host/sdk/TbWrapper.h"

#include <benchmark/benchmark.h>

namespace {

void textGetSize(benchmark::State &state) {
  tbx::TextUniquePtr text;
  text->Assign("a short text");
  for (auto _ : state)
    benchmark::DoNotOptimize(text->GetSize());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(textGetSize)->ThreadRange(1, 8)->UseRealTime();

} // namespace
