// What the controller asks of a built native dialog window: its place on configured screens, its
// size and limits, the resizing behaviour and placement of the controls, the value of each kind
// of control, and modal runs and sessions driven by scripted user actions.
#include "tests/mailplugin/gui/NativeDialogTestSupport.h"

#include <WebKit/WebKit.h>

#include <cmath>

#include "mailplugin/gui/DW_LayoutMetrics.h"

namespace dw_native_test {
namespace {

// Turns a rectangle into text such as "18,0 200x100" so that a failed comparison is easy to read.
// The conversion to int drops fractions, so differences below one point can go unnoticed.
std::string describeRect(NSRect rect) {
  return std::to_string(int(rect.origin.x)) + "," + std::to_string(int(rect.origin.y)) + " " +
         std::to_string(int(rect.size.width)) + "x" + std::to_string(int(rect.size.height));
}

class WindowOperations : public NativeDialogTest {
protected:
  // A small dialog: a label, a list box that grows both ways and an OK button that closes it.
  void buildSmall(bool resizable = false, int32_t type = 1) {
    // Starts a fresh layout on each call. A test that calls this twice destroys the first window
    // before the second call.
    DWLayoutIterator root = layout.setupLayout(kRoot, true);
    layout.addLabel(root, 2, u("Name:"));
    DWLayoutIterator list = layout.addListBox(root, kList);
    list->setExpandableRight(true);
    list->setExpandableDown(true);
    layout.addButton(root, kOK, u("OK"))
        ->_setFeatures(dwFeatureButtonDefault | dwFeatureButtonCloses);
    layout.setResizableRight(resizable);
    layout.setResizableDown(resizable);
    // With type 1 dwShow runs the window modally and returns when that run ends. With type 0 it
    // returns at once, which the modal session tests need.
    ASSERT_TRUE(build(type));
  }
  struct Position {
    long left, top;
  };
  // Asks for a position and returns the one the window really took. The two differ when the
  // request is a special value or would leave the usable part of the screen. The top is measured
  // downwards from the top of the screen.
  Position placedAt(long left, long top) {
    window.positionWindow(int32_t(left), int32_t(top));
    return {native()->getWindowPositionLeft(), native()->getWindowPositionTop()};
  }
};

TEST_F(WindowOperations, PositionsAreKeptOnTheScreenOutsideTheMenuBarAndTheDock) {
  buildSmall();
  // The size of the built window is measured instead of assumed, so the expected positions below
  // hold whatever the layout comes to. It is the frame's size, title bar included.
  const long width = native()->getWindowWidth();
  const long height = native()->getWindowHeight();
  EXPECT_EQ(width, long(nsWindow()->frame().size.width));
  EXPECT_EQ(height, long(nsWindow()->frame().size.height));

  // The default screen: 1440 by 900, a 25-point menu bar, a 70-point Dock.
  struct {
    long left, top;
    // The usable height runs from 25 to 830, which is 900 less the Dock's 70. A top of 880 -
    // height + 40 would put the bottom at 920, so the window moves up to 830 - height. Centring
    // uses the whole screen, hence 450 and not the middle of the visible part.
    long expectedLeft, expectedTop;
    const char *why;
  } cases[] = {
      {300, 200, 300, 200, "inside the visible frame"},
      {-1, -1, 720 - width / 2, 450 - height / 2, "centred"},
      {300, 10, 300, 25, "a top inside the menu bar is pushed below it"},
      {300, 880 - height + 40, 300, 830 - height, "it would reach under the Dock: moves up"},
      {1400, 200, 1440 - width, 200, "the right edge is pulled back"},
  };
  for (const auto &each : cases) {
    const Position placed = placedAt(each.left, each.top);
    EXPECT_EQ(placed.left, each.expectedLeft) << each.why;
    EXPECT_EQ(placed.top, each.expectedTop) << each.why;
  }

  // Two screens side by side, the second without menu bar or Dock and less high.
  TBXSetScreens({{NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 70, 1440, 805)},
                 {NSMakeRect(1440, 0, 1280, 800), NSMakeRect(1440, 0, 1280, 800)}});
  // Each pair above is a screen's frame and its visible frame, with the origin at the bottom left.
  // So 70 is the Dock, and the visible height of 805 is 900 - 70 - 25.
  Position placed = placedAt(-1, -1);
  EXPECT_EQ(placed.left, 720 - width / 2) << "centred on the screen that holds (100, 100)";
  placed = placedAt(1600, 100);
  EXPECT_EQ(placed.left, 1600);
  EXPECT_EQ(placed.top, 100);
  // The limit here is 800, the second screen's own height with nothing taken off for a Dock,
  // against 830 on the first.
  placed = placedAt(1600, 790);
  EXPECT_EQ(placed.top, 800 - height) << "kept above the second screen's bottom";
  // The second screen starts at 1440 and is 1280 wide, so its right edge lies at 2720 and the
  // window is pulled back to end there.
  placed = placedAt(2700, 100);
  EXPECT_EQ(placed.left, 2720 - width);
}

TEST_F(WindowOperations, SizesChangeTheContentKeepTheTopEdgeAndSetTheLimits) {
  buildSmall();
  window.positionWindow(300, 200);
  // Compares content rectangles, not frames, because setWindowSize works on the content and the
  // title bar would otherwise be counted in.
  const NSRect before = nsWindow()->contentRectForFrameRect(nsWindow()->frame());
  // With true the numbers are changes to the present size: the height grows by 50 and a width
  // change of 0 leaves the width alone. With false, as below, they are the new size itself.
  window.setWindowSize(0, 50, true);
  NSRect after = nsWindow()->contentRectForFrameRect(nsWindow()->frame());
  EXPECT_EQ(after.size.height, before.size.height + 50);
  EXPECT_EQ(after.size.width, before.size.width);
  // Cocoa keeps a window's origin at its bottom left, so growing it downwards means lowering the
  // origin by the same 50 points. Changing just the height would push the top edge up.
  EXPECT_EQ(native()->getWindowPositionTop(), 200) << "the top edge stays";
  EXPECT_EQ(nsWindow()->contentMinSize().height, after.size.height);
  EXPECT_EQ(nsWindow()->contentMaxSize().height, after.size.height)
      << "not resizable: the maximum is the minimum";
  EXPECT_EQ(nsWindow()->contentMaxSize().width, after.size.width);

  window.setWindowSize(0, 0, false);
  const NSRect same = nsWindow()->contentRectForFrameRect(nsWindow()->frame());
  EXPECT_TRUE(CGSizeEqualToSize(same.size, after.size)) << "(0, 0) keeps the size";
  // For absolute sizes a 0 means "keep this side", so the width becomes 20 more and the height is
  // left as it is.
  window.setWindowSize(int32_t(after.size.width) + 20, 0, false);
  EXPECT_EQ(nsWindow()->contentRectForFrameRect(nsWindow()->frame()).size.width,
            after.size.width + 20);
  window.destroyWindow();

  buildSmall(true);
  window.setWindowSize(10, 10, true);
  // A resizable window gets a maximum of 2000 in both directions, where the fixed one above had
  // its minimum as its maximum.
  EXPECT_EQ(nsWindow()->contentMaxSize().width, 2000);
  EXPECT_EQ(nsWindow()->contentMaxSize().height, 2000);
}

TEST_F(WindowOperations, ResizingMasksFollowTheNodesAndADriverResizeMovesAndGrowsControls) {
  buildFixtureLayout(layout);
  ASSERT_TRUE(build());
  auto mask = [&](long key) { return controlAs<NSView>(key)->autoresizingMask(); };
  // The mask names the parts that may stretch. In a view whose y grows downwards, MaxYMargin is
  // the space below, so the edit stays at the top and widens. The OK button frees the left and
  // upper margins and so follows the bottom right corner.
  EXPECT_EQ(mask(kName), NSViewWidthSizable | NSViewMaxYMargin);
  EXPECT_EQ(mask(kNameLabel), NSViewMaxXMargin | NSViewMaxYMargin);
  EXPECT_EQ(mask(kOK), NSViewMinXMargin | NSViewMinYMargin);
  // A multi-line edit and a list box each consist of a scroll view, stored under the key plus an
  // offset, and the inner view under the plain key. Both need the mask, or the inner view would
  // not follow its scroll view.
  EXPECT_EQ(mask(kNotes + kMultiLineEditScrollKeyOffset), NSViewWidthSizable | NSViewHeightSizable);
  EXPECT_EQ(mask(kNotes), NSViewWidthSizable | NSViewHeightSizable);
  EXPECT_EQ(mask(kList + kListBoxScrollKeyOffset), NSViewWidthSizable | NSViewHeightSizable);
  EXPECT_EQ(mask(kList), NSViewWidthSizable | NSViewHeightSizable);
  EXPECT_TRUE(controlAs<NSView>(kColours + kRadioGroupBoxKeyOffset)->autoresizesSubviews());

  const NSRect name = controlAs<NSView>(kName)->frame();
  const NSRect list = controlAs<NSView>(kList + kListBoxScrollKeyOffset)->frame();
  const NSRect ok = controlAs<NSView>(kOK)->frame();
  const NSRect label = controlAs<NSView>(kNameLabel)->frame();
  const NSSize content = nsWindow()->contentRectForFrameRect(nsWindow()->frame()).size;
  const fs::path folder = fs::path(TBX_BUILD_DIR) / "snapshots";
  fs::create_directories(folder);
  showModeless();
  deliver(act(TBXUIActionKind::Snapshot, "", {(folder / "dialog-before-resize.png").string()}));
  // The size given is that of the content, so adding 100 and 40 must show up as exactly these
  // changes in the frames compared below.
  deliver(
      act(TBXUIActionKind::Resize, "", {}, long(content.width) + 100, long(content.height) + 40));
  deliver(act(TBXUIActionKind::Snapshot, "", {(folder / "dialog-after-resize.png").string()}));

  const NSRect grownName = controlAs<NSView>(kName)->frame();
  const NSRect grownList = controlAs<NSView>(kList + kListBoxScrollKeyOffset)->frame();
  const NSRect movedOK = controlAs<NSView>(kOK)->frame();
  EXPECT_EQ(grownName.size.width, name.size.width + 100) << "expandable edit widens";
  EXPECT_EQ(grownList.size.width, list.size.width + 100);
  EXPECT_EQ(grownList.size.height, list.size.height + 40) << "the only part that grows down";
  EXPECT_EQ(movedOK.origin.x, ok.origin.x + 100) << "moveable button moves by the change";
  EXPECT_EQ(movedOK.origin.y, ok.origin.y + 40);
  EXPECT_TRUE(CGRectEqualToRect(controlAs<NSView>(kNameLabel)->frame(), label));

  // The pictures are measured by a separate Python process with Pillow, so their size is checked
  // independently of the code that drew them. It prints one "width height" line for each path.
  const auto sizes = tbx_test::runPeer({"/usr/bin/python3", "-c",
                                        "import sys\nfrom PIL import Image\nfor path in "
                                        "sys.argv[1:]:\n  print(*Image.open(path).size)",
                                        (folder / "dialog-before-resize.png").string(),
                                        (folder / "dialog-after-resize.png").string()});
  const long frameWidth = long(content.width);
  // The snapshot shows the whole window frame, which is 22 higher than its content and equally
  // wide.
  const long frameHeight = long(content.height) + 22;
  EXPECT_EQ(sizes.output, std::to_string(frameWidth) + " " + std::to_string(frameHeight) + "\n" +
                              std::to_string(frameWidth + 100) + " " +
                              std::to_string(frameHeight + 40) + "\n")
      << sizes.errors;
}

TEST_F(WindowOperations, ATabControlShowsTheTabItsValueNamesAfterItsMasksAreSet) {
  DWLayoutIterator root = layout.setupLayout(kRoot, true);
  for (auto [id, value] : {std::pair{10, 0}, std::pair{20, 1}, std::pair{30, 3}}) {
    DWLayoutIterator tabs = layout.addTabControl(root, id);
    tabs->setValue(value);
    // The ids are spaced so that nothing collides: control 10 has the pages 11 to 13 and the
    // labels 16 to 18, and the next control starts at 20.
    for (int page = 1; page <= 3; ++page)
      layout.addLabel(layout.addTab(tabs, id + page, u("P"), true), id + 5 + page, u("x"));
  }
  ASSERT_TRUE(build());
  // A tab control's value counts from one while the native index counts from zero. Value 3 shows
  // index 2, value 1 shows index 0, and value 0 falls back to the first tab as well.
  for (auto [id, shown] : {std::pair{10, 0}, std::pair{20, 0}, std::pair{30, 2}}) {
    native()->setResizingMask(node(id));
    auto *tabs = controlAs<NSTabView>(id);
    EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), shown) << id;
  }
  window.updateLayoutObjectValue(30, 2);
  auto *tabs = controlAs<NSTabView>(30);
  EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 1);
}

