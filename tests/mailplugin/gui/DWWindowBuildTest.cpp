// Building a dialog's native window: the window or panel its type asks for, its limits and own
// main menu, one native control per node of the fixture dialog with its keys, tags, frames and
// settings, the failure and trace lines, the teardown, and a snapshot for a person to look at.
#include "tests/mailplugin/gui/NativeDialogTestSupport.h"

#include <WebKit/WebKit.h>

#include <cmath>

#include "mailplugin/gui/DW_KeyFilter.h"

namespace dw_native_test {
namespace {

// Adds nothing to the shared fixture; the type gives these tests a suite name of their own.
class WindowBuild : public NativeDialogTest {};

// Native controls may be larger than their layout node, so the node's rectangle is widened by a
// margin on each side. With 2 at the top and bottom, a node 100 by 20 at (10, 50) becomes 100 by
// 24 at (10, 48): the origin moves by the top margin and the height takes both.
NSRect expectedFrame(const DWLayoutObject &node, CGFloat left, CGFloat top, CGFloat right,
                     CGFloat bottom) {
  return NSMakeRect(node.left() - left, node.top() - top, node.width() + left + right,
                    node.height() + top + bottom);
}

// Turns a frame into text, so that a failed comparison shows both rectangles at a glance. The
// casts cut off fractions, so differences below one point may go unnoticed.
std::string describe(NSRect rect) {
  return std::to_string(int(rect.origin.x)) + "," + std::to_string(int(rect.origin.y)) + " " +
         std::to_string(int(rect.size.width)) + "x" + std::to_string(int(rect.size.height));
}

TEST_F(WindowBuild, StyleMasksAndPanelSettingsFollowTheTypeAndWindowFeature1) {
  // The masks are sums of AppKit's style bits: titled 1, closable 2, resizable 8, utility window
  // 16. So 25 is 1 + 8 + 16, and 27 adds the close button. The feature bit works in opposite
  // directions: it takes the close button from type 0 (3 becomes 1) and gives it to types 1 and 2.
  struct {
    int32_t type;
    int16_t features;
    bool resizable;
    NSWindowStyleMask mask;
  } cases[] = {{0, 0, false, 3}, {0, 1, false, 1}, {1, 0, false, 1},
               {1, 1, false, 3}, {2, 0, true, 25}, {2, 1, true, 27}};
  for (const auto &each : cases) {
    // Each case gets a layout and controller of its own, so no flag or window carries over from
    // the previous one.
    DWLayout own;
    own.setupLayout(kRoot, true);
    own.addLabel(own.root(), 2, u("Hello"));
    own.setResizableDown(each.resizable);
    DynamicWindow controller;
    controller.setType(each.type);
    controller.setFeatures(each.features);
    ASSERT_TRUE(controller.buildWindow(&own, 0, 0, 0, 0));
    // The controller doesn't hand out the native object here, so it is looked up in the shared
    // list by its controller.
    auto *built = dynamic_cast<DynamicCocoaWindow_Mailvane_Plus *>(
        DWCocoaWindows::shared(false)->windowFor(&controller));
    ASSERT_NE(built, nullptr);
    NSWindow *made = built->window();
    EXPECT_EQ(made->styleMask(), each.mask)
        << "type " << each.type << " features " << each.features;
    // The cast tells a panel from a plain window. Type 2 is the one that asks for a panel, and the
    // three panel settings have no meaning for the others.
    auto *panel = dynamic_cast<NSPanel *>(made);
    EXPECT_EQ(panel != nullptr, each.type == 2);
    if (panel != nullptr) {
      EXPECT_TRUE(panel->isFloatingPanel());
      EXPECT_TRUE(panel->worksWhenModal());
      EXPECT_TRUE(panel->becomesKeyOnlyIfNeeded());
    }
    EXPECT_EQ(made->delegate(), static_cast<NSWindowDelegate *>(built));
    EXPECT_TRUE(made->hidesOnDeactivate());
    EXPECT_TRUE(made->isExcludedFromWindowsMenu());
    // An NSWindow releases itself on closing unless told not to. The window object keeps its own
    // reference, so a release on closing would be one too many.
    EXPECT_FALSE(made->isReleasedWhenClosed());
    EXPECT_EQ(made->level(), NSFloatingWindowLevel);
    EXPECT_TRUE(made->contentView()->isFlipped());
    controller.destroyWindow();
  }

  // Any other type makes no window, but the build succeeds.
  layout.setupLayout(kRoot, true);
  layout.addButton(layout.root(), 2, u("OK"));
  ASSERT_TRUE(build(3));
  // The native object is there to be asked, but it has no window. A true result from the build is
  // therefore no proof that a window exists.
  EXPECT_EQ(native()->window(), nullptr);
}

TEST_F(WindowBuild, ContentLimitsFollowTheResizingFlagsAndTitleBarButtonsCanBeHidden) {
  // The two directions are independent, so the limits are checked with neither free, with only the
  // height free and with both free.
  struct {
    bool right;
    bool down;
  } cases[] = {{false, false}, {false, true}, {true, true}};
  for (const auto &each : cases) {
    DWLayout own;
    own.setupLayout(kRoot, true);
    own.addLabel(own.root(), 2, u("Hello"));
    own.setResizableRight(each.right);
    own.setResizableDown(each.down);
    own.setHideTitlebarButtons(true);
    DynamicWindow controller;
    controller.setType(0);
    ASSERT_TRUE(controller.buildWindow(&own, 0, 0, 0, 0));
    NSWindow *made = dynamic_cast<DynamicCocoaWindow_Mailvane_Plus *>(
                         DWCocoaWindows::shared(false)->windowFor(&controller))
                         ->window();
    const NSSize minimum = made->contentMinSize();
    const NSSize maximum = made->contentMaxSize();
    // The laid-out size is the minimum in all three cases: a resizable dialog can grow but can't
    // become smaller than its controls need.
    EXPECT_EQ(minimum.width, own.width());
    EXPECT_EQ(minimum.height, own.height());
    // A fixed direction has the same minimum and maximum, which pins it. A free one may grow to
    // 2000 points of content.
    EXPECT_EQ(maximum.width, each.right ? 2000 : own.width());
    EXPECT_EQ(maximum.height, each.down ? 2000 : own.height());
    for (NSWindowButton which :
         {NSWindowCloseButton, NSWindowMiniaturizeButton, NSWindowZoomButton})
      EXPECT_TRUE(made->standardWindowButton(which)->isHidden());
    controller.destroyWindow();
  }
}

TEST_F(WindowBuild, TheOwnMainMenuIsTheQuitAndEditTree) {
  // The menu is there without buildWindow having been called on this object.
  DynamicCocoaWindow_Mailvane_Plus own(&window);
  NSMenu *menu = own.mainMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(text(menu->title().get()), "Main Menu");
  // The menu tree is flattened into lines, each item indented under its menu as title, action and
  // key. One comparison then covers order, separators and wording together.
  std::vector<std::string> lines;
  for (const auto &top : menu->itemArray()) {
    EXPECT_TRUE(top->action().empty());
    EXPECT_TRUE(top->keyEquivalent().empty());
    ASSERT_TRUE(top->hasSubmenu());
    lines.push_back(text(top->title().get()) + " [" + text(top->submenu()->title().get()) + "]");
    for (const auto &item : top->submenu()->itemArray()) {
      if (item->isSeparatorItem()) {
        lines.push_back("  -");
        continue;
      }
      std::string line = "  " + text(item->title().get()) + " " + item->action() + " " +
                         utf8(ucstring(item->keyEquivalent().begin(), item->keyEquivalent().end()));
      // A target would show up in the line and break the comparison. Items without one send their
      // action along the responder chain, so Cut or Paste reaches whichever field has the focus.
      if (item->target() != nullptr)
        line += " with a target";
      lines.push_back(line);
    }
  }
  // Quit has an empty action, which is why two spaces stand between its title and its key.
  EXPECT_EQ(lines, (std::vector<std::string>{"Apple Menu [Apple Menu]", "  Quit  q", "Edit [Edit]",
                                             "  Undo undo: z", "  Redo redo: Z", "  -",
                                             "  Cut cut: x", "  Copy copy: c", "  Paste paste: v",
                                             "  -", "  Select All selectAll: a"}));
  // "Z" is the key with Shift and Command.
  NSMenuItem *redo = menu->itemAtTitlePath("Edit>Redo");
  ASSERT_NE(redo, nullptr);
  EXPECT_EQ(redo->keyEquivalentModifierMask(), NSEventModifierFlagCommand);
}

TEST_F(WindowBuild, ASecondBuildIsRefusedAndLeavesTheFirstWindow) {
  buildFixtureLayout(layout);
  ASSERT_TRUE(build());
  NSWindow *first = nsWindow();
  // The number of controls is kept as well as the window, since a refused build could still have
  // added controls before giving up.
  const size_t controls = native()->controls().size();
  // Asked directly, the native object refuses because it already has a window. The controller is
  // asked separately below, as it has a check of its own.
  EXPECT_FALSE(native()->buildWindow(&layout, 0, 0, 0, 0));
  EXPECT_EQ(nsWindow(), first);
  EXPECT_EQ(native()->controls().size(), controls);
  EXPECT_FALSE(window.buildWindow(&layout, 0, 0, 0, 0)) << "the controller refuses too";

  DynamicCocoaWindow_Mailvane_Plus orphan(nullptr);
  EXPECT_FALSE(orphan.buildWindow(&layout, 0, 0, 0, 0)) << "no controller";
  // This object has a controller, so the null layout is the one reason left for the refusal. No
  // window may be left behind by it.
  DynamicCocoaWindow_Mailvane_Plus noLayout(&window);
  EXPECT_FALSE(noLayout.buildWindow(nullptr, 0, 0, 0, 0));
  EXPECT_EQ(noLayout.window(), nullptr);
}

TEST_F(WindowBuild, AWindowBuiltAtZeroIsCentredAndARememberedSizeIsAppliedWithinTheLimits) {
  DWLayoutIterator root = layout.setupLayout(kRoot, true);
  layout.addLabel(root, 2, u("Name:"));
  DWLayoutIterator list = layout.addListBox(root, 3);
  // The list is the one control that can grow in both directions. Its frame later shows whether
  // the extra space reaches the controls.
  list->setExpandableRight(true);
  list->setExpandableDown(true);
  layout.setResizableRight(true);
  layout.setResizableDown(true);
  ASSERT_TRUE(build());
  NSWindow *made = nsWindow();
  const NSRect visible = NSScreen::mainScreen()->visibleFrame();
  // Half of the space left on the visible screen may end in .5, so the expected origin is cut to a
  // whole point.
  EXPECT_EQ(made->frame().origin.x,
            std::trunc(visible.origin.x + (visible.size.width - made->frame().size.width) / 2));
  // Layout size and list frame are read before the window is destroyed. They are the base against
  // which the resized windows are measured.
  const NSSize laidOut = NSMakeSize(layout.width(), layout.height());
  const NSRect listFrame = controlAs<NSView>(3 + kListBoxScrollKeyOffset)->frame();
  window.destroyWindow();

  // The remembered sizes are those of the whole frame, hence the 22 points of title bar added to
  // the height. 5000 is cut to the limit of 2000 and 10 is raised to the laid-out height. A zero
  // means that nothing is remembered for that direction alone: in the last case the width stays as
  // laid out while the height still grows by 30.
  struct {
    int32_t width;
    int32_t height;
    NSSize content;
  } cases[] = {
      {0, 0, laidOut},
      {int32_t(laidOut.width) + 100, int32_t(laidOut.height) + 22 + 60,
       NSMakeSize(laidOut.width + 100, laidOut.height + 60)},
      {5000, 10, NSMakeSize(2000, laidOut.height)},
      {0, int32_t(laidOut.height) + 22 + 30, NSMakeSize(laidOut.width, laidOut.height + 30)},
  };
  for (const auto &each : cases) {
    window.setType(1);
    ASSERT_TRUE(window.buildWindow(&layout, 200, 150, each.width, each.height));
    // The title bar is taken off again, so that the result compares with the content sizes in the
    // table.
    const NSRect content = nsWindow()->contentRectForFrameRect(nsWindow()->frame());
    EXPECT_EQ(content.size.width, each.content.width) << each.width << "x" << each.height;
    EXPECT_EQ(content.size.height, each.content.height) << each.width << "x" << each.height;
    // The controls followed their masks.
    const NSRect grownList = controlAs<NSView>(3 + kListBoxScrollKeyOffset)->frame();
    // The list must take up the whole difference: a window 100 points wider than laid out gives a
    // list 100 points wider.
    EXPECT_EQ(grownList.size.width, listFrame.size.width + content.size.width - laidOut.width);
    EXPECT_EQ(grownList.size.height, listFrame.size.height + content.size.height - laidOut.height);
    int32_t left = 0, top = 0;
    // The size isn't wanted here, so null is passed for both of its parts.
    window.getWindowBounds(&left, &top, nullptr, nullptr);
    // The test screen is 1440 wide, which leaves 1240 to the right of 200. The content cut to 2000
    // doesn't fit there and the window moves to the left edge; the narrower ones keep 200. The top
    // stays as asked in each case.
    EXPECT_EQ(left, content.size.width > 1440 - 200 ? 0 : 200);
    EXPECT_EQ(top, 150);
    // A second build on a controller with a window is refused, so each round has to take its
    // window down.
    window.destroyWindow();
  }
}

TEST_F(WindowBuild, EveryNodeGetsItsControlUnderItsKeysWithItsTagAndFrame) {
  // Comes before the build, because the logo picture is loaded from this bundle while the controls
  // are made.
  registerPluginBundle();
  buildFixtureLayout(layout);
  ASSERT_TRUE(build());

  // key, node, grown by left, top, right, bottom.
  struct Placement {
    long key;
    int32_t node;
    CGFloat left, top, right, bottom;
    // Whether the view's tag is the node's ID. Boxes, the progress bar, the separator, the web
    // view and the tab view are listed without one, so they can be found by key but not by tag.
    bool tagged;
  };
  // Some nodes make two native objects: a scroll view or box outside and the real control inside.
  // The inner one has the plain node ID as its key and the outer one the ID plus an offset for its
  // kind. This table holds the outer ones; the inner ones are looked up further down.
  const Placement placements[] = {
      {kFramedBox, kFramedBox, 0, 0, 0, 0, false},
      {kNameLabel, kNameLabel, 0, 0, 0, 0, true},
      {kName, kName, 0, 2, 0, 2, true},
      {kPassword, kPassword, 0, 2, 0, 2, true},
      {kNotes + kMultiLineEditScrollKeyOffset, kNotes, 0, 0, 0, 0, true},
      {kRemember, kRemember, 0, 0, 0, 0, true},
      {kColours + kRadioGroupBoxKeyOffset, kColours, 0, 0, 0, 0, false},
      {kLeft, kLeft, 0, 0, 0, 0, true},
      {kGreeting, kGreeting, 0, 2, 0, 2, true},
      {kCount, kCount, 3, 3, 3, 3, true},
      {kList + kListBoxScrollKeyOffset, kList, 0, 0, 0, 0, true},
      {kProgress, kProgress, 0, 0, 0, 0, false},
      {kSeparator, kSeparator, 0, 0, 0, 0, false},
      {kLogo, kLogo, 0, 0, 0, 0, true},
      {kVolume, kVolume, 0, 0, 0, 0, true},
      {kPreview, kPreview, 0, 0, 0, 0, false},
      {kTabs, kTabs, 6, 6, 6, 6, false},
      {kInside, kInside, 6, 6, 6, 6, true},
      {kLink, kLink, 0, 0, 0, 0, true},
      {kAdd, kAdd, 3, 3, 1, 1, true},
      {kCancel, kCancel, 6, 6, 6, 6, true},
      {kOK, kOK, 6, 6, 6, 6, true},
  };
  for (const Placement &each : placements) {
    auto *view = controlAs<NSView>(each.key);
    // A missing control ends the test, since the frame and tag are read from it next.
    ASSERT_NE(view, nullptr) << "key " << each.key;
    const DWLayoutObject &object = *node(each.node);
    EXPECT_EQ(describe(view->frame()),
              describe(expectedFrame(object, each.left, each.top, each.right, each.bottom)))
        << "key " << each.key;
    if (each.tagged) {
      EXPECT_EQ(view->tag(), each.node) << "key " << each.key;
    }
  }

  // The inner objects and their keys.
  EXPECT_NE(controlAs<NSTextView>(kNotes), nullptr);
  // The list itself is under the plain ID, while its scroll view was found above under the ID plus
  // the offset.
  EXPECT_NE(controlAs<NSTableView>(kList), nullptr);
  auto *matrix = controlAs<NSMatrix>(kColours);
  ASSERT_NE(matrix, nullptr);
  // The radio buttons' matrix is placed inside its group box, so this origin is measured from the
  // box and not from the window.
  EXPECT_EQ(matrix->frame().origin.x, 6);
  EXPECT_EQ(matrix->frame().origin.y, 10);
  EXPECT_EQ(matrix->tag(), kColours);
  EXPECT_EQ(matrix->selectedRow(), 1);
  // The cells are tagged with their row, counted from 0. The third button therefore has tag 2,
  // whatever the node's own ID is.
  EXPECT_EQ(matrix->cellAtRowColumn(2, 0)->tag(), 2);
  EXPECT_EQ(text(matrix->cellAtRowColumn(2, 0)->title().get()), "Blue");
  EXPECT_NE(controlAs<NSTabViewItem>(kFirstPage), nullptr) << "tab pages by their page ID";
  EXPECT_NE(controlAs<NSTabViewItem>(kThirdPage), nullptr);
  EXPECT_EQ(native()->control(kEmptyBox), nullptr) << "a box without children creates nothing";
  EXPECT_NE(controlAs<NSView>(kCamera), nullptr) << "the camera view, with or without a camera";
  EXPECT_TRUE(native()->needsEditMenu());

  // Boxes: titled by their text, untitled without one; the children inside.
  auto *framed = controlAs<NSBox>(kFramedBox);
  ASSERT_NE(framed, nullptr);
  EXPECT_EQ(text(framed->title().get()), "Person");
  // A descendant is asked for rather than a child, because a box puts its own content view between
  // itself and the controls.
  EXPECT_TRUE(controlAs<NSView>(kName)->isDescendantOf(framed));
  EXPECT_EQ(controlAs<NSBox>(kUntitledBox)->titlePosition(), NSNoTitle);
}

TEST_F(WindowBuild, ControlSettingsFollowTheNodes) {
  buildFixtureLayout(layout);
  ASSERT_TRUE(build());

  // Buttons: Return only when both key bits are set; Escape for Cancel; none for small ones.
  auto *ok = controlAs<NSButton>(kOK);
  // An NSButton takes its key equivalent as a character: carriage return for Return and, for the
  // Cancel button below, 0x1b for Escape.
  EXPECT_EQ(ok->keyEquivalent(), u"\r");
  EXPECT_EQ(controlAs<NSButton>(kCancel)->keyEquivalent(), u"\x1b");
  EXPECT_EQ(controlAs<NSButton>(kAdd)->keyEquivalent(), u"");
  EXPECT_EQ(controlAs<NSButton>(kAdd)->bezelStyle(), NSSmallSquareBezelStyle);
  EXPECT_EQ(ok->bezelStyle(), NSRoundedBezelStyle);
  EXPECT_EQ(ok->buttonType(), NSMomentaryPushInButton);
  EXPECT_EQ(ok->action(), "buttonPress:");
  // Action and target belong together: the press goes straight to the window object, not along the
  // responder chain.
  EXPECT_EQ(ok->target(), static_cast<NSActionTarget *>(native()));

  // Edits.
  auto *name = controlAs<CustomTextField_Mailvane_Plus>(kName);
  ASSERT_NE(name, nullptr);
  // A new field of this class starts with selecting all, so false shows that the build passed the
  // node's setting on.
  EXPECT_FALSE(name->autoSelect());
  EXPECT_EQ(text(name->stringValue().get()), "Anna");
  EXPECT_EQ(text(name->toolTip().get()), "Your name");
  EXPECT_EQ(name->customDelegate(), native());
  EXPECT_NE(dynamic_cast<KeyFilter_Mailvane_Plus *>(name->formatter()), nullptr);
  auto *password = controlAs<NSSecureTextField>(kPassword);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->formatter(), nullptr) << "a password field gets no keystroke filter";
  auto *notes = controlAs<NSTextView>(kNotes);
  EXPECT_EQ(text(notes->string().get()), "line one\rline two");
  EXPECT_FALSE(notes->isRichText());
  // The focus ring belongs to the scroll view around the text, so the setting is checked under the
  // outer key.
  EXPECT_TRUE(controlAs<FocusScrollView_Mailvane_Plus>(kNotes + kMultiLineEditScrollKeyOffset)
                  ->showsFocusRing());

