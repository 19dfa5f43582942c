// The entry's life cycle: init answers, start-up and shut-down logs by host kind, idle hand-over,
// get-string answers, the dialog guard and the two-button alert.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/PluginWiring.h"
#include "fileplugin/core/SystemServices.h"

#include <AppKit/AppKit.h>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using tbx_test::LinkedVarnelPlugin;

// One captured log call. The strings are copies, so a line stays readable after the writer has
// returned.
struct PluginLogLine {
  int16_t kind;
  std::string tag;
  std::string message;
};

// The log writer is a plain function with no context argument, so the lines live in a static that
// it can reach. They outlast a single test, which is why SetUp clears them.
std::vector<PluginLogLine> &pluginLog() {
  static std::vector<PluginLogLine> lines;
  return lines;
}

void capturePluginLog(int16_t kind, const char *tag, const char *message) {
  pluginLog().push_back({kind, tag, message});
}

// Each test runs with the plug-in's log writer swapped for one that records lines in memory. The
// writer is replaced before any plug-in is built, because start-up already logs.
class LifeCycle : public ::testing::Test {
protected:
  void SetUp() override {
    pluginLog().clear();
    varnel::replacePluginLogWriter(capturePluginLog);
  }
  // Writer and wiring are process-wide. The idle test installs a counting drop handler that would
  // otherwise remain in place for later tests.
  void TearDown() override {
    varnel::replacePluginLogWriter(nullptr);
    tbx_test::wireVarnelPlugin();
  }
  // Returns a fresh vector on each call, in the order of writing. Iterators from two calls must
  // not be mixed.
  static std::vector<std::string> messages() {
    std::vector<std::string> found;
    for (const PluginLogLine &line : pluginLog())
      found.push_back(line.message);
    return found;
  }
};

TEST_F(LifeCycle, InitAnswersByExtensionVersion) {
  // 50 and 255 are the ends of the accepted range; 49 and 256 below lie just outside it. Script
  // steps are registered from 57 on, so 56 still gets the 83 functions but no steps.
  for (int16_t version : {50, 55, 56, 57, 255}) {
    LinkedVarnelPlugin plugin(version);
    EXPECT_EQ(plugin.plugin().initAnswer, 59) << version;
    EXPECT_EQ(plugin.registrations(tbx_host::RegistryEntry::Kind::Function).size(), 83u);
    EXPECT_EQ(plugin.registrations(tbx_host::RegistryEntry::Kind::ScriptStep).size(),
              version >= 57 ? 38u : 0u);
  }
  for (int16_t version : {49, 256}) {
    LinkedVarnelPlugin plugin(version, 3);
    EXPECT_EQ(plugin.plugin().initAnswer, -1) << version;
    // The refusal is also left in the call block's result as -1, compared here as a 64-bit value
    // with all bits set.
    EXPECT_EQ(static_cast<uint64_t>(plugin.plugin().callBlock.result), ~0ull);
    EXPECT_TRUE(plugin.registrations(tbx_host::RegistryEntry::Kind::Function).empty());
  }
  // The start-up block was still written for the refused server.
  EXPECT_EQ(messages().front(), std::string(41, '*'));
}

TEST_F(LifeCycle, StartupAndShutdownLogsByHostKind) {
  const std::pair<int, std::string> kinds[] = {{3, "Tabrix Hub"},
                                               {4, "Tabrix Web Gate"},
                                               {7, "Tabrix Hub (RQHE)"},
                                               {8, "Tabrix Web Gate (TbHE)"}};
  for (const auto &[type, name] : kinds) {
    // Each host kind is compared with a complete log, so lines of the previous one must go first.
    // The plug-in then lives in a block of its own, and its shut-down lines are there once that
    // block ends.
    pluginLog().clear();
    { LinkedVarnelPlugin plugin(57, static_cast<uint8_t>(type)); }
    std::vector<std::string> expected{
        std::string(41, '*'),
        "Varnel File Plug-In 11.0.2 started running under " + name + ".",
        "Running as a 64 bit Plug-in.",
        "Internal Tb App version: 57",
        "Plug-in build number: 350",
        "Plug-in startup completed."};
    // Kind 8 logs its start-up but no line for the shut-down.
    if (type != 8)
      expected.push_back("Plug-in shutdown completed.");
    EXPECT_EQ(messages(), expected) << type;
    for (const PluginLogLine &line : pluginLog()) {
      EXPECT_EQ(line.kind, type == 4 || type == 8 ? 2 : 1);
      EXPECT_EQ(line.tag, "Varnel File Plug-In");
    }
  }
  // These host kinds go through the same start-up and shut-down without writing a line.
  for (int type : {0, 1, 2, 5, 6}) {
    pluginLog().clear();
    { LinkedVarnelPlugin plugin(57, static_cast<uint8_t>(type)); }
    EXPECT_TRUE(pluginLog().empty()) << type;
  }
}

