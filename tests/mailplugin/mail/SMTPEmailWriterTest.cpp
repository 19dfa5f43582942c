// The header block and the MIME writer, checked line by line and through Python's email package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/text/CharacterSets.h"
#include "tests/mailplugin/mail/MailTestEnvironment.h"
#include "tests/mailplugin/mail/PythonPeer.h"
#include "tests/mailplugin/mail/WrittenMessage.h"

namespace {

namespace fs = std::filesystem;
using mail_test::hex;
using mail_test::json;
using mail_test::lines;
using mail_test::runPythonOver;
using mail_test::sha256;
using mail_test::text;
using mail_test::utf8;
using mail_test::written;
using mail_test::writtenLines;

// Each test builds a message through SMTPEmail's setters, has it prepared, and then pulls the
// output with getLine, directly or through writtenLines and written, until the state reaches the
// end. What comes out is compared with literal lines, or sent as hex records to Python scripts
// that parse it independently. Preparation has to come before writing, and uniqueID is read
// afterwards because the expected boundaries, Message-ID and Content-IDs are built from it. The
// preferences and environment variables a test sets go through the shared environment member, and
// GoogleTest makes a new fixture object for each test.
class SMTPEmailWriterTest : public ::testing::Test {
protected:
  fs::path makeFile(const std::string &name, const std::string &contents) {
    const fs::path path = environment.files() / name;
    tbx_test::writeFile(path, contents);
    return path;
  }
  // The fixed host and mailer make the Message-ID and X-Mailer lines predictable. A failed ASSERT
  // in this helper returns from the helper alone, so the calling test carries on with its next
  // statement.
  void prepare(SMTPEmail &message) {
    message.setLocalHost("example.com");
    message.setDefaultXMailer(text("Mailvane Plus 6.0.0"));
    // prepareEmail reports a problem as text, and an empty text means the message is ready to be
    // written.
    ASSERT_EQ(utf8(message.prepareEmail()), "");
  }
  mail_test::MailTestEnvironment environment;
};

TEST_F(SMTPEmailWriterTest, HeaderLinesInOrder) {
  SMTPEmail message;
  message.setCharSet(charSetUTF8);
  // The UTF-8 bytes of this name, 4A C3 B6 72 67, become SsO2cmc= in base64. The second recipient
  // is plain ASCII and stays as written.
  message.addToRecipients(recipientTo, text("J\xC3\xB6rg <joerg@example.com>"));
  message.addToRecipients(recipientTo, text("bare@example.com"));
  // The hidden recipient must appear in sendValues().bccs while no expected header line carries
  // it.
  message.addToRecipients(recipientBCC, text("hidden@example.com"));
  message.setFrom(text("Sender <sender@example.com>"));
  message.setReplyTos(lines({"r1@example.com", "R Two <r2@example.com>"}));
  // The line break becomes a single space in the header, so the value cannot start a header line
  // of its own. sendValues still returns the subject with its CRLF.
  message.setSubject(text("Line one\r\nline two"));
  // Extra headers are given as name=value. The value of X-Custom is trimmed, date adds no line
  // beside the writer's own Date, and X-Empty has no value and gives no line.
  message.addToExtraHeaders(lines({"X-Custom=  value ", "date=Mon", "X-Empty="}));
  message.setPriority(priorityHighest);
  message.setRecID("42");
  prepare(message);
  const std::vector<std::string> out = writtenLines(message);
  // The expected lines are built from the ID the message really used. The pattern below fixes its
  // form: 14 digits, a dot, then at least six digits.
  const std::string id = message.uniqueID();
  EXPECT_TRUE(std::regex_match(id, std::regex("^[0-9]{14}\\.[0-9]{6,}$"))) << id;
  // One element is one header field, not one physical line: the To element holds a CRLF and four
  // blanks between its two recipients.
  const std::vector<std::string> expected = {
      "Message-ID: <" + id + ".42@example.com>\r\n",
      "X-Mailer: Mailvane Plus 6.0.0\r\n",
      "X-Priority: 1 (Highest)\r\n",
      "Mime-Version: 1.0\r\n",
      "Date: " + message.createRFC822Date(message.messageDateTime()) + "\r\n",
      "To: =?UTF-8?B?SsO2cmc=?= <joerg@example.com>,\r\n    bare@example.com\r\n",
      "From: Sender <sender@example.com>\r\n",
      "Reply-To: r1@example.com, R Two <r2@example.com>\r\n",
      "Subject: Line one line two\r\n",
      "X-Custom: value\r\n",
  };
  // This has to stop the test when lines are missing, because the next statement forms out.begin()
  // + expected.size(), which is undefined past the end of the vector.
  ASSERT_GE(out.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + expected.size()), expected);
  EXPECT_EQ(out.size(), expected.size()) << "no body: the end follows the last header";
  // The send values hold the fields before header encoding and folding: the accented name is plain
  // text here, and the two reply addresses are separate entries.
  const SMTPSendValues &values = message.sendValues();
  EXPECT_EQ(values.messageID, text(("<" + id + ".42@example.com>").c_str()));
  EXPECT_EQ(values.tos, lines({"J\xC3\xB6rg <joerg@example.com>", "bare@example.com"}));
  EXPECT_EQ(values.bccs, lines({"hidden@example.com"}));
  EXPECT_EQ(values.replyTos, lines({"r1@example.com", "R Two <r2@example.com>"}));
  EXPECT_EQ(values.from, text("Sender <sender@example.com>"));
  EXPECT_EQ(values.subject, text("Line one\r\nline two"));
  EXPECT_EQ(values.priority, 1);
}