  // Check box, radio buttons: only the button the controller's value names starts on.
  EXPECT_EQ(controlAs<NSButton>(kRemember)->state(), NSOnState);
  EXPECT_EQ(controlAs<NSButton>(kLeft)->state(), NSOffState);
  EXPECT_EQ(controlAs<NSButton>(kRight)->state(), NSOnState);

  // Combo boxes: sorted entries stored back; the restricted one shows its first entry.
  EXPECT_EQ(node(kGreeting)->items(), (ucstringlist{u("Hello"), u("Lamp"), u("lock")}));
  auto *greeting = controlAs<NSComboBox>(kGreeting);
  ASSERT_NE(greeting, nullptr);
  EXPECT_EQ(text(greeting->stringValue().get()), "Hello");
  EXPECT_TRUE(greeting->usesDataSource());
  // Each editable combo box has an entry here under its node ID, which holds the items for its
  // type-ahead list.
  EXPECT_EQ(native()->comboBoxes().count(kGreeting), 1u);
  auto *count = controlAs<NSPopUpButton>(kCount);
  ASSERT_NE(count, nullptr);
  // In a pull-down button the first item serves as the title. As a pop-up, all the entries can be
  // chosen and index 2 means the third one.
  EXPECT_FALSE(count->pullsDown());
  EXPECT_EQ(count->indexOfSelectedItem(), 2);

