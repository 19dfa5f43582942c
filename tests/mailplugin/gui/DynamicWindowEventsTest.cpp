// The event entries of the dialog window: values stored before the handler runs, the handler
// called with handlingEvent set, and what follows the call (closing, opening a link).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "mailplugin/core/Debug.h"
#include "tests/mailplugin/gui/DynamicWindowTestLayout.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using namespace dw_test;
using Calls = std::vector<std::string>;
using ::testing::_;
using ::testing::Invoke;
using ::testing::StrictMock;

// Every handler entry is mocked, so a test can change the flags and strings passed by pointer as
// well as count the calls.
class MockEvents : public DWEvents {
public:
  MOCK_METHOD(void, windowShow, (), (override));
  MOCK_METHOD(void, windowCloseBoxClick, (bool *), (override));
  MOCK_METHOD(void, contextualMenuClick, (int, const ucstring &, const ucstring &), (override));
  MOCK_METHOD(void, radioControllerChange, (int), (override));
  MOCK_METHOD(void, buttonClick, (int, bool *), (override));
  MOCK_METHOD(void, hyperlinkClick, (int, ucstring *), (override));
  MOCK_METHOD(void, editChange, (int), (override));
  MOCK_METHOD(void, editKeyPress, (int, uint16_t, int16_t, bool *), (override));
  MOCK_METHOD(void, checkBoxChange, (int), (override));
  MOCK_METHOD(void, radioGroupChange, (int), (override));
  MOCK_METHOD(void, comboBoxChange, (int), (override));
  MOCK_METHOD(void, comboBoxKeyPress, (int, uint16_t, int16_t, bool *), (override));
  MOCK_METHOD(void, listBoxChange, (int, int, bool), (override));
  MOCK_METHOD(void, listBoxDoubleClick, (int, int, bool), (override));
  MOCK_METHOD(void, cameraViewDevicesChanged, (int), (override));
  MOCK_METHOD(void, cameraViewNewFrame, (int, int, int, unsigned char *), (override));
};

// Adds a mocked handler to the built dialog window. The handler is attached only after the base
// set-up has finished, so nothing that happens there can reach the mock.
class DialogEvents : public BuiltWindow {
protected:
  void SetUp() override {
    BuiltWindow::SetUp();
    window.setEventsHandler(&events);
  }
  // Strict, so a call without an expectation fails the test. Many steps below rely on this and
  // show that nothing was reported simply by setting no expectation.
  StrictMock<MockEvents> events;
};

// The close flag reaches the handler with the button's own default and is read back afterwards.
// Closing shows up as hideWindow followed by saveValues 1.
TEST_F(DialogEvents, AButtonClosesAfterItsHandlerUnlessTheHandlerSaysOtherwise) {
  EXPECT_CALL(events, buttonClick(kOK, _)).WillOnce(Invoke([this](int, bool *close) {
    EXPECT_TRUE(*close);
    EXPECT_TRUE(window.handlingEvent());
    // No native call may have been recorded yet, which proves that hiding and saving wait until
    // the handler returns.
    EXPECT_TRUE(native->calls.empty()) << "the window is still open during the handler";
  }));
  EXPECT_FALSE(window.handlingEvent());
  window.buttonClick(kOK);
  EXPECT_FALSE(window.handlingEvent());
  // takeCalls hands over the recorded calls and empties the record, so each later check sees only
  // what happened since the one before.
  EXPECT_EQ(takeCalls(), (Calls{"hideWindow", "saveValues 1"}));

  // gMock tries the newest matching expectation first, so this one governs the next click on the
  // same button.
  EXPECT_CALL(events, buttonClick(kOK, _)).WillOnce(Invoke([](int, bool *close) {
    *close = false;
  }));
  window.buttonClick(kOK);
  EXPECT_EQ(takeCalls(), Calls{});

  // This button starts with the flag false, and the handler can still turn it on and have the
  // window closed.
  EXPECT_CALL(events, buttonClick(kSmall, _)).WillOnce(Invoke([](int, bool *close) {
    EXPECT_FALSE(*close);
    *close = true;
  }));
  window.buttonClick(kSmall);
  EXPECT_EQ(takeCalls(), (Calls{"hideWindow", "saveValues 1"}));
  // With no action the mock leaves the flag alone, so the window stays open purely because of the
  // button's default.
  EXPECT_CALL(events, buttonClick(kKeep, _));
  window.buttonClick(kKeep);
  EXPECT_EQ(takeCalls(), Calls{});
}

