// MIME parts: part headers, content wrapping and caching, image references, attachment files.
#include "mailplugin/mail/SMTPEmailPart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

// Nothing in these tests replaces the placeholder, so expected content IDs hold it literally.
const std::string PH = kUniqueIDPlaceholder;

// Every output line of one content piece.
std::vector<std::string> writeText(SMTPEmailPart &part, const ucstringlist &source,
                                   SMTPContentPart piece = contentPartBody) {
  std::vector<std::string> out;
  part.startTextContent(piece, &source);
  std::string line;
  bool more = true;
  while (more) {
    line.clear();
    // The result tells whether another line follows, not whether this one is valid. The line that
    // comes with false is the last of the content, so it is stored before the loop ends.
    more = part.encodeTextContentLine(piece, &line);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> writeHTML(SMTPEmailPart &part, const ucstringlist &source,
                                   const stringlist &images) {
  std::vector<std::string> out;
  part.startHTMLContent(contentPartBody, &source);
  std::string line;
  bool more = true;
  while (more) {
    line.clear();
    // The image names go in with every line, since a reference is replaced by the content ID for
    // its position in this list.
    more = part.encodeHTMLContentLine(contentPartBody, &line, &images);
    out.push_back(line);
  }
  return out;
}

// Googletest builds a new fixture for each test, so every test starts with its own environment and
// encoder.
class SMTPEmailPartTest : public ::testing::Test {
protected:
  fs::path makeFile(const std::string &name, const std::string &contents) {
    const fs::path path = environment.files() / name;
    tbx_test::writeFile(path, contents);
    return path;
  }
  mail_test::MailTestEnvironment environment;
  // Parts receive its address. They are locals of the test bodies, so the encoder outlives them.
  SMTPEmailEncoder encoder;
};

// Checks how the requested settings, a custom content type and a custom transfer encoding combine
// into headers and into the part's own flags.
TEST_F(SMTPEmailPartTest, TextPartHeaders) {
  struct Case {
    short charSet;
    const char *contentType;
    const char *transferEncoding;
    bool qp;
    const char *typeLine;
    const char *encodingLine;
    bool flowed;
    // What the part settles on, which can differ from the request: a custom transfer encoding of
    // quoted-printable turns it on although qp is false.
    bool qpAfter;
  };
  // An empty content type gives the default with format=flowed. In a custom one [[CharSet]] is
  // replaced, and "format=flowed" counts in any case, while the bare word "flowed" does not.
  const Case cases[] = {
      {charSetUTF8, "", "", false, "Content-Type: text/plain; charset=\"UTF-8\"; format=flowed",
       "Content-Transfer-Encoding: 7bit", true, false},
      {charSetISO8859_1, "", "", true,
       "Content-Type: text/plain; charset=\"ISO-8859-1\"; format=flowed",
       "Content-Transfer-Encoding: quoted-printable", true, true},
      {charSetUTF8, "text/plain; charset=[[CharSet]]; format=fixed", "", false,
       "Content-Type: text/plain; charset=UTF-8; format=fixed", "Content-Transfer-Encoding: 7bit",
       false, false},
      {charSetUTF8, "text/plain; FORMAT=Flowed", "Quoted-Printable", false,
       "Content-Type: text/plain; FORMAT=Flowed", "Content-Transfer-Encoding: Quoted-Printable",
       true, true},
      {charSetUTF8, "text/plain; flowed; format=fixed", "8bit", false,
       "Content-Type: text/plain; flowed; format=fixed", "Content-Transfer-Encoding: 8bit", false,
       false},
      // The writer asks ISO-2022-JP text for quoted-printable only for a run too long to wrap.
      {charSetISO2022JP, "", "", true,
       "Content-Type: text/plain; charset=\"ISO-2022-JP\"; format=flowed",
       "Content-Transfer-Encoding: quoted-printable", true, true},
      {charSetISO2022JP, "", "", false,
       "Content-Type: text/plain; charset=\"ISO-2022-JP\"; format=flowed",
       "Content-Transfer-Encoding: 7bit", true, false},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.typeLine);
    SMTPEmailPart part;
    part.setupTextContent(&encoder, item.charSet, item.contentType, item.transferEncoding, 76,
                          item.qp);
    // An assertion, since the two headers are indexed next.
    ASSERT_EQ(part.partHeaders().size(), 2u);
    EXPECT_EQ(part.partHeaders()[0], item.typeLine);
    EXPECT_EQ(part.partHeaders()[1], item.encodingLine);
    EXPECT_EQ(part.formatFlowed(), item.flowed);
    EXPECT_EQ(part.qpEncode(), item.qpAfter);
  }
}

// One part is set up three times. The full comparison at the end shows that each setup replaces
// the headers and does not add to them.
TEST_F(SMTPEmailPartTest, HTMLPartHeaders) {
  SMTPEmailPart part;
  part.setupHTMLContent(&encoder, charSetUTF8, "", "", 76);
  EXPECT_EQ(part.partHeaders(), (stringlist{"Content-Type: text/html; charset=\"UTF-8\"",
                                            "Content-Transfer-Encoding: quoted-printable"}));
  // ISO-2022-JP consists of seven-bit bytes, so HTML in it does without the quoted-printable
  // default of the other sets.
  part.setupHTMLContent(&encoder, charSetISO2022JP, "", "", 76);
  EXPECT_EQ(part.partHeaders()[1], "Content-Transfer-Encoding: 7bit");
  // A given transfer encoding wins over the default, and the character set marker is matched
  // without regard to case.
  part.setupHTMLContent(&encoder, charSetKOI8R, "text/html; charset=[[charset]]", "8bit", 76);
  EXPECT_EQ(part.partHeaders(), (stringlist{"Content-Type: text/html; charset=KOI8-R",
                                            "Content-Transfer-Encoding: 8bit"}));
}

TEST_F(SMTPEmailPartTest, FlowedAndQuotedPrintableWrapping) {
  SMTPEmailPart part;
  part.setupTextContent(&encoder, charSetUTF8, "", "", 76, false);
  EXPECT_EQ(writeText(part, lines({"Hello world"})), std::vector<std::string>{"Hello world"});

  std::string words;
  for (int index = 0; index < 100; ++index)
    words += "word" + std::to_string(index) + " ";
  // Without this the part would replay the lines it kept from "Hello world" and not look at the
  // new source.
  part.clearTextContent(contentPartBody);
  const std::vector<std::string> cut = writeText(part, {text(words.c_str())});
  ASSERT_GT(cut.size(), 5u);
  std::string joined;
  for (size_t index = 0; index < cut.size(); ++index) {
    // 72 characters and the blank that ends a wrapped line.
    EXPECT_LE(cut[index].size(), 73u);
    if (index + 1 < cut.size()) {
      // In format=flowed a blank at the end of a line tells the reader to join the next one, so
      // each line but the last needs it.
      EXPECT_EQ(cut[index].back(), ' ');
    }
    joined += cut[index];
  }
  // Joining without separators gives the source back, less its trailing blank, so wrapping neither
  // adds nor drops a character.
  EXPECT_EQ(joined, stringTrim(words));

  // Trailing white space goes (it would read as a soft break), leading white space stays, and
  // lines starting with a blank, ">" or "From " are space-stuffed, wrapped ones too.
  part.clearTextContent(contentPartBody);
  // Exactly as long as a line may be before its blank, which forces the cut between the two blanks
  // that follow.
  const std::string longWord = std::string(72, 'b');
  ucstringlist layout =
      lines({"  padded  ", "-- ", "", "x", "\tTab", "From me", ">quoted", "Fromage"});
  layout.push_back(text((longWord + "  indented").c_str()));
  // "-- " keeps its blank because it marks a signature. "Fromage" is not stuffed, as no blank
  // follows "From". The long line is cut after its first blank, and the rest, " indented", starts
  // with a blank and so gets a second one.
  EXPECT_EQ(writeText(part, layout),
            (std::vector<std::string>{"   padded", "-- ", "", "x", "\tTab", " From me", " >quoted",
                                      "Fromage", longWord + " ", "  indented"}));
  SMTPEmailPart stuffedQP;
  // Trimming and stuffing have to work the same with quoted-printable: the stuffed blank stays a
  // plain blank and only the accented letter is escaped.
  stuffedQP.setupTextContent(&encoder, charSetUTF8, "", "", 76, true);
  EXPECT_EQ(writeText(stuffedQP, lines({"  caf\xC3\xA9  ", "From here"})),
            (std::vector<std::string>{"   caf=C3=A9", " From here"}));

  SMTPEmailPart qp;
  qp.setupTextContent(&encoder, charSetUTF8, "", "", 30, true);
  const std::vector<std::string> qpLines =
      writeText(qp, lines({"caf\xC3\xA9 au lait with a longer tail of words"}));
  ASSERT_GT(qpLines.size(), 1u);
  // The escape counts with its full length: 25 characters up to the last blank, and "longer" would
  // bring the line to 31 of 30.
  EXPECT_EQ(qpLines[0], "caf=C3=A9 au lait with a =");
  // Lines are cut after a blank here, and the "=" behind it keeps that blank from being trailing
  // white space.
  for (size_t index = 0; index + 1 < qpLines.size(); ++index)
    EXPECT_EQ(qpLines[index].substr(qpLines[index].size() - 2), " =");
}

// A single source entry may hold several lines. CR LF counts as one break, so no empty line
// appears between "one" and "two".
TEST_F(SMTPEmailPartTest, LineBreaksInsideASourceLineBecomeLinesOfTheMessage) {
  SMTPEmailPart part;
  part.setupTextContent(&encoder, charSetUTF8, "", "", 76, true);
  EXPECT_EQ(writeText(part, {mail_test::uc(u"one\r\ntwo\rthree\nfour=")}),
            (std::vector<std::string>{"one", "two", "three", "four=3D"}));
}

// A part keeps its encoded lines. A setup with the same character set, width and qp flag must
// leave them, and a change in one of these must drop them.
TEST_F(SMTPEmailPartTest, UnchangedContentIsReplayedAndAChangedSetupEncodesAgain) {
  SMTPEmailPart part;
  part.setupTextContent(&encoder, charSetUTF8, "", "", 76, false);
  ucstringlist source = lines({"first"});
  EXPECT_EQ(writeText(part, source), std::vector<std::string>{"first"});
  EXPECT_TRUE(part.bodyEncoded());
  // The message drops the cache whenever it changes the content; here it did not, so the
  // cached line comes back without the source being read.
  source = lines({"second"});
  // Only the content type string differs from the first setup, and that alone does not discard the
  // encoded lines.
  part.setupTextContent(&encoder, charSetUTF8, "text/plain", "", 76, false);
  EXPECT_EQ(writeText(part, source), std::vector<std::string>{"first"});
  // Each step changes one value against the setup before it: first the character set, then the
  // width, then the qp flag. A value left out of the comparison would show up as a stale line.
  for (const auto &[charSet, width, qp] :
       {std::tuple{charSetISO8859_1, 76, false}, std::tuple{charSetISO8859_1, 60, false},
        std::tuple{charSetISO8859_1, 60, true}}) {
    part.setupTextContent(&encoder, charSet, "", "", width, qp);
    EXPECT_FALSE(part.bodyEncoded());
    EXPECT_EQ(writeText(part, source), std::vector<std::string>{"second"});
    // The changed source acts as a probe: with an identical setup the old line "second" must come
    // back, so "third" is not read.
    source = lines({"third"});
    part.setupTextContent(&encoder, charSet, "", "", width, qp);
    EXPECT_EQ(writeText(part, source), std::vector<std::string>{"second"});
    // Put back for the next round, which expects "second" from a fresh encoding.
    source = lines({"second"});
  }
}

TEST_F(SMTPEmailPartTest, ContentIDsAndContentTypes) {
  // The number is the position of the image and keeps IDs apart when names are equal. The blank is
  // dropped from the name, while its case stays.
  EXPECT_EQ(generateCID(0, "Logo 1.GIF"), PH + ".0.Logo1.GIF@local");
  // The underscore, the hyphen and both bytes of the accented letter are left out of the ID.
  EXPECT_EQ(generateCID(12, "a_b-c\xC3\xA9.png"), PH + ".12.abc.png@local");
  struct Case {
    const char *name;
    const char *type;
  };
  // These run before the preference is set, so they see the built-in types alone. The suffix is
  // compared without case, and an unknown or absent one gives application/octet-stream.
  const Case builtIn[] = {{"a.gif", "image/gif"},
                          {"a.JPG", "image/jpeg"},
                          {"a.jpeg", "image/jpeg"},
                          {"a.jpe", "image/jpeg"},
                          {"a.swf", "application/x-shockwave-flash"},
                          {"a.PNG", "image/png"},
                          {"a.pdf", "application/octet-stream"},
                          {"noextension", "application/octet-stream"}};
  for (const Case &item : builtIn)
    EXPECT_EQ(SMTPEmailPart::guessContentType(text(item.name)), item.type) << item.name;
  // Entries may have blanks around the "=" and at the end. They come before the built-in types, as
  // .gif shows, and a suffix they do not list still gets its built-in type.
  environment.setListPreference("ContentTypes",
                                lines({".pdf = application/pdf ", ".GIF=image/x-custom"}));
  EXPECT_EQ(SMTPEmailPart::guessContentType(text("r.PDF")), "application/pdf");
  EXPECT_EQ(SMTPEmailPart::guessContentType(text("x.gif")), "image/x-custom");
  EXPECT_EQ(SMTPEmailPart::guessContentType(text("x.png")), "image/png");
}

TEST_F(SMTPEmailPartTest, ImageReferencesAreRewritten) {
  struct Case {
    const char *line;
    stringlist images;
    std::string expected;
  };
  // The ID is made from the name in the image list, not from the text of the tag, so
  // "images/Logo.GIF" also ends up with the lower-case ID.
  const std::string logo = "\"cid:" + PH + ".0.logo.gif@local\"";
  // A reference matches by the last part of its path, without case, while a full web address is
  // left alone. PART numbers count from one: PART2 takes the second image with ID number 1, and
  // PART3 of two images stays. A name without a match still gets its quotes.
  const Case cases[] = {
      {"<img src='logo.gif' width=10>", {"logo.gif"}, "<img src=" + logo + " width=10>"},
      {"<IMG SRC=\"images/Logo.GIF\">", {"logo.gif"}, "<IMG SRC=" + logo + ">"},
      {"<img src=images/logo.gif>", {"logo.gif"}, "<img src=" + logo + ">"},
      {"<img src=logo.gif/>", {"logo.gif"}, "<img src=" + logo + "/>"},
      {"<img src=\"http://example.com/logo.gif\">",
       {"logo.gif"},
       "<img src=\"http://example.com/logo.gif\">"},
      {"<td background=\"cid:PART2\">",
       {"a.gif", "b.gif"},
       "<td background=\"cid:" + PH + ".1.b.gif@local\">"},
      {"<td background=\"cid:PART3\">", {"a.gif", "b.gif"}, "<td background=\"cid:PART3\">"},
      {"<p>x</p><img src=other.gif>", {"logo.gif"}, "<p>x</p><img src=\"other.gif\">"},
      {"<img>", {"logo.gif"}, "<img>"},
      {"<body background=logo.gif><img src=logo.gif>",
       {"logo.gif"},
       "<body background=" + logo + "><img src=" + logo + ">"},
  };
  for (const Case &item : cases) {
    HTMLImageTagState state;
    EXPECT_EQ(rewriteImageReferences(item.line, item.images, &state), item.expected) << item.line;
    // Every tag in the table is closed on its own line, so nothing may carry over to the next.
    EXPECT_FALSE(state.openImageTag);
  }
  // The state is the only link between two lines. The second line has a "src" but no "<img", so it
  // is rewritten only because the first one left the tag open.
  HTMLImageTagState state;
  EXPECT_EQ(rewriteImageReferences("text <img width=10", {"logo.gif"}, &state),
            "text <img width=10");
  EXPECT_TRUE(state.openImageTag);
  EXPECT_EQ(rewriteImageReferences("  src=logo.gif> after", {"logo.gif"}, &state),
            "  src=" + logo + "> after");
  EXPECT_FALSE(state.openImageTag);
}

// The ID in the image part's header and the one in the HTML have to be equal, or a mail reader
// cannot find the picture.
TEST_F(SMTPEmailPartTest, HTMLLinesCarryTheContentIDOfTheirImage) {
  SMTPEmailPart image;
  // No such file exists. The headers come from the entry alone, and the file is not needed until
  // the attachment is written.
  image.setupAttachment(&encoder, attachmentInlineImage, text("logo.gif=/nowhere/images/logo.gif"),
                        charSetUTF8, 0);
  EXPECT_EQ(image.partHeaders()[1], "Content-ID: <" + PH + ".0.logo.gif@local>");
  SMTPEmailPart html;
  html.setupHTMLContent(&encoder, charSetUTF8, "", "", 76);
  const std::vector<std::string> out =
      writeHTML(html, lines({"<img src='images/logo.gif' width=10>   "}), {"logo.gif"});
  // Undoes the soft breaks by dropping the "=" at line ends, so the comparison does not depend on
  // where the lines were cut.
  std::string joined;
  for (const std::string &line : out)
    joined += line.back() == '=' ? line.substr(0, line.size() - 1) : line;
  EXPECT_EQ(joined, "<img src=3D\"cid:" + PH + ".0.logo.gif@local\" width=3D10>");
  // The placeholder is kept whole, so a line holding it may exceed the usual 73 characters by its
  // length.
  for (const std::string &line : out)
    EXPECT_LE(line.size(), 73u + PH.size());
}

TEST_F(SMTPEmailPartTest, AttachmentHeadersAndNames) {
  SMTPEmailPart part;
  // The text before the "=" is the name shown to the recipient, and the path does not appear in
  // the headers. A folded header with its line end is one entry of the list.
  part.setupAttachment(&encoder, attachmentFile, text("Report=/path/to/r.pdf"), charSetUTF8, 0);
  EXPECT_EQ(part.partHeaders(),
            (stringlist{"Content-Type: application/octet-stream;\r\n    name=\"Report\"",
                        "Content-Transfer-Encoding: base64",
                        "Content-Disposition: attachment;\r\n    filename=\"Report\""}));
  // Without an "=" the name is the last part of the path. The index 3 goes into the content ID, a
  // header that the plain attachment above does not have.
  part.setupAttachment(&encoder, attachmentInlineImage, text("/path/to/logo.gif"), charSetUTF8, 3);
  EXPECT_EQ(
      part.partHeaders(),
      (stringlist{"Content-Type: image/gif;\r\n    name=\"logo.gif\"",
                  "Content-ID: <" + PH + ".3.logo.gif@local>", "Content-Transfer-Encoding: base64",
                  "Content-Disposition: inline;\r\n    filename=\"logo.gif\""}));

  // Names come back exactly from a real MIME parser.
  const char *const names[] = {"under_score.txt",
                               "two  blanks.txt",
                               "a=b.txt",
                               "say \"hi\".txt",
                               "back\\slash.txt",
                               "R\xC3\xA9sum\xC3\xA9.pdf",
                               "na\xC3\xAFve_\"x\" =\\.txt"};
  std::vector<std::string> records;
  // Each name can be written in both sets, since the accented letters used exist in ISO-8859-1.
  for (const short charSet : {charSetUTF8, charSetISO8859_1}) {
    for (const char *name : names) {
      // A name holding "=" is given as the file's own name, with an empty display name.
      const ucstring entry = std::string(name).find('=') == std::string::npos
                                 ? text(name) + text("=/tmp/x.bin")
                                 : text("=/tmp/") + text(name);
      part.setupAttachment(&encoder, attachmentFile, entry, charSet, 0);
      std::string message = "MIME-Version: 1.0\r\n";
      for (const std::string &header : part.partHeaders())
        message += header + "\r\n";
      // The empty line ends the headers, and AAAA is a small valid base64 body, so the parser has
      // a complete message.
      message += "\r\nAAAA\r\n";
      records.push_back(hex(message) + " " + hex(name));
    }
  }
  // The file name is read from Content-Disposition and has to match exactly, with quotes,
  // backslashes and double blanks. For Content-Type the script checks only that a name parameter
  // exists.
  const std::string output = runPythonOver(R"(
import sys, email, email.policy
for line in sys.stdin:
    message, name = (bytes.fromhex(x[1:]) for x in line.split())
    parsed = email.message_from_bytes(message, policy=email.policy.default)
    if parsed.get_filename() != name.decode('utf-8'):
        print('filename', repr(parsed.get_filename()), 'expected', repr(name.decode()))
    if parsed.get_param('name') is None: print('no name parameter')
)",
                                           records);
  EXPECT_EQ(output, "");
}

