// The save and contents panels, cancelling and refusing every panel, and a panel asked for from a
// second thread.
#include "tests/fileplugin/operations/panels/PanelsFixture.h"

#include "fileplugin/operations/panels/PanelEntries.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace panels_test;

using SavePanel = PanelsTest;
using ContentsPanel = PanelsTest;
using AllPanels = PanelsTest;

// Answers the save and contents panels through the queue, then checks the text returned and the
// recorded panel. Each call that opens a panel needs its answer queued beforehand. The three
// aliases name one fixture, so they only group the tests. The thread test serves the main run loop
// while another thread waits for its panel, and the last fixture loads the plug-in with
// application type 3, where functions and steps answer -4251 and write to the log instead of
// showing a panel.
TEST_F(SavePanel, TheNameChosenComesBackAndTheDefaultsReachThePanel) {
  choose({path("new.txt")});
  EXPECT_EQ(call("VnFile_SaveFileDialog", {"", "", "Report.txt", hfsOf(folder)}), hfs("new.txt"));
  const TBXPanelRecord panel = lastPanel();
  EXPECT_EQ(panel.kind, "save");
  EXPECT_EQ(panel.message, "Select a file.");
  EXPECT_EQ(panel.prompt, "Save");
  EXPECT_EQ(panel.title, "Save"); // the panel's own: none is given
  EXPECT_TRUE(panel.allowedFileTypes.empty());
  EXPECT_EQ(panel.directory, folder.string());
  EXPECT_TRUE(panel.showsHiddenFiles);
  EXPECT_FALSE(panel.treatsFilePackagesAsDirectories);

  // The proposed name as the panel held it before the choice.
  std::string proposed;
  // Runs while the panel is open, ahead of the cancel queued after it. If the modal window is not
  // a save panel the cast gives null, proposed stays empty and the check below fails.
  TBXUIQueue({TBXUIActionKind::Callback, "", "", {}, 0, 0, [&proposed] {
                auto *shown = dynamic_cast<NSSavePanel *>(NSApp->modalWindow());
                if (shown != nullptr)
                  proposed = appkit::utf8Of(shown->nameFieldStringValue().get());
              }});
  cancel();
  EXPECT_EQ(call("VnFile_SaveFileDialog", {"-HideInvisibles", "Save where?", "Report.txt"}),
            "$$-1");
  EXPECT_EQ(proposed, "Report.txt");
  EXPECT_EQ(lastPanel().message, "Save where?");
  EXPECT_FALSE(lastPanel().showsHiddenFiles);

  choose({path("step.txt")});
  EXPECT_EQ(step("Show Save File Dialog",
                 {CalculationValue::text(""), CalculationValue::text("Where?"),
                  CalculationValue::text(""), CalculationValue::text(hfsOf(folder))}),
            hfs("step.txt"));
  // The record holds the name after the choice, which is why the proposed name had to be read by a
  // callback above.
  EXPECT_EQ(lastPanel().nameFieldStringValue, "step.txt");
}

TEST_F(SavePanel, NothingInsideAPackageUnlessPackagesAreFolders) {
  // A refused choice ends as -1, the same as a cancel, so the driver's report is what proves the
  // reason.
  choose({path("Tool.app/new.txt")});
  EXPECT_EQ(call("VnFile_SaveFileDialog", {"", ""}), "$$-1");
  EXPECT_NE(reports().find("inside the package"), std::string::npos);
  choose({path("Tool.app/new.txt")});
  EXPECT_EQ(call("VnFile_SaveFileDialog", {"-OpenPackages", ""}),
            hfsOf(folder / "Tool.app" / "new.txt"));
}

TEST_F(ContentsPanel, TheChosenFileIsReadNativelyWithItsLineEndingsUnlessAskedToConvert) {
  // "é" in Mac Roman, then CR LF, LF and CR line endings.
  tbx_test::writeFile(folder / "roman.txt", "caf\x8E\r\nb\nc\rd");
  choose({path("roman.txt")});
  // Without an encoding switch, byte 8E is read as Mac Roman and comes back as UTF-8 C3 A9.
  EXPECT_EQ(call("VnFile_ContentsDialog", {""}), "caf\xC3\xA9\r\nb\nc\rd");
  EXPECT_EQ(lastPanel().message, "Select a file.");
  EXPECT_EQ(lastPanel().prompt, "Select");
  choose({path("roman.txt")});
  // CR LF becomes a single CR, the lone LF becomes CR and the lone CR stays, so each line break
  // ends up one character long.
  EXPECT_EQ(call("VnFile_ContentsDialog", {"-ConvertToTbsLinebreaks", "Which?", hfsOf(folder)}),
            "caf\xC3\xA9\rb\rc\rd");
  EXPECT_EQ(lastPanel().message, "Which?");

  tbx_test::writeFile(folder / "utf8.txt", "caf\xC3\xA9\nx");
  choose({path("utf8.txt")});
  EXPECT_EQ(call("VnFile_ContentsDialog", {"-Encoding=UTF-8"}), "caf\xC3\xA9\nx");
  // The fifth value is the conversion box: 0 keeps the LF, 1 turns it into CR.
  for (double convert : {0.0, 1.0}) {
    choose({path("utf8.txt")});
    EXPECT_EQ(
        step("Get File Contents with Dialog",
             {CalculationValue::text(""), CalculationValue::text(""), CalculationValue::text(""),
              CalculationValue::number(1), CalculationValue::number(convert)}),
        convert == 1 ? "caf\xC3\xA9\rx" : "caf\xC3\xA9\nx");
  }
}

