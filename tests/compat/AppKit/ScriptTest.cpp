// The script form of user actions: what each line queues, and lines that cannot be read.
#include "AppKitTestSupport.h"

namespace appkit_test {
namespace {

class Script : public AppKitTest {};

// The script has 16 lines, but the comment and the blank line queue nothing, so 14 actions come
// out. It also starts with a byte order mark and ends its first line with CR LF, and neither may
// upset the reading. The word key without quotes stands where other lines give a window title.
TEST_F(Script, EachLineQueuesOneActionThatDescribesItselfAsWritten) {
  const std::string script = "\xEF\xBB\xBF# a comment\r\n"
                             "\"Send Mail\" click #3\n"
                             "\n"
                             "key type \"secret text\"\n"
                             "\"Say \\\"Hi\\\"\" key Return\n"
                             "key hold shift command\n"
                             "key choose #8 \"Sans\"\n"
                             "key context-menu #4 \"Insert Merge Field>Current Date\"\n"
                             "key menu \"Edit>Paste\"\n"
                             "key edit-cell #9 2 \"x\"\n"
                             "key double-click #9 1\n"
                             "key resize 640 480\n"
                             "\"Open\" choose-files \"/tmp/a b\" \"/tmp/c\"\n"
                             "\"Sales\" drop-mail \"/tmp/Inbox.mbox\" \"12\" \"34\"\n"
                             "key answer \"Don't Send\"\n"
                             "key close\n";
  std::string error;
  ASSERT_TRUE(TBXUIQueueScript(script, error)) << error;
  std::vector<std::string> described;
  // Peeking leaves the action in the queue, so without the pop this loop would not end. It yields
  // the actions in script order.
  while (auto action = TBXUIPeek()) {
    described.push_back(action->describe());
    TBXUIPop();
  }
  // Descriptions match the script except for entered text, which is not shown: "secret text"
  // becomes a count of 11 characters and the cell's "x" becomes <text>.
  EXPECT_EQ(described,
            (std::vector<std::string>{
                "\"Send Mail\" click #3", "key type <11 characters>",
                "\"Say \\\"Hi\\\"\" key Return", "key hold shift command", "key choose #8 \"Sans\"",
                "key context-menu #4 \"Insert Merge Field>Current Date\"",
                "key menu \"Edit>Paste\"", "key edit-cell #9 2 <text>", "key double-click #9 1",
                "key resize 640 480", "\"Open\" choose-files \"/tmp/a b\" \"/tmp/c\"",
                "\"Sales\" drop-mail \"/tmp/Inbox.mbox\" \"12\" \"34\"",
                "key answer \"Don't Send\"", "key close"}));
}

TEST_F(Script, ALineThatCannotBeReadIsNamedAndNothingIsQueued) {
  const struct {
    const char *script;
    const char *error;
  } cases[] = {
      {"\"Win\" click #1\nWin click #1\n", "line 2: the window is a title"},
      {"\"Win\" wiggle\n", "line 1: unknown action \"wiggle\""},
      {"\"Win\" click\n", "line 1: \"click\" takes 1 arguments"},
      {"\"Win\" type \"open\n", "line 1: a quoted text is not closed"},
      {"\"Win\" resize wide 3\n", "line 1: the size is two numbers"},
      {"\"Win\" select-row #2 \"1\"\n", "line 1: the row is a number"},
      {"\"Win\" drop-mail \"/tmp/Inbox.mbox\"\n", "line 1: \"drop-mail\" takes 2 to 1000"},
  };
  for (const auto &testCase : cases) {
    std::string error;
    EXPECT_FALSE(TBXUIQueueScript(testCase.script, error)) << testCase.script;
    // A result of 0 means that the message starts with the expected text; what follows it is free
    // to change.
    EXPECT_EQ(error.rfind(testCase.error, 0), 0u) << error;
    EXPECT_EQ(TBXUIPendingCount(), 0u);
  }
  std::string error;
  EXPECT_FALSE(TBXUIQueueScriptFile("/nonexistent/actions.txt", error));
  EXPECT_NE(error.find("/nonexistent/actions.txt"), std::string::npos);
}

// These actions go straight to TBXUIDeliver, without a queue or a modal run. A key or modifier
// name that is not known passes the queueing unseen and fails only here, with the name in the
// message.
TEST_F(Script, AnUnknownKeyOrModifierCannotBeDelivered) {
  NSRef<NSWindow *> window = makeWindow("Keys", NSMakeRect(0, 0, 100, 100));
  std::string failure;
  EXPECT_FALSE(
      TBXUIDeliver({TBXUIActionKind::Key, "", "", {"F13"}, 0, 0, {}}, window.get(), failure));
  EXPECT_NE(failure.find("F13"), std::string::npos);
  EXPECT_FALSE(
      TBXUIDeliver({TBXUIActionKind::Hold, "", "", {"hyper"}, 0, 0, {}}, window.get(), failure));
  EXPECT_NE(failure.find("hyper"), std::string::npos);
  // No menu is open, so there is nothing to dismiss and the delivery fails; so does a click when
  // there is no window to deliver it to.
  EXPECT_FALSE(
      TBXUIDeliver({TBXUIActionKind::DismissMenu, "", "", {}, 0, 0, {}}, window.get(), failure));
  EXPECT_FALSE(TBXUIDeliver({TBXUIActionKind::Click, "", "#1", {}, 0, 0, {}}, nullptr, failure));
}

} // namespace
} // namespace appkit_test
