// The dialog window controller: values by kind, no native call when nothing changes, edits and
// list boxes, window operations, collapsing boxes, building and tearing down the native window.
#include <gtest/gtest.h>

#include <filesystem>

#include "mailplugin/core/Debug.h"
#include "tests/mailplugin/gui/DynamicWindowTestLayout.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using namespace dw_test;
using Calls = std::vector<std::string>;

// Each kind of control has its own range. The stored value and the value sent to the control must
// both be the clamped one.
TEST_F(BuiltWindow, SettingAValueClampsItByKindAndUpdatesTheControl) {
  // A null call means that the value is stored but nothing is sent to the control, as for the
  // label.
  const struct {
    int32_t objectID;
    int32_t given;
    int32_t stored;
    const char *call;
  } cases[] = {
      {kTabs, 0, 1, "showTab 10 1"},
      {kTabs, 2, 2, "showTab 10 2"},
      {kTabs, 9, 3, "showTab 10 3"},
      {kCombo, 5, 1, "updateComboBoxSelection 20 1"},
      {kCombo, -3, -1, "updateComboBoxSelection 20 -1"},
      {kCheck, 5, 1, "updateCheckBoxChecked 40 1"},
      {kCheck, 0, 0, "updateCheckBoxChecked 40 0"},
      {kGroup, 7, 2, "updateRadioGroupValue 41 2"},
      {kGroup, -1, 0, "updateRadioGroupValue 41 0"},
      {kRadios, 1, 1, "setRadioButtons 30 1"},
      {kList, 7, 2, "setListBoxSelection 51 2"},
      {kList, -4, -1, "setListBoxSelection 51 -1"},
      {kProgress, 150, 100, "setProgressBarValue 60 100"},
      {kProgress, -4, -1, "setProgressBarValue 60 -1"},
      {kLabel, 12, 12, nullptr},
  };
  // The rows share one window and run in order, so each starts from the value the previous row
  // left. A reordered row could repeat a stored value and then lose its native call.
  for (const auto &testCase : cases) {
    window.updateLayoutObjectValue(testCase.objectID, testCase.given);
    EXPECT_EQ(node(testCase.objectID)->value(), testCase.stored)
        << testCase.objectID << " given " << testCase.given;
    EXPECT_EQ(takeCalls(), testCase.call ? Calls{testCase.call} : Calls{})
        << testCase.objectID << " given " << testCase.given;
  }
  // The text follows the clamped selection: 5 becomes 1, whose item is B, and -3 becomes -1, which
  // has no item and empties the text.
  window.updateLayoutObjectValue(kCombo, 5);
  EXPECT_EQ(utf8(node(kCombo)->text()), "B");
  window.updateLayoutObjectValue(kCombo, -3);
  EXPECT_EQ(utf8(node(kCombo)->text()), "");
}

TEST_F(BuiltWindow, CheckingARadioButtonSelectsItInItsController) {
  // The value goes to the controller rather than the button: the second button is index 1, so
  // controller 30 is set to 1.
  window.updateLayoutObjectValue(kRadioSecond, 1);
  EXPECT_EQ(node(kRadios)->value(), 1);
  EXPECT_EQ(takeCalls(), Calls{"setRadioButtons 30 1"});
  // Already selected, switched off, or not tied to a controller: nothing.
  window.updateLayoutObjectValue(kRadioSecond, 1);
  window.updateLayoutObjectValue(kRadioFirst, 0);
  window.updateLayoutObjectValue(kRadioLoose, 1);
  EXPECT_EQ(takeCalls(), Calls{});
  EXPECT_EQ(node(kRadios)->value(), 1);
  // A button whose ID its controller does not list selects the clamp of -1.
  window.updateLayoutObjectValue(kRadioStray, 1);
  // The button is not found, which gives index -1. Clamping turns that into 0, so the first button
  // ends up selected.
  EXPECT_EQ(node(kRadios)->value(), 0);
  EXPECT_EQ(takeCalls(), Calls{"setRadioButtons 30 0"});
}