// Writes the whole attachment, one entry per call of encodeAttachmentLine. A failure does not show
// in the result, so callers have to look at errorText.
std::vector<std::string> writeAttachment(SMTPEmailPart &part) {
  std::vector<std::string> blocks;
  part.startAttachment();
  std::string block;
  bool more = true;
  while (more) {
    block.clear();
    more = part.encodeAttachmentLine(&block);
    blocks.push_back(block);
  }
  return blocks;
}

// The base64 tool is the reference. The sizes lie around multiples of 1000 because the part reads
// the file in blocks of that many bytes.
TEST_F(SMTPEmailPartTest, AttachmentBlocksEqualBase64OfTheFile) {
  std::mt19937 random(99);
  for (const size_t size : {size_t(0), size_t(1), size_t(999), size_t(1000), size_t(1001),
                            size_t(2000), size_t(70001)}) {
    SCOPED_TRACE(size);
    std::string contents(size, '\0');
    for (char &byte : contents)
      byte = static_cast<char>(random());
    const fs::path file = makeFile("data" + std::to_string(size) + ".bin", contents);
    SMTPEmailPart part;
    part.setupAttachment(&encoder, attachmentFile, text(file.c_str()), charSetUTF8, 0);
    const std::vector<std::string> blocks = writeAttachment(part);
    EXPECT_TRUE(part.errorText().empty()) << ucstringToUTF8String(part.errorText());
    std::string joined;
    for (const std::string &block : blocks)
      joined += block;
    // The tool breaks lines at 72 characters like the part, but with a bare LF, which the loop
    // below turns into CR LF.
    const auto expected = tbx_test::runPeer({"base64", "-w", "72", file.string()});
    std::string crlf;
    for (const char character : expected.output) {
      if (character == '\n')
        crlf += '\r';
      crlf += character;
    }
    EXPECT_EQ(joined, crlf);
    // Rounded up, so 1001 bytes make 2 blocks and 70001 make 71. An empty file still yields one
    // block, an empty one, from the first call.
    EXPECT_EQ(blocks.size(), size == 0 ? 1u : (size + 999) / 1000);
    // 1333 characters hold 7998 bits, and the 2 left over go into the second block. So a block is
    // not valid base64 by itself and the order matters.
    if (size == 2000) {
      // 1000 bytes of input each: 8000 bits give 1333 characters, with the ends of 18 lines.
      EXPECT_EQ(blocks[0].size(), 1333u + 2 * 18);
      // 2000 bytes are 666 groups of three and 2 bytes more, which need one "=" of padding. The
      // last line is closed with a line end too.
      EXPECT_EQ(blocks[1].substr(blocks[1].size() - 3), "=\r\n");
    }
  }
}