TEST_F(WindowOperations, ControlsMoveToTheirRectanglesAndGiveThemBack) {
  buildFixtureLayout(layout);
  ASSERT_TRUE(build());
  // key, node, grown by left, top, right, bottom.
  struct {
    // The key finds the native view and the node holds the layout rectangle. They differ for
    // controls inside a scroll view, where the scroll view is the part that gets moved.
    long key;
    int32_t node;
    // How far the native frame reaches beyond the layout rectangle on each side. For kAdd with 3,
    // 3, 1 and 1 the frame starts 3 points further left and up and is 4 points wider and higher.
    CGFloat left, top, right, bottom;
  } cases[] = {
      {kOK, kOK, 6, 6, 6, 6},
      {kTabs, kTabs, 6, 6, 6, 6},
      {kAdd, kAdd, 3, 3, 1, 1},
      {kName, kName, 0, 2, 0, 2},
      {kGreeting, kGreeting, 0, 2, 0, 2},
      {kCount, kCount, 3, 3, 3, 3},
      {kNotes + kMultiLineEditScrollKeyOffset, kNotes, 0, 0, 0, 0},
      {kList + kListBoxScrollKeyOffset, kList, 0, 0, 0, 0},
      {kFramedBox, kFramedBox, 0, 0, 0, 0},
      {kRemember, kRemember, 0, 0, 0, 0},
      {kProgress, kProgress, 0, 0, 0, 0},
  };
  for (const auto &each : cases) {
    DWLayoutIterator target = node(each.node);
    // The four changes are all different, so a mix-up of sides or of position and size cannot
    // cancel out.
    target->setRLeft(target->left() + 7);
    target->setRTop(target->top() + 3);
    target->setRWidth(target->width() + 11);
    target->setRHeight(target->height() + 5);
    window.positionLayoutObject(target);
    const NSRect frame = controlAs<NSView>(each.key)->frame();
    EXPECT_EQ(frame.origin.x, target->rLeft() - each.left) << each.node;
    EXPECT_EQ(frame.origin.y, target->rTop() - each.top) << each.node;
    EXPECT_EQ(frame.size.width, target->rWidth() + each.left + each.right) << each.node;
    EXPECT_EQ(frame.size.height, target->rHeight() + each.top + each.bottom) << each.node;

    CGRect bounds;
    // Reading back takes the growth off again. Callers get the layout rectangle they set, not the
    // larger native frame.
    ASSERT_TRUE(native()->getLayoutObjectBounds(target, &bounds, false)) << each.node;
    EXPECT_TRUE(CGRectEqualToRect(
        bounds, NSMakeRect(target->rLeft(), target->rTop(), target->rWidth(), target->rHeight())))
        << each.node;
  }
  // A radio group moves its box but reads back its matrix.
  DWLayoutIterator colours = node(kColours);
  colours->setRLeft(colours->left() + 4);
  window.positionLayoutObject(colours);
  EXPECT_EQ(controlAs<NSView>(kColours + kRadioGroupBoxKeyOffset)->frame().origin.x,
            colours->rLeft());
  CGRect matrix;
  ASSERT_TRUE(native()->getLayoutObjectBounds(colours, &matrix, false));
  EXPECT_TRUE(CGRectEqualToRect(matrix, controlAs<NSView>(kColours)->frame()));
  EXPECT_FALSE(native()->getLayoutObjectBounds(node(kRemember), nullptr, false));
  // Left without a value on purpose of the check below: a failed call still has to write an empty
  // rectangle.
  CGRect none;
  EXPECT_FALSE(native()->getLayoutObjectBounds(node(kEmptyBox), &none, false));
  EXPECT_TRUE(CGRectEqualToRect(none, CGRectZero));

  // A framed tab page (its key holds the tab item) moves its page view, grown by the tab
  // spacings.
  DWLayoutIterator page = node(kSecondPage);
  // The border is added to the features the page already has, so the rest of its behaviour is
  // kept.
  page->_setFeatures(page->features() | dwFeatureBoxBorder);
  page->setRLeft(18);
  page->setRTop(0);
  page->setRWidth(200);
  page->setRHeight(100);
  window.positionLayoutObject(page);
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  getLayoutObjectSpacing(dwSpaceTabTopLeft, &left, &top);
  getLayoutObjectSpacing(dwSpaceTabBottomRight, &right, &bottom);
  // A tab view item is not a view itself, so the frame has to be taken from the view it holds.
  const NSRect pageFrame = controlAs<NSTabViewItem>(kSecondPage)->view()->frame();
  // The page is treated differently from the controls above: the top spacing moves it down instead
  // of up, and the height grows by the bottom spacing alone. The left side is still moved out, and
  // the width grows by both sides.
  EXPECT_EQ(describeRect(pageFrame),
            describeRect(NSMakeRect(18 - left, top, 200 + left + right, 100 + bottom)));

  // Global: from the top left of the screen.
  window.positionWindow(300, 200);
  CGRect global;
  DWLayoutIterator remember = node(kRemember);
  ASSERT_TRUE(native()->getLayoutObjectBounds(remember, &global, true));
  // Converting to a null view gives window coordinates. Adding the window's left edge of 300 then
  // gives the horizontal position on the screen.
  const NSRect inWindow = controlAs<NSView>(kRemember)->convertRectToView(
      controlAs<NSView>(kRemember)->bounds(), nullptr);
  EXPECT_EQ(global.origin.x, 300 + inWindow.origin.x);
  EXPECT_EQ(global.size.width, remember->rWidth());
}

