// Shared pieces of the native dialog window tests: an owner that records every event it gets,
// a fixture that builds dialogs on the headless AppKit stand-in, and the fixture dialog that
// holds one node of every kind.
#pragma once

#include <gtest/gtest.h>

#include <AppKit/AppKit.h>
#include <AppKit/AppKitDrawing.h>
#include <CoreFoundation/CoreFoundation.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/gui/DW_CocoaWindows.h"
#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/ucstringCFString.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace dw_native_test {

namespace fs = std::filesystem;

// Records each call as "name id [details]"; key presses are refused by `refuse`, button clicks
// close the window as the button's feature says unless `keepOpen` is set.
class RecordingEvents : public DWEvents {
public:
  // Kept in the order of arrival. Tests may clear it between steps to look at one step alone.
  std::vector<std::string> calls;
  // By default no key is refused. A test can put in its own condition on the character, which
  // serves edits and combo boxes alike.
  std::function<bool(uint16_t)> refuse = [](uint16_t) { return false; };
  bool keepOpen = false;
  // Called after the click has been recorded and the closing decided, so it can look at `calls` or
  // act on the window. Left empty, it is skipped.
  std::function<void(int)> onButton;

  void windowShow() override { calls.push_back("windowShow"); }
  // Closing is refused each time, so a click on the close box is recorded but does not end the
  // window.
  void windowCloseBoxClick(bool *allowClose) override {
    calls.push_back("windowCloseBoxClick");
    *allowClose = false;
  }
  // The entry has the form "contextualMenuClick 11 name=value".
  void contextualMenuClick(int objectID, const ucstring &name, const ucstring &value) override {
    calls.push_back("contextualMenuClick " + std::to_string(objectID) + " " + utf8(name) + "=" +
                    utf8(value));
  }
  // The flag comes in with the button's own setting and is only ever turned off here. A button
  // that does not close the window is therefore not made to.
  void buttonClick(int objectID, bool *closeWindow) override {
    calls.push_back("buttonClick " + std::to_string(objectID));
    if (keepOpen)
      *closeWindow = false;
    if (onButton)
      onButton(objectID);
  }
  // The address is emptied after recording, which leaves the caller nothing to open.
  void hyperlinkClick(int objectID, ucstring *url) override {
    calls.push_back("hyperlinkClick " + std::to_string(objectID));
    url->clear();
  }
  void editChange(int objectID) override {
    calls.push_back("editChange " + std::to_string(objectID));
  }
  // The event is recorded before it is judged, so refused keys appear in `calls` as well. `accept`
  // is changed only to refuse and otherwise keeps the value it came with.
  void editKeyPress(int objectID, uint16_t character, int16_t, bool *accept) override {
    calls.push_back("editKeyPress " + std::to_string(objectID));
    if (refuse(character))
      *accept = false;
  }
  void checkBoxChange(int objectID) override {
    calls.push_back("checkBoxChange " + std::to_string(objectID));
  }
  void radioGroupChange(int objectID) override {
    calls.push_back("radioGroupChange " + std::to_string(objectID));
  }
  void radioControllerChange(int objectID) override {
    calls.push_back("radioControllerChange " + std::to_string(objectID));
  }
  void comboBoxChange(int objectID) override {
    calls.push_back("comboBoxChange " + std::to_string(objectID));
  }
  void comboBoxKeyPress(int objectID, uint16_t character, int16_t, bool *accept) override {
    calls.push_back("comboBoxKeyPress " + std::to_string(objectID));
    if (refuse(character))
      *accept = false;
  }
  // For row 2 of list 21 with several rows selected, the entry reads "listBoxChange 21 2 several".
  void listBoxChange(int objectID, int row, bool several) override {
    calls.push_back("listBoxChange " + std::to_string(objectID) + " " + std::to_string(row) + " " +
                    (several ? "several" : "one"));
  }
  void listBoxDoubleClick(int objectID, int row, bool several) override {
    calls.push_back("listBoxDoubleClick " + std::to_string(objectID) + " " + std::to_string(row) +
                    " " + (several ? "several" : "one"));
  }
  // The calls of one kind, in order.
  std::vector<std::string> named(const std::string &prefix) const {
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. "editChange 1" would also match "editChange 11", so a full entry is needed to single
    // out one control by its ID.
    std::vector<std::string> found;
    for (const std::string &call : calls) {
      if (call.rfind(prefix, 0) == 0)
        found.push_back(call);
    }
    return found;
  }
};