// Status and percentage are meant to be read between two calls, while the file is still being
// encoded.
TEST_F(SMTPEmailPartTest, AttachmentStatusAndPercentages) {
  const fs::path file = makeFile("status.bin", std::string(2500, 'x'));
  SMTPEmailPart part;
  part.setupAttachment(&encoder, attachmentFile, text(("Shown=" + file.string()).c_str()),
                       charSetUTF8, 0);
  part.startAttachment();
  std::string block;
  std::vector<short> percentages;
  while (part.encodeAttachmentLine(&block)) {
    EXPECT_EQ(part.status(), text("Encoding Attachment: 'Shown'..."));
    percentages.push_back(part.statusPercentage());
  }
  // 1000 and 2000 of 2500 bytes are 40 and 80 percent. The third call writes the last 500 bytes
  // and returns false, so the loop takes no value for it.
  EXPECT_EQ(percentages, (std::vector<short>{40, 80}));
  EXPECT_TRUE(part.status().empty());
}

TEST_F(SMTPEmailPartTest, AttachmentFailuresNameTheFile) {
  SMTPEmailPart part;
  const fs::path missing = environment.files() / "missing.pdf";
  part.setupAttachment(&encoder, attachmentFile, text(missing.c_str()), charSetUTF8, 0);
  // A missing file does not throw or loop: the write ends and the reason is left in errorText.
  writeAttachment(part);
  EXPECT_EQ(ucstringToUTF8String(part.errorText()),
            "Attachment does not exist: " + missing.string());
  // The same part is used again, so the new message must replace the old one. Its wording depends
  // on the kind of attachment.
  part.setupAttachment(&encoder, attachmentInlineImage, text(missing.c_str()), charSetUTF8, 0);
  writeAttachment(part);
  EXPECT_EQ(ucstringToUTF8String(part.errorText()),
            "HTML Inline Image does not exist: " + missing.string());

  // A file truncated while it is read ends the part with an error, not as if complete.
  const fs::path shrinking = makeFile("shrinking.bin", std::string(40000, 'y'));
  part.setupAttachment(&encoder, attachmentFile, text(shrinking.c_str()), charSetUTF8, 0);
  part.startAttachment();
  std::string block;
  // One block is read while the file is whole, so the failure occurs in the middle of the work and
  // not at opening.
  ASSERT_TRUE(part.encodeAttachmentLine(&block));
  // The new end lies past the first block already read, but far before the size the file had at
  // the start.
  fs::resize_file(shrinking, 10000);
  while (part.encodeAttachmentLine(&block)) {
  }
  EXPECT_EQ(ucstringToUTF8String(part.errorText()),
            "Could not read Attachment: " + shrinking.string());

  // A file its user cannot read: checked as an unprivileged user when the test runs as root.
  const fs::path locked = makeFile("locked.bin", "secret");
  ::chmod(locked.c_str(), 0);
  // Root may read a file whatever its mode, so the check would prove nothing there.
  const std::string error = mail_test::asUnprivilegedUser(
      [&] {
        SMTPEmailPart unprivileged;
        unprivileged.setupAttachment(&encoder, attachmentFile, text(locked.c_str()), charSetUTF8,
                                     0);
        // Opening happens here, so the error is known before the first line is asked for.
        unprivileged.startAttachment();
        return ucstringToUTF8String(unprivileged.errorText());
      },
      environment.scratch().root());
  EXPECT_EQ(error,
            "Could not open Attachment (maybe open in another program?): " + locked.string());
}

