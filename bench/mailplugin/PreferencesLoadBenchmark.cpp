// The preferences refresh that runs on every host call: within the minute after a save it must
// cost a time comparison only, and after it an unchanged file must never be read again.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "mailplugin/preferences/PluginPrefs.h"

namespace {

uint32_t fixedNow = 0;
uint32_t fixedClock() {
  return fixedNow;
}

// A private configuration folder for the run.
void useScratchHome() {
  static const std::string home = [] {
    std::string folder =
        (std::filesystem::temp_directory_path() / ("prefs-bench-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(home); });
    return folder;
  }();
}

void LoadWithinTheMinuteAfterASave(benchmark::State &state) {
  useScratchHome();
  PluginPrefs::setClock(fixedClock);
  PluginPrefsEx store;
  store.setIntegerPref(ucstringFromUTF8String("Port"), 25);
  if (const ucstring failure = store.save(); !failure.empty()) {
    state.SkipWithError(ucstringToUTF8String(failure).c_str());
    PluginPrefs::setClock(nullptr);
    return;
  }
  fixedNow = store.lastCheckTime() + 10;
  for (auto _ : state)
    benchmark::DoNotOptimize(store.load(false));
  PluginPrefs::setClock(nullptr);
}

void LoadOfAnUnchangedFileAfterTheMinute(benchmark::State &state) {
  useScratchHome();
  PluginPrefs::setClock(fixedClock);
  PluginPrefsEx store;
  store.setIntegerPref(ucstringFromUTF8String("Port"), 25);
  if (const ucstring failure = store.save(); !failure.empty()) {
    state.SkipWithError(ucstringToUTF8String(failure).c_str());
    PluginPrefs::setClock(nullptr);
    return;
  }
  fixedNow = store.lastCheckTime() + 3600;
  for (auto _ : state)
    benchmark::DoNotOptimize(store.load(false));
  PluginPrefs::setClock(nullptr);
}

} // namespace

BENCHMARK(LoadWithinTheMinuteAfterASave)->Iterations(100000);
BENCHMARK(LoadOfAnUnchangedFileAfterTheMinute);
