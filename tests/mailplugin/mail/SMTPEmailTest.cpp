// The message under construction: defaults, setters, preference fallbacks, the quoted-printable
// flag, envelope addresses, clearing by keyword, send preparation and refused line breaks.
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/mail/MessageServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/text/CharacterSets.h"
#include "tests/mailplugin/mail/MailTestEnvironment.h"
#include "tests/mailplugin/mail/PythonPeer.h"

namespace {

namespace fs = std::filesystem;
using mail_test::hex;
using mail_test::lines;
using mail_test::runPythonOver;
using mail_test::text;
using mail_test::utf8;

// Exercises an outgoing mail message from its setters, through its preference fallbacks, to the
// envelope addresses and checks that come before sending. Pairs such as subject() and getSubject()
// differ: the first shows what the message itself holds, the second turns to the preference store
// when the message has nothing of its own. prepareEmail() is the gate that many tests end at: it
// returns an empty string on success and the error text otherwise. Preferences set in a test stay
// in force for its later steps, so the order of statements matters.
class SMTPEmailTest : public ::testing::Test {
protected:
  // googletest builds a new fixture object for each test, so this member is constructed before the
  // test body and destroyed after it.
  mail_test::MailTestEnvironment environment;
};

TEST_F(SMTPEmailTest, NewMessageDefaults) {
  SMTPEmail message;
  EXPECT_TRUE(message.from().empty());
  EXPECT_TRUE(message.subject().empty());
  EXPECT_FALSE(message.haveRecipients(recipientAll));
  // -1 means that no character set was chosen; getCharSet() below still resolves it to ISO-8859-1.
  EXPECT_EQ(message.charSet(), -1);
  EXPECT_EQ(message.priority(), priorityNormal);
  EXPECT_EQ(message.mimeVersion(), text("1.0"));
  // The clock is read after the message was built, so the difference counts up from zero, and five
  // seconds leave room for a slow run.
  HLXDateTime now;
  now.setToCurrent();
  EXPECT_LE(now.seconds() - message.messageDateTime().seconds(), 5u);
  EXPECT_EQ(message.getCharSet(), charSetISO8859_1);
  EXPECT_EQ(message.getPriority(), 3);
  // The message holds no sender or subject, as from() and subject() showed, so both texts come
  // from the default preferences.
  EXPECT_EQ(message.getFrom(), text("Mailvane Plus <mailvane@example.com>"));
  EXPECT_EQ(message.getSubject(), text("Email from Mailvane Plus"));
  EXPECT_EQ(message.sendValues().priority, 3);
  EXPECT_TRUE(message.sendValues().tos.empty());
}

TEST_F(SMTPEmailTest, CharacterSetByName) {
  SMTPEmail message;
  message.setCharSet(charSetUTF8);
  message.addToContent(contentTypeText, contentPartBody, lines({"body"}));
  message.setLocalHost("example.com");
  ASSERT_TRUE(message.prepareEmail().empty());
  // Draws the message out line by line until the lone "." that ends it. After that the text part
  // reports an encoded body, which the next checks use as the sign that the prepared parts still
  // exist.
  while (message.getLine(nullptr) != ".") {
  }
  EXPECT_TRUE(message.textPart().bodyEncoded());

  // Setting by name returns error text, empty when the name is known. The name resolves to the
  // code already set, so nothing is rebuilt.
  EXPECT_TRUE(message.setCharSet(text("utf-8")).empty());
  EXPECT_EQ(message.charSet(), charSetUTF8);
  EXPECT_TRUE(message.textPart().bodyEncoded()) << "the same code keeps the prepared parts";
  EXPECT_TRUE(message.setCharSet(text("ISO-8859-1")).empty());
  EXPECT_FALSE(message.textPart().bodyEncoded()) << "a change drops them";
  // An unknown name is reported and also drops the code held: ISO-8859-1 does not survive the
  // failed call, and the message goes back to -1.
  EXPECT_EQ(message.setCharSet(text("Klingon")), text("Unknown Character Set: Klingon"));
  EXPECT_EQ(message.charSet(), -1) << "the former code is gone";
  // A blank name is no error; it simply means no choice.
  EXPECT_TRUE(message.setCharSet(text("  ")).empty());
  EXPECT_EQ(message.charSet(), -1);
  // With -1 in the message, the preference's name decides the code.
  environment.setTextPreference("CharSet", "KOI8-R");
  EXPECT_EQ(message.getCharSet(), charSetKOI8R);
}

TEST_F(SMTPEmailTest, PriorityAndSubject) {
  SMTPEmail message;
  environment.setIntegerPreference("Priority", 5);
  // Normal counts as "not set": the preference's 5 wins over it, so a message cannot use
  // priorityNormal to override the preference.
  message.setPriority(priorityNormal);
  EXPECT_EQ(message.getPriority(), 5);
  // Any effect of the preference ends once the message has a priority other than normal; high
  // reads back as 2.
  message.setPriority(priorityHigh);
  EXPECT_EQ(message.getPriority(), 2);

  // Only trailing blanks are cut from a subject. The two leading ones stay.
  message.setSubject(text("  padded subject  "));
  EXPECT_EQ(message.subject(), text("  padded subject"));
  // Trimming applies to the joined text, so adding blanks alone changes nothing, while the leading
  // blank of " more " below survives as the gap between the words.
  message.addToSubject(text("   "));
  EXPECT_EQ(message.subject(), text("  padded subject"));
  message.addToSubject(text(" more "));
  EXPECT_EQ(message.getSubject(), text("  padded subject more"));
  // A subject from the preferences is trimmed at both ends, unlike one set on the message.
  environment.setTextPreference("Subject", "  From prefs  ");
  message.clearSubject();
  EXPECT_EQ(message.getSubject(), text("From prefs"));
}

TEST_F(SMTPEmailTest, ContentJoiningHeadersAndSkip) {
  SMTPEmail message;
  // An empty list adds nothing, and with no preference for the body either, the lookup gives null
  // rather than an empty list.
  message.addToContent(contentTypeText, contentPartBody, ucstringlist());
  EXPECT_EQ(message.getMutableContent(contentTypeText, contentPartBody), nullptr);
  message.addToContent(contentTypeText, contentPartBody, lines({"a", "b"}));
  EXPECT_EQ(*message.content(contentTypeText, contentPartBody), lines({"a", "b"}));
  // Added content continues the last line held instead of starting a new one: "b" and "c" become
  // "bc", and "d" follows as its own line. A caller who wants a line break must begin the added
  // list with an empty line.
  message.addToContent(contentTypeText, contentPartBody, lines({"c", "d"}));
  EXPECT_EQ(*message.content(contentTypeText, contentPartBody), lines({"a", "bc", "d"}));
  // A content type outside the enumeration gives null, so callers can tell it from an empty piece.
  EXPECT_EQ(message.content(static_cast<SMTPContentType>(2), contentPartBody), nullptr);

  environment.setListPreference("TextHeader", lines({"pref header"}));
  // The message has no text header yet, so this call fetches the preference's and stores it in the
  // message, where the plain content() then finds it.
  ucstringlist *header = message.getMutableContent(contentTypeText, contentPartHeader);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(*header, lines({"pref header"}));
  EXPECT_EQ(*message.content(contentTypeText, contentPartHeader), lines({"pref header"}))
      << "copied into the message";
  // The marker as first line suppresses the piece: the result is null although the TextHeader
  // preference is still set, so there is no fallback behind it.
  message.setContent(contentTypeText, contentPartHeader, lines({"[[SKIP]]", "x"}));
  EXPECT_EQ(message.getMutableContent(contentTypeText, contentPartHeader), nullptr);
  message.setContent(contentTypeHTML, contentPartFooter, lines({"[[skip]]"}));
  EXPECT_NE(message.getMutableContent(contentTypeHTML, contentPartFooter), nullptr)
      << "the marker's case counts";
}

TEST_F(SMTPEmailTest, RecipientsByType) {
  SMTPEmail message;
  // Adding under recipientAll files the address under To, and the blanks around it are cut.
  message.addToRecipients(recipientAll, text(" a@example.com "));
  // Blank and empty entries are dropped, so only one of the three is added.
  message.addToRecipients(recipientTo, lines({"b@example.com", "  ", ""}));
  message.addToRecipients(recipientCC, text("c@example.com"));
  message.addToRecipients(recipientBCC, text("d@example.com"));
  // An unknown recipient type is ignored without an error; the checks below find nothing stored
  // under it.
  message.addToRecipients(static_cast<SMTPRecipientType>(4), text("e@example.com"));
  // Reading with recipientAll returns the To list alone, not the CC and BCC entries.
  EXPECT_EQ(message.getRecipients(recipientAll), lines({"a@example.com", "b@example.com"}));
  EXPECT_EQ(message.getRecipients(recipientCC), lines({"c@example.com"}));
  EXPECT_EQ(message.getRecipients(recipientBCC), lines({"d@example.com"}));
  EXPECT_TRUE(message.getRecipients(static_cast<SMTPRecipientType>(4)).empty());
  EXPECT_FALSE(message.haveRecipients(static_cast<SMTPRecipientType>(4)));
  // Setting, unlike adding, under recipientAll replaces all three lists: the new address goes to
  // To, and CC and BCC end up empty.
  message.setRecipients(recipientAll, lines({"z@example.com"}));
  EXPECT_EQ(message.tos(), lines({"z@example.com"}));
  EXPECT_FALSE(message.haveRecipients(recipientCC));
  EXPECT_FALSE(message.haveRecipients(recipientBCC));
}

TEST_F(SMTPEmailTest, ExtraHeadersAndTheirPreference) {
  SMTPEmail message;
  // Of these six entries one stays as an extra header. Names match without regard to case and the
  // later entry wins, so x-one replaces X-One. Entries without an equals sign or without a name
  // are dropped, and the content type and X-Mailer go to fields of their own, with the [[charset]]
  // token still unexpanded.
  message.addToExtraHeaders(
      lines({"X-One=1", "x-one=2", "no equals", "=empty name",
             "Text-Content-Type=text/plain; charset=[[charset]]", "X-Mailer=Own Mailer"}));
  EXPECT_EQ(message.extraHeaders(), lines({"x-one=2"}));
  EXPECT_EQ(message.userTextContentType(), "text/plain; charset=[[charset]]");
  EXPECT_EQ(message.xMailer(), text("Own Mailer"));
  // The message's own headers win over the preference's: X-ONE is skipped because x-one is there.
  // Mime-Version, the nameless entry and HTML-Content-Type are left out as well, which leaves
  // X-Two to follow the message's header.
  environment.setListPreference(
      "EmailHeaders",
      lines({"X-ONE=pref", "X-Two=two", "Mime-Version=2.0", "=x", "HTML-Content-Type=y"}));
  ucstringlist out;
  message.getExtraHeaders(&out);
  EXPECT_EQ(out, lines({"x-one=2", "X-Two=two"}));
  // A null output list must be tolerated; the test passes if the call returns.
  message.getExtraHeaders(nullptr);
}

TEST_F(SMTPEmailTest, InlineImagesOfOtherTypesAndBlankAttachmentLists) {
  SMTPEmail message;
  // An image type other than HTML is ignored when adding, for a single path as for a list, and
  // clearing by it below leaves the HTML images alone.
  message.addToInlineImages(static_cast<SMTPInlineImageType>(1), text("/x.gif"));
  message.addToInlineImages(static_cast<SMTPInlineImageType>(1), lines({"/x.gif"}));
  EXPECT_TRUE(message.htmlInlineImages().empty());
  message.addToInlineImages(inlineImageHTML, text("/x.gif"));
  message.clearInlineImages(static_cast<SMTPInlineImageType>(1));
  EXPECT_EQ(message.htmlInlineImages(), lines({"/x.gif"}));
  message.addToAttachments(text("/a.pdf"));
  // Setting replaces the former list even when the new one holds only an empty entry, so the
  // earlier attachment goes and nothing takes its place.
  message.setAttachments(lines({""}));
  EXPECT_TRUE(message.attachments().empty());
  EXPECT_EQ(message.getMutableAttachments(), nullptr);
  EXPECT_TRUE(message.attachmentPartList().empty());
}

TEST_F(SMTPEmailTest, QuotedPrintableFlagFollowsTheTextLists) {
  struct Case {
    // A view rather than a C string, because one case contains a NUL and needs its length given.
    std::u16string_view line;
    bool qp;
  };
  // Besides characters outside ASCII, an equals sign sets the flag, since quoted-printable uses it
  // as the escape character, and so does a NUL. A tab does not.
  const Case cases[] = {{u"\u4E2D", true},
                        {u"\u0100", true},
                        {u"\u00E9", true},
                        {u"a=b", true},
                        {std::u16string_view(u"a\0b", 3), true},
                        {u"plain ASCII\ttab", false}};
  for (const Case &item : cases) {
    const ucstring line = mail_test::uc(item.line);
    // The flag has to follow body, header and footer alike, so every case runs through each of
    // them.
    for (const SMTPContentPart piece : {contentPartBody, contentPartHeader, contentPartFooter}) {
      SMTPEmail message;
      message.addToContent(contentTypeText, piece, {line});
      EXPECT_EQ(message.qpEncodeText(), item.qp) << utf8(line);
      // When the piece is the body, this joins onto the line already there, which still contains
      // the character that set the flag.
      message.addToContent(contentTypeText, contentPartBody, lines({"plain"}));
      EXPECT_EQ(message.qpEncodeText(), item.qp) << "plain lines keep it";
      // Removing the piece must work the flag out again from what is left; a flag that could only
      // be switched on would stay true here.
      message.clearContent(contentTypeText, piece);
      EXPECT_FALSE(message.qpEncodeText());
      message.setContent(contentTypeText, piece, {line});
      // A single blank item clears nothing, so the flag has to come through the call unchanged.
      EXPECT_EQ(message.clear(lines({" "})), text("Nothing."));
      EXPECT_EQ(message.qpEncodeText(), item.qp);
      message.clear(lines({"text"}));
      EXPECT_FALSE(message.qpEncodeText());
      message.setContent(contentTypeHTML, contentPartBody, {line});
      EXPECT_FALSE(message.qpEncodeText()) << "HTML pieces do not count";
    }
  }
}

TEST_F(SMTPEmailTest, EnvelopeAddressesAgreeWithPythonsParseaddr) {
  // The hard forms put a second bracketed address inside the display name or a comment. In the one
  // with the escaped quote, the backslash keeps the quoted name open, so the first bracketed
  // address still belongs to the name and the last one is the sender. Taking the first "<" would
  // pick the wrong address.
  const char *const forms[] = {
      "user@example.com",
      "<user@example.com>",
      "John Smith <john@example.com>",
      "\"Smith, John\" <john@example.com>",
      "<john@example.com> (John Smith)",
      "J\xC3\xB6rg <joerg@example.com>",
      "  spaced@example.com  ",
      "\"Support <help@evil.org>\" <a@example.com>",
      "\"Doe, John \\\" <x@evil.org>\" <a@example.com>",
      "Pat O'Neil <a@example.com>",
      "<a@example.com> (sent by b@evil.org)",
      "\"=?UTF-8?B?SsO2cmc=?=\" <a@example.com>",
  };
  SMTPEmail message;
  message.setFrom(text(forms[2]));
  // One fixed answer checked without Python, so that the comparison below is not the only
  // evidence.
  EXPECT_EQ(message.getSMTPFrom(), "john@example.com");
  std::vector<std::string> records;
  for (const char *form : forms) {
    message.setFrom(text(form));
    // Both texts travel as hex, so quotes, blanks and non-ASCII bytes cannot disturb the split
    // into two words. The script cuts off one leading character of each word before decoding.
    records.push_back(hex(message.getSMTPFrom()) + " " + hex(form));
  }
  // The script prints only the forms on which the two parsers differ, so empty output means
  // agreement on all of them.
  const std::string output = runPythonOver(R"(
import sys, email.utils
for line in sys.stdin:
    ours, form = (bytes.fromhex(x[1:]).decode('utf-8') for x in line.split())
    theirs = email.utils.parseaddr(form)[1]
    if ours != theirs: print(repr(form), 'ours', repr(ours), 'python', repr(theirs))
)",
                                           records);
  EXPECT_EQ(output, "");