TEST_F(DialogEvents, LeavingAnEditStoresAChangeBeforeTheHandlerSeesIt) {
  // Writing straight into the node raises no event, which gives the next exit a known text to be
  // compared with.
  node(kEdit)->mutableText() = u("same");
  // Leaving with the stored text is no change. No expectation exists yet, so a report here would
  // fail.
  window.editExit(kEdit, u("same"));
  // The node is read inside the handler: the new text must already be stored when the handler
  // looks at it.
  EXPECT_CALL(events, editChange(kEdit)).WillOnce(Invoke([this](int) {
    EXPECT_EQ(utf8(node(kEdit)->text()), "changed");
  }));
  window.editExit(kEdit, u("changed"));

  node(kNotes)->mutableItems() = {u("one"), u("two")};
  window.editExit(kNotes, ucstringlist{u("one"), u("two")});
  // A trailing empty line counts as a change: the stored two lines become three, and the handler
  // already sees all three.
  EXPECT_CALL(events, editChange(kNotes)).WillOnce(Invoke([this](int) {
    EXPECT_EQ(node(kNotes)->items(), (ucstringlist{u("one"), u("two"), u("")}));
  }));
  window.editExit(kNotes, ucstringlist{u("one"), u("two"), u("")});
  // A single-line exit on a multi-line edit, and the reverse, change nothing.
  window.editExit(kNotes, u("text"));
  window.editExit(kEdit, ucstringlist{u("lines")});
  EXPECT_EQ(utf8(node(kEdit)->text()), "changed");
}

TEST_F(DialogEvents, ChoicesAreStoredClampedAndReported) {
  // Three clicks give three reports, although the second one sets a value that is already 1. Check
  // boxes report the click, not the change.
  EXPECT_CALL(events, checkBoxChange(kCheck)).Times(3);
  window.checkBoxClick(kCheck, true);
  EXPECT_EQ(node(kCheck)->value(), 1);
  window.checkBoxClick(kCheck, true);
  window.checkBoxClick(kCheck, false);
  EXPECT_EQ(node(kCheck)->value(), 0);

  EXPECT_CALL(events, radioGroupChange(kGroup)).Times(2);
  // The group's highest value is 2, so 9 is stored as 2. The report still comes, once for each of
  // the two clicks.
  window.radioGroupClick(kGroup, 9);
  EXPECT_EQ(node(kGroup)->value(), 2);
  window.radioGroupClick(kGroup, 1);
  EXPECT_EQ(node(kGroup)->value(), 1);

  // The first button is the controller's selection already.
  window.radioButtonClick(kRadioFirst);
  // Set only after the click on the first button, so a report for that click would have failed as
  // unexpected.
  EXPECT_CALL(events, radioControllerChange(kRadios)).Times(1);
  window.radioButtonClick(kRadioSecond);
  EXPECT_EQ(node(kRadios)->value(), 1);
  // Neither clicking the selected button again nor clicking one without a controller may report,
  // which keeps the count at one.
  window.radioButtonClick(kRadioSecond);
  window.radioButtonClick(kRadioLoose);

  EXPECT_CALL(events, comboBoxChange(kCombo)).Times(4);
  window.comboBoxChange(kCombo, 0);
  EXPECT_EQ(utf8(node(kCombo)->text()), "A");
  // The index is stored clamped, 5 becoming 1, while the text remains the A of the choice before.
  window.comboBoxChange(kCombo, 5);
  EXPECT_EQ(node(kCombo)->value(), 1);
  EXPECT_EQ(utf8(node(kCombo)->text()), "A");
  // -1 means no selection: it is kept as it is and the text is emptied.
  window.comboBoxChange(kCombo, -1);
  EXPECT_EQ(node(kCombo)->value(), -1);
  EXPECT_EQ(utf8(node(kCombo)->text()), "");
  // The text overload moves the value from -1 to 1 and keeps the text as typed, in lower case.
  window.comboBoxChange(kCombo, u("b"));
  EXPECT_EQ(node(kCombo)->value(), 1);
  EXPECT_EQ(utf8(node(kCombo)->text()), "b");

  EXPECT_CALL(events, listBoxChange(kList, 1, true));
  EXPECT_CALL(events, listBoxDoubleClick(kList, 2, false));
  window.listBoxChange(kList, 1, true);
  window.listBoxDoubleClick(kList, 2, false);
  EXPECT_CALL(events, cameraViewDevicesChanged(kCamera));
  window.cameraViewDevicesChanged(kCamera);
  EXPECT_CALL(events, windowShow());
  window.windowShow();
  EXPECT_CALL(events, contextualMenuClick(kNotes, u("Current Date"), u("//")));
  window.contextualMenuClick(kNotes, u("Current Date"), u("//"));
  // These events come from the controls, so storing them must not send anything back to the native
  // window.
  EXPECT_EQ(takeCalls(), Calls{});
}

