// The dialog toolkit's own view classes through the user-action driver: where the caret goes on
// focus, the keystroke filter, type-ahead filtering, hyperlink labels, tab pages enabled as a
// whole and the focus ring of the scroll view around edits and lists.
#include "tests/mailplugin/gui/NativeDialogTestSupport.h"

#include "mailplugin/gui/DW_KeyFilter.h"

namespace dw_native_test {
namespace {

// Adds what these tests need to try one control at a time: a bare window to put it in, and a way
// to send that window a user action. Most of the tests place the control by hand, so no dialog has
// to be built from a layout first.
class NativeControls : public NativeDialogTest {
protected:
  // The content view is the flipped one, so y counts down from the top and the frames in the tests
  // read like screen positions. The 300 by 200 rectangle is the content alone; the title bar comes
  // on top of it. The caller owns the returned reference and closes the window itself.
  NSRef<NSWindow *> plainWindow(const char *title) {
    NSRef<NSWindow *> made = NSObject::make<NSWindow>(NSMakeRect(0, 0, 300, 200),
                                                      NSTitledWindowMask | NSClosableWindowMask,
                                                      NSBackingStoreBuffered, false);
    made->setTitle(cf(title).get());
    NSRef<FlippedNSView_Mailvane_Plus *> content =
        NSObject::make<FlippedNSView_Mailvane_Plus>(NSMakeRect(0, 0, 300, 200));
    made->setContentView(content.get());
    return made;
  }
  // An action that can't be delivered fails the test with the driver's own reason. It is an
  // EXPECT, so the test runs on and later checks still report.
  void deliverTo(NSWindow *target, TBXUIAction action) {
    std::string failure;
    EXPECT_TRUE(TBXUIDeliver(action, target, failure)) << failure;
  }
};

TEST_F(NativeControls, AnEditFieldTabbedIntoSelectsAllOrPutsTheCaretAtTheEnd) {
  NSRef<NSWindow *> dialog = plainWindow("Focus");
  // This plain field holds the focus first, so that Tab has a place to leave on its way into the
  // field under test.
  NSRef<NSTextField *> before = NSObject::make<NSTextField>(NSMakeRect(10, 10, 100, 22));
  dialog->contentView()->addSubview(before.get());
  NSRef<CustomTextField_Mailvane_Plus *> field =
      NSObject::make<CustomTextField_Mailvane_Plus>(NSMakeRect(10, 50, 100, 22));
  field->setStringValue(CFSTR("Hello"));
  dialog->contentView()->addSubview(field.get());
  dialog->makeKeyAndOrderFront(nullptr);
  EXPECT_TRUE(field->autoSelect()) << "selecting all is the start";

  // "Hello" has five code units: a caret at the end is the empty range at 5, and selecting all is
  // the range from 0 with length 5. The case that differs from the starting value comes first, so
  // the second round also shows the setting being switched back.
  struct {
    bool autoSelect;
    NSRange expected;
  } cases[] = {{false, NSRange{5, 0}}, {true, NSRange{0, 5}}};
  for (const auto &each : cases) {
    field->setAutoSelect(each.autoSelect);
    // Each round has to start outside the field. After the first round the focus is inside it, and
    // another Tab would move on instead of entering.
    dialog->makeFirstResponder(before.get());
    deliverTo(dialog.get(), act(TBXUIActionKind::Key, "", {"Tab"}));
    // The field editor is dereferenced by the next checks, so a field that didn't get the focus
    // must stop the test here.
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(field->currentEditor()->selectedRange().location, each.expected.location);
    EXPECT_EQ(field->currentEditor()->selectedRange().length, each.expected.length);
  }
  dialog->close();
}

TEST_F(NativeControls, TheKeyFilterHandsEveryCodeUnitOfTheWholeTextToTheOwner) {
  // The controller is given its layout directly and no native window is built. The filter below
  // names the edit by kName, which has to exist in that layout.
  DWLayoutIterator root = layout.setupLayout(kRoot, true);
  layout.addEdit(root, kName);
  window._setLayout(&layout);

  // Switched off: no controller, or object ID 0.
  for (bool withController : {false, true}) {
    NSRef<KeyFilter_Mailvane_Plus *> filter = NSObject::make<KeyFilter_Mailvane_Plus>();
    // Each round lacks just one thing: first the controller is null while the ID is valid, then
    // the controller is there while the ID is 0. Either gap alone must let the text through with
    // no call to the owner.
    filter->setController(withController ? &window : nullptr);
    filter->setObjectID(withController ? 0 : kName);
    NSRef<CFStringRef> proposed = cf("abc");
    EXPECT_TRUE(filter->isPartialStringValid(&proposed, nullptr, nullptr, NSRange{0, 0}, nullptr));
    EXPECT_TRUE(events.calls.empty());
  }

  NSRef<NSWindow *> dialog = plainWindow("Keys");
  NSRef<CustomTextField_Mailvane_Plus *> field =
      NSObject::make<CustomTextField_Mailvane_Plus>(NSMakeRect(10, 10, 200, 22));
  NSRef<KeyFilter_Mailvane_Plus *> filter = NSObject::make<KeyFilter_Mailvane_Plus>();
  filter->setController(&window);
  filter->setObjectType(dwloEdit);
  filter->setObjectID(kName);
  // The filter works as the field's formatter, which is how it sees the proposed text at each
  // change. Its controller, type and ID are set beforehand, so it is complete by the first
  // keystroke.
  field->setFormatter(filter.get());
  dialog->contentView()->addSubview(field.get());
  dialog->makeKeyAndOrderFront(nullptr);
  dialog->makeFirstResponder(field.get());

  deliverTo(dialog.get(), act(TBXUIActionKind::Type, "", {"ab"}));
  // The characters arrive one at a time and each change has the whole text checked again: "a"
  // makes one call and "ab" makes two, three together.
  EXPECT_EQ(events.named("editKeyPress").size(), 3u);
  // Without clearing, the three calls from "ab" would be counted with those for "c".
  events.calls.clear();
  deliverTo(dialog.get(), act(TBXUIActionKind::Type, "", {"c"}));
  EXPECT_EQ(events.named("editKeyPress"),
            std::vector<std::string>(3, "editKeyPress " + std::to_string(kName)))
      << "the third character makes three calls";
  EXPECT_EQ(text(field->stringValue().get()), "abc");

  // A refused character goes, and with it every one after it.
  events.refuse = [](uint16_t character) { return character == u'x'; };
  // The proposed text is "abcx". It is cut at the x, which leaves what was there before.
  deliverTo(dialog.get(), act(TBXUIActionKind::Type, "", {"x"}));
  EXPECT_EQ(text(field->stringValue().get()), "abc");
  // The paste proposes "abcdxef". The d is accepted, the x is refused, and e and f go with it
  // although the owner would have taken them.
  deliverTo(dialog.get(), act(TBXUIActionKind::Paste, "", {"dxef"}));
  EXPECT_EQ(text(field->stringValue().get()), "abcd") << "pasted text passes the filter too";
  dialog->close();
}

TEST_F(NativeControls, TypeAheadFilteringOffersEntriesHoldingTheTextIgnoringCase) {
  NSRef<ComboBoxInfo_Mailvane_Plus *> info = NSObject::make<ComboBoxInfo_Mailvane_Plus>();
  EXPECT_TRUE(info->filterItemsWithString(CFSTR("a")).empty()) << "no entries, nothing offered";
  for (const char *entry : {"Hello", "lock", "Lamp"})
    info->items().push_back(cf(entry));
  // Runs the filter for one typed text and turns the result into plain strings, so a failed
  // comparison prints the names.
  auto offered = [&](const char *typed) {
    std::vector<std::string> names;
    for (const auto &item : info->filterItemsWithString(cf(typed).get()))
      names.push_back(text(item.get()));
    return names;
  };
  const std::vector<std::string> all{"Hello", "lock", "Lamp"};
  EXPECT_EQ(offered(""), all);
  // None of the entries contains a space, so a plain substring search would offer nothing here. A
  // single space counts as no filter, just as the empty text does.
  EXPECT_EQ(offered(" "), all);
  // "LO" is found at the end of "Hello" and at the start of "lock", so the match may lie anywhere.
  // "Lamp" shares only the L. The offered entries keep their order in the list.
  EXPECT_EQ(offered("LO"), (std::vector<std::string>{"Hello", "lock"}));
  EXPECT_EQ(offered("zz"), std::vector<std::string>{});
  // The last filter, "zz", matched nothing. Resetting brings back all three entries, so it undoes
  // the filtering and keeps the items themselves.
  info->reset();
  EXPECT_EQ(info->filteredItems().size(), 3u);
}

// Takes hyperlink clicks as an action, as the dialog's window object does.
class LinkDelegate : public NSObject, public NSActionTarget, public NSTextFieldDelegate {
public:
  // Claims the hyperlink click and no other action, so a label sending something else would find
  // no taker.
  bool respondsToAction(const SEL &action) const override {
    return action == kHyperlinkLabelClickAction;
  }
  void performAction(const SEL &, NSObject *sender) override { clicks.push_back(sender); }
  // The senders in order of arrival, kept as plain pointers without ownership and used only to
  // compare identity.
  std::vector<NSObject *> clicks;
};

TEST_F(NativeControls, AHyperlinkLabelReportsOnReleaseAndStaysALink) {
  NSRef<NSWindow *> dialog = plainWindow("Link");
  NSRef<HyperlinkLabel_Mailvane_Plus *> link =
      NSObject::make<HyperlinkLabel_Mailvane_Plus>(NSMakeRect(10, 10, 150, 20));
  // The driver finds the label by this tag: "#35" in the actions below.
  link->setTag(35);
  link->setStringValue(CFSTR("www.example.invalid"));
  LinkDelegate delegate;
  link->setDelegate(&delegate);
  dialog->contentView()->addSubview(link.get());
  dialog->makeKeyAndOrderFront(nullptr);

  // Press and release are sent as two actions, so the test can look between them and tell which
  // one reports the click.
  deliverTo(dialog.get(), act(TBXUIActionKind::Press, "#35"));
  EXPECT_TRUE(delegate.clicks.empty()) << "a press alone does nothing";
  deliverTo(dialog.get(), act(TBXUIActionKind::Release, "#35"));
  ASSERT_EQ(delegate.clicks.size(), 1u);
  EXPECT_EQ(delegate.clicks[0], link.get());

  // The look is checked after a second change of text, because new text could bring back the plain
  // colour and drop the underline.
  link->setStringValue(CFSTR("www.example.invalid/other"));
  EXPECT_EQ(link->textColor(), NSColor::blueColor());
  EXPECT_EQ(link->underlineStyle(), 1);
  EXPECT_FALSE(link->isEditable());
  EXPECT_FALSE(link->isSelectable());
  // One rectangle covering the whole label gives the hand cursor everywhere on it, not just over
  // the words.
  ASSERT_EQ(link->cursorRects().size(), 1u);
  EXPECT_EQ(link->cursorRects()[0].cursor, NSCursor::pointingHandCursor());
  EXPECT_TRUE(CGRectEqualToRect(link->cursorRects()[0].rect, link->bounds()));
  dialog->close();
}

TEST_F(NativeControls, DisablingATabViewReachesOnlyControlsPlacedDirectlyOnItsPages) {
  NSRef<CustomTabView_Mailvane_Plus *> tabs =
      NSObject::make<CustomTabView_Mailvane_Plus>(NSMakeRect(0, 0, 300, 200));
  // For each of the two pages, one button placed directly on the page view and one inside a box on
  // that page.
  std::vector<NSRef<NSButton *>> direct, boxed;
  for (int page = 0; page < 2; ++page) {
    NSRef<CFStringRef> identifier = cf(page == 0 ? "one" : "two");
    NSRef<CustomTabViewItem_Mailvane_Plus *> item =
        NSObject::make<CustomTabViewItem_Mailvane_Plus>(identifier.get());
    NSRef<FlippedNSView_Mailvane_Plus *> pageView =
        NSObject::make<FlippedNSView_Mailvane_Plus>(NSMakeRect(0, 0, 280, 160));
    direct.push_back(NSObject::make<NSButton>(NSMakeRect(10, 10, 80, 24)));
    pageView->addSubview(direct.back().get());
    NSRef<NSBox *> box = NSObject::make<NSBox>(NSMakeRect(10, 50, 200, 80));
    boxed.push_back(NSObject::make<NSButton>(NSMakeRect(5, 5, 80, 24)));
    // A box keeps its children in a content view of its own, so this button is a grandchild of the
    // box's parent or deeper, not a direct child of the page.
    box->contentView()->addSubview(boxed.back().get());
    pageView->addSubview(box.get());
    item->setView(pageView.get());
    tabs->addTabViewItem(item.get());
  }
  // The call goes through all pages of the tab view, so the buttons of both pages are expected to
  // change.
  tabs->setEnabled(false);
  for (auto &button : direct)
    EXPECT_FALSE(button->isEnabled());
  for (auto &button : boxed)
    EXPECT_TRUE(button->isEnabled()) << "a control inside a box keeps its state";
  tabs->setEnabled(true);
  for (auto &button : direct)
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(NativeControls, TheFocusScrollViewDrawsItsRingWhileTheFocusIsInsideItsKeyWindow) {
  NSRef<NSWindow *> dialog = plainWindow("Ring");
  NSRef<NSTextField *> outside = NSObject::make<NSTextField>(NSMakeRect(10, 10, 100, 22));
  dialog->contentView()->addSubview(outside.get());
  NSRef<FocusScrollView_Mailvane_Plus *> scroll =
      NSObject::make<FocusScrollView_Mailvane_Plus>(NSMakeRect(20, 50, 200, 100));
  NSRef<NSTextView *> inside = NSObject::make<NSTextView>(NSMakeRect(0, 0, 180, 98));
  scroll->setDocumentView(inside.get());
  scroll->setShowsFocusRing(true);
  dialog->contentView()->addSubview(scroll.get());
  // The view is 200 by 100. One point off each side leaves 198 by 98, starting at (1, 1).
  EXPECT_TRUE(CGRectEqualToRect(scroll->contentView()->frame(), NSMakeRect(1, 1, 198, 98)))
      << "the content leaves a one-point border";
  dialog->makeKeyAndOrderFront(nullptr);

  dialog->makeFirstResponder(inside.get());
  EXPECT_TRUE(scroll->needsDisplay());
  EXPECT_TRUE(scroll->shouldDrawFocusRing());
  dialog->makeFirstResponder(outside.get());
  // The result is dropped on purpose: the call is made for its effect, as asking whether the view
  // needs drawing makes it look at the focus again. The ring's state is read after that.
  scroll->needsDisplay();
  EXPECT_FALSE(scroll->shouldDrawFocusRing());
  dialog->makeFirstResponder(inside.get());
  scroll->needsDisplay();
  EXPECT_TRUE(scroll->shouldDrawFocusRing());

  // The text view is still the first responder of its own window here. What changes is that
  // another window becomes key, and that alone must take the ring away and clear the remembered
  // responder.
  NSRef<NSWindow *> other = plainWindow("Other");
  other->makeKeyAndOrderFront(nullptr);
  scroll->needsDisplay();
  EXPECT_FALSE(scroll->shouldDrawFocusRing()) << "the ring goes when the window resigns key";
  EXPECT_EQ(scroll->lastResponder(), nullptr);
  other->close();

  const fs::path snapshot = scratch.root() / "frame.png";
  std::string failure;
  ASSERT_TRUE(appkit::writeWindowSnapshot(dialog.get(), snapshot.string(), failure)) << failure;
  dialog->close();

  // The grey frame: the middle of the scroll view's top border, under the 22-point title bar,
  // is a grey darker than the window's background beside it.
  const auto peer =
      tbx_test::runPython("from PIL import Image\nimage = Image.open('" + snapshot.string() +
                          "').convert('RGB')\nframe = image.getpixel((120, 22 + 50))\n"
                          "beside = image.getpixel((120, 22 + 45))\n"
                          "print(image.size, len(set(frame)) == 1 and frame[0] < beside[0])\n");
  // The scroll view runs from x 20 to 220, so 120 is its middle. Its top border lies at 22 + 50 =
  // 72 and the comparison point five rows higher. One distinct value among red, green and blue
  // means grey. The height 222 is the content plus the title bar, at one pixel per point.
  EXPECT_EQ(peer.output, "(300, 222) True\n") << peer.errors;
}

} // namespace
} // namespace dw_native_test