  // List box: sorted, one column without a header, several rows may be selected.
  EXPECT_EQ(node(kList)->items(),
            (ucstringlist{u("apple"), u("banana"), u("cherry"), u("date"), u("elder")}));
  auto *table = controlAs<NSTableView>(kList);
  // The count and the text come through the table's data source, so these checks also show that it
  // is connected.
  EXPECT_EQ(table->numberOfRows(), 5);
  EXPECT_EQ(table->textAtRow(0), u"apple");
  EXPECT_FALSE(table->hasHeaderView());
  EXPECT_TRUE(table->allowsMultipleSelection());
  EXPECT_EQ(table->doubleAction(), "listBoxDoubleClick:");
  // The identifier of column 0 is read next, which needs the column to exist.
  ASSERT_EQ(table->tableColumns().size(), 1u);
  EXPECT_EQ(text(table->tableColumns()[0]->identifier().get()), "column1");

  // Progress bar, slider, picture, web view, tab view.
  auto *progress = controlAs<NSProgressIndicator>(kProgress);
  EXPECT_FALSE(progress->isIndeterminate());
  EXPECT_EQ(progress->doubleValue(), 40);
  auto *volume = controlAs<NSSlider>(kVolume);
  EXPECT_EQ(volume->maxValue(), 10);
  EXPECT_EQ(volume->doubleValue(), 3);
  // There are as many marks as the maximum, 10, and not 11 as one for each value from 0 to 10
  // would need.
  EXPECT_EQ(volume->numberOfTickMarks(), 10);
  EXPECT_EQ(controlAs<WebView>(kPreview)->mainFrame()->loadedURL(), "about:blank");
  auto *tabs = controlAs<CustomTabView_Mailvane_Plus>(kTabs);
  EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 2) << "value 3: third page";
  EXPECT_EQ(tabs->delegate(), static_cast<NSTabViewDelegate *>(native()));