// The control's answer is returned as it came, while the node keeps the clamped value.
TEST_F(BuiltWindow, ReadingAValueAsksTheControlAndStoresItClamped) {
  native->checked = true;
  // Beyond the group's highest value on purpose: the caller gets 7, the node stores 2.
  native->radioGroupValue = 7;
  native->comboBoxValue = 1;
  native->progressBarValue = 55;
  // With two rows selected, the list's value is the first of them, 1.
  native->selectedRows = {1, 2};
  // A label has no native value to ask for, so the stored 9 is returned without a call.
  node(kLabel)->setValue(9);
  const struct {
    int32_t objectID;
    int32_t returned;
    int32_t stored;
    const char *call;
  } cases[] = {
      {kCheck, 1, 1, "isCheckBoxChecked 40"},
      {kGroup, 7, 2, "getRadioGroupValue 41"},
      {kRadioFirst, 1, 1, "isRadioButtonChecked 31"},
      {kCombo, 1, 1, "getComboBoxValue 20"},
      {kList, 1, 1, "getListBoxSelection 51 -1"},
      {kProgress, 55, 55, "getProgressBarValue 60"},
      {kLabel, 9, 9, nullptr},
      {999, 0, 0, nullptr},
  };
  for (const auto &testCase : cases) {
    EXPECT_EQ(window.getLayoutObjectValue(testCase.objectID), testCase.returned)
        << testCase.objectID;
    // ID 999 has no node to look at; only its result of 0 and the absence of a native call are
    // checked.
    if (testCase.objectID != 999) {
      EXPECT_EQ(node(testCase.objectID)->value(), testCase.stored) << testCase.objectID;
    }
    EXPECT_EQ(takeCalls(), testCase.call ? Calls{testCase.call} : Calls{}) << testCase.objectID;
  }
}

TEST_F(BuiltWindow, NothingReachesTheControlWhenNothingChanges) {
  // These three repeat what the layout already holds, so none may reach the control.
  window.enableLayoutObject(kOK);
  window.updateLabelText(kLabel, u("Hello"));
  window.updateButtonLabel(kOK, u("OK"));
  EXPECT_EQ(takeCalls(), Calls{});

  window.disableLayoutObject(kOK);
  // The second disable finds the control disabled already, so the pair produces one native call.
  window.disableLayoutObject(kOK);
  window.enableLayoutObject(kOK);
  window.updateLabelText(kLabel, u("Bye"));
  window.updateButtonLabel(kSmall, u("-"));
  // Wrong kinds change nothing.
  window.updateLabelText(kOK, u("Bye"));
  window.updateButtonLabel(kLabel, u("-"));
  // Four calls remain from seven requests, in the order they were made. The repeated disable and
  // the two requests for the wrong kind leave no trace.
  EXPECT_EQ(takeCalls(), (Calls{"setControlEnabled 71 0", "setControlEnabled 71 1",
                                "updateLabelText 70 Bye", "updateButtonLabel 73 -"}));
  EXPECT_EQ(utf8(node(kOK)->text()), "OK");
  EXPECT_EQ(utf8(node(kLabel)->text()), "Bye");
}

TEST_F(BuiltWindow, MultiLineEditsHoldLinesAndHandThemOutJoinedWithCR) {
  // CR LF counts as one break and a lone LF or CR as another, so this text gives four lines and no
  // empty one between the first two.
  window.updateEditText(kNotes, u("one\r\ntwo\nthree\rfour"));
  EXPECT_EQ(node(kNotes)->items(), (ucstringlist{u("one"), u("two"), u("three"), u("four")}));
  // Filled beforehand to show that copying replaces the old content instead of adding to it.
  ucstring text = u("stale");
  window.copyEditText(kNotes, &text);
  EXPECT_EQ(utf8(text), "one\rtwo\rthree\rfour");
  window.updateEditText(kEdit, u("single"));
  window.copyEditText(kEdit, &text);
  EXPECT_EQ(utf8(text), "single");
  // Inserting goes to the control only. The stored text stays as it was, and the next check
  // confirms it.
  window.insertEditText(kEdit, u("<<Date>>"));
  EXPECT_EQ(utf8(node(kEdit)->text()), "single");
  window.updateEditText(kLabel, u("not an edit"));
  EXPECT_EQ(takeCalls(), (Calls{"updateEditText 81", "copyEditText 81", "updateEditText 80",
                                "copyEditText 80", "insertText 80 <<Date>>"}));
}

