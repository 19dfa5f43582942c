// The members that fill the session's message: recipients, From and Reply-To, subject, QuickSet
// and extra headers, with what each answers and what the message then holds.
#include <gtest/gtest.h>

#include "tests/mailplugin/functions/EmailFunctionsHarness.h"
#include "tests/mailplugin/functions/FamilyTestDoubles.h"

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedEmailFunctions;

// Short names that keep the tables below readable.
CalculationValue text(const std::string &value) {
  return CalculationValue::text(value);
}
CalculationValue number(double value) {
  return CalculationValue::number(value);
}

class MessageFunctionsTest : public ::testing::Test {
protected:
  // Runs after the linked member is constructed, so the host exists by the time the doubles
  // register with it.
  void SetUp() override { tbx_test::registerFamilyDoubles(); }

  // Passes the values to the function directly and not through a calculation text, so quotes,
  // carriage returns and UTF-8 bytes in the tables need no escaping for the calculation engine.
  std::string call(const std::string &name, const std::vector<CalculationValue> &parameters) {
    const tbx_host::CalculationOutcome outcome = linked.harness().callFunction(name, parameters);
    // Holds for refused input as well: a function reports trouble in its text and leaves the host
    // error at 0.
    EXPECT_EQ(outcome.error, 0) << name;
    return outcome.value.asText();
  }
  // Reads the state back through the Test_Message double. Its lines have a fixed order (to, cc,
  // bcc, from, reply-to, subject, header, body), whatever order the values were set in.
  std::string message() { return linked.text("Test_Message"); }

  // A new instance for each test, since the framework builds a new fixture object every time.
  // Within one test the session's message carries over from call to call.
  LinkedEmailFunctions linked;
};

TEST_F(MessageFunctionsTest, RecipientAnswersWithValidationOnAndOff) {
  struct Case {
    const char *function;
    std::vector<CalculationValue> parameters;
    const char *answer;
    // The whole message after the call, including what earlier rows left in it.
    const char *message;
  };
  // The rows build on each other and cannot be reordered. Commas, semicolons and carriage returns
  // separate addresses, but not a comma inside quotes, and curly quotes turn into straight ones.
  // Without the append flag an invalid address still empties the old list. Empty text with the
  // flag changes nothing, while text made only of separators clears the list even with the flag
  // and answers with "(2)".
  const std::vector<Case> validated = {
      {"Mailvane_SetTo", {}, "Tos Cleared.", ""},
      {"Mailvane_SetTo",
       {text("a@example.com, b@example.com")},
       "Added Tos:\ra@example.com\rb@example.com",
       "to: a@example.com\rto: b@example.com"},
      {"Mailvane_SetTo",
       {text("a@example.com;b@example.com")},
       "Added Tos:\ra@example.com\rb@example.com",
       "to: a@example.com\rto: b@example.com"},
      {"Mailvane_SetTo",
       {text("a@example.com\rb@example.com\r")},
       "Added Tos:\ra@example.com\rb@example.com",
       "to: a@example.com\rto: b@example.com"},
      {"Mailvane_SetTo",
       {text("c@example.com"), number(1)},
       "Added Tos:\rc@example.com",
       "to: a@example.com\rto: b@example.com\rto: c@example.com"},
      {"Mailvane_SetTo",
       {text("not an address"), number(1)},
       "No valid Tos found:\rnot an address",
       "to: a@example.com\rto: b@example.com\rto: c@example.com"},
      {"Mailvane_SetTo", {text("not an address")}, "No valid Tos found:\rnot an address", ""},
      {"Mailvane_SetCC",
       {text("good@example.com\rbad@")},
       "Added CCs:\rgood@example.com\rInvalid CCs:\rbad@",
       "cc: good@example.com"},
      {"Mailvane_SetBCC",
       {text("hidden@example.com")},
       "Added BCCs:\rhidden@example.com",
       "cc: good@example.com\rbcc: hidden@example.com"},
      {"Mailvane_SetBCC",
       {text(""), number(1)},
       "Nothing to Append.",
       "cc: good@example.com\rbcc: hidden@example.com"},
      {"Mailvane_SetBCC", {text(" , "), number(1)}, "BCCs Cleared (2).", "cc: good@example.com"},
      {"Mailvane_SetCC", {text(";")}, "CCs Cleared (2).", ""},
      {"Mailvane_SetTo",
       {text("\xE2\x80\x9CJo Smith\xE2\x80\x9D <jo@example.com>")},
       "Added Tos:\r\"Jo Smith\" <jo@example.com>",
       "to: \"Jo Smith\" <jo@example.com>"},
      {"Mailvane_SetTo",
       {text("\"Smith, Jo\" <jo@example.com>")},
       "Added Tos:\r\"Smith, Jo\" <jo@example.com>",
       "to: \"Smith, Jo\" <jo@example.com>"},
  };
  for (const Case &test : validated) {
    EXPECT_EQ(call(test.function, test.parameters), test.answer) << test.answer;
    // Checked after every call, because the answer alone would not show whether another recipient
    // kind was changed by mistake.
    EXPECT_EQ(message(), test.message) << test.answer;
  }

  // Switches validation off in the same session, so the rows below start from the message the
  // first table left: one To address and no CC.
  linked.setPreference("DisableEmailValidation", "1");
  // Entries are still split and trimmed, so " x ; y@ " becomes "x" and "y@", but no address is
  // rejected. Separators alone keep clearing the list.
  const std::vector<Case> unvalidated = {
      {"Mailvane_SetTo",
       {text("not an address")},
       "Added Tos:\rnot an address",
       "to: not an address"},
      {"Mailvane_SetCC",
       {text(" x ; y@ ")},
       "Added CCs:\rx\ry@",
       "to: not an address\rcc: x\rcc: y@"},
      {"Mailvane_SetTo", {text(" ; ")}, "Tos Cleared (2).", "cc: x\rcc: y@"},
  };
  for (const Case &test : unvalidated) {
    EXPECT_EQ(call(test.function, test.parameters), test.answer) << test.answer;
    EXPECT_EQ(message(), test.message) << test.answer;
  }
}