TEST_F(SMTPEmailWriterTest, PrioritiesMailersAndUndisclosedRecipients) {
  struct Case {
    int priority;
    const char *line;
  };
  // A null line means that no X-Priority header may appear. That holds for the normal priority 3
  // and for 0 and 6, which lie outside the range 1 to 5.
  const Case cases[] = {{1, "X-Priority: 1 (Highest)"},
                        {2, "X-Priority: 2 (High)"},
                        {3, nullptr},
                        {4, "X-Priority: 4 (Low)"},
                        {5, "X-Priority: 5 (Lowest)"},
                        {0, nullptr},
                        {6, nullptr}};
  for (const Case &item : cases) {
    SMTPEmail message;
    // The message already exists when the preference is set, so the test passes only if the
    // priority is looked up after construction.
    environment.setIntegerPreference("Priority", item.priority);
    prepare(message);
    const std::string all = written(message);
    EXPECT_EQ(all.find("X-Priority") != std::string::npos, item.line != nullptr) << item.priority;
    if (item.line != nullptr) {
      EXPECT_NE(all.find(std::string(item.line) + "\r\n"), std::string::npos);
    }
    // The number is handed on unchanged even when it gives no header, so 0 and 6 come back as 0
    // and 6.
    EXPECT_EQ(message.sendValues().priority, item.priority);
    // No recipients were added in this loop, and the To line then carries this group text in place
    // of addresses.
    EXPECT_NE(all.find("To: \"undisclosed recipients\";\r\n"), std::string::npos);
  }
  SMTPEmail message;
  message.addToExtraHeaders(lines({"X-Mailer=Own"}));
  // Three sources now offer a mailer: the default set in prepare, the message's own extra header
  // and this preference. The check asks that the preferred line be present and says nothing about
  // the other two.
  environment.setListPreference("EmailHeaders", lines({"X-Mailer=Preferred"}));
  prepare(message);
  EXPECT_NE(written(message).find("X-Mailer: Preferred\r\n"), std::string::npos);
}