  // The hyperlink label reports to the window object.
  auto *link = controlAs<HyperlinkLabel_Mailvane_Plus>(kLink);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->delegate(), static_cast<NSTextFieldDelegate *>(native()));
}

TEST_F(WindowBuild, SpecialCasesOfEditsCombosRadiosTabsAndWebViews) {
  DWLayoutIterator root = layout.setupLayout(kRoot, true);
  DWLayoutIterator selectAll = layout.addEdit(root, 2);
  // Both features are set on one edit, so the checks below show that neither switches the other
  // off.
  selectAll->_setFeatures(dwFeatureEditSelectAllOnFocus | dwFeatureEditReadOnly);
  // A combo box whose text matches no entry, even ignoring case, shows the first entry.
  DWLayoutIterator combo = layout.addComboBox(root, 3);
  combo->_setFeatures(dwFeatureComboBoxEditable | dwFeatureComboBoxHoldToItems);
  combo->mutableItems() = {u("Alpha"), u("Beta")};
  combo->mutableText() = u("gamma");
  DWLayoutIterator free = layout.addComboBox(root, 4);
  free->_setFeatures(dwFeatureComboBoxEditable);
  free->mutableItems() = {u("Alpha"), u("Beta")};
  // No text is set, so the value picks the entry: 1 is the second one, counted from 0, and "Beta"
  // is shown.
  free->setValue(1);
  // Radio buttons tied to a node that is no radio controller, or missing from its entries.
  DWLayoutIterator notController = layout.addLabel(root, 5, u("x"));
  // The node is added as a label and then given its real type, as are the radio buttons and web
  // views below. The build goes by the type and not by the call that added the node.
  DWLayoutIterator controller = layout.addLabel(root, 6, u(""));
  controller->setType(dwloRadioController);
  // A radio controller's entries are the IDs of its buttons, written as text. Value 0 picks the
  // first entry, "8", so button 8 starts on.
  controller->mutableItems() = {u("8")};
  controller->setValue(0);
  // Button 7 is tied to a plain label, 9 to the controller that doesn't list it, and 8 to the
  // controller that does. Only 8 has a complete connection.
  for (auto [id, associate] : {std::pair{7, 5}, std::pair{9, 6}, std::pair{8, 6}}) {
    DWLayoutIterator radio = layout.addCheckBox(root, id, u("r"));
    radio->setType(dwloRadioButton);
    radio->setAssociateID(associate);
  }
  (void)notController;
  // Tab values count from 1 and 0 means none chosen, so both values end at the first page. The IDs
  // derived from 10 are 11, 12, 20 and 30, those from 13 are 14, 15, 23 and 33, so none is used
  // twice.
  for (auto [id, value] : {std::pair{10, 0}, std::pair{13, 1}}) {
    DWLayoutIterator tabs = layout.addTabControl(root, id);
    tabs->setValue(value);
    layout.addLabel(layout.addTab(tabs, id + 1, u("A"), true), id + 10, u("a"));
    layout.addLabel(layout.addTab(tabs, id + 2, u("B"), true), id + 20, u("b"));
  }
  DWLayoutIterator blank = layout.addSeparator(root, 50);
  blank->setType(dwloWebView);
  // One empty entry counts as no content and gives the blank page.
  blank->mutableItems() = {u("")};
  DWLayoutIterator twoBlank = layout.addSeparator(root, 51);
  twoBlank->setType(dwloWebView);
  // Two entries are joined with a carriage return. Even if both are empty the result is "\r",
  // which isn't empty and is loaded as HTML instead of the blank page.
  twoBlank->mutableItems() = {u(""), u("")};
  DWLayoutIterator address = layout.addSeparator(root, 52);
  address->setType(dwloWebView);
  // Without any entries, the node's text is taken as the address to load.
  address->mutableText() = u("https://example.invalid/");
  layout.addButton(root, 53, u("Both"))
      ->_setFeatures(dwFeatureButtonDefault | dwFeatureButtonCancel);
  ASSERT_TRUE(build());

  auto *field = controlAs<CustomTextField_Mailvane_Plus>(2);
  EXPECT_TRUE(field->autoSelect());
  // Read-only turns off editing but leaves selecting on, so the text can still be copied.
  EXPECT_FALSE(field->isEditable());
  EXPECT_TRUE(field->isSelectable());
  EXPECT_EQ(text(controlAs<NSComboBox>(3)->stringValue().get()), "Alpha");
  EXPECT_EQ(text(controlAs<NSComboBox>(4)->stringValue().get()), "Beta");
  // This box accepts text outside its entries. Completion would turn what the user types into an
  // entry.
  EXPECT_FALSE(controlAs<NSComboBox>(4)->completes());
  EXPECT_EQ(controlAs<NSButton>(7)->state(), NSOffState) << "associate is no radio controller";
  EXPECT_EQ(controlAs<NSButton>(9)->state(), NSOffState) << "missing from the entries";
  EXPECT_EQ(controlAs<NSButton>(8)->state(), NSOnState);
  for (int32_t id : {10, 13}) {
    auto *tabs = controlAs<NSTabView>(id);
    EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 0) << id;
  }
  EXPECT_EQ(controlAs<WebView>(50)->mainFrame()->loadedURL(), "about:blank");
  // Tells the two ways of loading apart: this view was given a string, while the one before and
  // the one after were given an address.
  EXPECT_TRUE(controlAs<WebView>(51)->mainFrame()->loadedHTMLString());
  EXPECT_EQ(controlAs<WebView>(51)->mainFrame()->loadedHTML(), "\r");
  EXPECT_EQ(controlAs<WebView>(52)->mainFrame()->loadedURL(), "https://example.invalid/");
  EXPECT_EQ(controlAs<NSButton>(53)->keyEquivalent(), u"\r") << "Return only";
}