TEST_F(WindowOperations, EachKindsValueRoundTrips) {
  buildFixtureLayout(layout);
  ASSERT_TRUE(build());
  struct {
    int32_t id;
    int32_t value;
  } cases[] = {{kRemember, 0}, {kRemember, 1}, {kColours, 2},   {kColours, 0},
               {kCount, 1},    {kCount, 0},    {kProgress, 75}, {kGreeting, 2}};
  for (const auto &each : cases) {
    window.updateLayoutObjectValue(each.id, each.value);
    // Overwrites the value kept in the node, so the read below can succeed only by asking the
    // native control. The check after it shows that the read also stores the result back in the
    // node.
    node(each.id)->_setValue(-99);
    EXPECT_EQ(window.getLayoutObjectValue(each.id), each.value) << each.id;
    EXPECT_EQ(node(each.id)->value(), each.value) << each.id;
  }
  EXPECT_EQ(text(controlAs<NSPopUpButton>(kCount)->titleOfSelectedItem().get()), "One");

  // Progress -1: a running indeterminate bar that reads back 0.
  window.updateLayoutObjectValue(kProgress, -1);
  auto *progress = controlAs<NSProgressIndicator>(kProgress);
  EXPECT_TRUE(progress->isIndeterminate());
  EXPECT_TRUE(progress->isAnimating());
  EXPECT_EQ(window.getLayoutObjectValue(kProgress), 0);

  // Radio buttons of a controller.
  window.updateLayoutObjectValue(kSides, 0);
  EXPECT_EQ(controlAs<NSButton>(kLeft)->state(), NSOnState);
  EXPECT_EQ(controlAs<NSButton>(kRight)->state(), NSOffState);

  // Texts.
  window.updateEditText(kName, u("Berta"));
  EXPECT_EQ(text(controlAs<NSTextField>(kName)->stringValue().get()), "Berta");
  ucstring copied;
  window.copyEditText(kName, &copied);
  EXPECT_EQ(utf8(copied), "Berta");
  // The text view separates lines with a single "\r", and both "\n" and "\r\n" are turned into it.
  // Copying the text back splits it into one item per line on the node.
  window.updateEditText(kNotes, u("one\ntwo\r\nthree"));
  EXPECT_EQ(text(controlAs<NSTextView>(kNotes)->string().get()), "one\rtwo\rthree");
  window.copyEditText(kNotes, &copied);
  EXPECT_EQ(node(kNotes)->items(), (ucstringlist{u("one"), u("two"), u("three")}));
  window.updateButtonLabel(kOK, u("Done"));
  EXPECT_EQ(text(controlAs<NSButton>(kOK)->title().get()), "Done");
  window.updateLabelText(kNameLabel, u("Who:"));
  EXPECT_EQ(text(controlAs<NSTextField>(kNameLabel)->stringValue().get()), "Who:");

  // Combo-box lists change only the native list.
  DWLayoutIterator greeting = node(kGreeting);
  native()->addTextToComboBox(CFSTR("Zebra"), greeting);
  EXPECT_EQ(native()->numberOfItemsInComboBox(controlAs<NSComboBox>(kGreeting)), 4);
  // The list has four entries now, so index 9 is out of range and is ignored. Removing index 0
  // then leaves three.
  native()->removeItemFromComboBox(9, greeting);
  native()->removeItemFromComboBox(0, greeting);
  EXPECT_EQ(native()->numberOfItemsInComboBox(controlAs<NSComboBox>(kGreeting)), 3);
  EXPECT_EQ(greeting->items().size(), 3u);
  native()->clearComboBox(greeting);
  EXPECT_EQ(native()->numberOfItemsInComboBox(controlAs<NSComboBox>(kGreeting)), 0);
  // The entries are appended to the three that the pop-up button already has, which makes five.
  native()->addItemsToComboBox({u("P"), u("Q")}, node(kCount));
  EXPECT_EQ(controlAs<NSPopUpButton>(kCount)->numberOfItems(), 5);

  // List boxes: rows 1 and 3 of five removed leave rows 0, 2 and 4.
  auto *table = controlAs<NSTableView>(kList);
  NSRef<NSIndexSet *> rows = NSObject::make<NSIndexSet>(std::set<NSUInteger>{1, 3});
  table->selectRowIndexes(rows.get(), false);
  EXPECT_EQ(window.getListBoxItemCount(kList, true), 2);
  // The second argument is the row to search after, with -1 to start from the top. Repeating the
  // call with its own result walks through the selection as 1, 3 and finally -1.
  EXPECT_EQ(window.getListBoxSelection(kList, -1), 1);
  EXPECT_EQ(window.getListBoxSelection(kList, 1), 3);
  EXPECT_EQ(window.getListBoxSelection(kList, 3), -1);
  ucstringlist selected;
  window.copyListBoxItems(kList, &selected, true);
  EXPECT_EQ(selected, (ucstringlist{u("banana"), u("date")}));
  // Removing a row shifts those behind it. Taking out row 1 and then row 3 of the shortened list
  // would lose "elder" and keep "date", so the expected items show that the original rows are
  // meant.
  window.removeListBoxSelectedItem(kList, true);
  EXPECT_EQ(node(kList)->items(), (ucstringlist{u("apple"), u("cherry"), u("elder")}));
  EXPECT_EQ(table->numberOfRows(), 3);
  // For a list box the value is the selected row, and -1 clears the selection.
  window.updateLayoutObjectValue(kList, 2);
  EXPECT_EQ(table->selectedRow(), 2);
  window.updateLayoutObjectValue(kList, -1);
  EXPECT_EQ(table->numberOfSelectedRows(), 0);

  // Web view content.
  DWLayoutIterator preview = node(kPreview);
  WebFrame *frame = controlAs<WebView>(kPreview)->mainFrame();
  // The items are joined with "\r" and loaded as HTML. No items or one empty item load the blank
  // page instead, while two empty items already count as content and give "\r". A null url marks
  // the cases that expect HTML.
  struct {
    ucstringlist items;
    const char *url;
    const char *html;
  } pages[] = {{{}, "about:blank", nullptr},
               {{u("")}, "about:blank", nullptr},
               {{u(""), u("")}, nullptr, "\r"},
               {{u("<p>a</p>"), u("<p>b</p>")}, nullptr, "<p>a</p>\r<p>b</p>"}};
  for (const auto &each : pages) {
    preview->mutableItems() = each.items;
    native()->updateWebViewContent(preview);
    if (each.url != nullptr) {
      EXPECT_EQ(frame->loadedURL(), each.url);
    } else {
      EXPECT_TRUE(frame->loadedHTMLString());
      EXPECT_EQ(frame->loadedHTML(), each.html);
    }
  }
  preview->mutableText() = u("https://example.invalid/page");
  native()->updateWebViewURL(preview);
  EXPECT_EQ(frame->loadedURL(), "https://example.invalid/page");
  // The list of printed views is shared, so it is emptied first to make the count of 1 refer to
  // this call.
  TBXResetPrintedViews();
  native()->printWebView(preview);
  ASSERT_EQ(TBXPrintedViews().size(), 1u);
  EXPECT_EQ(TBXPrintedViews()[0].get(), frame->documentView());
}