TEST_F(SMTPEmailWriterTest, DateZonesReadBackByPython) {
  // POSIX TZ strings count westward, so the sign is the reverse of the one in a mail date:
  // IST-5:30 is written +0530 and NST3:30 is written -0330.
  const char *const zones[] = {"IST-5:30", "NST3:30", "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"};
  // The last zone has summer time, so its offset depends on the day the test runs. The null skips
  // the literal check and leaves that zone to Python.
  const char *const offsets[] = {"+0530", "-0330", "+0000", nullptr};
  std::vector<std::string> records;
  for (size_t index = 0; index < 4; ++index) {
    // The C library may go on using the old zone until tzset runs, so the message is created after
    // both calls and takes its time in the new zone.
    environment.scratch().set("TZ", zones[index]);
    ::tzset();
    SMTPEmail message;
    const std::string date = message.createRFC822Date(message.messageDateTime());
    if (offsets[index] != nullptr) {
      EXPECT_EQ(date.substr(date.size() - 5), offsets[index]) << date;
    }
    // Date and zone travel as hex because the script splits each record at white space. The script
    // drops the first character of each hex field with [1:] before decoding it.
    records.push_back(hex(date) + " " + std::to_string(message.messageDateTime().seconds()) + " " +
                      hex(zones[index]));
  }
  // A fixed moment makes the whole date text checkable. 5 March 2024 lies before the last Sunday
  // of March, where the zone rule M3.5.0 starts summer time, so the offset is +0100.
  HLXDateTime fixed;
  HLXDateTimeComponents parts;
  parts.year = 2024;
  parts.month = 3;
  parts.day = 5;
  parts.hour = 14;
  parts.minute = 3;
  parts.second = 9;
  fixed.encodeDateTime(parts);
  environment.scratch().set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  ::tzset();
  SMTPEmail message;
  EXPECT_EQ(message.createRFC822Date(fixed), "Tue, 05 Mar 2024 14:03:09 +0100");
  // The script takes the clock fields of the parsed date without applying the offset and counts
  // them from 1970. A record is printed only when that differs from the writer's seconds by more
  // than one.
  const std::string output = runPythonOver(R"(
import sys, os, time, email.utils, calendar
for line in sys.stdin:
    date, local, zone = line.split()
    date = bytes.fromhex(date[1:]).decode(); zone = bytes.fromhex(zone[1:]).decode()
    os.environ['TZ'] = zone; time.tzset()
    parsed = email.utils.parsedate_to_datetime(date)
    # The writer's local seconds are the local wall clock counted from 1970 as if it were UTC.
    wall = calendar.timegm(parsed.timetuple())
    if abs(wall - int(local)) > 1: print(zone, date, wall, local)
)",
                                           records);
  EXPECT_EQ(output, "");
}

TEST_F(SMTPEmailWriterTest, UniqueIDsDifferBetweenProcesses) {
  // Run again as a process of its own, this test only prints the ID it makes.
  if (std::getenv("MAILMSG_PRINT_UNIQUE_ID") != nullptr) {
    // This branch runs in the child process. The fixed prefix lets the parent find the ID among
    // GoogleTest's own output.
    SMTPEmail message;
    std::printf("UNIQUE-ID %s\n", message.createUniqueID().c_str());
    return;
  }
  // The variable is set after the check above, so the parent goes on to start the children, which
  // find it in their inherited environment and take the short branch.
  environment.scratch().set("MAILMSG_PRINT_UNIQUE_ID", "1");
  std::vector<std::string> ids;
  for (int run = 0; run < 2; ++run) {
    // On Linux /proc/self/exe names the running test binary. The filter keeps the child to this
    // one test.
    const auto result = tbx_test::runPeer(
        {"/proc/self/exe", "--gtest_filter=SMTPEmailWriterTest.UniqueIDsDifferBetweenProcesses"});
    const size_t at = result.output.find("UNIQUE-ID ");
    ASSERT_NE(at, std::string::npos) << result.output;
    // The prefix is 10 characters long, so the ID starts at at + 10 and runs up to the line break.
    ids.push_back(result.output.substr(at + 10, result.output.find('\n', at) - at - 10));
  }
  for (const std::string &id : ids)
    EXPECT_TRUE(std::regex_match(id, std::regex("^[0-9]{14}\\.[0-9]{6,}$"))) << id;
  // Position 15 is the first digit after the 14 digits and the dot. The difference must lie in
  // this last part, so two IDs whose first parts are equal still have to differ.
  EXPECT_NE(ids[0].substr(15), ids[1].substr(15));
}