TEST_F(WindowBuild, DestroyingTheWindowTakesEveryControlDownAndUnhooksIt) {
  registerPluginBundle();
  buildFixtureLayout(layout);
  ASSERT_TRUE(build());
  // Destroying the window lets go of the native object. An own reference keeps it alive, so that
  // its state can be read afterwards.
  NSRef<DynamicCocoaWindow_Mailvane_Plus *> keep =
      NSRef<DynamicCocoaWindow_Mailvane_Plus *>::retain(native());
  // The controls are collected before the teardown, because the map is empty after it. The
  // references keep them alive even when the window has dropped them.
  std::vector<NSRef<NSObject *>> removed;
  for (const auto &[key, object] : keep->controls())
    removed.push_back(object);
  // A plain pointer is enough: the view belongs to the object held by keep, whose window outlasts
  // the call.
  NSView *content = keep->view();
  window.destroyWindow();

  EXPECT_TRUE(keep->controls().empty());
  EXPECT_TRUE(content->subviews().empty()) << "every view left its parent";
  EXPECT_NE(keep->window(), nullptr) << "the window stays until the object goes";
  // The checks are separate and not alternatives, since one object can be of several kinds: a
  // combo box is also a text field and a control, and has to pass all three.
  for (const NSRef<NSObject *> &object : removed) {
    if (auto *control = dynamic_cast<NSControl *>(object.get())) {
      // Targets, delegates and data sources are references that don't own. One left in a control
      // that outlives the window object would point to freed memory.
      EXPECT_EQ(control->target(), nullptr) << control->tag();
      EXPECT_TRUE(control->action().empty()) << control->tag();
    }
    if (auto *field = dynamic_cast<NSTextField *>(object.get())) {
      EXPECT_EQ(field->delegate(), nullptr) << field->tag();
    }
    if (auto *comboBox = dynamic_cast<NSComboBox *>(object.get())) {
      EXPECT_EQ(comboBox->dataSource(), nullptr);
    }
    if (auto *table = dynamic_cast<NSTableView *>(object.get())) {
      EXPECT_EQ(table->delegate(), nullptr);
      EXPECT_EQ(table->dataSource(), nullptr);
      // A table has its double-click action apart from the ordinary one, so it needs clearing on
      // its own.
      EXPECT_TRUE(table->doubleAction().empty());
    }
    if (auto *textView = dynamic_cast<NSTextView *>(object.get())) {
      EXPECT_EQ(textView->delegate(), nullptr);
    }
    if (auto *tabs = dynamic_cast<NSTabView *>(object.get())) {
      EXPECT_EQ(tabs->delegate(), nullptr);
      // The pages are taken out of the tab view as well, so it no longer holds their views.
      EXPECT_EQ(tabs->numberOfTabViewItems(), 0);
    }
  }
}