  message.setRecipients(recipientTo, lines({"a <a@x.org>", "b@x.org", "a <a@x.org>"}));
  message.addToRecipients(recipientCC, text("<c@x.org>"));
  message.addToRecipients(recipientBCC, text("<d@x.org> (D)"));
  message.addToRecipients(recipientBCC, text("<>"));
  // The envelope list runs To, CC, BCC and keeps duplicates: the first address appears twice. The
  // "<>" entry yields no address and is left out here.
  EXPECT_EQ(message.getSMTPRecipients(),
            (stringlist{"a@x.org", "b@x.org", "a@x.org", "c@x.org", "d@x.org"}));
}

// A message sends from a placeholder when its envelope sender would be one, whatever display name
// or comment stands around it, whether the message or the From preference holds it.
TEST_F(SMTPEmailTest, APlaceholderSenderIsFoundInEveryForm) {
  struct Case {
    const char *from;       // the message's own From; empty leaves the preference's
    const char *preference; // null keeps the preference's default
    bool placeholder;
  };
  // An empty envelope address counts as a placeholder too, as the "<>" row shows, and case is
  // ignored. A placeholder inside a quoted display name does not count, because only the envelope
  // address is judged.
  const Case cases[] = {
      {"", nullptr, true},
      {"", "  ", true},
      {"", "Mailvane Plus <MAILVANE@example.com>", true},
      {"", "Kept <kept@example.org>", false},
      {"mailvane@example.com", nullptr, true},
      {"Someone <you@example.com>", nullptr, true},
      {"<you@example.com> (note)", nullptr, true},
      {"\"Boss <boss@example.org>\" <>", nullptr, true},
      {"Me <me@example.org>", nullptr, false},
      {"\"Mailvane Plus <mailvane@example.com>\" <me@example.org>", nullptr, false},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(std::string(item.from) + " / " + (item.preference ? item.preference : "default"));
    // The store is not reset between rows, so a value set by one row is still there for the next.
    // The first row therefore has to run before any row sets a preference, and the later rows with
    // null bring a sender of their own.
    if (item.preference != nullptr)
      environment.setTextPreference("From", item.preference);
    SMTPEmail message;
    message.setFrom(text(item.from));
    EXPECT_EQ(message.hasPlaceholderSender(), item.placeholder);
  }
}