TEST_F(SMTPEmailWriterTest, CompleteExampleLineForLine) {
  // Ten bytes of the letter r encode to 16 base64 characters ending in two padding signs, which
  // fit on one line of the expected body.
  const fs::path file = makeFile("report.pdf", std::string(10, 'r'));
  SMTPEmail message;
  message.setCharSet(charSetUTF8);
  message.setLineBreak(76);
  message.addToRecipients(recipientTo, text("to@example.com"));
  message.setFrom(text("from@example.com"));
  message.setSubject(text("Example"));
  // Text and HTML together call for a multipart/alternative part, and the attachment added below
  // wraps that in multipart/mixed.
  message.setContent(contentTypeText, contentPartBody, lines({"Hello"}));
  message.setContent(contentTypeHTML, contentPartBody, lines({"<p>Hello</p>"}));
  // No name is given before the path, so the expected name in the part headers is the last path
  // component, report.pdf.
  message.addToAttachments(text(file.c_str()));
  prepare(message);
  const std::vector<std::string> out = writtenLines(message);
  const std::string id = message.uniqueID();
  size_t first = 0;
  // The header block is skipped here. The check that follows makes sure that the first multipart
  // line comes directly after the Subject line.
  while (first < out.size() && out[first].rfind("Content-Type: multipart/mixed", 0) != 0)
    ++first;
  ASSERT_EQ(out[first - 1], "Subject: Example\r\n") << "the last header line";
  const std::vector<std::string> body(out.begin() + static_cast<long>(first), out.end());
  // Some elements span several physical lines, such as a Content-Type with its folded boundary and
  // the blank line that ends the part's header. Both boundaries carry the same ID and differ in
  // the words before it. The plain text precedes the HTML because readers of multipart/alternative
  // prefer the last form they can show.
  const std::vector<std::string> expected = {
      "Content-Type: multipart/mixed;\r\n    boundary=\"= Multipart Mixed Boundary " + id +
          "\"\r\n\r\n",
      "This is a Multipart MIME Message.\r\n\r\n",
      "--= Multipart Mixed Boundary " + id + "\r\n",
      "Content-Type: multipart/alternative;\r\n    boundary=\"= Multipart Alternative Boundary " +
          id + "\"\r\n\r\n",
      "\r\n",
      "--= Multipart Alternative Boundary " + id + "\r\n",
      "Content-Type: text/plain; charset=\"UTF-8\"; format=flowed\r\n",
      "Content-Transfer-Encoding: 7bit\r\n",
      "\r\n",
      "Hello\r\n",
      "--= Multipart Alternative Boundary " + id + "\r\n",
      "Content-Type: text/html; charset=\"UTF-8\"\r\n",
      "Content-Transfer-Encoding: quoted-printable\r\n",
      "\r\n",
      "<p>Hello</p>\r\n",
      "--= Multipart Alternative Boundary " + id + "--\r\n",
      "--= Multipart Mixed Boundary " + id + "\r\n",
      "Content-Type: application/octet-stream;\r\n    name=\"report.pdf\"\r\n",
      "Content-Transfer-Encoding: base64\r\n",
      "Content-Disposition: attachment;\r\n    filename=\"report.pdf\"\r\n",
      "\r\n",
      "cnJycnJycnJycg==\r\n\r\n",
      "--= Multipart Mixed Boundary " + id + "--\r\n",
  };
  EXPECT_EQ(body, expected);
  // Past the last line getLine returns the lone dot that ends SMTP message data, and it may be
  // called again without harm to the result.
  EXPECT_EQ(message.getLine(nullptr), ".");
  EXPECT_EQ(message.getLine(nullptr), ".") << "the end repeats";
  EXPECT_EQ(message.sendValues().attachments, ucstringlist{text(file.c_str())});
  EXPECT_EQ(message.sendValues().textBody, lines({"Hello"}));
  EXPECT_EQ(message.sendValues().htmlBody, lines({"<p>Hello</p>"}));

  // A second send of the unchanged message reuses its parts.
  prepare(message);
  // Only the number of lines is compared with the first send, not their text. The attachment list
  // now holds the name report.pdf, where the first send reported the full path.
  const std::vector<std::string> again = writtenLines(message);
  EXPECT_EQ(again.size(), out.size());
  EXPECT_EQ(message.sendValues().attachments, lines({"report.pdf"}));
}