TEST_F(LifeCycle, RegistrationProblemsOnAServerGoToThePluginLog) {
  {
    // The third argument makes the host refuse one script step as already registered. The plug-in
    // still answers 59 and stays loaded; the problem line slips in at index 5, just before the
    // completion line.
    LinkedVarnelPlugin plugin(57, 3, {{tbx_host::RegistryEntry::Kind::ScriptStep, "Copy File"}});
    EXPECT_EQ(plugin.plugin().initAnswer, 59);
    EXPECT_EQ(messages().at(5), "Varnel File Plug-In: startup problem, errorcode = " +
                                    std::to_string(tbx_host::kHostErrorAlreadyRegistered));
    EXPECT_EQ(messages().at(6), "Plug-in startup completed.");
  }
  // Taken after the block, when the plug-in has shut down. The step that was never registered
  // cannot be unregistered either, which gives the missing-function error and a count of -1, and
  // shut-down still completes.
  const std::vector<std::string> all = messages();
  const std::vector<std::string> tail(all.end() - 3, all.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "Plug-in shutdown error. Errorcode = " +
                          std::to_string(tbx_host::kHostErrorFunctionMissing),
                      "Plug-in shutdown PROBLEM: count of unregistered functions incorrect: -1",
                      "Plug-in shutdown completed."}));
  // On a server the problems go to the log alone; the list that collects problem lines elsewhere
  // stays empty.
  EXPECT_TRUE(tbx_test::problemLines().empty());
}

// Global so that the lambda put into the wiring can count without capturing anything.
int dropHandOvers = 0;

// The plug-in's wiring with the drop hand-over counted instead.
void countDropHandOvers() {
  // Starts from the full wiring and changes a single entry, so everything else in the plug-in
  // works as usual.
  varnel::PluginWiring wiring = varnel::filePluginWiring();
  wiring.runPendingDropScript = [] { ++dropHandOvers; };
  varnel::installWiring(wiring);
}

TEST_F(LifeCycle, IdleHandsOverToTheDropHandlingAtLowLevels) {
  dropHandOvers = 0;
  // Makes the first idle call arrive at a plug-in that has not been initialised; it must not reach
  // the drop handling.
  tbx_test::resetVarnelState();
  countDropHandOvers();
  TbExternCallBlock idle{};
  idle.message = externMsgIdle;
  idle.parameter1 = 1;
  varnel::pluginEntry(&idle);
  EXPECT_EQ(dropHandOvers, 0);
  LinkedVarnelPlugin plugin;
  // Installed again after the plug-in is built, so the count does not depend on the wiring that
  // construction leaves behind.
  countDropHandOvers();
  // Five levels are sent and four hand-overs counted, so one level is held back. The total does
  // not show which one.
  for (uint8_t level : {0, 1, 2, 3, 4})
    plugin.host().sendIdle(level);
  EXPECT_EQ(dropHandOvers, 4);
  plugin.shutdown();
  // After shut-down an idle call is ignored again, as it was before the start.
  varnel::pluginEntry(&idle);
  EXPECT_EQ(dropHandOvers, 4);
  // There is no answer to check here: the test passes if a null block simply returns.
  varnel::pluginEntry(nullptr);
}

TEST_F(LifeCycle, StringAnswers) {
  LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.host().requestString(plugin.plugin(), 128), "Varnel File Plug-In");
  EXPECT_EQ(plugin.host().requestString(plugin.plugin(), 131), "Kx4q1nnYnYY");
  EXPECT_EQ(
      plugin.host()
          .requestString(plugin.plugin(), 129)
          .rfind("Varnel File Plug-In 11.0.2. This plug-in (for Tabrix 14 to 18) adds external "
                 "functions for file and folder manipulation. \nSee the plug-in documentation or "
                 "visit our site: \nhttps://",
                 0),
      0u);
  const std::string help = plugin.host().requestString(plugin.plugin(), 132);
  EXPECT_EQ(help.rfind("https://", 0), 0u);
  // The expected ending has 28 characters. A shorter help text would make the subtraction wrap and
  // substr throw.
  EXPECT_EQ(help.substr(help.size() - 28), "/fhelp/file-plugin/v9000/id=");
  EXPECT_EQ(plugin.host().requestString(plugin.plugin(), 130), "");
  EXPECT_EQ(plugin.host().requestString(plugin.plugin(), 0), "");
  // The last argument limits the answer's length, and a longer string is cut to it: 6 leaves
  // "Varnel".
  EXPECT_EQ(plugin.host().requestString(plugin.plugin(), 128, 6), "Varnel");
  EXPECT_TRUE(plugin.plugin().wantsIdle());
  EXPECT_TRUE(plugin.plugin().wantsSessionShutdown());
  EXPECT_TRUE(plugin.plugin().wantsFileShutdown());
  EXPECT_FALSE(plugin.plugin().wantsPreferences());
}