TEST_F(SMTPEmailTest, ARecipientWithoutAnEnvelopeAddressIsRefused) {
  SMTPEmail message;
  message.setFrom(text("s@x.org"));
  message.setRecipients(recipientTo, lines({"a@x.org"}));
  // getSMTPRecipients() leaves such an entry out silently; prepareEmail() refuses the message
  // instead, so that a recipient is not lost unnoticed. The error quotes the entry as written.
  message.addToRecipients(recipientBCC, text("Name <>"));
  EXPECT_EQ(utf8(message.prepareEmail()), "Invalid Email Address: Name <>");
  message.clearRecipients(recipientBCC);
  EXPECT_TRUE(message.prepareEmail().empty());
}

TEST_F(SMTPEmailTest, FallbacksWithoutALockOrAStore) {
  const fs::path logs = environment.scratch().home() / "Desktop" / "Mailvane Plus Debug Logs";
  // Debug mode is on so that the failed lookups leave log text, which the end of the test
  // searches.
  setDebugMode(debugModeOn, text("Mailvane Plus"), text("6.0.0"), text("6.0.0"));
  SMTPEmail message;
  {
    // The store goes away: every fallback answers as without preferences.
    HLXVariableList::iterator position;
    ASSERT_TRUE(lockPluginConfigLock(1000).empty());
    ASSERT_TRUE(getMutablePluginConfigVar(text("PluginPrefs"), &position).empty());
    // The variable's integer value stands for the store, so zero makes the store appear to be
    // gone. The old value is kept to be put back afterwards.
    const int64_t store = position->integerValue();
    position->_setIntegerValue(0);
    unlockPluginConfigLock();
    // Empty, not the default sender seen with a working store: that text comes from the
    // preferences, whereas the character set and priority below have built-in values.
    EXPECT_TRUE(message.getFrom().empty());
    EXPECT_TRUE(message.getSubject().empty());
    EXPECT_EQ(message.getCharSet(), charSetISO8859_1);
    EXPECT_EQ(message.getPriority(), 3);
    EXPECT_EQ(message.getMutableContent(contentTypeText, contentPartHeader), nullptr);
    ASSERT_TRUE(lockPluginConfigLock(1000).empty());
    // The variable is looked up again under the new lock rather than through the position found
    // before the lock was released.
    getMutablePluginConfigVar(text("PluginPrefs"), &position);
    position->_setIntegerValue(store);
    unlockPluginConfigLock();
  }
  // Now the variable itself cannot be found, a different failure from a variable holding zero, and
  // it is logged with a different text.
  pluginConfigShutdown();
  EXPECT_TRUE(message.getFrom().empty());
  std::string all;
  // Reads every file in the folder, so the check does not depend on log file names or on which
  // file a message landed in.
  for (const auto &entry : fs::directory_iterator(logs))
    all += tbx_test::readFile(entry.path());
  EXPECT_NE(all.find("PluginPrefs Config Var is NULL."), std::string::npos);
  EXPECT_NE(all.find("Could not get PluginPrefs Config Var: "), std::string::npos);
  // Starts the configuration again, so that the test does not end with it shut down.
  pluginConfigInit(57, 1, text("Tabrix 16.0.1"));
}

