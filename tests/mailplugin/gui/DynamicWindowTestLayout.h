// A dialog holding one control of every kind the window controller serves, and its controller
// built over a recording native window.
#pragma once

#include <gtest/gtest.h>

#include "mailplugin/gui/DW_CocoaWindows.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "tests/mailplugin/gui/DWLayoutFixedMetrics.h"
#include "tests/mailplugin/gui/RecordingCocoaWindow.h"
#include "tests/mailplugin/support/TestText.h"

namespace dw_test {

// The gaps leave room for IDs that buildTestLayout derives by adding: pages 11 to 13, the framed
// label 101 and the plain label 111. It also uses 200 to 202 and 130 as bare numbers, so a new
// constant must avoid all of these.
enum TestControl : int32_t {
  kRoot = 1,
  kTabs = 10,
  kCombo = 20,
  kRadios = 30,
  kRadioFirst = 31,
  kRadioSecond = 32,
  kRadioStray = 33,
  kRadioLoose = 34,
  kCheck = 40,
  kGroup = 41,
  kSortedList = 50,
  kList = 51,
  kProgress = 60,
  kLabel = 70,
  kOK = 71,
  kKeep = 72,
  kSmall = 73,
  kEdit = 80,
  kNotes = 81,
  kLink = 90,
  kFramed = 100,
  kPlain = 110,
  kCamera = 120,
};

inline void buildTestLayout(DWLayout &layout) {
  DWLayoutIterator root = layout.setupLayout(kRoot, true);
  DWLayoutIterator tabs = layout.addTabControl(root, kTabs);
  // Page 0 becomes tab 11 with label 200, and page 2 becomes tab 13 with label 202.
  for (int page = 0; page < 3; ++page)
    layout.addLabel(layout.addTab(tabs, kTabs + 1 + page, u("Page"), true), 200 + page, u("p"));
  layout.addComboBox(root, kCombo)->mutableItems() = {u("A"), u("B")};
  // Radio kinds are added as a label or check box and then retyped.
  DWLayoutIterator radios = layout.addLabel(root, kRadios, u(""));
  radios->setType(dwloRadioController);
  // A controller's items are object IDs written as text. Only 31 and 32 are listed, so kRadioStray
  // is associated with the controller without being one of its choices.
  radios->mutableItems() = {u("31"), u("32")};
  for (int32_t button : {kRadioFirst, kRadioSecond, kRadioStray, kRadioLoose}) {
    DWLayoutIterator radio = layout.addCheckBox(root, button, u("choice"));
    radio->setType(dwloRadioButton);
    // An associate ID of 0 leaves kRadioLoose without a controller.
    radio->setAssociateID(button == kRadioLoose ? 0 : kRadios);
  }
  layout.addCheckBox(root, kCheck, u("Check"));
  DWLayoutIterator group = layout.addLabel(root, kGroup, u(""));
  group->setType(dwloRadioGroup);
  group->mutableItems() = {u("x"), u("y"), u("z")};
  layout.addListBox(root, kSortedList)->mutableItems() = {u("x"), u("z")};
  DWLayoutIterator list = layout.addListBox(root, kList);
  // Clearing the features sets this list apart from kSortedList, which keeps those addListBox gave
  // it.
  list->_setFeatures(0);
  list->mutableItems() = {u("a"), u("b"), u("c")};
  layout.addProgressBar(root, kProgress);
  layout.addLabel(root, kLabel, u("Hello"));
  layout.addButton(root, kOK, u("OK"))
      ->_setFeatures(dwFeatureButtonDefault | dwFeatureButtonCloses);
  layout.addButton(root, kKeep, u("Apply"));
  layout.addSmallButton(root, kSmall, u("+"));
  layout.addEdit(root, kEdit);
  layout.addMultiLineEdit(root, kNotes);
  layout.addLabel(root, kLink, u("https://example.invalid/help"))
      ->_setFeatures(dwFeatureLabelHyperlink);
  DWLayoutIterator framed = layout.addHBox(root, kFramed);
  framed->_setFeatures(dwFeatureBoxBorder);
  layout.addLabel(framed, kFramed + 1, u("inside"));
  DWLayoutIterator plain = layout.addVBox(root, kPlain);
  layout.addLabel(plain, kPlain + 1, u("plain"));
  layout.addLabel(root, kCamera, u(""))->setType(dwloCameraView);
  layout.addButton(root, 130, u("last"));
}

// A controller of the test dialog, built over a recording native window whose calls start empty.
class BuiltWindow : public ::testing::Test {
protected:
  void SetUp() override {
    buildTestLayout(layout);
    ASSERT_TRUE(window.buildWindow(&layout, 0, 0, 0, 0));
    native = windows.last();
    ASSERT_NE(native, nullptr);
    // Dropping the calls made while building lets a test see only what it caused itself.
    native->calls.clear();
  }
  DWLayoutIterator node(int32_t objectID) const {
    return layout.findLayoutObjectWithID(objectID, nullptr);
  }
  // The exchange hands over the recorded calls and leaves an empty list, so each use returns just
  // the calls since the last one.
  std::vector<std::string> takeCalls() { return std::exchange(native->calls, {}); }

  // Members are destroyed in reverse order, so the window goes before the layout it was built
  // from.
  FixedTextMetrics metrics;
  RecordingCocoaWindows windows;
  DWLayout layout;
  DynamicWindow window;
  RecordingCocoaWindow *native = nullptr;
};

} // namespace dw_test