// Fills in the fields that tests vary and leaves the others as a new TBXUIAction has them.
inline TBXUIAction act(TBXUIActionKind kind, std::string control = "",
                       std::vector<std::string> texts = {}, NSInteger number = 0,
                       NSInteger number2 = 0) {
  TBXUIAction action;
  action.kind = kind;
  action.control = std::move(control);
  action.texts = std::move(texts);
  action.number = number;
  action.number2 = number2;
  return action;
}

// A null string gives an empty result, so a missing title and an empty one look alike to the
// caller.
inline std::string text(CFStringRef string) {
  return string == nullptr ? std::string() : utf8(ucstringFromCFStringRef(string));
}

// The Create call returns a reference that the caller owns. Adopting takes it over without a
// second retain, and it is released with the result.
inline NSRef<CFStringRef> cf(const char *utf8) {
  return NSRef<CFStringRef>::adopt(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

// Every debug-log line written so far.
inline std::string debugLogs() {
  std::string all;
  std::error_code failure;
  // With the error code given, a log folder that does not exist ends the loop at once instead of
  // throwing, and the result is empty. The order of the files is unspecified, so a search should
  // not rely on text from one file following another.
  for (const auto &entry : fs::directory_iterator(utf8(debugLogFolderName()), failure))
    all += tbx_test::readFile(entry.path());
  return all;
}

// Writes a file of the shared fixture bundle whole under a private name and renames it into
// place, so that test processes running at once never read each other's half-written copy.
inline void writeSharedFixtureFile(const fs::path &file, const std::string &contents) {
  // The private copy lies in the same folder as its target. That keeps the rename within one file
  // system, where it replaces the file in a single step.
  const fs::path privateCopy = file.string() + "." + std::to_string(getpid());
  tbx_test::writeFile(privateCopy, contents);
  fs::rename(privateCopy, file);
}

// Makes the plug-in's own bundle known, with the logo among its resources: once a process, in a
// folder of the build that outlives the test.
inline void registerPluginBundle() {
  static bool registered = false;
  if (registered)
    return;
  // The flag is set before the work, so a failure part way through is not tried again in this
  // process.
  registered = true;
  const fs::path folder = fs::path(TBX_BUILD_DIR) / "tests" / "fixtures" / "Mailvane_Plus.tbplugin";
  // The property list has to be in place before CFBundleCreate below, since the bundle is later
  // found by the identifier it holds.
  writeSharedFixtureFile(
      folder / "Contents" / "Info.plist",
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                  "version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>") +
          kPluginBundleIdentifier + "</string></dict></plist>\n");
  fs::create_directories(folder / "Contents" / "Resources");
  writeSharedFixtureFile(
      folder / "Contents" / "Resources" / "Plugin_Logo.png",
      tbx_test::readFile(fs::path(TBX_SOURCE_DIR) / "mailplugin/Resources/Plugin_Logo.png"));
  // The path is kept in a variable because the call below reads its bytes through a plain pointer
  // and length. The final true marks the path as a directory.
  const std::string path = folder.string();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(path.data()), CFIndex(path.size()), true);
  // The created bundle is not released, so CoreFoundation goes on knowing it by its identifier
  // until the process ends. The URL was needed only for this call and can be released.
  CFBundleCreate(nullptr, url);
  CFRelease(url);
}