TEST_F(SMTPEmailWriterTest, PlaceholderReplacedOnlyWhereItBelongs) {
  SMTPEmail message;
  message.setCharSet(charSetUTF8);
  const std::string ph = kUniqueIDPlaceholder;
  // The body holds the two texts that could be mistaken for something else: the placeholder that
  // is filled in elsewhere, and a dot that looks like the end of the message.
  message.setContent(contentTypeText, contentPartBody, {text(("text " + ph).c_str()), text(".")});
  prepare(message);
  std::vector<std::string> out;
  bool sawDot = false;
  while (true) {
    // The state is read before getLine because the call moves the writer on. It tells which kind
    // of line is about to come, and so separates a dot in the body from the dot at the end.
    const SMTPEmailGetLineState state = message.getLineState();
    const std::string line = message.getLine(nullptr);
    if (state == getLineEnd)
      break;
    sawDot = sawDot || (line == "." && state == getLineTextBody);
    out.push_back(line);
  }
  EXPECT_TRUE(sawDot) << "a body line of one dot comes from a content state";
  EXPECT_EQ(out.back(), ".");
  // getLine returns body lines without a closing CRLF, so they compare directly with the texts
  // that were set.
  EXPECT_EQ(out[out.size() - 2], "text " + ph) << "a text body keeps the placeholder";
  // The first output line belongs to the header block, where the placeholder must not be left
  // standing.
  EXPECT_EQ(out[0].find(ph), std::string::npos);
}

TEST_F(SMTPEmailWriterTest, StatusTextsAndPercentages) {
  // At 5000 bytes the expected steps of 20 percent stand for 1000 bytes each.
  const fs::path file = makeFile("big.bin", std::string(5000, 'b'));
  SMTPEmail message;
  message.setContent(contentTypeText, contentPartBody, lines({"one", "two"}));
  // The text before the equals sign is the attachment's name, and the status shows it in place of
  // the file name big.bin.
  message.addToAttachments(text(("Big=" + file.string()).c_str()));
  prepare(message);
  std::vector<std::string> seen;
  while (message.getLineState() != getLineEnd) {
    // The status describes the progress after this line, so it is asked for once per line. Lines
    // with an empty status, such as headers, are left out of the list.
    message.getLine(nullptr);
    ucstring status;
    short percent = -1;
    message.getStatus(&status, &percent);
    if (!status.empty())
      seen.push_back(utf8(status) + " " + std::to_string(percent));
  }
  ucstring status;
  short percent = -1;
  // The percentage starts at -1, so reading 0 afterwards shows that getStatus sets it even when
  // there is no status to report.
  message.getStatus(&status, &percent);
  EXPECT_TRUE(status.empty());
  EXPECT_EQ(percent, 0);
  // One of two body lines gives 50. No entry shows 100: once the last line of a part is out, its
  // status is empty.
  const std::vector<std::string> expected = {
      "Encoding Text Body... 50", "Encoding Attachment: 'Big'... 20",
      "Encoding Attachment: 'Big'... 40", "Encoding Attachment: 'Big'... 60",
      "Encoding Attachment: 'Big'... 80"};
  EXPECT_EQ(seen, expected);
}

TEST_F(SMTPEmailWriterTest, FilesThatGoAwayEndTheMessageWithTheirError) {
  const fs::path removed = makeFile("removed.pdf", "x");
  const fs::path truncated = makeFile("truncated.bin", std::string(40000, 't'));
  SMTPEmail message;
  message.setContent(contentTypeText, contentPartBody, lines({"body"}));
  message.addToAttachments(text(removed.c_str()));
  prepare(message);
  // The file has to exist during preparation and vanish before writing, which puts the failure in
  // the writer and not in prepareEmail.
  fs::remove(removed);
  // The failure does not come back as a line or an exception. The writer runs to its end, and
  // getLineError then holds the reason with the path.
  writtenLines(message);
  EXPECT_EQ(utf8(message.getLineError()), "Attachment does not exist: " + removed.string());
  EXPECT_EQ(message.getLine(nullptr), ".");

  SMTPEmail second;
  second.addToInlineImages(inlineImageHTML, text(truncated.c_str()));
  second.setContent(contentTypeHTML, contentPartBody, lines({"<img src=truncated.bin>"}));
  prepare(second);
  bool cut = false;
  while (second.getLineState() != getLineEnd) {
    second.getLine(nullptr);
    // The cut waits until image data is being written and one line of it has been taken. The file
    // then shrinks from 40000 to 100 bytes with most of its data still unread, and the flag keeps
    // this to one time.
    if (!cut && second.getLineState() == getLineInlineImageData) {
      second.getLine(nullptr);
      fs::resize_file(truncated, 100);
      cut = true;
    }
  }
  EXPECT_EQ(utf8(second.getLineError()), "Could not read HTML Inline Image: " + truncated.string());
  // The shortened file still exists, so preparing the message again succeeds.
  EXPECT_TRUE(second.prepareEmail().empty());
  EXPECT_TRUE(second.getLineError().empty()) << "a restarted writer forgets the error";
}

