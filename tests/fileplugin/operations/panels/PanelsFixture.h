// The file plug-in linked into an in-process host with its panel functions, a folder of items to
// choose from (plain, hidden and invisible files, a package, a folder, an alias), and the
// user-action driver that answers the panels.
#pragma once

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/operations/contents/DefaultFile.h"
#include "fileplugin/operations/panels/FilePanels.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <AppKit/AppKit.h>
#include <AppKit/AppKitText.h>
#include <CoreServices/CoreServices.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

namespace panels_test {

namespace fs = std::filesystem;
using tbx_host::CalculationValue;
using tbx_test::hfsOf;

// Gives the panel tests a plug-in, a folder with known items and short ways to play the user. A
// test first queues answers with choose, browse or cancel, then runs a function with call or a
// script step with step, and finally looks at lastPanel or reports. The queue, the panel records
// and the captured log are shared across the process, so the constructor empties them and the
// destructor fails a test that left an answer unused.
inline std::vector<std::string> &pluginLogMessages() {
  static std::vector<std::string> messages;
  return messages;
}

inline void capturePluginLog(int16_t, const char *, const char *message) {
  pluginLogMessages().emplace_back(message);
}

class PanelsTest : public ::testing::Test {
protected:
  // A derived fixture picks the application type through this parameter. ASSERT macros return from
  // the function and cannot be used in a constructor, hence EXPECT below.
  explicit PanelsTest(uint8_t appType = 1) : plugin_(57, appType) {
    using namespace varnel;
    tbx_test::wireVarnelPlugin();
    plugin_.scratch().set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    pluginLogMessages().clear();
    varnel::replacePluginLogWriter(capturePluginLog);
    TBXUIReset();
    TBXResetShownPanels();
    folder = plugin_.scratch().root() / "files";
    tbx_test::writeFile(folder / "a.txt", "a");
    tbx_test::writeFile(folder / "b.txt", "b");
    tbx_test::writeFile(folder / "c.csv", "c");
    tbx_test::writeFile(folder / ".dot.txt", "dot");
    tbx_test::writeFile(folder / "flagged.txt", "flagged");
    // Unlike .dot.txt, this file has an ordinary name and is hidden by its Finder information
    // alone.
    unsigned char info[32] = {};
    info[8] = 0x40; // the Finder's invisible flag
    EXPECT_EQ(setxattr((folder / "flagged.txt").c_str(), kTBXFinderInfoAttributeName, info,
                       sizeof info, 0),
              0);
    tbx_test::writeFile(folder / "Tool.app" / "Contents" / "Info.plist", "plist");
    fs::create_directories(folder / "sub");
    // Comes after a.txt is written, because the bookmark is made from an existing file.
    makeAlias(folder / "a.txt", folder / "a alias");
  }
  ~PanelsTest() override {
    // Checked before the reset below, which would hide what was left over.
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    TBXUIReset();
    TBXResetShownPanels();
    varnel::replacePluginLogWriter(nullptr);
  }

  // Makes an alias by writing bookmark data of the target into a file at the alias path. NO says
  // that the path is not a folder, since nothing exists there yet to tell. Being a void function,
  // it may use ASSERT.
  static void makeAlias(const fs::path &target, const fs::path &alias) {
    NSRef<CFURLRef> targetURL =
        NSURL::fileURLWithPath(NSString::stringWithUTF8String(target.c_str()).get());
    NSRef<CFURLRef> aliasURL =
        NSURL::fileURLWithPath(NSString::stringWithUTF8String(alias.c_str()).get(), NO);
    NSRef<CFDataRef> bookmark = NSURL::bookmarkDataWithOptions(
        targetURL.get(), NSURLBookmarkCreationSuitableForBookmarkFile, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bookmark);
    ASSERT_TRUE(NSURL::writeBookmarkData(bookmark.get(), aliasURL.get(), 0, nullptr));
  }

  std::string path(const std::string &name) const { return (folder / name).string(); }
  std::string hfs(const std::string &name) const { return hfsOf(folder / name); }

  static void choose(std::vector<std::string> paths) {
    TBXUIQueue({TBXUIActionKind::ChooseFiles, "", "", std::move(paths), 0, 0, {}});
  }
  static void browse(const std::string &folderPath) {
    TBXUIQueue({TBXUIActionKind::BrowseFolder, "", "", {folderPath}, 0, 0, {}});
  }
  static void cancel() { TBXUIQueue({TBXUIActionKind::CancelPanel, "", "", {}, 0, 0, {}}); }

  std::string call(const std::string &name, const std::vector<std::string> &parameters) {
    return plugin_.call(name, parameters);
  }
  // The step's result is turned into text, so errors compare as they do for call.
  std::string step(const std::string &name, const std::vector<CalculationValue> &parameters) {
    return plugin_.harness().performStep(name, parameters).value.asText();
  }

  // The last panel shown.
  static TBXPanelRecord lastPanel() {
    const std::vector<TBXPanelRecord> shown = TBXShownPanels();
    // back() on an empty vector is undefined, so having shown no panel gives an empty record.
    return shown.empty() ? TBXPanelRecord{} : shown.back();
  }
  // The refusals the driver reported since the last look, emptied.
  static std::string reports() {
    std::string all;
    for (const std::string &line : TBXUIReports())
      all += line + "\n";
    TBXUIReset();
    return all;
  }

  tbx_test::LinkedVarnelPlugin plugin_;
  fs::path folder;
};

} // namespace panels_test