TEST_F(MessageFunctionsTest, AppendOrReplaceByTheSecondParameter) {
  // Numbers append when they are above zero, so -1 replaces just like 0. Of the texts, "Yes", "on"
  // and "true" append and "no" does not.
  const struct {
    CalculationValue flag;
    bool appends;
  } cases[] = {
      {number(0), false}, {number(-1), false}, {text("no"), false}, {number(1), true},
      {number(2), true},  {text("Yes"), true}, {text("on"), true},  {text("true"), true},
  };
  for (const auto &test : cases) {
    // Called without a flag it replaces the list, so each case starts with exactly one address and
    // does not see the one before.
    call("Mailvane_SetTo", {text("first@example.com")});
    call("Mailvane_SetTo", {text("second@example.com"), test.flag});
    EXPECT_EQ(message(), test.appends ? "to: first@example.com\rto: second@example.com"
                                      : "to: second@example.com")
        << test.flag.asText();
  }
  EXPECT_EQ(linked.text("Mailvane_SetTo(\"a@example.com\") & Mailvane_SetTo(\"a@example.com\"; "
                        "Mailvane_Append) & Mailvane_SetTo(\"b@example.com\"; Mailvane_Assign)"),
            "Added Tos:\ra@example.comAdded Tos:\ra@example.comAdded Tos:\rb@example.com");
  call("Mailvane_SetTo", {text("a@example.com")});
  call("Mailvane_SetTo", {text("a@example.com"), number(1)});
  // Appending an address that is already there keeps both entries; duplicates are not merged.
  EXPECT_EQ(message(), "to: a@example.com\rto: a@example.com");

  // The step always replaces; its Type list numbers are the recipient kinds, To by default.
  call("Mailvane_SetCC", {text("one@example.com")});
  tbx_host::CalculationOutcome outcome =
      linked.step("Mailvane Add Recipient", {number(2), text("two@example.com")});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "Added CCs:\rtwo@example.com");
  // Zero stands for no choice in the list and falls back to To. It replaces the two To entries
  // from above.
  outcome = linked.step("Mailvane Add Recipient", {number(0), text("three@example.com")});
  EXPECT_EQ(outcome.value.asText(), "Added Tos:\rthree@example.com");
  // The CC set by the step before is still there: replacing one recipient kind leaves the others
  // alone.
  EXPECT_EQ(message(), "to: three@example.com\rcc: two@example.com");
}

