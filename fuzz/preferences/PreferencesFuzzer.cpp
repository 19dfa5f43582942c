// The e-mail plug-in's preferences file: read from the user's preferences folder (a private
// scratch folder here) by the store, then read back through every typed accessor.
#include "mailplugin/core/Debug.h"
#include "mailplugin/preferences/PluginPrefs.h"

#include "fuzz/support/FuzzScratch.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// The switch that mirrors the debug log into the system log reaches outside the scratch folder:
// every spelling of its key is spoilt before the file is written.
std::string withoutSystemLogSwitch(std::string_view bytes) {
  std::string contents(bytes);
  std::string folded(bytes);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
  for (size_t found = folded.find("usesystemlog"); found != std::string::npos;
       found = folded.find("usesystemlog", found + 1))
    contents[found] = '_';
  return contents;
}

std::filesystem::path preferencesFile() {
  return tbx_fuzz::scratchFolder() / "config" / "Preferences" / "HLX" / "Mailvane Plus" / "6.0" /
         "Mailvane Plus Prefs";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::writeScratchFile(preferencesFile(), withoutSystemLogSwitch(std::string_view(
                                                    reinterpret_cast<const char *>(data), size)));
  {
    PluginPrefsEx store;
    store.load(true);
    for (const char *key : {"SMTPServer", "SMTPPort", "DebugMode", "Accounts", "Password", ""}) {
      const ucstring name = ucstringFromUTF8CStr(key);
      store.prefExists(name);
      store.stringPref(name, ucstring());
      store.integerPref(name, 25);
      store.booleanPref(name, false);
      ucstringlist items;
      store.listPref(name, &items);
      store.passwordPref(name, ucstring());
    }
  }
  // A file that switched the debug log on must not leave it on for the next input.
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  setExtraDebugInfo(false);
  setUseSystemLog(false);
  return 0;
}