TEST_F(BuiltWindow, ListBoxesAddCountCopyAndRemove) {
  // A sorted list inserts in code-unit order after equal items.
  EXPECT_EQ(window.addListBoxItem(kSortedList, u("y")), 1);
  EXPECT_EQ(window.addListBoxItem(kSortedList, u("z")), 3);
  EXPECT_EQ(window.addListBoxItem(kSortedList, u("Z")), 0);
  EXPECT_EQ(node(kSortedList)->items(), (ucstringlist{u("Z"), u("x"), u("y"), u("z"), u("z")}));
  // This list is not sorted, so the item goes to the end, at position 3, although 0 would sort
  // before a.
  EXPECT_EQ(window.addListBoxItem(kList, u("0")), 3);
  EXPECT_EQ(takeCalls(), (Calls{"reloadListBox 50", "reloadListBox 50", "reloadListBox 50",
                                "reloadListBox 51"}));

  // Nothing selected: nothing removed, the list still reloaded.
  window.removeListBoxSelectedItem(kList, false);
  EXPECT_EQ(node(kList)->items().size(), 4u);
  EXPECT_EQ(takeCalls(), (Calls{"getListBoxSelection 51 -1", "reloadListBox 51"}));

  // Rows 1 and 3 are b and 0. The calls below with true count or copy just these two.
  native->selectedRows = {1, 3};
  EXPECT_EQ(window.getListBoxItemCount(kList, false), 4);
  EXPECT_EQ(window.getListBoxItemCount(kList, true), 2);
  ucstringlist items = {u("stale")};
  EXPECT_EQ(window.copyListBoxItems(kList, &items, false), 4);
  EXPECT_EQ(items, (ucstringlist{u("a"), u("b"), u("c"), u("0")}));
  EXPECT_EQ(window.copyListBoxItems(kList, &items, true), 2);
  EXPECT_EQ(items, (ucstringlist{u("b"), u("0")}));
  // Without an output list the result is 0, even though two rows are selected.
  EXPECT_EQ(window.copyListBoxItems(kList, nullptr, true), 0);
  // The second argument is the row to search after: past row 1 the next selected one is 3. Passing
  // -1 starts from the top.
  EXPECT_EQ(window.getListBoxSelection(kList, 1), 3);
  ucstring text;
  window.copyListBoxSelectedItemText(kList, &text);
  EXPECT_EQ(utf8(text), "b");
  // With false only the first selected row goes, here b. Row 3 was selected as well, but its item
  // stays.
  window.removeListBoxSelectedItem(kList, false);
  EXPECT_EQ(node(kList)->items(), (ucstringlist{u("a"), u("c"), u("0")}));
  // The control reports a row beyond the three items left, and the copied text must come out
  // empty.
  native->selectedRows = {7};
  window.copyListBoxSelectedItemText(kList, &text);
  EXPECT_EQ(utf8(text), "");
  // Drops the calls recorded so far, so that the next check covers the removal alone.
  takeCalls();
  // With true the removal is handed to the control in a single call, with no selection query and
  // no reload from here.
  window.removeListBoxSelectedItem(kList, true);
  EXPECT_EQ(takeCalls(), Calls{"removeSelectedItemsFromListBox 51"});
  window.clearListBox(kList);
  EXPECT_TRUE(node(kList)->items().empty());
  EXPECT_EQ(takeCalls(), Calls{"reloadListBox 51"});

  // An ID that is no list box: -1 and empty outputs.
  items = {u("stale")};
  text = u("stale");
  EXPECT_EQ(window.addListBoxItem(kLabel, u("x")), -1);
  // Here -1 is the result for a wrong kind, the same value that a list gives when nothing is
  // selected.
  EXPECT_EQ(window.getListBoxSelection(kLabel, -1), -1);
  EXPECT_EQ(window.getListBoxItemCount(kLabel, false), 0);
  EXPECT_EQ(window.copyListBoxItems(kLabel, &items, false), 0);
  EXPECT_TRUE(items.empty());
  window.copyListBoxSelectedItemText(kLabel, &text);
  EXPECT_TRUE(text.empty());
  window.removeListBoxSelectedItem(kLabel, false);
  window.clearListBox(kLabel);
  EXPECT_EQ(takeCalls(), Calls{});
}