TEST_F(MessageFunctionsTest, FromAndReplyTo) {
  struct Case {
    const char *function;
    std::vector<CalculationValue> parameters;
    const char *answer;
    const char *message;
  };
  // From takes a single address, so two with a comma between them are invalid as a whole. An
  // invalid sender also removes the one stored before, as its answer says. Reply-To accepts
  // several, split at line feeds too, and keeps the valid ones when others fail. Its heading has a
  // space before the carriage return, "Added Reply-Tos: \r", unlike the one for recipients.
  const std::vector<Case> cases = {
      {"Mailvane_SetFrom",
       {text("  me@example.com  ")},
       "From Set to: me@example.com",
       "from: me@example.com"},
      {"Mailvane_SetFrom",
       {text("\xE2\x80\x9CMe Myself\xE2\x80\x9D <me@example.com>")},
       "From Set to: \"Me Myself\" <me@example.com>",
       "from: \"Me Myself\" <me@example.com>"},
      {"Mailvane_SetFrom", {text("   ")}, "From Cleared.", ""},
      {"Mailvane_SetFrom",
       {text("me@example.com")},
       "From Set to: me@example.com",
       "from: me@example.com"},
      {"Mailvane_SetFrom",
       {text("nobody")},
       "ERROR: SetFrom: Invalid From: nobody; From Cleared.",
       ""},
      {"Mailvane_SetFrom",
       {text("a@example.com, b@example.com")},
       "ERROR: SetFrom: Invalid From: a@example.com, b@example.com; From Cleared.",
       ""},
      {"Mailvane_SetFrom", {}, "From Cleared.", ""},
      {"Mailvane_SetReplyTo",
       {text("r1@example.com\nr2@example.com")},
       "Added Reply-Tos: \rr1@example.com\rr2@example.com",
       "reply-to: r1@example.com\rreply-to: r2@example.com"},
      {"Mailvane_SetReplyTo",
       {text("r3@example.com, bad@")},
       "Added Reply-Tos: \rr3@example.com\rInvalid Reply-Tos:\rbad@",
       "reply-to: r3@example.com"},
      {"Mailvane_SetReplyTo", {text("bad@")}, "No valid Reply-Tos found:\rbad@", ""},
      {"Mailvane_SetReplyTo",
       {text("r4@example.com")},
       "Added Reply-Tos: \rr4@example.com",
       "reply-to: r4@example.com"},
      {"Mailvane_SetReplyTo", {text(";")}, "Reply-To Cleared (2).", ""},
      {"Mailvane_SetReplyTo", {text("")}, "Reply-To Cleared.", ""},
  };
  for (const Case &test : cases) {
    // The function runs first and the message is read afterwards; the rows share one session, so
    // each expected message depends on the row above.
    EXPECT_EQ(call(test.function, test.parameters), test.answer) << test.answer;
    EXPECT_EQ(message(), test.message) << test.answer;
  }

  // Gives the step a stored sender to lose, so the empty message checked below proves that the
  // refusal cleared it.
  call("Mailvane_SetFrom", {text("me@example.com")});
  tbx_host::CalculationOutcome outcome = linked.step("Mailvane Set From", {text("nobody")});
  // This step reports an invalid sender in its text only and leaves the host error at 0, so a
  // script has to look at the result.
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "Mailvane Plus Set From: Invalid From: nobody; From Cleared.");
  EXPECT_EQ(message(), "");
  outcome = linked.step("Mailvane Set Reply-To", {text("r5@example.com")});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "Added Reply-Tos: \rr5@example.com");
}

