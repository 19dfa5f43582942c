// The keyboard order of dialogs: formatters see the whole text, commands go first to the delegate,
// then Return, Tab, Backtab and Escape take their course; text views ask before each change.
#include "AppKitTestSupport.h"

namespace appkit_test {
namespace {

// Refuses every digit: the text without them is handed back.
class NoDigits : public NSFormatter {
public:
  // Holds each whole text the formatter was asked about, in order, whether it was accepted or
  // refused.
  std::vector<std::string> seen;
  bool isPartialStringValid(NSRef<CFStringRef> *partial, NSRange *, CFStringRef, NSRange,
                            NSRef<CFStringRef> *) override {
    const std::string text = utf8(partial->get());
    seen.push_back(text);
    std::string kept;
    for (char character : text) {
      if (character < '0' || character > '9')
        kept += character;
    }
    // Text without digits is accepted untouched. Otherwise the answer is false and the cleaned
    // text goes back through partial: "abc2d" is refused and "abcd" takes its place.
    if (kept == text)
      return true;
    *partial = string(kept.c_str());
    return false;
  }
};

class Journal : public NSObject,
                public NSTextFieldDelegate,
                public NSTextViewDelegate,
                public NSActionTarget {
public:
  // One log for notifications, commands, text changes and actions, so a test can compare the order
  // between these kinds and not just within one of them.
  std::vector<std::string> entries;
  // Commands the delegate claims as its own. It starts empty, so by default a command is logged
  // and then goes on its normal course.
  std::vector<SEL> handledCommands;
  bool allowChanges = true;

  void controlTextDidEndEditing(NSNotification *notification) override {
    entries.push_back("end " +
                      std::to_string(static_cast<NSControl *>(notification->object())->tag()));
  }
  bool controlTextViewDoCommandBySelector(NSControl *control, NSTextView *,
                                          const SEL &command) override {
    entries.push_back("command " + command + " " + std::to_string(control->tag()));
    // True tells the caller that the command is dealt with. It is logged above in either case, so
    // an entry alone does not mean it was stopped.
    return std::find(handledCommands.begin(), handledCommands.end(), command) !=
           handledCommands.end();
  }
  bool textViewShouldChangeTextInRange(NSTextView *view, NSRange range,
                                       CFStringRef replacement) override {
    // The view still holds its old text at this point, so the entry pairs the wanted change with
    // the text before it. For example, change 2+1 "" over "ab" plus a tab removes the one
    // character at index 2.
    entries.push_back("change " + std::to_string(range.location) + "+" +
                      std::to_string(range.length) + " \"" + utf8(replacement) + "\" over \"" +
                      utf8(view->string().get()) + "\"");
    return allowChanges;
  }
  bool respondsToAction(const SEL &) const override { return true; }
  void performAction(const SEL &action, NSObject *sender) override {
    // The cast needs a sender that is an NSControl. That holds for the fields and buttons that
    // SetUp gives this target; a menu item as sender would break it.
    entries.push_back(action + " " + std::to_string(static_cast<NSControl *>(sender)->tag()));
  }
};

class Keyboard : public AppKitTest {
protected:
  void SetUp() override {
    AppKitTest::SetUp();
    window = makeWindow("Keys", NSMakeRect(0, 0, 400, 300));
    NSView *content = window->contentView();
    // Laid out in an order the key view loop must put right: top to bottom, left to right.
    third = makeField(content, NSMakeRect(10, 150, 100, 22), 3);
    first = makeField(content, NSMakeRect(10, 250, 100, 22), 1);
    second = makeField(content, NSMakeRect(200, 250, 100, 22), 2);
    hidden = makeField(content, NSMakeRect(10, 200, 100, 22), 4);
    // The hidden and the disabled field sit at height 200, between the first row at 250 and the
    // third field at 150. A key view loop that did not skip them would stop there on the way from
    // field 2 to field 3.
    hidden->setHidden(true);
    disabled = makeField(content, NSMakeRect(200, 200, 100, 22), 5);
    disabled->setEnabled(false);
    for (auto *field : {first.get(), second.get(), third.get()}) {
      field->setDelegate(&journal);
      field->setTarget(&journal);
      field->setAction("fieldAction:");
    }
    ok = makeButton(content, "OK", NSMakeRect(300, 10, 80, 30), &journal, "okButton:");
    ok->setTag(10);
    // Return as key equivalent is what lets the Return key reach this button once the field has
    // had its turn; Escape does the same for Cancel below.
    ok->setKeyEquivalent(CFSTR("\r"));
    cancel = makeButton(content, "Cancel", NSMakeRect(200, 10, 80, 30), &journal, "cancelButton:");
    cancel->setTag(11);
    cancel->setKeyEquivalent(CFSTR("\x1b"));
  }
  // Call this after queueing the test's actions: the callback that stops the run goes behind them,
  // so they are delivered first. It may be called again in one test, since each call queues its
  // own stop. The text from front() is only evaluated when the check fails, which is when there is
  // a report to read.
  void run() {
    TBXUICallback("Keys", [] { NSApp->stopModal(); });
    NSApp->runModalForWindow(window.get());
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
  }
  // While a field is edited, the first responder is the window's field editor and not the field,
  // so the tag is found through the editor's client. Passing false asks for an existing editor
  // without creating one. The answer is -1 when there is no editor or something else has the
  // focus.
  NSInteger focusedTag() const {
    NSTextView *editor = window->fieldEditor(false, nullptr);
    if (editor != nullptr && window->firstResponder() == editor)
      return static_cast<NSControl *>(editor->editedClient())->tag();
    return -1;
  }
  NSRef<NSWindow *> window;
  NSRef<NSTextField *> first, second, third, hidden, disabled;
  NSRef<NSButton *> ok, cancel;
  Journal journal;
};

// Typing "a1b" asks about "a", then "a1", which is put back to "a", so the next question is "ab"
// and not "a1b". The paste is asked about once, as the whole result "abc2d", and leaves "abcd".
TEST_F(Keyboard, TheFormatterSeesTheWholeTextAtEveryCharacterAndOnPaste) {
  NSRef<NoDigits *> formatter = NSObject::make<NoDigits>();
  first->setFormatter(formatter.get());
  TBXUIClick("Keys", "#1");
  TBXUIType("Keys", "a1b");
  TBXUIPaste("Keys", "c2d");
  run();
  EXPECT_EQ(formatter->seen, (std::vector<std::string>{"a", "a1", "ab", "abc2d"}));
  EXPECT_EQ(utf8(first->stringValue().get()), "abcd");
}

// The delegate does not claim insertNewline:, so all four steps follow. The editing must end
// before the field's action goes out, and the default button comes last.
TEST_F(Keyboard, ReturnOffersTheCommandThenEndsEditingSendsTheActionAndPressesTheDefaultButton) {
  TBXUIClick("Keys", "#1");
  TBXUIType("Keys", "x");
  TBXUIKey("Keys", "Return");
  run();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"command insertNewline: 1", "end 1",
                                                       "fieldAction: 1", "okButton: 10"}));
}