TEST_F(WindowBuild, FailureAndTraceLinesNeedBothDebugSwitchesAndNeverHoldAPassword) {
  buildFixtureLayout(layout);
  // From here on, making an object of one of these classes fails. It has to be set before the
  // build, which then meets the failures in the middle of its work.
  TBXSetFailingClasses({"NSSecureTextField", "NSButton", "WebView", "NSView"});
  node(kPreview)->setType(dwloWebView);
  setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));
  ASSERT_TRUE(build()) << "a window is built even when single controls fail";
  EXPECT_EQ(native()->control(kPassword), nullptr);
  EXPECT_EQ(native()->control(kOK), nullptr);
  // Only debug mode is on so far, so the first build gives trace lines but no failure lines.
  std::string logs = debugLogs();
  EXPECT_NE(logs.find("creating window"), std::string::npos) << "debug mode alone traces the build";
  EXPECT_EQ(logs.find("Could not create"), std::string::npos) << "needs the extra information";
  // The same layout is built again with the extra information on, and the controller refuses that
  // while it has a window.
  window.destroyWindow();

  setExtraDebugInfo(true);
  ASSERT_TRUE(build());
  logs = debugLogs();
  // These are fragments and not whole lines: failures with type, ID and text, and pieces of the
  // trace for edits, links, borders, tabs and nodes that create no control.
  for (const std::string line :
       {"Could not create Button: 41; OK", "Could not create CheckBox: 14; Remember",
        "Could not create WebView: 26", "Could not create CameraView: 37; ",
        "Could not create Radio Button: 17; Left", "Edit", " -- -- password", " -- hyperlink label",
        "RadioController, Fill, or Space", "HBox or VBox", " -- with a border", "TabControl"})
    EXPECT_NE(logs.find(line), std::string::npos) << line << "\n" << logs;
  EXPECT_EQ(logs.find("hunter2"), std::string::npos) << "the password is never written";
  const size_t password = logs.find("Could not create Password Edit: 12");
  // Needed before the offset is added: with npos the sum would wrap round and the next check would
  // read an unrelated place in the log.
  ASSERT_NE(password, std::string::npos);
  // "Could not create Password Edit: 12" is 34 characters long, so this looks at what directly
  // follows the ID. Other failure lines go on there with "; " and the control's text; for a
  // password that text would be the secret itself.
  EXPECT_NE(logs.substr(password + 34, 2), "; ");
  EXPECT_EQ(native()->control(kPassword), nullptr);
  window.destroyWindow();

  // A picture that is no resource, and a node of no kind.
  TBXSetFailingClasses({});
  DWLayout other;
  DWLayoutIterator root = other.setupLayout(kRoot, true);
  other.addPicture(root, 60)->mutableText() = u("Logo.png");
  // The label is turned into a node of no kind, which gives the type 0 in the expected line.
  other.addLabel(root, 61, u("nothing"))->setType(dwloNone);
  DynamicWindow controller;
  // Neither the unusable picture nor the unknown node stops the build; each just leaves a line in
  // the log.
  ASSERT_TRUE(controller.buildWindow(&other, 0, 0, 0, 0));
  logs = debugLogs();
  EXPECT_NE(logs.find("Could not create Picture: 60; Logo.png; Non-resource picture loading is "
                      "not implemented"),
            std::string::npos)
      << logs;
  EXPECT_NE(logs.find("Unknown control type: 0; ID: 61; nothing"), std::string::npos);
  controller.destroyWindow();
}