// Object IDs of the fixture dialog.
enum FixtureID : int32_t {
  // buildFixtureLayout also uses 3 to 6 for rows and 44 to 46 for two labels and a fill, written
  // as bare numbers. A new constant must not reuse them, because nodes are looked up by ID.
  kRoot = 1,
  kFramedBox = 2,
  kNameLabel = 10,
  kName = 11,
  kPassword = 12,
  kNotes = 13,
  kRemember = 14,
  kColours = 15,
  kSides = 16,
  kLeft = 17,
  kRight = 18,
  kGreeting = 19,
  kCount = 20,
  kList = 21,
  kProgress = 22,
  kSeparator = 23,
  kLogo = 24,
  kVolume = 25,
  kPreview = 26,
  kTabs = 28,
  kFirstPage = 29,
  kSecondPage = 30,
  kThirdPage = 31,
  kInside = 32,
  kPageBox = 33,
  kBoxed = 34,
  kLink = 35,
  kEmptyBox = 36,
  kCamera = 37,
  kButtons = 38,
  kAdd = 39,
  kCancel = 40,
  kOK = 41,
  kUntitledBox = 42,
  kUntitledInside = 43,
};

// The root is set up first because everything else is added beneath it, directly or through a row
// box. Adding order is layout order, so moving a block changes the positions of the controls after
// it.
inline void buildFixtureLayout(DWLayout &layout) {
  layout.mutableTitle() = u("Fixture");
  DWLayoutIterator root = layout.setupLayout(kRoot, true);
  DWLayoutIterator framed = layout.addHBox(root, kFramedBox);
  framed->_setFeatures(dwFeatureBoxBorder);
  framed->mutableText() = u("Person");
  layout.addLabel(framed, kNameLabel, u("Name:"));
  DWLayoutIterator name = layout.addEdit(framed, kName);
  // Clears the features addEdit gave it, so this is a plain edit, unlike the password edit below.
  name->_setFeatures(0);
  name->mutableText() = u("Anna");
  name->mutableHint() = u("Your name");
  name->setExpandableRight(true);
  // Bordered boxes appear in several forms: with a title, without one as here, without any
  // children as kEmptyBox, and inside a tab page as kPageBox.
  DWLayoutIterator untitled = layout.addVBox(root, kUntitledBox);
  untitled->_setFeatures(dwFeatureBoxBorder);
  layout.addCheckBox(untitled, kUntitledInside, u("Untitled inside"));
  DWLayoutIterator edits = layout.addHBox(root, 3);
  DWLayoutIterator password = layout.addEdit(edits, kPassword);
  password->_setFeatures(dwFeatureEditPassword);
  password->mutableText() = u("hunter2");
  DWLayoutIterator notes = layout.addMultiLineEdit(edits, kNotes);
  // A multi-line edit takes its text as items, one for each line, and not through mutableText.
  notes->mutableItems() = {u("line one"), u("line two")};
  notes->setExpandableRight(true);
  DWLayoutIterator choices = layout.addHBox(root, 4);
  layout.addCheckBox(choices, kRemember, u("Remember"))->setValue(1);
  DWLayoutIterator colours = layout.addLabel(choices, kColours, u("Colour"));
  // There is no separate add call for radio groups in use here, so a label is added and its type
  // changed. The controller, slider, web view and camera below are made in the same way.
  colours->setType(dwloRadioGroup);
  colours->mutableItems() = {u("Red"), u("Green"), u("Blue")};
  colours->setValue(1);
  DWLayoutIterator sides = layout.addLabel(choices, kSides, u(""));
  sides->setType(dwloRadioController);
  // The items are the IDs of kLeft and kRight written as text. If those two constants change,
  // these strings have to follow.
  sides->mutableItems() = {u("17"), u("18")};
  sides->setValue(1);
  for (int32_t id : {kLeft, kRight}) {
    DWLayoutIterator radio = layout.addCheckBox(choices, id, id == kLeft ? u("Left") : u("Right"));
    radio->setType(dwloRadioButton);
    // The link runs both ways: the controller lists the buttons, and each button names its
    // controller.
    radio->setAssociateID(kSides);
  }
  DWLayoutIterator combos = layout.addHBox(root, 5);
  DWLayoutIterator greeting = layout.addComboBox(combos, kGreeting);
  greeting->_setFeatures(dwFeatureComboBoxEditable | dwFeatureComboBoxSorted |
                         dwFeatureComboBoxHoldToItems);
  // The items are neither in alphabetical order nor alike in case, so sorting has something to do.
  // The rows shown can therefore differ from the order given here.
  greeting->mutableItems() = {u("lock"), u("Hello"), u("Lamp")};
  // A value of -1 names no item, so the box starts without a choice.
  greeting->setValue(-1);
  DWLayoutIterator count = layout.addComboBox(combos, kCount);
  count->mutableItems() = {u("One"), u("Two"), u("Three")};
  count->setValue(2);
  DWLayoutIterator list = layout.addListBox(root, kList);
  list->_setFeatures(dwFeatureListBoxSorted | dwFeatureListBoxMultipleSelection);
  // In sorted order apple comes first although it was added second, so a test must not take an
  // item's place in this list for its row.
  list->mutableItems() = {u("cherry"), u("apple"), u("banana"), u("elder"), u("date")};
  list->setExpandableRight(true);
  list->setExpandableDown(true);
  DWLayoutIterator misc = layout.addHBox(root, 6);
  layout.addProgressBar(misc, kProgress)->setValue(40);
  layout.addSeparator(misc, kSeparator);
  DWLayoutIterator logo = layout.addPicture(misc, kLogo);
  // With this feature the text is the name of a resource. registerPluginBundle puts a file of this
  // name into the fixture bundle, so a test that needs the picture has to call it first.
  logo->_setFeatures(dwFeaturePictureFromResource);
  logo->mutableText() = u("Plugin_Logo.png");
  DWLayoutIterator volume = layout.addSeparator(misc, kVolume);
  volume->setType(dwloSlider);
  volume->setWidth(80);
  volume->setHeight(20);
  // The maximum is set first, so that 3 lies inside the range when the value is given.
  volume->setMaxValue(10);
  volume->setValue(3);
  DWLayoutIterator preview = layout.addSeparator(misc, kPreview);
  preview->setType(dwloWebView);
  // The web view gets only a minimum of 60 by 30 and may be laid out larger, while the slider
  // above has a fixed width and height.
  preview->setMinWidth(60);
  preview->setMinHeight(30);
  DWLayoutIterator camera = layout.addSeparator(misc, kCamera);
  camera->setType(dwloCameraView);
  DWLayoutIterator tabs = layout.addTabControl(root, kTabs);
  tabs->setValue(3);
  DWLayoutIterator first = layout.addTab(tabs, kFirstPage, u("First"), true);
  layout.addButton(first, kInside, u("Inside"));
  // A titled box with a check box inside a page gives two levels of nesting below the tab control.
  DWLayoutIterator pageBox = layout.addVBox(first, kPageBox);
  pageBox->_setFeatures(dwFeatureBoxBorder);
  pageBox->mutableText() = u("Boxed");
  layout.addCheckBox(pageBox, kBoxed, u("In a box"));
  layout.addLabel(layout.addTab(tabs, kSecondPage, u("Second"), true), 44, u("Page two"));
  layout.addLabel(layout.addTab(tabs, kThirdPage, u("Third"), true), 45, u("Page three"));
  layout.addLabel(root, kLink, u("www.example.invalid"))->_setFeatures(dwFeatureLabelHyperlink);
  layout.addVBox(root, kEmptyBox)->_setFeatures(dwFeatureBoxBorder);
  DWLayoutIterator buttons = layout.addHBox(root, kButtons);
  // Resizing moves this row down as a whole, and inside it Cancel and OK also move right. The
  // small button is not marked as moveable and keeps its place at the left.
  buttons->setMoveableDown(true);
  layout.addSmallButton(buttons, kAdd, u("+"));
  layout.addFill(buttons, 46);
  DWLayoutIterator cancel = layout.addButton(buttons, kCancel, u("Cancel"));
  cancel->_setFeatures(dwFeatureButtonCancel | dwFeatureButtonCloses);
  cancel->setMoveableRight(true);
  cancel->setMoveableDown(true);
  DWLayoutIterator ok = layout.addButton(buttons, kOK, u("OK"));
  ok->_setFeatures(dwFeatureButtonDefault | dwFeatureButtonCancel | dwFeatureButtonCloses);
  ok->setMoveableRight(true);
  ok->setMoveableDown(true);
  // The window may grow both ways, which is what gives the expandable and moveable marks set above
  // their effect.
  layout.setResizableRight(true);
  layout.setResizableDown(true);
}

