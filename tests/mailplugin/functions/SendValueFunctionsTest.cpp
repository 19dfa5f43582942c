// GetSendValue over the record of the last message written, by every keyword spelling, and
// MergeText's lines, breaks and merge fields, whose texts never reach the host as calculation.
#include <gtest/gtest.h>

#include "mailplugin/functions/SessionMessage.h"
#include "tests/mailplugin/functions/EmailFunctionsHarness.h"
#include "tests/mailplugin/functions/FamilyTestDoubles.h"

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedEmailFunctions;

// Short names for the shared value builders, so the parameter tables below stay readable.
constexpr auto text = tbx_test::textValue;
constexpr auto number = tbx_test::numberValue;

// Fills the session's record of the last message as a writer would.
ucstring recordSend(FamilyCall &call) {
  ucstring error;
  // A null message comes with the reason in error, which goes back to the caller as the function's
  // failure.
  SMTPEmail *message = messageOfSession(call.session, &error);
  if (message == nullptr)
    return error;
  // The record is filled directly, so GetSendValue can be tested without a server or a real send.
  // The lists hold one or two entries, to show both a lone value and the carriage return between
  // two.
  SMTPSendValues &values = message->mutableSendValues();
  values.from = u("Sender <s@example.org>");
  values.subject = u("Hello");
  values.messageID = u("<id@example.org>");
  values.tos = {u("a@example.org"), u("b@example.org")};
  values.ccs = {u("c@example.org")};
  values.bccs = {u("d@example.org")};
  values.replyTos = {u("r@example.org")};
  values.textBody = {u("line one"), u("line two")};
  values.htmlBody = {u("<p>html</p>")};
  values.attachments = {u("/one.pdf")};
  values.inlineImages = {u("/dot.png"), u("/logo.gif")};
  // Read back as the word "Highest"; an untouched record answers "Normal".
  values.priority = 1;
  setTextResult(&call.result, u("recorded"));
  return ucstring();
}
const FamilyCallback kRecordSend{.name = "RecordSend", .implementation = recordSend};

// Shared by the whole file, because the callback is a plain function without a context. SetUp sets
// it to zero for each test.
int calls = 0;
// Stands for a function that merge text must not reach. It leaves two traces, the raised counter
// and the word "called" in its answer.
tbx::errcode countingCallback(int16_t, const tbx::ExprEnv &, const tbx::DataVect &,
                              tbx::Data &result) {
  ++calls;
  tbx::TextUniquePtr answer;
  answer->Assign("called");
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  result.SetAsText(*answer, *locale, tbx::Data::kTypeText);
  return 0;
}

class SendValueFunctionsTest : public ::testing::Test {
protected:
  // The member linked is constructed before SetUp runs, so the host already exists when the
  // doubles are registered.
  void SetUp() override {
    tbx_test::registerFamilyDoubles();
    tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
    const auto function = [&](int16_t id, const char *name, tbx::ExternalFunctionCallback call) {
      tbx::TextUniquePtr nameText;
      nameText->Assign(name);
      tbx::ExprEnv::RegisterExternalFunction(*pluginId, id, *nameText, *nameText, 0, -1, 0xFF01,
                                             call);
    };
    function(9501, "Test_RecordSend", tbx_test::doubleCallback<kRecordSend>);
    function(9502, "F", countingCallback);
    calls = 0;
  }

  // Parameters go in as values and not as calculation source, so quotes and brackets in a test
  // text need no escaping. The host error is 0 even when the answer is an "ERROR: " text.
  std::string call(const std::string &name, const std::vector<CalculationValue> &parameters) {
    const tbx_host::CalculationOutcome outcome = linked.harness().callFunction(name, parameters);
    EXPECT_EQ(outcome.error, 0) << name;
    return outcome.value.asText();
  }

  LinkedEmailFunctions linked;
};