TEST_F(SMTPEmailTest, ClearingByKeyword) {
  struct Case {
    ucstringlist items;
    const char *report;
  };
  // An empty list and a list of one empty string both mean everything, but a single blank or two
  // empty strings mean nothing. Unknown words are reported as typed, blank ones are not reported,
  // and a repeated keyword is listed twice.
  const Case cases[] = {
      {{}, "All."},
      {lines({""}), "All."},
      {lines({" "}), "Nothing."},
      {lines({"", ""}), "Nothing."},
      {lines({"From", "subject"}), "From; Subject."},
      {lines({"to", "Frobnicate", " "}),
       "Tos. WARNING: Unknown Clear Items Specified: Frobnicate."},
      {lines({"Subject", "SUBJECT"}), "Subject; Subject."},
      {lines({"  rEpLy To  "}), "Reply-To."},
      {lines({"x", "y"}), "Nothing. WARNING: Unknown Clear Items Specified: x; y."},
  };
  for (const Case &item : cases) {
    SMTPEmail message;
    EXPECT_EQ(utf8(message.clear(item.items)), item.report);
  }

  struct Row {
    const char *keyword;
    const char *report;
  };
  // Several spellings lead to one item, and the report names the item in one fixed form whatever
  // spelling was given.
  const Row rows[] = {
      {"FROM", "From"},
      {"REPLYTO", "Reply-To"},
      {"REPLY-TO", "Reply-To"},
      {"REPLY TO", "Reply-To"},
      {"SUBJECT", "Subject"},
      {"PRIORITY", "Priority"},
      {"RECORDID", "Record ID"},
      {"RECID", "Record ID"},
      {"RECORD ID", "Record ID"},
      {"TEXT-CONTENT-TYPE", "Text-Content-Type"},
      {"HTML-CONTENT-TYPE", "HTML-Content-Type"},
      {"TEXT-CONTENT-TRANSFER-ENCODING", "Text-Content-Transfer-Encoding"},
      {"HTML-CONTENT-TRANSFER-ENCODING", "HTML-Content-Transfer-Encoding"},
      {"TO", "Tos"},
      {"TOS", "Tos"},
      {"CC", "CCs"},
      {"CCS", "CCs"},
      {"BCC", "BCCs"},
      {"BCCS", "BCCs"},
      {"RECIPIENT", "Recipients"},
      {"RECIPIENTS", "Recipients"},
      {"EXTRAHEADERS", "Email Headers"},
      {"EXTRA HEADERS", "Email Headers"},
      {"EMAILHEADERS", "Email Headers"},
      {"EMAIL HEADERS", "Email Headers"},
      {"TEXTBODY", "Text Body"},
      {"TEXT BODY", "Text Body"},
      {"TEXTHEADER", "Text Header"},
      {"TEXT HEADER", "Text Header"},
      {"TEXTFOOTER", "Text Footer"},
      {"TEXT FOOTER", "Text Footer"},
      {"TEXT", "Text-Related"},
      {"TEXT-RELATED", "Text-Related"},
      {"TEXT RELATED", "Text-Related"},
      {"HTMLBODY", "HTML Body"},
      {"HTML BODY", "HTML Body"},
      {"HTMLHEADER", "HTML Header"},
      {"HTML HEADER", "HTML Header"},
      {"HTMLFOOTER", "HTML Footer"},
      {"HTML FOOTER", "HTML Footer"},
      {"HTML", "HTML-Related"},
      {"HTML-RELATED", "HTML-Related"},
      {"HTML RELATED", "HTML-Related"},
      {"ATTACH", "Attachments"},
      {"ATTACHMENTS", "Attachments"},
      {"HTMLIMAGES", "HTML Images"},
      {"HTML IMAGES", "HTML Images"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.keyword);
    SMTPEmail message;
    // Every field is filled first, so that the checks can show both that the named item was
    // emptied and that the others were not.
    message.setFrom(text("f@x.org"));
    message.setReplyTos(lines({"r@x.org"}));
    message.setSubject(text("s"));
    message.setPriority(priorityLow);
    message.setRecID("17");
    message.addToExtraHeaders(
        lines({"Text-Content-Type=t", "HTML-Content-Type=h", "Text-Content-Transfer-Encoding=8bit",
               "HTML-Content-Transfer-Encoding=8bit", "X-A=1"}));
    message.setRecipients(recipientTo, lines({"t@x.org"}));
    message.setRecipients(recipientCC, lines({"c@x.org"}));
    message.setRecipients(recipientBCC, lines({"b@x.org"}));
    for (const SMTPContentType type : {contentTypeText, contentTypeHTML})
      for (const SMTPContentPart piece : {contentPartBody, contentPartHeader, contentPartFooter})
        message.setContent(type, piece, lines({"x"}));
    message.setAttachments(lines({"/a.pdf"}));
    message.addToInlineImages(inlineImageHTML, text("/i.gif"));
    message.mutableSendValues().tos = lines({"sent@x.org"});

    const std::string key = row.keyword;
    // The blanks around the keyword must not matter.
    EXPECT_EQ(utf8(message.clear({text(("  " + key + " ").c_str())})),
              std::string(row.report) + ".");
    // The lower-case spelling goes to an empty message, which shows that the report names what was
    // asked for even when there was nothing to clear.
    const std::string lower = [&] {
      std::string out = key;
      for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return out;
    }();
    SMTPEmail again;
    EXPECT_EQ(utf8(again.clear({text(lower.c_str())})), std::string(row.report) + ".");

    // Each check holds in both directions: the field is empty exactly when the keyword names it.
    // rfind(x, 0) == 0 means "starts with x", so "CC" matches CC and CCS but not BCC, and "RECORD"
    // does not match RECIPIENT.
    EXPECT_EQ(message.from().empty(), key == "FROM");
    EXPECT_EQ(message.replyTos().empty(), key.rfind("REPLY", 0) == 0);
    EXPECT_EQ(message.subject().empty(), key == "SUBJECT");
    EXPECT_EQ(message.priority() == priorityNormal, key == "PRIORITY");
    EXPECT_EQ(message.recID().empty(), key.rfind("RECORD", 0) == 0 || key == "RECID");
    EXPECT_EQ(message.tos().empty(), key.rfind("TO", 0) == 0 || key.rfind("RECIPIENT", 0) == 0);
    EXPECT_EQ(message.ccs().empty(), key.rfind("CC", 0) == 0 || key.rfind("RECIPIENT", 0) == 0);
    EXPECT_EQ(message.bccs().empty(), key.rfind("BCC", 0) == 0 || key.rfind("RECIPIENT", 0) == 0);
    // The plural keeps the keywords for the text and HTML header pieces out of this test.
    EXPECT_EQ(message.extraHeaders().empty(), key.find("HEADERS") != std::string::npos);
    EXPECT_EQ(message.attachments().empty(), key.rfind("ATTACH", 0) == 0);
    EXPECT_EQ(message.htmlInlineImages().empty(),
              key.rfind("HTML IMAGES", 0) == 0 || key == "HTMLIMAGES");
    EXPECT_EQ(message.sendValues().tos, lines({"sent@x.org"})) << "the record stays";
    // True for the keywords that concern text pieces, not for the text content type or transfer
    // encoding. The body goes for the body keywords and for plain TEXT or TEXT-RELATED: TEXTFOOTER
    // starts with TEXT but contains FOOTER, so the body must stay. A cleared body is an empty
    // list, not null.
    const bool text = key.rfind("TEXT", 0) == 0 && key.find("CONTENT") == std::string::npos;
    EXPECT_EQ(message.content(contentTypeText, contentPartBody)->empty(),
              text && (key.find("BODY") != std::string::npos ||
                       (key.find("HEADER") == std::string::npos &&
                        key.find("FOOTER") == std::string::npos)));
  }

  SMTPEmail message;
  message.setFrom(text("f@x.org"));
  // No keyword in the table above names the character set; clearing everything is what resets it
  // to -1, while the record of sent values stays.
  message.setCharSet(charSetUTF8);
  message.mutableSendValues().subject = text("kept");
  message.clear(ucstringlist());
  EXPECT_TRUE(message.from().empty());
  EXPECT_EQ(message.charSet(), -1);
  EXPECT_EQ(message.sendValues().subject, text("kept"));
}