TEST_F(WindowOperations, AModalRunEndsWithAClosingButtonOrTheCloseBoxWhateverTheHandlerSays) {
  buildSmall(false, 1);
  // Queued before dwShow, because that call does not return until the modal run is over and
  // nothing after it could press the button.
  TBXUIClick("", "OK");
  window.dwShow();
  EXPECT_EQ(events.calls, (std::vector<std::string>{"windowShow", "buttonClick 41"}));
  EXPECT_FALSE(native()->isRunningModal());
  EXPECT_FALSE(nsWindow()->isVisible());
  EXPECT_TRUE(TBXUIReports().empty());

  window.destroyWindow();
  events.calls.clear();
  buildSmall(false, 1);
  window.setFeatures(1);
  window.destroyWindow();
  // The layout is kept and only the window is built anew, now with the feature set before the
  // build.
  ASSERT_TRUE(window.buildWindow(&layout, 0, 0, 0, 0)) << "window feature 1: a close box";
  TBXUIAction close = act(TBXUIActionKind::CloseBox);
  TBXUIQueue(close);
  window.dwShow();
  EXPECT_EQ(events.calls, (std::vector<std::string>{"windowShow", "windowCloseBoxClick"}));
  EXPECT_FALSE(native()->isRunningModal());
  EXPECT_FALSE(nsWindow()->isVisible()) << "closed although the handler refused";
  EXPECT_TRUE(TBXUIReports().empty());
}