TEST_F(SendValueFunctionsTest, EveryKeywordInAnySpelling) {
  // Before any send the record is empty.
  EXPECT_EQ(call("Mailvane_GetSendValue", {text("To")}), "");
  // Priority is the one value shown here that has a word for an empty record.
  EXPECT_EQ(call("Mailvane_GetSendValue", {text("Priority")}), "Normal");
  ASSERT_EQ(linked.text("Test_RecordSend"), "recorded");

  // Keywords are matched without regard to case, outer blanks, or the listed variants with a
  // blank, a hyphen or neither. Attachment2 and Attachment3 are known keywords without a file
  // here, so they answer with empty text and not with the error.
  const struct {
    std::vector<const char *> spellings;
    const char *answer;
  } cases[] = {
      {{"From", " from "}, "Sender <s@example.org>"},
      {{"Subject", "SUBJECT"}, "Hello"},
      {{"Reply-To", "REPLYTO", "reply to", " Reply To "}, "r@example.org"},
      {{"Message-ID", "messageid", "Message ID"}, "<id@example.org>"},
      {{"To", "to"}, "a@example.org\rb@example.org"},
      {{"CC"}, "c@example.org"},
      {{"bcc"}, "d@example.org"},
      {{"Body", "TextBody", "Text Body", "text body"}, "line one\rline two"},
      {{"HTMLBody", "HTML Body"}, "<p>html</p>"},
      {{"Attachment1", "attachment 1"}, "/one.pdf"},
      {{"Attachment2", "Attachment 3"}, ""},
      {{"Attachments"}, "/one.pdf"},
      {{"InlineImages", "Inline Images"}, "/dot.png\r/logo.gif"},
      {{"Priority"}, "Highest"},
  };
  for (const auto &test : cases) {
    for (const char *spelling : test.spellings)
      EXPECT_EQ(call("Mailvane_GetSendValue", {text(spelling)}), test.answer) << spelling;
  }

  const std::string unknown =
      "ERROR: GetSendValue: Unknown Value. Please specify \"To\", \"CC\", \"BCC\", \"From\", "
      "\"Reply-To\", \"Subject\", \"Priority\", \"Message-ID\", \"TextBody\", \"HTMLBody\", "
      "\"Attachment1\", \"Attachment2\", \"Attachment3\", \"Attachments\", or \"InlineImages\".";
  // Near misses: a number past the third attachment, an underscore for the hyphen, and a keyword
  // with letters added or missing.
  for (const char *which : {"HTML", "Attachment4", "Reply_To", "TextBodies"})
    EXPECT_EQ(call("Mailvane_GetSendValue", {text(which)}), unknown) << which;
  for (const std::vector<CalculationValue> &blank :
       {std::vector<CalculationValue>{text("")}, {text("  ")}})
    EXPECT_EQ(call("Mailvane_GetSendValue", blank),
              "ERROR: GetSendValue: You must specify Which Send Value to return ('Which' "
              "parameter).");

  // The script step chooses by number: 5 is Reply-To, 8 the HTML body and 11 the Message-ID. No
  // parameter, 0 and the out-of-range 12 all fall back to To.
  const struct {
    std::vector<CalculationValue> parameters;
    const char *answer;
  } steps[] = {
      {{}, "a@example.org\rb@example.org"}, {{number(0)}, "a@example.org\rb@example.org"},
      {{number(5)}, "r@example.org"},       {{number(8)}, "<p>html</p>"},
      {{number(11)}, "<id@example.org>"},   {{number(12)}, "a@example.org\rb@example.org"},
  };
  for (const auto &test : steps) {
    const tbx_host::CalculationOutcome outcome =
        linked.step("Mailvane Get Send Value", test.parameters);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.value.asText(), test.answer);
  }
}

// Line feed, carriage return and the pair of both each become a single carriage return, so the
// third case gives "a\rb\rc\r", with the break at the end kept. The fourth merges a variable twice
// in one line and once in escaped form.
TEST_F(SendValueFunctionsTest, MergeTextKeepsLinesAndBreaksAsCarriageReturns) {
  const struct {
    const char *calculation;
    const char *answer;
  } cases[] = {
      {"Mailvane_MergeText(\"\")", ""},
      {"Mailvane_MergeText(\"plain\")", "plain"},
      {"Mailvane_MergeText(\"a\" & Char(10) & \"b\" & Char(13) & Char(10) & \"c\" & Char(13))",
       "a\rb\rc\r"},
      {"Let($x = \"X\"; Mailvane_MergeText(\"<<$x>>-<<$x>>\" & Char(10) & \"&lt;&lt;$x&gt;&gt;\"))",
       "X-X\rX"},
  };
  for (const auto &test : cases)
    EXPECT_EQ(linked.text(test.calculation), test.answer) << test.calculation;

  // The step takes the same path. A variable that was never set merges as empty text, so only "a"
  // and its break remain.
  const tbx_host::CalculationOutcome step =
      linked.step("Mailvane Merge Text", {text("a\n<<$nothing>>")});
  EXPECT_EQ(step.error, 0);
  EXPECT_EQ(step.value.asText(), "a\r");
}

TEST_F(SendValueFunctionsTest, MergeFieldTextsNeverCallFunctions) {
  // Shows first that F can be called in this host; otherwise a count of zero at the end would
  // prove nothing. The counter is then set back, as this call raised it.
  ASSERT_EQ(linked.text("F"), "called");
  calls = 0;
  // Each text closes a quote and adds a call to F, so a field name pasted into a quoted
  // calculation would run it. They cover a plain name, a variable, a name with a table, and the
  // escaped brackets.
  for (const char *field : {"<<x\") & F(\"y>>", "<<$a & F(\"x\")>>", "<<T::F\") & F(\"z>>",
                            "&lt;&lt;x\") & F(\"y&gt;&gt;"}) {
    const std::string answer = call("Mailvane_MergeText", {text(std::string("[") + field + "]")});
    // The field is answered with an error marker in its place, and the text before it is kept.
    EXPECT_EQ(answer.rfind("[<<Error Evaluating ", 0), 0u) << answer;
    EXPECT_EQ(answer.find("called"), std::string::npos) << answer;
  }
  EXPECT_EQ(calls, 0);
}

} // namespace