// A headless start for dialogs laid out in a fixed font: an empty action queue, the default
// screen, no failing classes and the native window maker installed.
inline void startHeadlessDialogs(tbx_test::ScratchEnvironment &scratch) {
  // The font is set before any dialog is measured, since label and button sizes follow from it.
  scratch.set("TBX_SYSTEM_FONT", "DejaVu Sans 13");
  TBXUIReset();
  TBXSetScreens({});
  TBXSetFailingClasses({});
  installDynamicCocoaWindows();
}

class NativeDialogTest : public ::testing::Test {
protected:
  // The handler is set before any window is built, so events from building and showing are
  // recorded too. The layout is left empty for the test to fill.
  void SetUp() override {
    TBXUIReset();
    TBXSetScreens({});
    TBXSetFailingClasses({});
    installDynamicCocoaWindows();
    window.setEventsHandler(&events);
  }
  // A window still on screen is closed before the controller destroys it. The null checks are for
  // tests that never built one. The remaining calls undo settings that would outlast the fixture.
  void TearDown() override {
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    if (native() != nullptr && native()->window() != nullptr && native()->window()->isVisible())
      native()->window()->close();
    window.destroyWindow();
    TBXUIReset();
    TBXSetFailingClasses({});
    setExtraDebugInfo(false);
    setDebugMode(debugModeOff, u(""), u(""), u(""));
  }