TEST_F(WindowOperations, HidingEndsAModalRunAndASession) {
  buildSmall(false, 1);
  // The callback runs inside the modal loop, the one place where a test can act on the window
  // while dwShow has not returned yet.
  TBXUICallback("", [&] {
    EXPECT_TRUE(native()->isRunningModal());
    window.dwClose();
  });
  window.dwShow();
  EXPECT_FALSE(native()->isRunningModal());
  EXPECT_TRUE(native()->windowClosing());
  EXPECT_FALSE(nsWindow()->isVisible());
  TBXUIReset();
  window.destroyWindow();

  buildSmall(false, 0);
  window.dwShow();
  // A session is started on a window that is already shown modeless. Closing it must end the
  // session too, without a call to dwEndModalSession.
  window.dwBeginModalSession();
  EXPECT_TRUE(native()->isRunningModalSession());
  window.dwClose();
  EXPECT_FALSE(native()->isRunningModalSession());
  // A session left open would keep the application modal for a window that is gone from the
  // screen.
  EXPECT_EQ(NSApp->modalWindow(), nullptr);
}

TEST_F(WindowOperations, ModalSessionsPumpOnlyWhileTheirFlagIsSet) {
  buildSmall(false, 0);
  // The click on OK must not close the window here, since the session is still examined after it.
  events.keepOpen = true;
  window.dwShow();
  window.dwBeginModalSession();
  EXPECT_EQ(NSApp->modalWindow(), nsWindow());
  TBXUIClick("", "OK");
  window.dwRunModalSession();
  EXPECT_EQ(events.named("buttonClick"), std::vector<std::string>{"buttonClick 41"});
  window.dwEndModalSession();
  EXPECT_FALSE(native()->isRunningModalSession());
  // This click stays in the queue because the session has ended and dwRunModalSession returns
  // without handling events. The count therefore remains 1.
  TBXUIClick("", "OK");
  window.dwRunModalSession();
  EXPECT_EQ(events.named("buttonClick").size(), 1u) << "no pump without a session";
  // Drops the click that was left over, which would otherwise press OK in the next window as soon
  // as events are handled.
  TBXUIReset();
  window.dwClose();
  window.destroyWindow();

  // A window in a modal run gets no session, only the flag.
  events.calls.clear();
  events.keepOpen = false;
  buildSmall(false, 1);
  TBXUICallback("", [&] {
    // The flag can be set and cleared inside a modal run without disturbing it. The run goes on
    // afterwards and ends with the OK click queued behind this callback, which is reported once.
    native()->beginModalSession();
    EXPECT_TRUE(native()->isRunningModalSession());
    native()->runModalSession();
    native()->endModalSession();
    EXPECT_FALSE(native()->isRunningModalSession());
  });
  TBXUIClick("", "OK");
  window.dwShow();
  EXPECT_EQ(events.named("buttonClick"), std::vector<std::string>{"buttonClick 41"});
}

} // namespace
} // namespace dw_native_test