// Same key as in the test before, but the delegate now answers true. No "end", field action or
// button entry may follow, and field 1 keeps the focus.
TEST_F(Keyboard, ACommandTheDelegateHandlesGoesNoFurther) {
  journal.handledCommands = {"insertNewline:"};
  TBXUIClick("Keys", "#1");
  TBXUIKey("Keys", "Return");
  run();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"command insertNewline: 1"}));
  EXPECT_EQ(focusedTag(), 1);
}

TEST_F(Keyboard, TabAndBacktabFollowTheKeyViewLoopSkippingHiddenAndDisabledControls) {
  std::vector<NSInteger> visited;
  TBXUIClick("Keys", "#1");
  for (const char *key : {"Tab", "Tab", "Tab", "Backtab"}) {
    TBXUIKey("Keys", key);
    // A callback is queued behind each key, so the focus is read after that key and before the
    // next one. The lambda holds visited by reference, which works because run() empties the queue
    // inside this scope.
    TBXUICallback("Keys", [&] { visited.push_back(focusedTag()); });
  }
  run();
  // From field 1, Tab goes to 2, then 3, then wraps round to 1, and Backtab wraps back to 3. Tags
  // 4 and 5 do not appear, and neither does -1, which would mean that the focus had left the text
  // fields.
  EXPECT_EQ(visited, (std::vector<NSInteger>{2, 3, 1, 3}));
  EXPECT_EQ(journal.entries.front(), "command insertTab: 1");
  EXPECT_EQ(journal.entries[1], "end 1");
}

TEST_F(Keyboard, EscapePressesTheCancelButton) {
  TBXUIClick("Keys", "#2");
  TBXUIKey("Keys", "Escape");
  run();
  // There is no "end 2" entry: the cancel button is pressed without the field's editing being
  // ended first.
  EXPECT_EQ(journal.entries,
            (std::vector<std::string>{"command cancelOperation: 2", "cancelButton: 11"}));
}

TEST_F(Keyboard, ClickingAButtonLeavesTheFieldBeingEdited) {
  TBXUIClick("Keys", "#1");
  TBXUIType("Keys", "ab");
  TBXUIClick("Keys", "OK");
  run();
  // The button's action arrives without an "end 1" before it, so a handler that reads the field
  // here runs while the editing is still open.
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"okButton: 10"}));
  EXPECT_EQ(focusedTag(), 1);
  // Taking the focus away ends the editing with the notification.
  window->makeFirstResponder(nullptr);
  EXPECT_EQ(journal.entries.back(), "end 1");
}