TEST_F(SMTPEmailWriterTest, PartsTheCharacterSetCannotHoldGoOutInUTF8) {
  const fs::path logo = makeFile("logo.gif", "GIF89a");
  SMTPEmail message;
  message.setCharSet(charSetISO8859_1);
  message.addToRecipients(recipientTo, text("to@example.com"));
  message.setFrom(text("from@example.com"));
  // ISO-8859-1 has no euro sign, so the text part must switch to UTF-8 while the HTML below, which
  // fits, stays in the chosen set. The choice is made for each part.
  message.setContent(contentTypeText, contentPartBody, lines({"Preis: 20 \xE2\x82\xAC"}));
  // The letter e is written as \x65 because a plain e after \x9F would be read as another digit of
  // that hex escape.
  message.setContent(contentTypeHTML, contentPartBody,
                     lines({"<p>Gr\xC3\xBC\xC3\x9F\x65</p><img src=\"\xC3\x9Clogo.gif\">"}));
  // The image name begins with a non-ASCII letter, so the bytes of its reference depend on the set
  // the HTML is written in: DC in Latin-1, C3 9C in UTF-8.
  message.addToInlineImages(inlineImageHTML, text(("\xC3\x9Clogo.gif=" + logo.string()).c_str()));
  // Per part: its charset parameter, its text, and whether its image reference is the image's
  // Content-ID.
  const std::string script = R"(
import sys
from email import policy
from email.parser import BytesParser
for line in sys.stdin:
    message = BytesParser(policy=policy.default).parsebytes(bytes.fromhex(line.split()[0][1:]))
    [image] = [part for part in message.walk() if part.get_content_type() == 'image/gif']
    cid = image['Content-ID'].strip('<>')
    for kind in ('plain', 'html'):
        part = message.get_body((kind,))
        content = part.get_content().rstrip()
        print(kind, part.get_content_charset(), content.replace(cid, 'CID'))
)";
  prepare(message);
  const std::string first = runPythonOver(script, {hex(written(message))});
  EXPECT_EQ(first, "plain utf-8 Preis: 20 \xE2\x82\xAC\n"
                   "html iso-8859-1 <p>Gr\xC3\xBC\xC3\x9F\x65</p><img src=\"cid:CID\">\n");

  // HTML that the set cannot hold: the image, prepared for Latin-1 bytes, is prepared again.
  message.setContent(contentTypeHTML, contentPartBody,
                     lines({"<p>\xE6\x9D\xB1</p><img src=\"\xC3\x9Clogo.gif\">"}));
  // The roles are now swapped: the text fits Latin-1 and the HTML does not, so the output shows
  // whether anything of the first choice lingers.
  message.setContent(contentTypeText, contentPartBody, lines({"Gr\xC3\xBC\xC3\x9F\x65"}));
  prepare(message);
  const std::string second = runPythonOver(script, {hex(written(message))});
  EXPECT_EQ(second, "plain iso-8859-1 Gr\xC3\xBC\xC3\x9F\x65\n"
                    "html utf-8 <p>\xE6\x9D\xB1</p><img src=\"cid:CID\">\n");
}

// One message to build and the shape it must have. An empty list leaves that kind of content out,
// and structure nests the content types, with the children of a multipart in parentheses.
struct Fixture {
  std::string label;
  short charSet;
  ucstringlist text;
  ucstringlist html;
  std::vector<std::pair<std::string, std::string>> attachments; // name, contents
  std::vector<std::string> images;
  std::string structure;
};

