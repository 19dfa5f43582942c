// A dialog holding every kind of control, clicked, typed into and read back through the driver.
#include "AppKitTestSupport.h"

#include <WebKit/WebKit.h>

namespace appkit_test {
namespace {

// Drives a window through a queue of user actions and checks the controls and the messages they
// sent. A test adds its controls, queues clicks, keys and choices by window title, and then runs
// the window modally, which is when the queue is worked off. Actions sent to targets land in a
// recorder, while one list source feeds both tables and combo boxes and logs the delegate calls in
// order. Later tests cover windows, context menus, web views and printing with modal runs or
// sessions of their own, or with direct calls.
class ListSource : public NSObject,
                   public NSTableViewDataSource,
                   public NSTableViewDelegate,
                   public NSComboBoxDataSource,
                   public NSComboBoxDelegate {
public:
  // Shared by the table and the combo box methods, so an edit made through the table changes what
  // both would show. Rows outside the list throw, because they are read with at().
  std::vector<std::string> rows{"alpha", "beta", "gamma"};
  std::vector<std::string> events;
  bool editable = true;

  NSInteger numberOfRowsInTableView(NSTableView *) override { return NSInteger(rows.size()); }
  NSRef<CFTypeRef> tableViewObjectValueForTableColumnRow(NSTableView *, NSTableColumn *,
                                                         NSInteger row) override {
    return NSRef<CFTypeRef>(string(rows.at(std::size_t(row)).c_str()));
  }
  void tableViewSetObjectValueForTableColumnRow(NSTableView *, CFTypeRef value, NSTableColumn *,
                                                NSInteger row) override {
    // Logged before the row is written, so the event stays in the list even if at() throws.
    events.push_back("set " + std::to_string(row));
    rows.at(std::size_t(row)) = utf8(static_cast<CFStringRef>(value));
  }
  bool tableViewShouldEditTableColumnRow(NSTableView *, NSTableColumn *, NSInteger) override {
    return editable;
  }
  // The control is cast to a table without a check, so this object must not be the delegate of
  // another kind of control whose text editing ends. The clicked row is logged to show that it is
  // already set at this point.
  bool controlTextShouldEndEditing(NSControl *control, NSTextView *editor) override {
    events.push_back("should end clicked " +
                     std::to_string(static_cast<NSTableView *>(control)->clickedRow()) + " " +
                     utf8(editor->string().get()));
    return true;
  }
  NSInteger numberOfItemsInComboBox(NSComboBox *) override { return NSInteger(rows.size()); }
  NSRef<CFStringRef> comboBoxObjectValueForItemAtIndex(NSComboBox *, NSInteger index) override {
    return string(rows.at(std::size_t(index)).c_str());
  }
  void comboBoxWillPopUp(NSNotification *) override { events.push_back("will pop up"); }
  // Logs the index and the text together, because during this call the index is already new while
  // the text is still the old one.
  void comboBoxSelectionDidChange(NSNotification *notification) override {
    auto *box = static_cast<NSComboBox *>(notification->object());
    events.push_back("selection " + std::to_string(box->indexOfSelectedItem()) + " text \"" +
                     utf8(box->stringValue().get()) + "\"");
  }
};

class EveryControl : public AppKitTest {
protected:
  void SetUp() override {
    AppKitTest::SetUp();
    // The title is also the name by which the driver finds this window.
    window = makeWindow("Every Control", NSMakeRect(100, 100, 500, 400));
    // Adds combo box actions to the same list as the source's delegate calls, so their relative
    // order can be checked. For other senders the cast gives null and nothing is logged.
    recorder.onAction = [this](const SEL &action, NSObject *sender) {
      if (auto *box = dynamic_cast<NSComboBox *>(sender))
        source.events.push_back(action + " \"" + utf8(box->stringValue().get()) + "\"");
    };
    content = window->contentView();
  }
  // The stop is queued last, so whatever a test queued before calling this is carried out first.
  // Controls and actions must therefore be in place beforehand, and a test may call it again for a
  // second round.
  void run() {
    TBXUICallback("Every Control", [] { NSApp->stopModal(); });
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(NSApp->runModalForWindow(window.get()), NSModalResponseStop);
    // The message after << is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
  }
  NSRef<NSWindow *> window;
  // Not owned: the view belongs to the window above.
  NSView *content = nullptr;
  ActionRecorder recorder;
  ListSource source;
};

TEST_F(EveryControl, ButtonsCheckBoxesAndRadioButtons) {
  auto push = makeButton(content, "Push", NSMakeRect(10, 350, 80, 30), &recorder, "push:");
  auto check = makeButton(content, "Check", NSMakeRect(10, 320, 80, 20), &recorder, "check:");
  check->setButtonType(NSButtonTypeSwitch);
  auto radio = makeButton(content, "Radio", NSMakeRect(10, 290, 80, 20), &recorder, "radio:");
  radio->setButtonType(NSButtonTypeRadio);
  auto disabled = makeButton(content, "Off", NSMakeRect(100, 350, 80, 30), &recorder, "off:");
  disabled->setEnabled(false);
  TBXUIClick("Every Control", "Push");
  TBXUIClick("Every Control", "Check");
  TBXUIClick("Every Control", "Radio");
  // The second click sends the action again but leaves the radio button on, where a check box
  // would have been switched off.
  TBXUIClick("Every Control", "Radio");
  TBXUIClick("Every Control", "Off");
  run();
  std::vector<SEL> actions;
  for (const auto &received : recorder.received)
    actions.push_back(received.action);
  // Five clicks give four actions: the disabled button takes its click without sending anything,
  // and run() has checked that no report was made.
  EXPECT_EQ(actions, (std::vector<SEL>{"push:", "check:", "radio:", "radio:"}));
  EXPECT_EQ(check->state(), NSControlStateValueOn);
  EXPECT_EQ(radio->state(), NSControlStateValueOn);
}

TEST_F(EveryControl, PressAndReleaseApartClickOnlyOnRelease) {
  auto push = makeButton(content, "Push", NSMakeRect(10, 350, 80, 30), &recorder, "push:");
  TBXUIQueue({TBXUIActionKind::Press, "Every Control", "Push", {}, 0, 0, {}});
  // Runs between the press and the release, the one moment when the button is highlighted and its
  // action has not yet been sent.
  TBXUICallback("Every Control", [&] {
    EXPECT_TRUE(push->isHighlighted());
    EXPECT_TRUE(recorder.received.empty());
  });
  TBXUIQueue({TBXUIActionKind::Release, "Every Control", "Push", {}, 0, 0, {}});
  run();
  EXPECT_EQ(recorder.received.size(), 1u);
}

TEST_F(EveryControl, RadioMatrixSelectsTheClickedChoice) {
  NSRef<NSCell *> prototype = NSObject::make<NSCell>(CFSTR("Radio Button"));
  prototype->setButtonType(NSButtonTypeRadio);
  // Three rows and one column, with the cells made after the prototype, so each is a radio button.
  NSRef<NSMatrix *> matrix = NSObject::make<NSMatrix>(NSMakeRect(10, 200, 150, 60),
                                                      NSRadioModeMatrix, prototype.get(), 3, 1);
  const char *titles[] = {"Small", "Medium", "Large"};
  for (NSInteger row = 0; row < 3; ++row)
    matrix->cellAtRowColumn(row, 0)->setTitle(string(titles[row]).get());
  // Starts with "Small" chosen, so the test can see that it goes off when "Large" is clicked. This
  // choice by code sends no action, as the count of 1 at the end shows.
  matrix->selectCellAtRowColumn(0, 0);
  matrix->setTarget(&recorder);
  matrix->setAction("group:");
  content->addSubview(matrix.get());
  TBXUIClick("Every Control", "Large");
  run();
  EXPECT_EQ(matrix->selectedRow(), 2);
  EXPECT_EQ(matrix->cellAtRowColumn(0, 0)->state(), NSControlStateValueOff);
  EXPECT_EQ(matrix->selectedCell()->state(), NSControlStateValueOn);
  EXPECT_EQ(recorder.received.size(), 1u);
}

TEST_F(EveryControl, TextFieldsSecureFieldsAndTextViewsTakeTypedText) {
  auto field = makeField(content, NSMakeRect(10, 350, 200, 22), 1);
  NSRef<NSSecureTextField *> secret =
      NSObject::make<NSSecureTextField>(NSMakeRect(10, 320, 200, 22));
  secret->setTag(2);
  content->addSubview(secret.get());
  NSRef<NSScrollView *> scroll = NSObject::make<NSScrollView>(NSMakeRect(10, 200, 200, 100));
  NSRef<NSTextView *> text = NSObject::make<NSTextView>(NSMakeRect(0, 0, 185, 100));
  scroll->setDocumentView(text.get());
  scroll->setHasVerticalScroller(true);
  content->addSubview(scroll.get());
  TBXUIClick("Every Control", "#1");
  // Mixes letters outside ASCII with a character that takes two UTF-16 units, which must come
  // through typing whole.
  TBXUIType("Every Control", "Grüße 😀");
  TBXUIClick("Every Control", "#2");
  TBXUIType("Every Control", "s3cret");
  TBXUIQueue({TBXUIActionKind::Click, "Every Control", "focus", {}, 0, 0, {}});
  // Typed text goes to the first responder. Queued as a callback, the change of focus takes place
  // after "s3cret" has been typed and before "one".
  TBXUICallback("Every Control", [&] { window->makeFirstResponder(text.get()); });
  TBXUIType("Every Control", "one");
  TBXUIKey("Every Control", "Return");
  TBXUIType("Every Control", "two");
  // Tab followed by Delete leaves no trace in the text, while the Return before "two" stays as a
  // line break.
  TBXUIKey("Every Control", "Tab");
  TBXUIKey("Every Control", "Delete");
  run();
  EXPECT_EQ(utf8(field->stringValue().get()), "Grüße 😀");
  EXPECT_EQ(utf8(secret->stringValue().get()), "s3cret");
  EXPECT_EQ(utf8(text->string().get()), "one\ntwo");
}

TEST_F(EveryControl, ComboBoxChoosesFromItsListInThePlatformsOrder) {
  NSRef<NSComboBox *> combo = NSObject::make<NSComboBox>(NSMakeRect(10, 350, 200, 26));
  combo->setTag(5);
  combo->setUsesDataSource(true);
  combo->setDataSource(&source);
  combo->setDelegate(&source);
  combo->setTarget(&recorder);
  combo->setAction("combo:");
  content->addSubview(combo.get());
  TBXUIQueue({TBXUIActionKind::ChooseFromList, "Every Control", "#5", {"beta"}, 0, 0, {}});
  TBXUIQueue({TBXUIActionKind::ChooseFromList, "Every Control", "#5", {"delta"}, 0, 0, {}});
  // The shared run() is not used here, because it insists on a normal stop and on an empty report
  // list, and the second choice is meant to fail.
  NSApp->runModalForWindow(window.get());
  // Choosing "beta" announces the new index 1 while the text is still empty, and the action
  // follows once the text is in place. The failed choice gets no further than opening the list.
  EXPECT_EQ(source.events, (std::vector<std::string>{"will pop up", "selection 1 text \"\"",
                                                     "combo: \"beta\"", "will pop up"}));
  EXPECT_EQ(combo->indexOfSelectedItem(), 1);
  ASSERT_EQ(TBXUIReports().size(), 1u); // "delta" is not in the list: the run ends
}

TEST_F(EveryControl, ComboBoxCompletesTypedText) {
  NSRef<NSComboBox *> combo = NSObject::make<NSComboBox>(NSMakeRect(10, 350, 200, 26));
  combo->setTag(5);
  combo->setCompletes(true);
  for (const char *item : {"Apple", "Banana", "Blueberry"})
    combo->addItemWithObjectValue(string(item).get());
  content->addSubview(combo.get());
  TBXUIClick("Every Control", "#5");
  TBXUIType("Every Control", "bl");
  run();
  // The typed "bl" keeps its small letters, and just the missing "ueberry" is taken from the item
  // "Blueberry".
  EXPECT_EQ(utf8(combo->stringValue().get()), "blueberry");
  NSTextView *editor = combo->currentEditor();
  ASSERT_NE(editor, nullptr);
  // The completed part is selected, so that further typing would replace it: it starts after the 2
  // typed letters and covers the other 9 - 2 = 7.
  EXPECT_EQ(editor->selectedRange().location, 2);
  EXPECT_EQ(editor->selectedRange().length, 7);
}

TEST_F(EveryControl, PopUpButtonChoosesByTitleOrThroughItsMenu) {
  NSRef<NSPopUpButton *> popUp = NSObject::make<NSPopUpButton>(NSMakeRect(10, 350, 150, 26), false);
  popUp->setTag(6);
  for (const char *item : {"Red", "Green", "Blue"})
    popUp->addItemWithTitle(string(item).get());
  popUp->setTarget(&recorder);
  popUp->setAction("color:");
  content->addSubview(popUp.get());
  TBXUIQueue({TBXUIActionKind::ChooseFromList, "Every Control", "#6", {"Blue"}, 0, 0, {}});
  // The second way takes two steps: the click opens the menu, and the next action picks from the
  // open menu, which is why it names no control.
  TBXUIClick("Every Control", "#6");
  TBXUIQueue({TBXUIActionKind::ChooseMenuItem, "Every Control", "", {"Green"}, 0, 0, {}});
  run();
  EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
  EXPECT_EQ(utf8(popUp->titleOfSelectedItem().get()), "Green");
  // Each way sends one action: first for "Blue" at index 2, then for "Green" at index 1.
  EXPECT_EQ(recorder.received.size(), 2u);
}

// Adds a table with one column inside a scroll view, wired to the list source and the recorder.
// The base set-up must come first, since it creates the content view used here.
class TableDialog : public EveryControl {
protected:
  void SetUp() override {
    EveryControl::SetUp();
    scroll = NSObject::make<NSScrollView>(NSMakeRect(10, 200, 200, 120));
    table = NSObject::make<NSTableView>(NSMakeRect(0, 0, 185, 120));
    table->setTag(9);
    NSRef<NSTableColumn *> column = NSObject::make<NSTableColumn>(CFSTR("column1"));
    table->addTableColumn(column.get());
    table->setDataSource(&source);
    table->setDelegate(&source);
    table->setTarget(&recorder);
    table->setAction("click:");
    table->setDoubleAction("double:");
    // Comes after the data source is set, so that the three rows are there to be read.
    table->reloadData();
    scroll->setDocumentView(table.get());
    content->addSubview(scroll.get());
  }
  NSRef<NSScrollView *> scroll;
  NSRef<NSTableView *> table;
};

TEST_F(TableDialog, ClicksSelectRowsAndSetTheClickedRow) {
  table->setAllowsMultipleSelection(true);
  TBXUIQueue({TBXUIActionKind::SelectRow, "Every Control", "#9", {}, 2, 0, {}});
  // With the command key held, the next click adds to the selection: {2} becomes {0, 2}. The Hold
  // with an empty list further down lets the key go again.
  TBXUIQueue({TBXUIActionKind::Hold, "Every Control", "", {"command"}, 0, 0, {}});
  TBXUIQueue({TBXUIActionKind::SelectRow, "Every Control", "#9", {}, 0, 0, {}});
  TBXUIQueue({TBXUIActionKind::Hold, "Every Control", "", {}, 0, 0, {}});
  run();
  // The clicked row is that of the latest click, not the first or the whole selection.
  EXPECT_EQ(table->clickedRow(), 0);
  EXPECT_EQ(table->selectedRowIndexes()->indexes(), (std::set<NSUInteger>{0, 2}));
  EXPECT_EQ(recorder.received.size(), 2u);
}

TEST_F(TableDialog, AScrollViewTaggedLikeItsTableStandsForTheTable) {
  // A scroll view that carries the tag is found first; the click lands on what it scrolls.
  class TaggedScroll : public NSScrollView {
  public:
    using NSScrollView::NSScrollView;
    NSInteger tag() const override { return 9; }
  };
  NSRef<TaggedScroll *> front = NSObject::make<TaggedScroll>(NSMakeRect(10, 200, 200, 120));
  // Takes the old scroll view out of the window, so that the table is reached through the tagged
  // one alone.
  scroll->removeFromSuperview();
  front->setDocumentView(table.get());
  content->addSubview(front.get());
  TBXUIQueue({TBXUIActionKind::SelectRow, "Every Control", "#9", {}, 1, 0, {}});
  run();
  EXPECT_EQ(table->clickedRow(), 1);
  EXPECT_TRUE(TBXUIReports().empty());
}

TEST_F(TableDialog, ADoubleClickEditsAnEditableCellElseSendsTheDoubleAction) {
  TBXUIQueue({TBXUIActionKind::EditTableCell, "Every Control", "#9", {"BETA"}, 1, 0, {}});
  run();
  EXPECT_EQ(source.rows[1], "BETA");
  // The delegate is asked first, with the clicked row and the edited text at hand, and the data
  // source is written to after it has agreed.
  EXPECT_EQ(source.events, (std::vector<std::string>{"should end clicked 1 BETA", "set 1"}));

  // With editing refused, the same double click falls back to the table's double action.
  source.editable = false;
  TBXUIQueue({TBXUIActionKind::DoubleClick, "Every Control", "#9", {}, 2, 0, {}});
  run();
  ASSERT_FALSE(recorder.received.empty());
  // Looks at the last message alone, so actions from earlier clicks do not matter.
  EXPECT_EQ(recorder.received.back().action, "double:");
  EXPECT_EQ(table->clickedRow(), 2);
}

TEST_F(EveryControl, TabsSlidersProgressBoxesAndImages) {
  NSRef<NSTabView *> tabs = NSObject::make<NSTabView>(NSMakeRect(10, 200, 300, 150));
  for (const char *label : {"General", "Advanced"}) {
    NSRef<NSTabViewItem *> item = NSObject::make<NSTabViewItem>(string(label).get());
    item->setLabel(string(label).get());
    // The page starts at 10 by 10 on purpose: the check below shows that the tab view resizes the
    // selected page to its content area.
    item->setView(NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10)).get());
    tabs->addTabViewItem(item.get());
  }
  content->addSubview(tabs.get());
  NSRef<NSSlider *> slider = NSObject::make<NSSlider>(NSMakeRect(10, 10, 100, 20));
  slider->setTag(13);
  slider->setMinValue(0);
  slider->setMaxValue(10);
  content->addSubview(slider.get());
  NSRef<NSBox *> box = NSObject::make<NSBox>(NSMakeRect(320, 200, 150, 100));
  box->setTitle(CFSTR("Options"));
  content->addSubview(box.get());
  TBXUIClick("Every Control", "Advanced");
  TBXUIClick("Every Control", "#13");
  run();
  EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 1);
  const NSRect page = tabs->selectedTabViewItem()->view()->frame();
  EXPECT_TRUE(NSEqualRects(page, tabs->contentRect()));
  // A click lands on the middle of the slider, which is 5 on a range from 0 to 10.
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 5);
  EXPECT_EQ(box->contentView()->frame().size.height, 100 - 10 - 16);

  NSRef<NSProgressIndicator *> progress =
      NSObject::make<NSProgressIndicator>(NSMakeRect(0, 0, 100, 20));
  progress->setIndeterminate(false);
  // The value is above the default maximum of 100 and is held to it.
  progress->setDoubleValue(150);
  EXPECT_DOUBLE_EQ(progress->doubleValue(), 100);
  // A window's snapshot read back as an image has the window's size.
  const std::string png = (scratch_.root() / "window.png").string();
  std::string failure;
  TBXUIQueue({TBXUIActionKind::Snapshot, "Every Control", "", {png}, 0, 0, {}});
  // The snapshot is taken during this second run, so the file is there to be read afterwards.
  run();
  NSRef<NSImage *> image = NSImage::imageWithContentsOfFile(string(png.c_str()).get());
  ASSERT_TRUE(image);
  // The content is 500 by 400. The extra 22 in height is the part of the window outside its
  // content area.
  EXPECT_TRUE(NSEqualSizes(image->size(), NSMakeSize(500, 422)));
  NSRef<NSImageView *> view = NSObject::make<NSImageView>(NSMakeRect(0, 0, 50, 50));
  view->setImage(image.get());
  EXPECT_EQ(view->image(), image.get());
  // A file that cannot be read gives a null image.
  EXPECT_FALSE(NSImage::imageWithContentsOfFile(CFSTR("/nonexistent/picture.png")));
}

} // namespace
} // namespace appkit_test