TEST_F(MessageFunctionsTest, SubjectPiecesJoinWithoutASeparator) {
  // The answer repeats the piece as given, while the message drops the blanks at its end before
  // joining: "Hello " and "World  " give "HelloWorld". Blanks in front are kept, so " again"
  // brings its own separator. A subject of blanks alone ends up empty although the answer says it
  // was added. An inner carriage return stays.
  const struct {
    std::vector<CalculationValue> parameters;
    const char *answer;
    const char *message;
  } cases[] = {
      {{text("Hello ")}, "Added to Subject: Hello ", "subject: Hello"},
      {{text("World  "), number(1)}, "Added to Subject: World  ", "subject: HelloWorld"},
      {{text(" again"), text("yes")}, "Added to Subject:  again", "subject: HelloWorld again"},
      {{text(""), number(1)}, "Nothing to Append.", "subject: HelloWorld again"},
      {{text("")}, "Subject Cleared.", ""},
      {{text("   ")}, "Added to Subject:    ", ""},
      {{text("two\rlines")}, "Added to Subject: two\rlines", "subject: two\rlines"},
      {{}, "Subject Cleared.", ""},
  };
  for (const auto &test : cases) {
    EXPECT_EQ(call("Mailvane_SetSubject", test.parameters), test.answer) << test.answer;
    EXPECT_EQ(message(), test.message) << test.answer;
  }
  // Stored first so that the check below can tell replacing from appending: the step takes no flag
  // here and leaves "New", not "KeptNew".
  call("Mailvane_SetSubject", {text("Kept")});
  const tbx_host::CalculationOutcome outcome = linked.step("Mailvane Set Subject", {text("New")});
  EXPECT_EQ(outcome.value.asText(), "Added to Subject: New");
  EXPECT_EQ(message(), "subject: New");
}

TEST_F(MessageFunctionsTest, QuickSetStoresAsTyped) {
  // Recipients are split at line breaks only, and commas are left alone: the first line stays one
  // entry with two addresses. The answer shows the break between entries as a comma. The sender
  // loses its outer blanks, and the body becomes one entry per line.
  EXPECT_EQ(call("Mailvane_QuickSet",
                 {text(" me@example.com "), text("a@example.com, b@example.com\rc@example.com"),
                  text("Hi"), text("line 1\rline 2")}),
            "From set to: me@example.com\rTos set to: a@example.com, b@example.com,c@example.com"
            "\rSubject set to: Hi\rBody set to:\rline 1\rline 2");
  // The comma-separated line appears as a single "to" entry, which shows that QuickSet does not
  // use the splitting of Mailvane_SetTo.
  EXPECT_EQ(message(), "to: a@example.com, b@example.com\rto: c@example.com\rfrom: me@example.com"
                       "\rsubject: Hi\rtext body: line 1\rtext body: line 2");
  // Empty parts fall back to the preferences in the answer, and an empty body is no body.
  EXPECT_EQ(call("Mailvane_QuickSet", {text(""), text(""), text(""), text("")}),
            "From set to: Mailvane Plus <mailvane@example.com>\rTos set to: \rSubject set to: "
            "Email from Mailvane Plus");
  // The empty strings also removed everything the call before had stored. The fallback sender and
  // subject appear in the answer but not in the message.
  EXPECT_EQ(message(), "");
  // The step may leave parameters out: those parts stay as they were, and nothing given answers
  // nothing.
  call("Mailvane_SetSubject", {text("Kept")});
  // Passing no parameters differs from passing empty ones: the call above cleared the parts, this
  // one leaves them.
  tbx_host::CalculationOutcome outcome = linked.step("Mailvane Quick Set", {});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "");
  EXPECT_EQ(message(), "subject: Kept");
  // Two of the four parameters are given, so the answer has lines for the sender and the
  // recipients only.
  outcome = linked.step("Mailvane Quick Set", {text("s@example.com"), text("t@example.com")});
  EXPECT_EQ(outcome.value.asText(), "From set to: s@example.com\rTos set to: t@example.com");
  // The subject from before the step is untouched, because its parameter was left out.
  EXPECT_EQ(message(), "to: t@example.com\rfrom: s@example.com\rsubject: Kept");
  // A sender holding a line break is stored as typed; sending refuses it.
  EXPECT_EQ(call("Mailvane_QuickSet",
                 {text("me@example.com\rBcc: x@example.com"), text(""), text(""), text("")})
                .rfind("From set to: me@example.com\rBcc: x@example.com\rTos set to: ", 0),
            0u);
}