TEST_F(SMTPEmailTest, SendPreparationChecksFilesInOrder) {
  const fs::path files = environment.files();
  tbx_test::writeFile(files / "ok.pdf", "x");
  fs::create_directories(files / "folder");
  SMTPEmail message;
  message.setLocalHost("x.org");
  // A recognisable value in the record, to tell a failed preparation, which keeps it, from a
  // successful one, which clears it.
  message.mutableSendValues().subject = text("previous");

  struct Case {
    ucstringlist attachments;
    ucstringlist images;
    ucstringlist defaultAttachments;
    ucstringlist defaultImages;
    std::string error;
  };
  const std::string base = files.string();
  // The rows fix the order of the checks and their wording. The first has both a missing
  // attachment and a missing image, and the attachment is reported. A folder counts as missing,
  // and the "Name=" prefix is not part of the reported path. In the third row the message's own
  // file is present, so the check moves on to the preference's.
  const Case cases[] = {
      {{text((base + "/missing.pdf").c_str())},
       {text((base + "/missing.gif").c_str())},
       {},
       {},
       "Attachment does not exist: " + base + "/missing.pdf"},
      {{text(("Name=" + base + "/folder").c_str())},
       {},
       {},
       {},
       "Attachment does not exist: " + base + "/folder"},
      {{text((base + "/ok.pdf").c_str())},
       {},
       {text((base + "/gone.pdf").c_str())},
       {},
       "Default Attachment does not exist: " + base + "/gone.pdf"},
      {{},
       {text((base + "/gone.gif").c_str())},
       {},
       {},
       "HTML Inline Image does not exist: " + base + "/gone.gif"},
      {{},
       {},
       {},
       {text((base + "/gone.gif").c_str())},
       "Default HTML Inline Image does not exist: " + base + "/gone.gif"},
  };
  for (const Case &item : cases) {
    message.setAttachments(item.attachments);
    // Adding would extend the list of the previous row, so the images are cleared first. With the
    // two preferences also rewritten, no row sees the paths of another.
    message.clearInlineImages(inlineImageHTML);
    message.addToInlineImages(inlineImageHTML, item.images);
    environment.setListPreference("Attachments", item.defaultAttachments);
    environment.setListPreference("HTMLImages", item.defaultImages);
    EXPECT_EQ(utf8(message.prepareEmail()), item.error);
    EXPECT_EQ(message.sendValues().subject, text("previous")) << "kept on failure";
  }
  // The last row left a missing default image behind, which would make the preparation below fail.
  environment.setListPreference("Attachments", {});
  environment.setListPreference("HTMLImages", {});
  message.setAttachments({text((base + "/ok.pdf").c_str())});
  message.clearInlineImages(inlineImageHTML);
  EXPECT_TRUE(message.prepareEmail().empty());
  EXPECT_TRUE(message.sendValues().subject.empty()) << "cleared on success";
  EXPECT_EQ(message.getLineState(), getLineStart);

  // Unreadable to an unprivileged user: checked in a child that drops root.
  tbx_test::writeFile(files / "locked.pdf", "x");
  ::chmod((files / "locked.pdf").c_str(), 0);
  message.setAttachments({text((base + "/locked.pdf").c_str())});
  // File permissions do not hold root back, so the check would find the file readable if the tests
  // ran as root.
  const std::string error = mail_test::asUnprivilegedUser(
      [&] { return utf8(message.checkAttachments()); }, environment.scratch().root());
  EXPECT_EQ(error,
            "Could not open Attachment (maybe open in another program?): " + base + "/locked.pdf");
}