TEST_F(SMTPEmailWriterTest, PythonsEmailPackageReadsEveryStructureAndCharacterSet) {
  // The fixed seed repeats the same bytes on each run. File contents and file names draw from this
  // one generator, so adding a fixture changes the values drawn after it.
  std::mt19937 random(1234);
  auto bytes = [&](size_t size) {
    std::string contents(size, '\0');
    for (char &byte : contents)
      byte = static_cast<char>(random());
    return contents;
  };
  // These lines are the delicate ones for a flowed text: an empty line, an equals sign, trailing
  // blanks, the signature separator with its blank, and lines that consist of dots.
  const ucstringlist plain =
      lines({"Hello,", "", "a second line with = sign and trailing   ", "-- ", "sig", ".", ".."});
  const ucstringlist html = lines({"<html><body>", "<p>Hi &amp; welcome</p>",
                                   "<img src=\"logo.gif\" alt=x>", "</body></html>"});
  std::string longWord(1500, 'w');
  // The first line, with 1500 letters and an accented one, is longer than the 998 characters a
  // mail line may have. The third holds line breaks of its own, both CRLF and a bare LF.
  const ucstringlist longLines = {text(longWord.c_str()) + mail_test::uc(u"\u00E9"),
                                  text(("start " + std::string(300, 'x') + " end").c_str()),
                                  mail_test::uc(u"merged\r\nmulti-line\nvalue")};
  struct CharSetText {
    short code;
    const char16_t *line;
  };
  const CharSetText charSets[] = {
      {charSetUTF8, u"Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F600"},
      {charSetISO8859_1, u"Caf\u00E9 cr\u00E8me"},
      {charSetWindows1251, u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {charSetKOI8R, u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"},
      {charSetMacRoman, u"caf\u00E9 \u2020"},
      {charSetISO2022JP, u"\u65E5\u672C\u8A9E\u306E\u672C\u6587"},
      {charSetBig5, u"\u4E2D\u6587\u7E41\u9AD4"},
      {charSetGB2312, u"\u4E2D\u6587\u7B80\u4F53"},
      {charSetKSC5601_1987, u"\uD55C\uAD6D\uC5B4"},
  };
  // Contents of 999, 1000 and 1001 bytes leave 0, 1 and 2 bytes after the last full group of
  // three, which covers each base64 padding. Images without any body still expect a text/html
  // part, and a single attachment without a body expects no multipart at all.
  std::vector<Fixture> fixtures = {
      {"text only", charSetUTF8, plain, {}, {}, {}, "text/plain"},
      {"html only", charSetUTF8, {}, html, {}, {}, "text/html"},
      {"alternative",
       charSetUTF8,
       plain,
       html,
       {},
       {},
       "multipart/alternative(text/plain,text/html)"},
      {"no body", charSetUTF8, {}, {}, {}, {}, "text/plain"},
      {"related with both",
       charSetUTF8,
       plain,
       html,
       {},
       {"logo.gif"},
       "multipart/related(multipart/alternative(text/plain,text/html),image/gif)"},
      {"related with html",
       charSetUTF8,
       {},
       html,
       {},
       {"logo.gif"},
       "multipart/related(text/html,image/gif)"},
      {"related with text",
       charSetUTF8,
       plain,
       {},
       {},
       {"logo.gif"},
       "multipart/related(text/plain,image/gif)"},
      {"one attachment",
       charSetUTF8,
       {},
       {},
       {{"a.bin", bytes(999)}},
       {},
       "application/octet-stream"},
      {"attachment and images",
       charSetUTF8,
       {},
       {},
       {{"a.bin", bytes(1000)}},
       {"logo.gif"},
       "multipart/mixed(multipart/related(text/html,image/gif),application/octet-stream)"},
      {"two attachments",
       charSetUTF8,
       {},
       {},
       {{"a.bin", bytes(1001)}, {"e.bin", ""}},
       {},
       "multipart/mixed(application/octet-stream,application/octet-stream)"},
      {"mixed everything",
       charSetUTF8,
       plain,
       html,
       {{"R\xC3\xA9sum\xC3\xA9 _x_ \"q\" \\b.pdf", bytes(2000)}},
       {"logo.gif"},
       "multipart/mixed(multipart/related(multipart/alternative(text/plain,text/html),image/gif),"
       "application/octet-stream)"},
      {"text and attachment",
       charSetISO8859_1,
       longLines,
       {},
       {{"two words.txt", bytes(5)}},
       {},
       "multipart/mixed(text/plain,application/octet-stream)"},
  };
  // Each character set gets text, HTML and an attachment, so its sample line passes through both
  // body parts and has to come back as the same characters.
  for (const CharSetText &item : charSets) {
    ucstringlist textLines = {mail_test::uc(item.line), text("plain ascii line")};
    ucstringlist htmlLines = {text("<p>") + mail_test::uc(item.line) + text("</p>")};
    fixtures.push_back({"charset " + std::to_string(item.code),
                        item.code,
                        textLines,
                        htmlLines,
                        {{"n.bin", bytes(10)}},
                        {},
                        "multipart/mixed(multipart/alternative(text/plain,text/html),"
                        "application/octet-stream)"});
  }
  const fs::path logo = makeFile("logo.gif", "GIF89a" + bytes(300));

  std::vector<std::string> records;
  for (const Fixture &fixture : fixtures) {
    SMTPEmail message;
    message.setCharSet(fixture.charSet);
    message.setLineBreak(72);
    message.addToRecipients(recipientTo, text("to@example.com"));
    message.setFrom(text("from@example.com"));
    message.setSubject(text(fixture.label.c_str()));
    message.setContent(contentTypeText, contentPartBody, fixture.text);
    message.setContent(contentTypeHTML, contentPartBody, fixture.html);
    std::string attachments = "[";
    for (const auto &[name, contents] : fixture.attachments) {
      // The file on disk gets a different name from the one the recipient should see, so a writer
      // that took the name from the path would not match.
      const fs::path file =
          makeFile(fixture.label + "-" + std::to_string(random() % 100000), contents);
      message.addToAttachments(text(name.c_str()) + text("=") + text(file.c_str()));
      if (attachments.size() > 1)
        attachments += ",";
      // The hash is taken from the file itself, so the decoded attachment can be compared without
      // putting its bytes into the record.
      attachments += "{\"name\": " + json(name) + ", \"sha256\": " + json(sha256(file)) + "}";
    }
    attachments += "]";
    for (const std::string &image : fixture.images)
      message.addToInlineImages(inlineImageHTML,
                                text(image.c_str()) + text("=") + text(logo.c_str()));
    prepare(message);
    const std::string raw = written(message);
    ASSERT_TRUE(message.getLineError().empty()) << utf8(message.getLineError());

    // What the parts make of their sources: flowed text trimmed, HTML lines right-trimmed, image
    // references rewritten, line breaks inside a line kept as line breaks.
    auto expectedText = [&](const ucstringlist &source, bool html) {
      std::string out;
      for (size_t index = 0; index < source.size(); ++index) {
        std::string line = utf8(source[index]);
        if (html) {
          line = stringTrimRight(line);
          // The searched text is 14 characters long, four for src= and ten for the quoted name,
          // which is the length replaced below. Without images in the fixture the reference stays
          // as it is.
          const size_t at = line.find("src=\"logo.gif\"");
          if (at != std::string::npos && !fixture.images.empty())
            line.replace(at, 14, "src=\"cid:" + message.uniqueID() + ".0.logo.gif@local\"");
        } else if (line != "-- ") {
          // The signature separator is left out of the trimming because its trailing blank is part
          // of its meaning.
          line = stringTrim(line);
        }
        std::string normalized;
        // A CR before an LF is skipped and a lone CR becomes LF, so the line with mixed breaks is
        // expected as three lines separated by LF.
        for (size_t c = 0; c < line.size(); ++c) {
          if (line[c] == '\r' && c + 1 < line.size() && line[c + 1] == '\n')
            continue;
          normalized += line[c] == '\r' ? '\n' : line[c];
        }
        out += (index ? "\n" : "") + normalized;
      }
      return out;
    };
    // A blank body gets no entry in the expectation, even where the structure names a text part
    // that the writer adds by itself.
    const bool textWritten = !stringlistIsBlank(fixture.text);
    const bool htmlWritten = !stringlistIsBlank(fixture.html);
    std::string expected = "{\"label\": " + json(fixture.label) +
                           ", \"structure\": " + json(fixture.structure) +
                           ", \"attachments\": " + attachments;
    if (textWritten)
      expected += ", \"text\": " + json(expectedText(fixture.text, false));
    if (htmlWritten)
      expected += ", \"html\": " + json(expectedText(fixture.html, true));
    expected += "}";
    // Raw message and expectation go out as two hex words on one line, so the line breaks inside
    // the message cannot split the record.
    records.push_back(hex(raw) + " " + hex(expected));
  }
  const std::string script = tbx_test::readFile(fs::path(TBX_SOURCE_DIR) / "tests" / "mailplugin" /
                                                "mail" / "check_mime.py");
  const std::string output = runPythonOver(script, records);
  // An empty output means that the script found nothing to report for any record.
  EXPECT_EQ(output, "");
}

} // namespace