TEST_F(BuiltWindow, WindowOperationsReachTheNativeWindow) {
  // The type decides what showing sends: type 1 gives showWindow 1, type 0 gives showWindow 0.
  window.setType(1);
  window.dwShow();
  window.setType(0);
  window.dwShow();
  window.dwClose();
  window.dwBeginModalSession();
  window.dwRunModalSession();
  window.dwEndModalSession();
  window.updateWindowTitle(u("Send E-mail"));
  window.positionWindow(5, -1);
  window.setWindowSize(300, 200, false);
  // The last argument makes the numbers a change instead of a size, so 0,-40 keeps the width and
  // takes 40 off the height.
  window.setWindowSize(0, -40, true);
  window.updateFocus(kEdit);
  window.positionLayoutObject(node(kLabel));
  // The new title is stored in the layout as well as sent to the window.
  EXPECT_EQ(utf8(layout.title()), "Send E-mail");
  EXPECT_EQ(takeCalls(), (Calls{"showWindow 1", "saveValues 1", "showWindow 0", "hideWindow",
                                "saveValues 1", "beginModalSession", "runModalSession",
                                "endModalSession", "setWindowTitle Send E-mail",
                                "setWindowPositionLeft 5,-1", "setWindowSize 300,200",
                                "setRelativeWindowSize 0,-40", "focus 80", "position 70"}));
  // Four different numbers, so that swapped outputs would be noticed.
  native->bounds[0] = 11;
  native->bounds[1] = 22;
  native->bounds[2] = 333;
  native->bounds[3] = 444;
  int32_t left = 0, top = 0, width = 0, height = 0;
  window.getWindowBounds(&left, &top, &width, &height);
  EXPECT_EQ((std::vector<int32_t>{left, top, width, height}),
            (std::vector<int32_t>{11, 22, 333, 444}));
  // Each output is optional; null ones are skipped and the height is still delivered.
  window.getWindowBounds(nullptr, nullptr, nullptr, &height);
  EXPECT_EQ(height, 444);
}

// Order matters on both ways: the box's control is hidden before anything else moves and shown
// again only after everything is back in place.
TEST_F(BuiltWindow, CollapsingAFramedBoxHidesItsControlFirstAndShowsItLast) {
  const int32_t heightBefore = layout.height();
  window.collapseBox(kFramed);
  EXPECT_TRUE(node(kFramed)->collapsed());
  EXPECT_FALSE(node(kFramed)->visible());
  Calls calls = takeCalls();
  // Stops the test here if nothing was recorded, because front and back need a non-empty list.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "setControlVisible 100 0");
  // The window shrinks by as much as the layout did: if the height fell from 200 to 150, the last
  // call would be 0,-50.
  EXPECT_EQ(calls.back(),
            "setRelativeWindowSize 0,-" + std::to_string(heightBefore - layout.height()));
  EXPECT_LT(layout.height(), heightBefore);

  // One box is collapsed already, the next is still expanded, and the label is no box, so nothing
  // is sent.
  window.collapseBox(kFramed);
  window.expandBox(kPlain);
  window.collapseBox(kLabel);
  EXPECT_EQ(takeCalls(), Calls{});

  window.expandBox(kFramed);
  calls = takeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "setControlVisible 100 1");
  // Expanding must give back the exact height, or repeated collapsing would let the window drift
  // in size.
  EXPECT_EQ(layout.height(), heightBefore);
  EXPECT_TRUE(node(kFramed)->visible());

  // A box without a border has no control of its own to hide.
  window.collapseBox(kPlain);
  for (const std::string &call : takeCalls())
    EXPECT_EQ(call.find("setControlVisible"), std::string::npos) << call;
}

// Every debug-log line written so far.
std::string debugLogs() {
  // Joins the files in whatever order the folder lists them, so callers can search for a message
  // but not rely on the order between files.
  std::string all;
  // With an error code a folder that cannot be opened gives an empty result instead of an
  // exception.
  std::error_code failure;
  for (const auto &entry : std::filesystem::directory_iterator(utf8(debugLogFolderName()), failure))
    all += tbx_test::readFile(entry.path());
  return all;
}

// Turns debug mode on for one test. The scratch environment is a member, so it exists before SetUp
// and until after TearDown, and debug mode is on only within its lifetime.
class DebugModeOn : public ::testing::Test {
protected:
  void SetUp() override { setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0")); }
  // Runs even after a failed ASSERT, so debug mode does not leak into the next test.
  void TearDown() override { setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring()); }
  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
};