namespace appkit_test {
namespace {

// A text field that acts as a link: it ignores the press, counts the release as the click, and
// asks for the pointing hand over its whole area.
class LinkLabel : public NSTextField {
public:
  using NSTextField::NSTextField;
  void resetCursorRects() override { addCursorRect(bounds(), NSCursor::pointingHandCursor()); }
  void mouseDown(NSEvent *) override {}
  void mouseUp(NSEvent *) override { ++clicks; }
  int clicks = 0;
};

// Adds nothing to the base fixture, as each test here makes its own windows or views.
class WindowsAndWebViews : public AppKitTest {};

TEST_F(WindowsAndWebViews, CursorRectsComeWhenShownAndLabelsClickOnRelease) {
  NSRef<NSWindow *> window = makeWindow("Links", NSMakeRect(0, 0, 200, 100));
  NSRef<LinkLabel *> link = NSObject::make<LinkLabel>(NSMakeRect(10, 10, 100, 20));
  link->setStringValue(CFSTR("Visit us"));
  link->setEditable(false);
  window->contentView()->addSubview(link.get());
  TBXUIQueue({TBXUIActionKind::Press, "Links", "Visit us", {}, 0, 0, {}});
  TBXUICallback("Links", [&] { EXPECT_EQ(link->clicks, 0); });
  TBXUIQueue({TBXUIActionKind::Release, "Links", "Visit us", {}, 0, 0, {}});
  // Closing the window ends the modal run with an abort, so no stop has to be queued.
  TBXUIQueue({TBXUIActionKind::CloseBox, "Links", "", {}, 0, 0, {}});
  EXPECT_EQ(NSApp->runModalForWindow(window.get()), NSModalResponseAbort);
  EXPECT_EQ(link->clicks, 1);
  // The test never asks for cursor rectangles itself. They are there because the window was shown,
  // and there is exactly one.
  ASSERT_EQ(link->cursorRects().size(), 1u);
  EXPECT_EQ(link->cursorRects()[0].cursor, NSCursor::pointingHandCursor());
  // The close box closed the window; the run then had nothing left and says so.
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowsAndWebViews, MakeKeyMovesKeyStatusAndTheDelegateHearsIt) {
  // Declared before the windows, so it is destroyed after them and the delegate pointer held by
  // the first stays valid.
  class KeyListener : public NSWindowDelegate {
  public:
    void windowDidBecomeKey(NSNotification *) override { events.push_back("key"); }
    void windowDidResignKey(NSNotification *) override { events.push_back("resign"); }
    std::vector<std::string> events;
  } listener;
  NSRef<NSWindow *> first = makeWindow("First", NSMakeRect(0, 0, 200, 100));
  NSRef<NSWindow *> second = makeWindow("Second", NSMakeRect(300, 0, 200, 100));
  first->setDelegate(&listener);
  first->makeKeyAndOrderFront(nullptr);
  second->orderFront(nullptr);
  // Starting the session makes the second window key, which takes that status from the first.
  NSModalSession session = NSApp->beginModalSessionForWindow(second.get());
  TBXUIQueue({TBXUIActionKind::MakeKey, "First", "", {}, 0, 0, {}});
  TBXUIQueue({TBXUIActionKind::MakeKey, "Second", "", {}, 0, 0, {}});
  // The queue is worked strictly from the front, so the action for "First" also holds back the one
  // for "Second" behind it.
  NSApp->runModalSession(session); // the first action is for another window: nothing happens
  EXPECT_TRUE(second->isKeyWindow());
  NSApp->endModalSession(session);
  // Both actions are still waiting, and the fixture's TearDown would fail on a queue that is not
  // empty.
  TBXUIReset();
  // One gain and one loss for the first window: the blocked MakeKey added no further event.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"key", "resign"}));
}

TEST_F(WindowsAndWebViews, ContextMenusOfFieldsOfferTheEditCommandsAndWhatTheDelegateAdds) {
  class AddingField : public NSTextField {
  public:
    using NSTextField::NSTextField;
    // Appends to the menu it is given and returns the same one, so the standard commands stay in
    // front of the added item.
    NSMenu *textViewMenuForEvent(NSTextView *, NSMenu *menu, NSEvent *, NSUInteger) override {
      menu->addItem(NSMenuItem::separatorItem().get());
      menu->addItemWithTitle(CFSTR("Shout"), "shout:", CFSTR(""))->setTarget(&recorder);
      return menu;
    }
    ActionRecorder recorder;
  };
  NSRef<NSWindow *> window = makeWindow("Context", NSMakeRect(0, 0, 200, 100));
  NSRef<AddingField *> field = NSObject::make<AddingField>(NSMakeRect(10, 10, 150, 22));
  field->setTag(1);
  window->contentView()->addSubview(field.get());
  // Naming an item opens the menu and chooses in one step. The next action names none and leaves
  // the menu open, for the ChooseMenuItem after it to pick from, which makes two messages in
  // total.
  TBXUIQueue({TBXUIActionKind::ContextMenu, "Context", "#1", {"Shout"}, 0, 0, {}});
  TBXUIQueue({TBXUIActionKind::ContextMenu, "Context", "#1", {}, 0, 0, {}});
  TBXUIQueue({TBXUIActionKind::ChooseMenuItem, "Context", "", {"Shout"}, 0, 0, {}});
  TBXUICallback("Context", [] { NSApp->stopModal(); });
  NSApp->runModalForWindow(window.get());
  EXPECT_TRUE(TBXUIReports().empty());
  EXPECT_EQ(field->recorder.received.size(), 2u);
}

TEST_F(WindowsAndWebViews, WebViewsRecordWhatTheyLoadAndPrintingRecordsTheView) {
  NSRef<WebView *> web = NSObject::make<WebView>(NSMakeRect(0, 0, 300, 200));
  EXPECT_FALSE(web->mainFrameURL());
  web->setMainFrameURL(CFSTR("about:blank"));
  EXPECT_EQ(utf8(web->mainFrameURL().get()), "about:blank");
  // Loading from a string replaces the page that had an address, so the main frame URL is null
  // again below. The text is kept exactly as given, with its trailing carriage return.
  web->mainFrame()->loadHTMLString(CFSTR("<p>Hello</p>\r"), nullptr);
  EXPECT_TRUE(web->mainFrame()->loadedHTMLString());
  EXPECT_EQ(web->mainFrame()->loadedHTML(), "<p>Hello</p>\r");
  EXPECT_FALSE(web->mainFrameURL());
  // The list of printed views outlives a single test, so it is cleared before the count of 1 is
  // checked.
  TBXResetPrintedViews();
  NSRef<NSPrintOperation *> operation = NSPrintOperation::printOperationWithView(
      web->mainFrame()->frameView(), NSPrintInfo::sharedPrintInfo());
  EXPECT_TRUE(operation->runOperation());
  ASSERT_EQ(TBXPrintedViews().size(), 1u);
  EXPECT_EQ(TBXPrintedViews()[0].get(), web->mainFrame()->frameView());
}

} // namespace
} // namespace appkit_test