TEST_F(WindowBuild, ASnapshotOfTheFixtureDialogIsWrittenAtItsFrameSize) {
  registerPluginBundle();
  buildFixtureLayout(layout);
  ASSERT_TRUE(build());
  EXPECT_NE(controlAs<NSImageView>(kLogo), nullptr) << "the logo comes from the bundle";
  // The picture goes into the build folder and not into the test's scratch folder, so it can still
  // be looked at after the run.
  const fs::path folder = fs::path(TBX_BUILD_DIR) / "snapshots";
  fs::create_directories(folder);
  const fs::path path = folder / "dialog-fixture.png";
  std::string failure;
  ASSERT_TRUE(appkit::writeWindowSnapshot(nsWindow(), path.string(), failure)) << failure;
  // Python's imaging library opens the file independently of the code that wrote it, so a damaged
  // PNG fails here.
  const auto peer = tbx_test::runPython("from PIL import Image\nprint(Image.open('" +
                                        path.string() + "').size)\n");
  // The expected size is that of the window's frame, title bar included, with one pixel for each
  // point.
  EXPECT_EQ(peer.output, "(" + std::to_string(int(nsWindow()->frame().size.width)) + ", " +
                             std::to_string(int(nsWindow()->frame().size.height)) + ")\n")
      << peer.errors;
}

} // namespace
} // namespace dw_native_test