  // The window is looked up on every call and not stored. The result is null when there are no
  // shared windows or when the one found is of another class.
  DynamicCocoaWindow_Mailvane_Plus *native() const {
    DWCocoaWindows *windows = DWCocoaWindows::shared(false);
    return windows == nullptr
               ? nullptr
               : dynamic_cast<DynamicCocoaWindow_Mailvane_Plus *>(windows->windowFor(&window));
  }
  // Needs a window that was built: native() is used here without a check for null.
  NSWindow *nsWindow() const { return native()->window(); }
  // A control of another class comes back as null, so one call both fetches a control and tests
  // its class.
  template <typename Class> Class *controlAs(long key) const {
    return dynamic_cast<Class *>(native()->control(key));
  }
  // An unknown ID marks the test as failed but does not stop it, and the caller still gets
  // whatever the search returned.
  DWLayoutIterator node(int32_t objectID) {
    bool found = false;
    DWLayoutIterator iterator = layout.findLayoutObjectWithID(objectID, &found);
    EXPECT_TRUE(found) << objectID;
    return iterator;
  }
  // Type and features are set ahead of buildWindow, which is where the native window is made. The
  // test must have filled the layout by then and should check the result.
  bool build(int32_t type = 1, int16_t features = 0) {
    window.setType(type);
    window.setFeatures(features);
    return window.buildWindow(&layout, 0, 0, 0, 0);
  }
  // Shows the window without a modal run, so that actions can be delivered one by one.
  void showModeless() {
    native()->showWindow(false);
    // This assertion leaves only this method, so the calling test goes on even when the window did
    // not become key.
    ASSERT_TRUE(nsWindow()->isKeyWindow());
  }
  // Acts on the window at once, without the queue or a modal run. An action that cannot be carried
  // out fails the test with the reason given.
  void deliver(TBXUIAction action) {
    std::string failure;
    EXPECT_TRUE(TBXUIDeliver(action, nsWindow(), failure)) << failure;
  }
  void click(const std::string &control) { deliver(act(TBXUIActionKind::Click, control)); }
  // No control is named for typing or for keys, so they go to whichever one has the focus. Call
  // focus() first to direct them.
  void type(const std::string &typed) { deliver(act(TBXUIActionKind::Type, "", {typed})); }
  void key(const std::string &name) { deliver(act(TBXUIActionKind::Key, "", {name})); }
  void focus(int32_t objectID) { window.updateFocus(objectID); }

  // Members are destroyed in reverse order: the window goes first, while the layout and the event
  // recorder it points to still exist, and the scratch environment goes last.
  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
  RecordingEvents events;
  DWLayout layout;
  DynamicWindow window;
};

} // namespace dw_native_test