TEST_F(Keyboard, ChangingTabsEndsEditingOnlyInThePageThatGoes) {
  NSRef<NSTabView *> tabs = NSObject::make<NSTabView>(NSMakeRect(120, 60, 270, 120));
  NSRef<NSTextField *> inPage;
  for (const char *label : {"General", "Advanced"}) {
    NSRef<NSTabViewItem *> item = NSObject::make<NSTabViewItem>(string(label).get());
    item->setLabel(string(label).get());
    NSRef<NSView *> page = NSObject::make<NSView>(NSMakeRect(0, 0, 250, 80));
    // The reference is empty only on the first pass, so the field goes into the "General" page and
    // "Advanced" stays blank.
    if (!inPage) {
      inPage = makeField(page.get(), NSMakeRect(10, 10, 100, 22), 20);
      inPage->setDelegate(&journal);
    }
    item->setView(page.get());
    tabs->addTabViewItem(item.get());
  }
  window->contentView()->addSubview(tabs.get());
  TBXUIClick("Keys", "#20");
  TBXUIType("Keys", "kept");
  TBXUIClick("Keys", "Advanced");
  // The edited field went away with its page, so no field is being edited now.
  TBXUICallback("Keys", [&] { EXPECT_EQ(focusedTag(), -1); });
  TBXUIClick("Keys", "General");
  TBXUIClick("Keys", "#1");
  TBXUIType("Keys", "outside");
  TBXUIClick("Keys", "Advanced");
  run();
  // The pages change three times, but only the first change takes an edited field away. At the
  // last one field 1 is being edited outside the tab view, so no "end 1" is logged.
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"end 20"}));
  EXPECT_EQ(utf8(inPage->stringValue().get()), "kept");
  EXPECT_EQ(focusedTag(), 1) << "a field outside the pages keeps its editing";
}

TEST_F(Keyboard, ATextViewAsksBeforeEveryChangeAndInsertsTabsItself) {
  NSRef<NSTextView *> text = NSObject::make<NSTextView>(NSMakeRect(10, 50, 150, 80));
  text->setDelegate(&journal);
  window->contentView()->addSubview(text.get());
  // The focus is set by a callback in the run, not by a click, so it is in place before the typing
  // queued after it.
  TBXUICallback("Keys", [&] { window->makeFirstResponder(text.get()); });
  TBXUIType("Keys", "ab");
  TBXUIKey("Keys", "Tab");
  TBXUIKey("Keys", "Delete");
  TBXUIPaste("Keys", "xy");
  run();
  // Tab is inserted as a character at index 2 and does not move the focus. Delete then asks to
  // replace that one character with nothing, and the paste is asked about as a single change.
  EXPECT_EQ(journal.entries, (std::vector<std::string>{
                                 "change 0+0 \"a\" over \"\"", "change 1+0 \"b\" over \"a\"",
                                 "change 2+0 \"\t\" over \"ab\"", "change 2+1 \"\" over \"ab\t\"",
                                 "change 2+0 \"xy\" over \"ab\""}));
  EXPECT_EQ(utf8(text->string().get()), "abxy");
  // From here the delegate answers false, so the typed "z" must leave the text as it was. A second
  // run is needed because the first one has used up its queue.
  journal.allowChanges = false;
  TBXUIType("Keys", "z");
  run();
  EXPECT_EQ(utf8(text->string().get()), "abxy");
}

TEST_F(Keyboard, ModifierKeysHeldByTheDriverShowInTheKeyMap) {
  // Hold sets the modifiers that stay down for the actions after it, and the Hold with an empty
  // list further down lets them go. The key map has to be read between the two.
  TBXUIQueue({TBXUIActionKind::Hold, "Keys", "", {"shift", "option"}, 0, 0, {}});
  KeyMap keys{};
  TBXUICallback("Keys", [&] { GetKeys(keys); });
  TBXUIQueue({TBXUIActionKind::Hold, "Keys", "", {}, 0, 0, {}});
  run();
  // The map is an array of bits, with key code n at bit n % 8 of byte n / 8. Code 56 is bit 0 of
  // byte 7, 58 is bit 2 of byte 7, and 55 is bit 7 of byte 6.
  auto down = [&](int code) {
    return (reinterpret_cast<UInt8 *>(keys)[code / 8] >> (code % 8)) & 1;
  };
  EXPECT_TRUE(down(56));
  EXPECT_TRUE(down(58));
  EXPECT_FALSE(down(55));
  EXPECT_EQ(NSEvent::modifierFlagsNow(), 0u);
}

} // namespace
} // namespace appkit_test