// The handler gets a flag that is already true and may withdraw it; the result of the call is that
// flag.
TEST_F(DialogEvents, TheCloseBoxAsksTheHandlerUnlessTheProgramIsClosing) {
  EXPECT_CALL(events, windowCloseBoxClick(_)).WillOnce(Invoke([](bool *allow) {
    EXPECT_TRUE(*allow);
    *allow = false;
  }));
  EXPECT_FALSE(window.windowCloseBoxClick());
  // The only expected call has been used up, so asking the handler again would fail. While the
  // program closes, the answer is true without asking.
  window.setClosingWindow(true);
  EXPECT_TRUE(window.windowCloseBoxClick());
}

TEST_F(DialogEvents, KeyPressesWriteTheAcceptFlagBack) {
  EXPECT_CALL(events, editKeyPress(kEdit, 'x', 0, _))
      .WillOnce(Invoke([](int, uint16_t, int16_t, bool *accept) {
        EXPECT_TRUE(*accept);
        *accept = false;
      }));
  bool accept = true;
  window.editKeyPress(kEdit, 'x', 0, &accept);
  EXPECT_FALSE(accept);
  // The mock leaves the flag alone, so the false passed in must come back as false and not be
  // reset to true.
  EXPECT_CALL(events, comboBoxKeyPress(kCombo, 'y', 0, _));
  accept = false;
  window.comboBoxKeyPress(kCombo, 'y', 0, &accept);
  EXPECT_FALSE(accept);
  EXPECT_CALL(events, editKeyPress(kNotes, ' ', 0, _));
  // A null flag is allowed, and the handler is still called.
  window.editKeyPress(kNotes, ' ', 0, nullptr);
  // A missing node leaves the flag as it came.
  accept = true;
  window.editKeyPress(999, 'x', 0, &accept);
  EXPECT_TRUE(accept);
  accept = false;
  // An edit's ID given to the combo box entry counts as missing too: no call, and the flag stays
  // false.
  window.comboBoxKeyPress(kEdit, 'x', 0, &accept);
  EXPECT_FALSE(accept);
}

TEST_F(DialogEvents, AnUnknownIDOrAWrongKindChangesAndCallsNothing) {
  // A snapshot of every node's value and text, joined in layout order, so a change to one that
  // should have been left alone shows up in a single comparison.
  const std::string before = [this] {
    std::string all;
    for (DWLayoutIterator position = layout.layout().begin(); position != layout.end(); ++position)
      all += std::to_string(position->value()) + utf8(position->text()) + ";";
    return all;
  }();
  // One ID has no node, the other belongs to a label, which is the wrong kind for each entry
  // called here. The cast gives the braced list a single element type.
  for (int objectID : {999, static_cast<int>(kLabel)}) {
    window.buttonClick(objectID);
    window.hyperlinkClick(objectID);
    window.editExit(objectID, u("x"));
    window.editExit(objectID, ucstringlist{u("x")});
    window.checkBoxClick(objectID, true);
    window.radioGroupClick(objectID, 1);
    window.radioButtonClick(objectID);
    window.comboBoxChange(objectID, u("x"));
    window.comboBoxChange(objectID, 1);
    window.listBoxChange(objectID, 0, false);
    window.listBoxDoubleClick(objectID, 0, false);
    window.cameraViewDevicesChanged(objectID);
  }
  std::string after;
  for (DWLayoutIterator position = layout.layout().begin(); position != layout.end(); ++position)
    after += std::to_string(position->value()) + utf8(position->text()) + ";";
  EXPECT_EQ(after, before);
  EXPECT_EQ(takeCalls(), Calls{});
}

