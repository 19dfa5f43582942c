// The message and input dialogs: their layouts against golden dumps, and modal runs answered by
// scripted keys and clicks through the headless AppKit stand-in.
#include "mailplugin/gui/MessageInputDialogs.h"

#include <cstdlib>

#include "mailplugin/gui/DW_LayoutDump.h"
#include "tests/mailplugin/gui/NativeDialogTestSupport.h"

namespace dw_native_test {
namespace {

// The golden files lie in the source tree, so an update run changes the sources themselves.
const fs::path kGolden = fs::path(TBX_SOURCE_DIR) / "tests/mailplugin/gui/golden";

class MessageInputDialogs : public ::testing::Test {
protected:
  // The fixed font set here is what keeps the measured sizes in the golden dumps the same from one
  // machine to another.
  void SetUp() override { startHeadlessDialogs(scratch); }
  // The checks come before the resets that would clear what they look at. The first report is read
  // only when the expectation fails, so front() is not called on an empty list. The rest puts back
  // settings that live outside the fixture and would reach the next test.
  void TearDown() override {
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
    TBXUIReset();
    TBXSetFailingClasses({});
    setDebugMode(debugModeOff, u(""), u(""), u(""));
  }
  // TearDown switches debug mode off again, so a test need not do it.
  void debugOn() { setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0")); }
  // Compares with the golden file, or rewrites it under TBX_UPDATE_GOLDEN=1.
  void expectGolden(const std::string &name, const std::string &dump) {
    const fs::path file = kGolden / name;
    const char *update = std::getenv("TBX_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the file. The comparison below still runs and then reads
    // back what was just written.
    if (update != nullptr && std::string(update) == "1")
      tbx_test::writeFile(file, dump);
    EXPECT_EQ(dump, tbx_test::readFile(file)) << name;
  }

  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
};

// The cast lets tests loop over the types as numbers and also pass one that does not exist, such
// as 9.
DWMessageDialogType typeOf(int value) {
  return static_cast<DWMessageDialogType>(value);
}

// Sizes and positions exist only after layoutWindow, so it has to come before the dump. The
// caller's layout is changed by this.
std::string laidOut(DWLayout &layout) {
  layout.layoutWindow(nullptr);
  return describeLayout(layout);
}

// Each node's ID with its button keys: D default (Return), E Escape, C closes.
std::string buttonKeys(const DWLayout &layout) {
  std::string keys;
  // The walk covers nested nodes too, in layout order. In the result, "103 1DC" means that node
  // 103 is not a button, while button 1 is the default and closes the window. A button's ID is
  // also the answer its dialog returns.
  for (auto node = layout.root(); node != layout.end(); ++node) {
    keys += std::to_string(node->objectID());
    if (node->type() == dwloButton) {
      keys += node->hasFeature(dwFeatureButtonDefault) ? "D" : "";
      keys += node->hasFeature(dwFeatureButtonCancel) ? "E" : "";
      keys += node->hasFeature(dwFeatureButtonCloses) ? "C" : "";
    }
    keys += " ";
  }
  return keys;
}

TEST_F(MessageInputDialogs, MessageLayoutsMatchTheirDumpsForEveryTypeWithAndWithoutCheckBox) {
  std::string dump;
  // Each type is dumped twice into one string, first without and then with the check box, so a
  // single golden file covers sixteen layouts.
  for (int type = 0; type <= 7; ++type) {
    for (bool check : {false, true}) {
      DWLayout layout;
      declareMessageDialogLayout(layout, u("The message was sent."), typeOf(type), nullptr, check,
                                 nullptr, 0);
      dump += "type " + std::to_string(type) + (check ? " with check box\n" : "\n");
      dump += buttonKeys(layout) + "\n" + laidOut(layout);
    }
  }
  expectGolden("message-dialogs.txt", dump);
  // These lines hold even when the golden file is being rewritten, which would accept any dump.
  // They fix the button order and keys: in type 3, "2DC 1C" makes Cancel the default and leaves OK
  // without a key.
  EXPECT_NE(dump.find("type 0\n100 101 102 103 1DC 104 \n"), std::string::npos);
  // With a check box, node 90 comes ahead of the button and the trailing node 104 is gone.
  EXPECT_NE(dump.find("type 0 with check box\n100 101 102 90 103 1DC \n"), std::string::npos);
  EXPECT_NE(dump.find("type 2\n100 101 102 103 2EC 1DC \n"), std::string::npos);
  EXPECT_NE(dump.find("type 3\n100 101 102 103 2DC 1C \n"), std::string::npos);
  EXPECT_NE(dump.find("type 5\n100 101 102 103 4DC 3C \n"), std::string::npos);
  EXPECT_NE(dump.find("type 6 with check box\n100 101 90 102 3DC 4C 103 2EC \n"),
            std::string::npos);
  EXPECT_NE(dump.find("type 7\n100 101 102 3C 4DC 103 2EC \n"), std::string::npos);
}

// With no width given, a text of one line is limited to 400, while a text holding a carriage
// return or line feed gets a maximum of 0. A given width wins in both cases, as the two-line text
// with 600 shows.
TEST_F(MessageInputDialogs, TheLabelWrapsAOneLineTextKeepsOwnLinesAndTakesAGivenWidth) {
  // One unbroken run of 300 letters, far wider than 400, so the limit has to take effect.
  const std::string longLine(300, 'w');
  const struct {
    std::string text;
    int width;
    int32_t maxWidth;
  } cases[] = {
      {"Short.", 0, 400},
      {longLine, 0, 400},
      {"First line\rsecond line", 0, 0},
      {"First line\nsecond line", 0, 0},
      {longLine, 250, 250},
      {"Two\rlines", 600, 600},
  };
  for (const auto &example : cases) {
    DWLayout layout;
    declareMessageDialogLayout(layout, u(example.text.c_str()), DWMessageOK, nullptr, false,
                               nullptr, example.width);
    laidOut(layout);
    bool found = false;
    DWLayoutIterator label = layout.findLayoutObjectWithID(101, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(label->maxWidth(), example.maxWidth) << example.text.substr(0, 20);
    // A maximum of 0 stands for no limit, so there is nothing to compare the width with.
    if (example.maxWidth != 0) {
      EXPECT_LE(label->width(), example.maxWidth);
    }
  }
  DWLayout wrapped;
  declareMessageDialogLayout(wrapped, u(longLine.c_str()), DWMessageOK, nullptr, false, nullptr, 0);
  laidOut(wrapped);
  // A height above 20 is more than a single line takes in the fixed font.
  EXPECT_GT(wrapped.findLayoutObjectWithID(101, nullptr)->height(), 20) << "wrapped at 400";

  DWLayout titled;
  ucstring title = u("Mail");
  declareMessageDialogLayout(titled, u("x"), DWMessageOK, &title, false, nullptr, 0);
  EXPECT_EQ(utf8(titled.title()), "Mail");
}

TEST_F(MessageInputDialogs, TheInputLayoutMatchesItsDump) {
  DWLayout layout;
  ucstring title = u("Server");
  declareInputDialogLayout(layout, u("Host name:"), u("smtp.example.invalid"), true, &title, 0);
  EXPECT_TRUE(layout.resizableRight());
  EXPECT_FALSE(layout.resizableDown());
  EXPECT_TRUE(layout.liveResize());
  EXPECT_EQ(utf8(layout.title()), "Server");
  // Cancel is placed before OK. Escape answers 2 and Return answers 1.
  EXPECT_EQ(buttonKeys(layout), "100 101 95 102 103 2EC 1DC ");
  EXPECT_TRUE(layout.findLayoutObjectWithID(95, nullptr)->hasFeature(dwFeatureEditPassword));
  expectGolden("input-dialog.txt", laidOut(layout));
}

TEST_F(MessageInputDialogs, ReturnEscapeAndClicksAnswerTheButtonsOfEachType) {
  // Both arrays are indexed by dialog type. A 0 in the second marks a type without an Escape
  // button. Type 5, for example, answers Return with 4 because No is its default, and does not
  // answer Escape.
  const int returnAnswers[] = {1, 2, 1, 2, 3, 4, 3, 4};
  const int escapeAnswers[] = {0, 0, 2, 0, 4, 0, 2, 2};
  // The first button of each row is also the one clicked when Escape has no effect, so its ID is
  // the expected answer there.
  const std::vector<std::vector<std::pair<const char *, int>>> buttons = {
      {{"OK", 1}},
      {{"Cancel", 2}},
      {{"Cancel", 2}, {"OK", 1}},
      {{"Cancel", 2}, {"OK", 1}},
      {{"No", 4}, {"Yes", 3}},
      {{"No", 4}, {"Yes", 3}},
      {{"Yes", 3}, {"No", 4}, {"Cancel", 2}},
      {{"Yes", 3}, {"No", 4}, {"Cancel", 2}},
  };
  for (int type = 0; type <= 7; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    TBXUIKey("", "Return");
    EXPECT_EQ(simpleMessageDialog(u("Question?"), 0, typeOf(type)), returnAnswers[type]);

    // Without an Escape button, Escape leaves the dialog up until a button is clicked.
    TBXUIKey("", "Escape");
    // The click is queued behind the Escape key. If Escape did close the dialog, the click would
    // be left over and the count below would not be 0.
    if (escapeAnswers[type] == 0)
      TBXUIClick("", buttons[type].front().first);
    EXPECT_EQ(simpleMessageDialog(u("Question?"), 0, typeOf(type)),
              escapeAnswers[type] != 0 ? escapeAnswers[type] : buttons[type].front().second);
    // A leftover action would answer the next dialog of the loop and blur which type had failed.
    EXPECT_EQ(TBXUIPendingCount(), 0u);

    for (const auto &[caption, id] : buttons[type]) {
      TBXUIClick("", caption);
      EXPECT_EQ(simpleMessageDialog(u("Question?"), 0, typeOf(type)), id) << caption;
    }
  }
  // Type 9 is outside the known range and falls back to the single OK button.
  TBXUIClick("", "OK");
  EXPECT_EQ(simpleMessageDialog(u("Unknown type"), 0, typeOf(9)), 1) << "shown as type 0";
}

// A missing or blank text gives the default caption, and spaces around a given text are trimmed.
TEST_F(MessageInputDialogs, TheCheckBoxResultComesBackAndHasItsDefaultText) {
  const struct {
    const char *checkText;
    bool given;
    const char *caption;
    bool click;
  } cases[] = {
      {"", true, "Do not show this dialog again.", true},
      {"   ", true, "Do not show this dialog again.", false},
      {"", false, "Do not show this dialog again.", true},
      {"  Remember my answer ", true, "Remember my answer", true},
  };
  for (const auto &example : cases) {
    // The two types place the check box differently in the layout, and Return answers 1 for the
    // first and 3 for the second.
    for (int type : {0, 6}) {
      SCOPED_TRACE(std::string(example.caption) + " type " + std::to_string(type));
      ucstring checkText = u(example.checkText);
      // The flag starts as the opposite of the expected result, so it must really be written. In
      // the second case it starts as true and two clicks still end in false, which shows that the
      // box opens unticked whatever the flag held.
      bool checked = !example.click;
      // A click on a caption that is not there is reported and fails the test.
      TBXUIClick("", example.caption);
      if (!example.click)
        TBXUIClick("", example.caption);
      TBXUIKey("", "Return");
      EXPECT_EQ(messageDialog(u("Sure?"), typeOf(type), nullptr, &checked,
                              example.given ? &checkText : nullptr, 0),
                type == 0 ? 1 : 3);
      EXPECT_EQ(checked, example.click) << "clicked once: ticked; twice: not";
    }
  }
}

// The secure field of the key window, or null.
NSSecureTextField *secureFieldOf(NSView *view) {
  if (view == nullptr)
    return nullptr;
  if (auto *secure = dynamic_cast<NSSecureTextField *>(view))
    return secure;
  // The search goes depth first and returns the first match. The pointer is borrowed from the view
  // tree, so it is of use only while the window keeps that tree.
  for (const auto &child : view->subviews()) {
    if (NSSecureTextField *found = secureFieldOf(child.get()))
      return found;
  }
  return nullptr;
}

// The text is typed without naming a control, so it reaches the edit only if the dialog opens with
// the focus there.
TEST_F(MessageInputDialogs, TheInputDialogAnswersTheButtonWithTheFieldsText) {
  ucstring value = u("");
  TBXUIType("", "smtp.example.invalid");
  TBXUIKey("", "Return");
  EXPECT_EQ(inputDialog(u("Host:"), &value, false, nullptr, 0), 1) << "typed into edit 95";
  EXPECT_EQ(utf8(value), "smtp.example.invalid");

  value = u("kept as it stands");
  // Cancel and Escape both answer 2 and leave the caller's string as it was.
  TBXUIClick("", "Cancel");
  EXPECT_EQ(inputDialog(u("Host:"), &value, false, nullptr, 0), 2);
  EXPECT_EQ(utf8(value), "kept as it stands");

  value = u("preset");
  TBXUIKey("", "Escape");
  EXPECT_EQ(inputDialog(u("Host:"), &value, false, nullptr, 0), 2);
  EXPECT_EQ(utf8(value), "preset");

  // This click must stay unused: without a string to fill, the call returns 0 and shows nothing.
  // The count of 1 proves that, and the reset then keeps TearDown from reporting the leftover.
  TBXUIClick("", "OK");
  EXPECT_EQ(inputDialog(u("Host:"), nullptr, false, nullptr, 0), 0) << "no value: no dialog";
  EXPECT_EQ(TBXUIPendingCount(), 1u);
  TBXUIReset();
}

TEST_F(MessageInputDialogs, APasswordIsTypedIntoASecureFieldAndNeverLogged) {
  debugOn();
  ucstring value = u("");
  bool secure = false;
  // The view tree can be examined only while the dialog is up, so the callback stores its finding
  // for a check after the run.
  TBXUICallback("", [&] { secure = secureFieldOf(NSApp->keyWindow()->contentView()) != nullptr; });
  TBXUIType("", "s3cret-Passw0rd");
  TBXUIKey("", "Return");
  EXPECT_EQ(inputDialog(u("Password:"), &value, true, nullptr, 0), 1);
  EXPECT_TRUE(secure);
  EXPECT_EQ(utf8(value), "s3cret-Passw0rd");

  // The second run is the counterpart: without the password flag the typed text does appear in the
  // log. The missing password is therefore not just a sign that nothing was logged.
  value = u("");
  TBXUIType("", "plain text");
  TBXUIKey("", "Return");
  EXPECT_EQ(inputDialog(u("Name:"), &value, false, nullptr, 0), 1);

  const std::string logs = debugLogs();
  EXPECT_NE(logs.find("Input Dialog: Password:; Result: [CENSORED]"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("s3cret"), std::string::npos);
  EXPECT_NE(logs.find("Input Dialog: Name:; Result: plain text"), std::string::npos);
}

TEST_F(MessageInputDialogs, ADialogThatCannotBeBuiltAnswersZeroAndSaysSoInTheLog) {
  debugOn();
  // Without a native window maker no dialog can be built.
  setDWCocoaWindowMaker({});
  // The flag starts as true so that a change made on the failure path would show.
  bool checked = true;
  EXPECT_EQ(messageDialog(u("Cannot show"), DWMessageOK, nullptr, &checked, nullptr, 0), 0);
  EXPECT_TRUE(checked) << "left untouched";
  ucstring value = u("before");
  EXPECT_EQ(inputDialog(u("Cannot ask"), &value, false, nullptr, 0), 0);
  // Unlike the check box flag, the input string is emptied when the dialog cannot be built.
  EXPECT_TRUE(value.empty());
  const std::string logs = debugLogs();
  EXPECT_NE(logs.find("Message Dialog: Cannot show"), std::string::npos);
  EXPECT_NE(logs.find("Could not build Message Dialog!"), std::string::npos);
  EXPECT_NE(logs.find("Could not build Input Dialog!"), std::string::npos);
  // The maker is not part of the fixture, so it is put back for whatever runs next.
  installDynamicCocoaWindows();
}

TEST_F(MessageInputDialogs, SnapshotsOfTheEightMessageDialogsAndTheInputDialogHaveTheirSize) {
  const fs::path folder = fs::path(TBX_BUILD_DIR) / "snapshots";
  fs::create_directories(folder);
  // The script prints width and height for each image path, one per line. Paths are appended in
  // the order the dialogs run, so the output lines up with the sizes collected in `expected`.
  std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                   "import sys\nfrom PIL import Image\nfor path in "
                                   "sys.argv[1:]:\n  print(*Image.open(path).size)"};
  std::string expected;
  auto snapshot = [&](const std::string &name) {
    const std::string path = (folder / (name + ".png")).string();
    // Without this, a picture left by an earlier run could stand in for one that was not written.
    fs::remove(path);
    // The frame is read just before the snapshot action, while the same dialog is up, and is cut
    // to whole numbers to match the script's output.
    TBXUICallback("", [&expected] {
      const NSRect frame = NSApp->keyWindow()->frame();
      expected += std::to_string(long(frame.size.width)) + " " +
                  std::to_string(long(frame.size.height)) + "\n";
    });
    TBXUIQueue(act(TBXUIActionKind::Snapshot, "", {path}));
    args.push_back(path);
  };
  for (int type = 0; type <= 7; ++type) {
    snapshot("message-dialog-" + std::to_string(type));
    TBXUIKey("", "Return");
    bool checked = false;
    // A text this long makes the label wrap, so the pictures show more than one line.
    ucstring longText = u("The message could not be sent because the server refused the sender "
                          "address; check the address in the preferences.");
    EXPECT_NE(
        messageDialog(longText, typeOf(type), nullptr, type >= 6 ? &checked : nullptr, nullptr, 0),
        0);
  }
  snapshot("input-dialog");
  TBXUIKey("", "Return");
  ucstring value = u("smtp.example.invalid");
  EXPECT_EQ(inputDialog(u("Host name:"), &value, false, nullptr, 0), 1);

  // One run of the script reads all nine pictures. A missing file makes the output differ, and the
  // script's errors are then shown.
  const auto sizes = tbx_test::runPeer(args);
  EXPECT_EQ(sizes.output, expected) << sizes.errors;
}

} // namespace
} // namespace dw_native_test