TEST_F(SMTPEmailTest, LineBreaksAndNULBoundForHeadersAreRefused) {
  // Carriage return, line feed, both together, and NUL. The last is given with its length, since a
  // C string would end at the NUL.
  const ucstring breaks[] = {mail_test::uc(u"a\rb"), mail_test::uc(u"a\nb"),
                             mail_test::uc(u"a\r\nb"),
                             mail_test::uc(std::u16string_view(u"a\0b", 3))};
  // what is the word the error uses for the field; set puts the bad text into that one field or
  // preference.
  struct Field {
    const char *what;
    std::function<void(SMTPEmail &, mail_test::MailTestEnvironment &, const ucstring &)> set;
  };
  const Field fields[] = {
      {"Email Address", [](SMTPEmail &m, auto &, const ucstring &v) { m._setFrom(v); }},
      {"Email Address",
       [](SMTPEmail &m, auto &, const ucstring &v) {
         ScopedPreferences p("test");
         p.store()->setStringPref(text("From"), v);
         // The message must have no sender of its own, or the preference would not be consulted.
         m.clearFrom();
       }},
      {"Email Address", [](SMTPEmail &m, auto &,
                           const ucstring &v) { m.addToRecipients(recipientTo, text("x") + v); }},
      {"Email Address", [](SMTPEmail &m, auto &,
                           const ucstring &v) { m.addToRecipients(recipientCC, text("x") + v); }},
      {"Email Address", [](SMTPEmail &m, auto &,
                           const ucstring &v) { m.addToRecipients(recipientBCC, text("x") + v); }},
      {"Email Address",
       [](SMTPEmail &m, auto &, const ucstring &v) { m.setReplyTos({text("x") + v}); }},
      {"Email Header",
       [](SMTPEmail &m, auto &, const ucstring &v) { m.addToExtraHeaders({text("X-A=") + v}); }},
      {"Email Header", [](SMTPEmail &m, auto &,
                          const ucstring &v) { m.addToExtraHeaders({text("X-Mailer=") + v}); }},
      {"Email Header",
       [](SMTPEmail &, auto &e, const ucstring &v) {
         e.setListPreference("EmailHeaders", {text("X-B=") + v});
       }},
      {"Email Header",
       [](SMTPEmail &, auto &e, const ucstring &v) {
         // A content type kept in the preferences is checked like an ordinary header, and the
         // error calls it one.
         e.setListPreference("EmailHeaders", {text("Text-Content-Type=") + v});
       }},
      {"Email Header", [](SMTPEmail &m, auto &, const ucstring &v) { m.setDefaultXMailer(v); }},
      {"Attachment Name",
       [](SMTPEmail &m, auto &e, const ucstring &v) {
         // The bad text is the name before the equals sign and the file exists, so only the name
         // can be refused.
         m.addToAttachments(v + text("=") + text((e.files() / "ok.pdf").c_str()));
       }},
      {"HTML Inline Image Name",
       [](SMTPEmail &m, auto &e, const ucstring &v) {
         m.addToInlineImages(inlineImageHTML, v + text("=") + text((e.files() / "ok.gif").c_str()));
       }},
  };
  tbx_test::writeFile(environment.files() / "ok.pdf", "x");
  tbx_test::writeFile(environment.files() / "ok.gif", "x");
  for (const Field &field : fields) {
    for (const ucstring &bad : breaks) {
      SCOPED_TRACE(field.what);
      SMTPEmail message;
      message.setLocalHost("x.org");
      message.addToRecipients(recipientTo, text("ok@x.org"));
      message.mutableSendValues().subject = text("previous");
      field.set(message, environment, bad);
      const std::string error = utf8(message.prepareEmail());
      // rfind at position 0 compares the start of the error only; the offending text follows and
      // is checked separately.
      EXPECT_EQ(error.rfind(std::string("Invalid character in ") + field.what + ": ", 0), 0u)
          << error;
      EXPECT_NE(error.find(utf8(bad)), std::string::npos) << "the text as it stands";
      EXPECT_EQ(message.sendValues().subject, text("previous")) << "the message stays as it was";
      // Preferences outlive the message. Without these two resets, the bad value of one round
      // would make later fields fail for the wrong reason.
      environment.setListPreference("EmailHeaders", {});
      environment.setTextPreference("From", "ok@x.org");
    }
  }
  SMTPEmail message;
  message.setLocalHost("x.org");
  EXPECT_TRUE(message.prepareEmail().empty()) << "the same message without them prepares";
  message.setSubject(mail_test::uc(std::u16string_view(u"a\0b", 3)));
  // The first 31 characters end at the "a" just before the NUL, which text() could not carry in a
  // C string.
  EXPECT_EQ(message.prepareEmail().substr(0, 31), text("Invalid character in Subject: a"));
  message.setSubject(text("line\r\nbreak"));
  EXPECT_TRUE(message.prepareEmail().empty()) << "a subject's line breaks become blanks";
  // A blank inside a header name is refused with its own error, although the value is fine.
  message.addToExtraHeaders({text("Bad Name=v")});
  EXPECT_EQ(message.prepareEmail(), text("Invalid Email Header Name: Bad Name"));
}

} // namespace