TEST_F(DebugModeOn, BuildingIsRefusedTwiceWithoutALayoutOrWhenTheNativeBuildFails) {
  // The registry is shared by the whole process, and a test that ran earlier may have created it.
  // The message about a missing registry can be expected only if there was none.
  const bool registryExisted = DWCocoaWindows::shared(false) != nullptr;
  DWLayout layout;
  buildTestLayout(layout);
  RecordingCocoaWindows windows;
  {
    DynamicWindow early;
    early.dwShow();
    if (!registryExisted) {
      EXPECT_NE(debugLogs().find("DWCocoaWindows has not been allocated."), std::string::npos);
    }
  }

  DynamicWindow window;
  EXPECT_FALSE(window.buildWindow(nullptr, 0, 0, 0, 0));
  EXPECT_NE(debugLogs().find("buildWindow called with a NULL layout."), std::string::npos);
  // A missing layout is refused before any native window is requested.
  EXPECT_EQ(windows.made(), 0u);

  // Here no native window comes back at all. The building flag must be off again afterwards, or
  // the controller would seem to be building for good.
  windows.refuseNext = true;
  EXPECT_FALSE(window.buildWindow(&layout, 0, 0, 0, 0));
  EXPECT_NE(debugLogs().find("Could not allocate memory for new Cocoa Window"), std::string::npos);
  EXPECT_FALSE(window.buildingWindow());

  // Now the native window exists and receives the bounds but reports failure. It must not stay
  // registered for the controller.
  windows.buildSucceeds = false;
  EXPECT_FALSE(window.buildWindow(&layout, 1, 2, 3, 4));
  EXPECT_EQ(windows.last()->calls, Calls{"buildWindow 1,2,3,4"});
  EXPECT_EQ(DWCocoaWindows::shared(false)->windowFor(&window), nullptr);
  EXPECT_FALSE(window.buildingWindow());

  // The same controller can be built after the failed attempts, which shows that they left nothing
  // behind.
  windows.buildSucceeds = true;
  EXPECT_TRUE(window.buildWindow(&layout, 0, 0, 0, 0));
  EXPECT_EQ(window.layout(), &layout);
  EXPECT_GT(layout.width(), 0);
  // A second build is refused and must not create another native window; the count before and
  // after shows it.
  const size_t made = windows.made();
  EXPECT_FALSE(window.buildWindow(&layout, 0, 0, 0, 0));
  EXPECT_EQ(windows.made(), made);
  EXPECT_NE(debugLogs().find("buildWindow called, but cocoaWindow is not nil ... already built??"),
            std::string::npos);

  // Destroying unregisters; afterwards the native calls are skipped and said so.
  RecordingCocoaWindow *native = windows.last();
  window.destroyWindow();
  EXPECT_EQ(native->calls.back(), "destroyWindow");
  EXPECT_EQ(DWCocoaWindows::shared(false)->windowFor(&window), nullptr);
  // Emptied so that the check below sees only calls made after the window was destroyed.
  native->calls.clear();
  // The layout still takes the new text; only the native call is left out, with a line in the log.
  window.updateLabelText(kLabel, u("changed without a window"));
  EXPECT_EQ(utf8(layout.findLayoutObjectWithID(kLabel, nullptr)->text()),
            "changed without a window");
  EXPECT_EQ(window.getLayoutObjectValue(kLabel), 0);
  EXPECT_TRUE(native->calls.empty());
  EXPECT_NE(debugLogs().find("Cocoa Window is not allocated."), std::string::npos);
  const std::string logs = debugLogs();
  EXPECT_NE(logs.find("DW_Window_Mac"), std::string::npos);

  // Collapsing without a native window changes nothing.
  window.collapseBox(kFramed);
  EXPECT_FALSE(layout.findLayoutObjectWithID(kFramed, nullptr)->collapsed());

  // A built controller unregisters when it goes.
  {
    DynamicWindow scoped;
    ASSERT_TRUE(scoped.buildWindow(&layout, 0, 0, 0, 0));
    EXPECT_NE(DWCocoaWindows::shared(false)->windowFor(&scoped), nullptr);
    // Fetched while the controller lives and examined after it is gone, so the recorder has to
    // keep its windows longer than their controllers.
    native = windows.last();
  }
  EXPECT_EQ(native->calls.back(), "destroyWindow");
}

// Bounds can be asked for at any time. Without a native window the position is 0,0 and the size
// comes from the layout, or is zero without one.
TEST(DynamicWindowBounds, WithoutANativeWindowTheLayoutsSizeOrZeros) {
  DynamicWindow window;
  // Starts with sevens, so the zeros expected next must really have been written.
  int32_t bounds[4] = {7, 7, 7, 7};
  window.getWindowBounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]);
  EXPECT_EQ((std::vector<int32_t>(bounds, bounds + 4)), (std::vector<int32_t>{0, 0, 0, 0}));
  DWLayout layout;
  layout.setWidth(320);
  layout.setHeight(240);
  window._setLayout(&layout);
  window.getWindowBounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]);
  EXPECT_EQ((std::vector<int32_t>(bounds, bounds + 4)), (std::vector<int32_t>{0, 0, 320, 240}));
}

} // namespace