// Looks for crashes and endless loops, not for correct output: the result of the rewriter is
// dropped and the cutters only have to use up their input.
TEST_F(SMTPEmailPartTest, SeededFuzzOfTheRewriterAndTheLineCutters) {
  std::mt19937 random(4242);
  // Made of the pieces of tags, quotes, PART references and mode shifts, so random lines often
  // come close to real syntax. One character in eight is an arbitrary byte.
  const std::string alphabet = "<>=/\\'\" \tsrcimgtdbackground:CIDPARTx1.gif\x1B$B(J!";
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    const size_t length = random() % 200;
    for (size_t index = 0; index < length; ++index)
      line.push_back(random() % 8 == 0 ? static_cast<char>(random())
                                       : alphabet[random() % alphabet.size()]);
    HTMLImageTagState state;
    // Starts as if an earlier line had left a tag open, a state that a single line could not reach
    // by itself.
    state.openImageTag = random() % 2 == 0;
    state.imageTag = static_cast<SMTPEmailPartImageTagType>(random() % 9);
    rewriteImageReferences(line, {"x1.gif", "logo.gif"}, &state);
    const int width = static_cast<int>(random() % 80) + 1;
    for (int cutter = 0; cutter < 3; ++cutter) {
      std::string rest = line;
      size_t rounds = 0;
      // The limit stops a cutter that makes no headway. No line is longer than 199 bytes, and a
      // line not used up by then fails the check after the loop.
      while (!rest.empty() && rounds++ < 1000) {
        const size_t before = rest.size();
        if (cutter == 0)
          SMTPEmailEncoder::getLine(&rest, width);
        else if (cutter == 1)
          SMTPEmailEncoder::getLineQP(&rest, width);
        else
          SMTPEmailEncoder::getLineJP(&rest, width, true);
        // The rest may grow for a moment: getLineJP can take one byte and put a three-byte shift
        // in front, which makes it 2 longer than before.
        ASSERT_LT(rest.size(), before + 3) << "no progress";
      }
      EXPECT_TRUE(rest.empty());
    }
  }
}

} // namespace