TEST_F(MessageFunctionsTest, ExtraHeadersAllOrNothing) {
  // One reserved name refuses the whole call. The comparison ignores case, as "subject" in the
  // table is caught by "Subject" in this list.
  const char *reserved =
      "ERROR: AddEmailHeader: You cannot change any of the following Email Headers with this "
      "function: To, From, Subject, Date, Message-ID, CC, BCC, Content-Type, "
      "Content-Transfer-Encoding, X-Priority, or Reply-To. Please use the other plug-in "
      "functions to set those values.";
  // The same answer serves an empty text and a missing parameter.
  const char *none = "ERROR: AddEmailHeader: You must specify the Header[s] you want to add "
                     "('Headers[s]' parameter).";
  // The rows share one message. A name and its value may be parted by a colon or an equals sign,
  // blanks around them are dropped, and the header is stored as "name=value". Setting a name again
  // replaces its old value, and the new entry goes to the end: X-Other moves behind X-Empty in the
  // last row. A refused call leaves the message as it was, so "X-One" is not stored next to the
  // reserved name.
  const struct {
    std::vector<CalculationValue> parameters;
    const char *answer;
    const char *message;
  } cases[] = {
      {{text("X-Tracking: 123")}, "Email Headers Added:\rX-Tracking=123", "header: X-Tracking=123"},
      {{text("X-Tracking : 456")},
       "Email Headers Added:\rX-Tracking=456",
       "header: X-Tracking=456"},
      {{text("  X-Other=  v  ")},
       "Email Headers Added:\rX-Other=v",
       "header: X-Tracking=456\rheader: X-Other=v"},
      {{text("X-Empty:")},
       "Email Headers Added:\rX-Empty=",
       "header: X-Tracking=456\rheader: X-Other=v\rheader: X-Empty="},
      {{text("X-One: 1\rsubject: x")},
       reserved,
       "header: X-Tracking=456\rheader: X-Other=v\rheader: X-Empty="},
      {{text("X: 1")},
       "ERROR: AddEmailHeader: Could not find Email Header Name in 'X: 1'",
       "header: X-Tracking=456\rheader: X-Other=v\rheader: X-Empty="},
      {{text("X-Two Words: 1")},
       "ERROR: AddEmailHeader: Could not find a Colon (':') after the Email Header Name in "
       "'X-Two Words: 1'",
       "header: X-Tracking=456\rheader: X-Other=v\rheader: X-Empty="},
      {{text("NoSeparator")},
       "ERROR: AddEmailHeader: Could not find Email Header Name in 'NoSeparator'",
       "header: X-Tracking=456\rheader: X-Other=v\rheader: X-Empty="},
      {{text("")}, none, "header: X-Tracking=456\rheader: X-Other=v\rheader: X-Empty="},
      {{}, none, "header: X-Tracking=456\rheader: X-Other=v\rheader: X-Empty="},
      {{text("X-A: 1\r  \rX-Other: w")},
       "Email Headers Added:\rX-A=1\r  \rX-Other=w",
       "header: X-Tracking=456\rheader: X-Empty=\rheader: X-A=1\rheader: X-Other=w"},
  };
  // For the refused rows the second check is the important one: the expected message repeats that
  // of the row above. In the last row the blank line appears in the answer but adds no header.
  for (const auto &test : cases) {
    EXPECT_EQ(call("Mailvane_AddEmailHeader", test.parameters), test.answer) << test.answer;
    EXPECT_EQ(message(), test.message) << test.answer;
  }
  const tbx_host::CalculationOutcome outcome =
      linked.step("Mailvane Add Email Header", {text("Reply-To: x@example.com")});
  // Unlike the step for From, this one turns a refusal into host error 1552. Searching with rfind
  // from position 0 only compares the start of the text, so the list of reserved names is not
  // repeated here.
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText().rfind("Mailvane Plus Add Email Header: You cannot change", 0),
            0u);
}

} // namespace