TEST_F(LifeCycle, DialogsAreRefusedWhereTheHostHasNoUserInterface) {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault,
      reinterpret_cast<const UInt8 *>(TBX_BUILD_DIR "/plugins/VarnelFile.tbplugin"),
      static_cast<CFIndex>(std::strlen(TBX_BUILD_DIR "/plugins/VarnelFile.tbplugin")), true);
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  // The URL comes from a Create function, so it is released here; the bundle does not need it any
  // more.
  CFRelease(url);
  ASSERT_NE(bundle, nullptr);
  TbExternCallBlock block{};
  block.pluginBundle = bundle;
  // The global points to a block on this function's stack, so it has to be cleared before the test
  // returns.
  varnel::gCallBlock = &block;
  for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    pluginLog().clear();
    varnel::gAppType = static_cast<uint8_t>(type);
    // Kind 8 is not refused, although it writes its log like kind 4. Do not derive one rule from
    // the other.
    const bool refused = type == 3 || type == 4 || type == 7;
    // Refusal answers -4251 and logs one warning per call; otherwise the answer is 0 and the log
    // stays empty. The two calls lead to different texts: the first names a dialog function, the
    // second a folder deletion that was not carried out.
    EXPECT_EQ(varnel::refuseWithoutGui(4264, 0), refused ? -4251 : 0) << type;
    EXPECT_EQ(varnel::refuseWithoutGui(4214, 10), refused ? -4251 : 0) << type;
    if (!refused) {
      EXPECT_TRUE(pluginLog().empty());
      continue;
    }
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "WARNING: VnFile_SaveFileDialog function is not available, as it makes use of "
                  "Graphic User Interface (GUI).",
                  "WARNING: VnFile_DeleteFolder: no GUI, so could not show security dialog to ask "
                  "if folder and all its contents should be deleted. The folder was NOT deleted.\n"
                  "Please ask Varnel Systems how to disable this dialog."}));
    EXPECT_EQ(pluginLog()[0].kind, type == 4 ? 2 : 1);
  }
  varnel::gCallBlock = nullptr;
  varnel::gAppType = 255;
  CFRelease(bundle);
}

TEST_F(LifeCycle, TheTwoButtonAlertAnswersTheChosenButton) {
  NSAlertResetRecords();
  // Answers are used up in order, one per alert. The third stands for a button this alert does not
  // have, and the function turns it into 0 instead of 3.
  NSAlertScriptResponses(
      {NSAlertFirstButtonReturn, NSAlertSecondButtonReturn, NSAlertThirdButtonReturn});
  EXPECT_EQ(varnel::showAlertWithButtons(CFSTR("Delete?"), CFSTR("Delete"), CFSTR("Cancel")), 1);
  EXPECT_EQ(varnel::showAlertWithButtons(CFSTR("Delete?"), CFSTR("Delete"), CFSTR("Cancel")), 2);
  EXPECT_EQ(varnel::showAlertWithButtons(CFSTR("Delete?"), CFSTR("Delete"), CFSTR("Cancel")), 0);
  const auto shown = NSAlertShownAlerts();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].messageText, "Delete?");
  EXPECT_EQ(shown[0].buttonTitles, (std::vector<std::string>{"Delete", "Cancel"}));
  EXPECT_EQ(shown[0].style, NSAlertStyleCritical);
}

TEST_F(LifeCycle, HostKindTable) {
  // Kinds 4 and 8 get log kind 2; the others listed, including the unknown 200, fall back to 1.
  const std::pair<int, int16_t> logKinds[] = {{0, 1}, {3, 1}, {4, 2}, {7, 1}, {8, 2}, {200, 1}};
  for (const auto &[type, kind] : logKinds)
    EXPECT_EQ(varnel::logKindForAppType(type), kind) << type;
  // An unknown kind still gets a name, with its number in it, so a start-up line can be written
  // for it.
  EXPECT_EQ(varnel::appTypeStartupName(6), "Unknown Tabrix application type: 6");
  EXPECT_EQ(varnel::appTypeStartupName(0), "Tabrix Studio Plus");
  EXPECT_EQ(varnel::appTypeStartupName(2), "Tabrix Player");
  EXPECT_EQ(varnel::appTypeStartupName(5), "Tabrix Pocket");
  EXPECT_EQ(varnel::appTypeStartupName(12), "Unknown Tabrix application type: 12");
}

} // namespace