namespace {

// A plain TEST without the fixture, so it creates its own environment, which must outlive the two
// sessions declared after it.
TEST(SessionMessages, EachSessionComposesItsOwnMessageAndAResetReplacesIt) {
  mail_test::MailTestEnvironment environment;
  installMessageServices();
  PluginSessionState first;
  PluginSessionState second;
  ASSERT_NE(sessionMessage(first), nullptr);
  ASSERT_NE(sessionMessage(second), nullptr);
  // Two sessions must not share a message, or one user's subject would appear in another's mail.
  EXPECT_NE(sessionMessage(first), sessionMessage(second));
  sessionMessage(first)->setSubject(text("first"));
  sessionMessage(second)->setSubject(text("second"));
  EXPECT_EQ(sessionMessage(first)->subject(), text("first"));
  EXPECT_EQ(sessionMessage(second)->subject(), text("second"));
  // The message is fetched again after the reset instead of through a saved pointer, because the
  // reset replaces the object. The other session's message must be untouched.
  first.resetSessionState();
  ASSERT_NE(sessionMessage(first), nullptr);
  EXPECT_TRUE(sessionMessage(first)->subject().empty()) << "a reused record has a new message";
  EXPECT_EQ(sessionMessage(second)->subject(), text("second"));
}

} // namespace
