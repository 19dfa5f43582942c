// The preferences save (a file private to the user, its new contents synced before they replace
// the old and the folder synced after) beside glibc writing the same bytes over a file in place,
// which syncs nothing: what staying whole across a crash costs a save.
#include <benchmark/benchmark.h>

#include "bench/support/BenchFolder.h"
#include "bench/support/PeerComparison.h"
#include "mailplugin/preferences/PluginPrefs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A private configuration folder for the run.
std::filesystem::path scratchHome() {
  const std::filesystem::path &folder = bench_support::benchFolder("prefs-save-bench");
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  return folder;
}

void PreferencesSave(benchmark::State &state) {
  const std::filesystem::path home = scratchHome();
  PluginPrefsEx store;
  // About the preferences of a configured account: forty settings.
  for (int index = 0; index < 40; ++index)
    store.setStringPref(ucstringFromUTF8String("Setting" + std::to_string(index)),
                        ucstringFromUTF8String("mail.example.org value " + std::to_string(index)));
  if (const ucstring failure = store.save(); !failure.empty()) {
    state.SkipWithError(ucstringToUTF8String(failure).c_str());
    return;
  }
  const std::filesystem::path saved =
      home / "Preferences" / "HLX" / "Mailvane Plus" / "6.0" / "Mailvane Plus Prefs";
  std::string bytes;
  if (FILE *file = std::fopen(saved.c_str(), "rb")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      bytes.append(buffer, got);
    std::fclose(file);
  }
  const std::filesystem::path plain = home / "plain copy";
  bench_support::comparePeerRates(
      state, "preferences save", "fwrite over the file", 1, "save",
      [&store] { benchmark::DoNotOptimize(store.save()); },
      [&] {
        FILE *file = std::fopen(plain.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
      },
      21);
}

} // namespace

BENCHMARK(PreferencesSave)->Iterations(1)->Unit(benchmark::kMillisecond);