TEST_F(ContentsPanel, AChosenFileThatCannotBeReadGivesTheReadersCode) {
  // A link can be created without its target. The switch lets the link itself be chosen, so the
  // failure comes from reading: -43, file not found.
  fs::create_symlink(folder / "gone.txt", folder / "dangling");
  choose({path("dangling")});
  EXPECT_EQ(call("VnFile_ContentsDialog", {"-DontResolveAlias"}), "$$-43");
}

TEST_F(AllPanels, CancellingGivesMinusOneAndTooFewParametersMinusFifty) {
  const char *functions[] = {"VnFile_SelectFileDialog", "VnFile_SelectFolderDialog",
                             "VnFile_SaveFileDialog", "VnFile_ContentsDialog"};
  for (const char *function : functions) {
    cancel();
    EXPECT_EQ(call(function, {"", ""}), "$$-1") << function;
  }
  // Four cancelled panels so far; the same count at the end shows that calls with too few
  // parameters are refused before a panel opens.
  EXPECT_EQ(TBXShownPanels().size(), 4u);
  using varnel::Implementation;
  const std::pair<Implementation, int16_t> twoAtLeast[] = {
      {varnel::selectFileDialogImpl, 4271},   {varnel::selectFileDialogImpl, 7271},
      {varnel::selectFolderDialogImpl, 4272}, {varnel::selectFolderDialogImpl, 7272},
      {varnel::saveFileDialogImpl, 4264},     {varnel::saveFileDialogImpl, 7264}};
  for (const auto &[implementation, id] : twoAtLeast) {
    EXPECT_EQ(tbx_test::callDirectly(implementation, id, {}), "$$-50") << id;
    EXPECT_EQ(tbx_test::callDirectly(implementation, id, {""}), "$$-50") << id;
  }
  // One parameter is enough for the contents panel, so only the empty list is too short.
  for (int16_t id : {4202, 7202})
    EXPECT_EQ(tbx_test::callDirectly(varnel::contentsDialogImpl, id, {}), "$$-50") << id;
  EXPECT_EQ(TBXShownPanels().size(), 4u);
}

TEST_F(AllPanels, APanelAskedForFromASecondThreadRunsOnTheMainThread) {
  std::atomic<bool> ranOnMainThread = false;
  TBXUIQueue({TBXUIActionKind::Callback, "", "", {}, 0, 0, [&ranOnMainThread] {
                ranOnMainThread = NSObject::isMainThread();
              }});
  choose({path("a.txt")});
  ASSERT_TRUE(NSObject::isMainThread());
  std::atomic<bool> finished = false;
  // Starts at a value other than the expected 0, so success shows that the call's result arrived.
  int32_t status = 1;
  NSRef<CFMutableStringRef> chosen =
      NSRef<CFMutableStringRef>::adopt(CFStringCreateMutable(nullptr, 0));
  std::thread caller([&] {
    status = varnel::runSelectFilePanel("", CFSTR("Pick"), nullptr, nullptr, nullptr, chosen.get());
    // Set after status, then the main run loop is woken so that it notices without waiting out its
    // 0.05 seconds.
    finished = true;
    CFRunLoopWakeUp(CFRunLoopGetMain());
  });
  // The main thread serves its run loop until the hand-over is done (an empty loop returns at
  // once, before the caller has queued anything); the bound holds on a busy machine.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!finished && std::chrono::steady_clock::now() < giveUp)
    if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true) == kCFRunLoopRunFinished)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The thread writes to locals of this test by reference, so it must end before they are read.
  caller.join();
  EXPECT_TRUE(ranOnMainThread);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(appkit::utf8Of(chosen.get()), hfs("a.txt"));
}

class PanelsWithoutInterface : public PanelsTest {
protected:
  PanelsWithoutInterface() : PanelsTest(3) {}
};

TEST_F(PanelsWithoutInterface, EveryFunctionAndStepIsRefusedWithoutShowingAPanel) {
  // No answers are queued, as nothing would take them and the fixture would then report them as
  // left over.
  for (const char *function : {"VnFile_SelectFileDialog", "VnFile_SelectFolderDialog",
                               "VnFile_SaveFileDialog", "VnFile_ContentsDialog"})
    EXPECT_EQ(call(function, {"", ""}), "$$-4251") << function;
  const auto text = CalculationValue::text("");
  for (const char *name : {"Show Select File Dialog", "Show Select Folder Dialog",
                           "Show Save File Dialog", "Get File Contents with Dialog"})
    EXPECT_EQ(step(name, {text, text, text}), "$$-4251") << name;
  EXPECT_TRUE(TBXShownPanels().empty());
  // Four functions and four steps, one message each.
  ASSERT_EQ(pluginLogMessages().size(), 8u);
  for (const std::string &message : pluginLogMessages())
    EXPECT_NE(message.find("function is not available, as it makes use of Graphic User "
                           "Interface (GUI)."),
              std::string::npos)
        << message;
}

} // namespace