// Uses the base fixture directly, so no handler is set. Storing and closing follow the defaults:
// the close box is allowed and the OK button closes.
TEST_F(BuiltWindow, AWindowWithoutAHandlerStillStoresAndCloses) {
  window.checkBoxClick(kCheck, true);
  EXPECT_EQ(node(kCheck)->value(), 1);
  window.editExit(kEdit, u("typed"));
  EXPECT_EQ(utf8(node(kEdit)->text()), "typed");
  EXPECT_TRUE(window.windowCloseBoxClick());
  window.buttonClick(kOK);
  EXPECT_EQ(takeCalls(), (Calls{"hideWindow", "saveValues 1"}));
  EXPECT_FALSE(window.handlingEvent());
}

// The desktop's opener replaced by a script that appends each address it gets to a file.
class HyperlinkEvents : public DialogEvents {
protected:
  void SetUp() override {
    DialogEvents::SetUp();
    const std::filesystem::path bin = scratch.root() / "bin";
    std::filesystem::create_directories(bin);
    // Must be set before the script is written, because the path becomes part of the script's
    // text.
    opened_ = scratch.root() / "opened.txt";
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_.string() << "'\n";
    // Closing flushes the text to disk; the script has to be complete before anything runs it.
    script.close();
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // PATH holds only this folder, so a lookup of the opener by name can find nothing but the
    // script. The script itself names its shell by full path.
    scratch.set("PATH", bin.string());
  }
  // What was opened once it holds the expected number of lines, waiting generously for the
  // opener, which runs on its own.
  std::string openedAfter(size_t lines) {
    std::string text;
    // At most 3000 tries with 10 ms between them, about 30 seconds. After that the text is
    // returned as it is, and the caller's comparison fails showing it.
    for (int attempt = 0; attempt < 3000; ++attempt) {
      // Opened afresh on each try. Until the script has created the file the stream yields nothing
      // and the text is empty.
      std::ifstream file(opened_);
      text.assign(std::istreambuf_iterator<char>(file), {});
      // Counting line ends rather than characters keeps a half-written address from being taken as
      // complete.
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
  std::filesystem::path opened_;
};

TEST_F(HyperlinkEvents, TheLabelsTextOpensUnlessTheHandlerEmptiesIt) {
  // Three clicks use the three actions in turn: empty the address, leave it, replace it.
  EXPECT_CALL(events, hyperlinkClick(kLink, _))
      .WillOnce(Invoke([](int, ucstring *url) {
        EXPECT_EQ(utf8(*url), "https://example.invalid/help");
        url->clear();
      }))
      .WillOnce(Invoke([](int, ucstring *) {}))
      .WillOnce(Invoke([](int, ucstring *url) { *url = u("https://example.invalid/other"); }));
  window.hyperlinkClick(kLink);
  window.hyperlinkClick(kLink);
  // One line after two clicks shows that the emptied address was not opened. Waiting here also
  // fixes the order of the lines, since openers started together could finish in either order.
  EXPECT_EQ(openedAfter(1), "https://example.invalid/help\n");
  window.hyperlinkClick(kLink);
  EXPECT_EQ(openedAfter(2), "https://example.invalid/help\nhttps://example.invalid/other\n");
  // A label that is no hyperlink opens nothing and calls nothing.
  window.hyperlinkClick(kLabel);
}

// A handler that implements only what it must.
class MinimalEvents : public DWEvents {
public:
  void buttonClick(int, bool *) override {}
};

TEST(DWEventsBase, TheBaseFrameHandlerWritesOnlyInDebugMode) {
  tbx_test::ScratchEnvironment scratch("UTC");
  DWLayout layout;
  layout.setupLayout(1, true);
  DynamicWindow window;
  // Attaches the layout without building a native window; the frame event does not need one.
  window._setLayout(&layout);
  MinimalEvents events;
  window.setEventsHandler(&events);
  unsigned char pixels[16] = {};
  // Debug mode is still off, so this call must leave no line. Only the second call may add one.
  window.cameraViewNewFrame(0, 2, 2, pixels);
  setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));
  window.cameraViewNewFrame(0, 2, 2, pixels);
  std::string logs;
  for (const auto &entry : std::filesystem::directory_iterator(utf8(debugLogFolderName())))
    logs += tbx_test::readFile(entry.path());
  // Switched off before the assertions, because a failing ASSERT leaves the test at once and would
  // leave debug mode on for later tests.
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  const size_t first = logs.find("base handler called");
  ASSERT_NE(first, std::string::npos) << logs;
  // Searching again from just past the first match proves that the message was written exactly
  // once.
  EXPECT_EQ(logs.find("base handler called", first + 1), std::string::npos);
  EXPECT_NE(logs.find("DW_Window"), std::string::npos);
}

} // namespace
