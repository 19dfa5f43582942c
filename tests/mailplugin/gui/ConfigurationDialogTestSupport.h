// Shared pieces of the configuration dialog tests: a host started over a fixture preferences
// file, the pages the running dialog shows, and its native controls while it runs.
#pragma once

#include <sys/stat.h>

#include <cstdlib>

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/gui/ConfigurationServices.h"
#include "mailplugin/gui/DW_LayoutDump.h"
#include "mailplugin/gui/Plugin_CfgDlg.h"
#include "mailplugin/gui/Plugin_CfgDlgIDs.h"
#include "mailplugin/gui/Plugin_CfgDlgLayout.h"
#include "mailplugin/preferences/PreferencesServices.h"
#include "tests/mailplugin/gui/NativeDialogTestSupport.h"

namespace dw_native_test {

// Lines of a preferences file as another program writes them, CR between them.
inline std::string prefsLines(std::initializer_list<const char *> entries) {
  std::string joined;
  for (const char *entry : entries)
    joined += std::string(joined.empty() ? "" : "\r") + entry;
  return joined;
}

inline const fs::path kConfigurationGolden =
    fs::path(TBX_SOURCE_DIR) / "tests/mailplugin/gui/golden";

class ConfigurationDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    startHeadlessDialogs(scratch);
    registerPluginBundle();
  }
  void TearDown() override {
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
    TBXUIReset();
    pluginConfigShutdown();
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
    setExtraDebugInfo(false);
    setDebugMode(debugModeOff, u(""), u(""), u(""));
  }

  fs::path prefsFile() const {
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Preferences" / "HLX" / "Mailvane Plus" /
           "6.0" / "Mailvane Plus Prefs";
  }
  // The fixture file as another program would have written it: lines separated by CR.
  void writePrefs(const std::string &contents) const { tbx_test::writeFile(prefsFile(), contents); }
  std::string readPrefs() const { return tbx_test::readFile(prefsFile()); }
  // The host edition: 1 a desktop, 3 a server.
  void startHost(uint8_t product = 1) {
    installPreferencesServices();
    installConfigurationServices();
    pluginConfigInit(57, product, u("Tabrix 16.0.1"));
  }
  // A store read from the fixture file, without a host.
  void loadStore(PluginPrefsEx &store) const { store.load(true); }

  // Compares with the golden file, or rewrites it under TBX_UPDATE_GOLDEN=1.
  void expectGolden(const std::string &name, const std::string &contents) const {
    const fs::path file = kConfigurationGolden / name;
    const char *update = std::getenv("TBX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1")
      tbx_test::writeFile(file, contents);
    EXPECT_EQ(contents, tbx_test::readFile(file)) << name;
  }

  DynamicCocoaWindow_Mailvane_Plus *native() const {
    return dynamic_cast<DynamicCocoaWindow_Mailvane_Plus *>(
        DWCocoaWindows::shared(false)->windowFor(dialog.configDialog()));
  }
  // The label of the page a tab control of the running dialog shows.
  std::string shownPage(long tabControlID) const {
    auto *tabs = dynamic_cast<NSTabView *>(native()->control(tabControlID));
    if (tabs == nullptr || tabs->selectedTabViewItem() == nullptr)
      return "?";
    return text(tabs->selectedTabViewItem()->label().get());
  }
  DWLayoutIterator node(int32_t objectID) const {
    bool found = false;
    DWLayoutIterator iterator = dialog.layout().findLayoutObjectWithID(objectID, &found);
    EXPECT_TRUE(found) << objectID;
    return iterator;
  }
  // Queues a look at the running dialog.
  void whileShown(std::function<void()> look) { TBXUICallback("", std::move(look)); }
  // Queues moving the focus into a field of the running dialog, its text selected, so that what
  // is typed next replaces it.
  void focusField(int32_t objectID) {
    whileShown([this, objectID] { dialog.configDialog()->updateFocus(objectID); });
  }

  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
  ConfigurationDialog dialog;
};

// The native window object of the key window, which may be a message or add dialog.
inline DynamicCocoaWindow_Mailvane_Plus *keyDialog() {
  return dynamic_cast<DynamicCocoaWindow_Mailvane_Plus *>(NSApp->keyWindow()->delegate());
}
// The text of a label or field of the key window.
inline std::string keyDialogText(long objectID) {
  auto *control = dynamic_cast<NSControl *>(keyDialog()->control(objectID));
  return control == nullptr ? "?" : text(control->stringValue().get());
}
// The text of the message dialog in front.
inline std::string messageText() {
  return keyDialogText(101);
}

inline std::string modificationStamp(const fs::path &file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0)
    return "missing";
  return std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

} // namespace dw_native_test
