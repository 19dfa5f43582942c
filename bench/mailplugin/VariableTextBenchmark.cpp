// Reading and writing the preferences text form: 10,000- and 100,000-line files and a 1 MB value.
#include <benchmark/benchmark.h>

#include "mailplugin/core/HLXVariableArray.h"

namespace {

ucstring literal(const std::string &text) {
  return ucstringFromUTF8String(text, false);
}

// Lines as the preferences store writes them: a mix of quoted strings, numbers and lists.
ucstringlist preferencesLines(size_t count) {
  ucstringlist lines;
  lines.reserve(count);
  for (size_t index = 0; index < count; ++index) {
    const std::string name = "Preference" + std::to_string(index);
    // The remainder picks the form, so each makes up a quarter of the lines. Index 1 gives
    // Preference1=37, index 2 a quoted list whose <CR> is four plain characters, and index 3 gives
    // Preference3=3.25. The index in the name keeps the names distinct.
    switch (index % 4) {
    case 0:
      lines.push_back(literal(name + "=\"smtp.example.test, a quoted \\\"value\\\" " +
                              std::to_string(index) + "\""));
      break;
    case 1:
      lines.push_back(literal(name + "=" + std::to_string(index * 37)));
      break;
    case 2:
      lines.push_back(literal(name + "=\"first<CR>second<CR>third\""));
      break;
    default:
      lines.push_back(literal(name + "=" + std::to_string(index) + ".25"));
      break;
    }
  }
  return lines;
}

// Reading as the preferences store does (new names checked for duplicates), at 10,000 and
// 100,000 lines: the time a line stays the same when the reading is linear.
void readPreferenceLines(benchmark::State &state) {
  const ucstringlist lines = preferencesLines(static_cast<size_t>(state.range(0)));
  // Counted in UTF-16 units, without line ends; the rate below doubles it to get bytes.
  size_t units = 0;
  for (const ucstring &line : lines)
    units += line.size();
  for (auto _ : state) {
    // A new array for each pass: in a reused one, the names from the pass before would already be
    // present when the duplicate check runs.
    HLXVariableArray array;
    ucstring error = array.parseVariables(lines, true, false, true);
    if (!error.empty())
      state.SkipWithError("the reader refused the text");
    benchmark::DoNotOptimize(array);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * units * 2));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
  // Hands the line count to the complexity fit, which sets the times at 10,000 and 100,000 lines
  // against a linear curve.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(readPreferenceLines)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void writeTenThousandLines(benchmark::State &state) {
  HLXVariableArray array;
  // Parsed once before the loop, so only the writing is timed.
  array.parseVariables(preferencesLines(10000), true, false, true);
  for (auto _ : state) {
    ucstringlist lines;
    array.copyVariablesToList(&lines, true, false);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(writeTenThousandLines)->Unit(benchmark::kMillisecond);

void readOneMegabyteValue(benchmark::State &state) {
  std::string value;
  value.reserve(1 << 20);
  // Each piece has 20 characters, so the loop stops after 52,429 of them, at 1,048,580 characters,
  // just past 1 MB.
  while (value.size() < (1 << 20))
    value += "0123456789abcdef ?\\ ";
  HLXVariableArray source;
  source.addStringVariable(literal("Big"), literal(value), true);
  ucstringlist lines;
  // The text to be read comes from the writer itself, so the value, with its quotes and
  // backslashes, has the form the writer gives it.
  source.copyVariablesToList(&lines, true, false);
  for (auto _ : state) {
    HLXVariableArray array;
    ucstring error = array.parseVariables(lines, true, false, true);
    if (!error.empty())
      state.SkipWithError("the reader refused the value");
    benchmark::DoNotOptimize(array);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lines[0].size() * 2));
}
BENCHMARK(readOneMegabyteValue)->Unit(benchmark::kMillisecond);

} // namespace
