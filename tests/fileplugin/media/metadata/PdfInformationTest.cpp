// The PDF information reader against PDFs that Ghostscript and qpdf make, compared with pdfinfo,
// and against small hand-written PDFs that qpdf accepts.
#include "fileplugin/media/metadata/PdfInformation.h"

#include "fileplugin/core/ErrorCodes.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

struct Described {
  int32_t status = 0;
  std::string text;
};

// The text is converted whatever the status is, so the failure cases can also check that nothing
// was written.
Described describe(const fs::path &file) {
  media_test::RecordHolder record(file);
  tbx::TextUniquePtr text;
  Described described;
  described.status = readPdfInfo(record.get(), *text);
  described.text = tbx_host::textToUtf8(*text);
  return described;
}

// Splits with getline: empty lines inside the text are kept, a separator at the very end adds no
// empty line, and an empty text gives no lines. The reader's text is split at CR, pdfinfo's output
// at LF.
std::vector<std::string> linesOf(const std::string &text, char separator) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line, separator);)
    lines.push_back(line);
  return lines;
}

// pdfinfo's "Key:   value" lines.
std::map<std::string, std::string> pdfinfoOf(const fs::path &file) {
  std::map<std::string, std::string> values;
  for (const std::string &line :
       linesOf(media_test::runTool({"pdfinfo", "-isodates", file.string()}), '\n')) {
    // The first colon ends the key, so a value with colons of its own, such as a time of 15:30:00,
    // stays whole. Lines without a colon are skipped.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    // Passes over the spaces that align pdfinfo's columns. A key with nothing after it gives npos,
    // which becomes an empty value because substr would throw on it.
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    values[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return values;
}

// pdfinfo's ISO date "2019-07-04T15:30:00+02" in the reader's form.
std::string readerDate(std::string iso) {
  // The first 19 characters are the date and time, "2019-07-04T15:30:00". The zone is cut off, not
  // applied, so the hour stays as written: "2019:07:04 15:30:00".
  iso = iso.substr(0, 19);
  for (char &c : iso)
    c = c == '-' ? ':' : c == 'T' ? ' ' : c;
  return iso;
}

// A PDF of numbered objects with a classic cross-reference table, its offsets counted here; the
// table may be split into sections after the given object numbers.
std::string handWrittenPdf(const std::vector<std::string> &objects, const std::string &trailerKeys,
                           std::size_t splitAfter = 0) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t index = 0; index < objects.size(); ++index) {
    // Taken before the object is appended, so the offset points at the first digit of its "N 0
    // obj" line, as the cross-reference table requires.
    offsets.push_back(pdf.size());
    // Object numbers start at 1: objects[0] becomes object 1, which the trailer names as the root.
    pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // An entry has to be exactly 20 bytes, since PDF readers may compute its position: 10 digits, a
  // space, 5 digits, a space, the letter, a space and the line feed. Entry 0 is the free one with
  // generation 65535.
  const auto entry = [](std::size_t offset, bool used) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, used ? 0 : 65535,
                  used ? 'n' : 'f');
    return std::string(line);
  };
  pdf += "xref\n";
  // The first section also counts the free entry 0. Four objects give "0 5" without a split; split
  // after object 3 they give "0 4", followed by a second section "4 1".
  const std::size_t firstCount = splitAfter == 0 ? objects.size() + 1 : splitAfter + 1;
  pdf += "0 " + std::to_string(firstCount) + "\n" + entry(0, false);
  // Object index + 1 belongs to this section while its number is below firstCount, because entry 0
  // has already been written.
  for (std::size_t index = 0; index + 1 < firstCount; ++index)
    pdf += entry(offsets[index], true);
  if (splitAfter != 0) {
    pdf +=
        std::to_string(firstCount) + " " + std::to_string(objects.size() + 1 - firstCount) + "\n";
    // Goes on where the first section stopped: with firstCount 4 it starts at index 3, which is
    // object 4.
    for (std::size_t index = firstCount - 1; index < objects.size(); ++index)
      pdf += entry(offsets[index], true);
  }
  // /Size is one more than the highest object number, and startxref gives the offset taken just
  // before the table was appended.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerKeys +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A catalog, a page tree and one empty page. They refer to each other by number, so they must stay
// the first three objects; the tests append theirs from number 4 on.
const std::vector<std::string> kPageObjects = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
};

class PdfInformation : public ::testing::Test {
protected:
  void SetUp() override {
    // Fixed before any tool runs, so that the dates compared do not depend on the zone of the
    // machine.
    scratch_.set("TZ", "UTC");
    // A missing tool fails the test instead of skipping it, and a fatal failure in SetUp keeps the
    // test body from running.
    for (const char *tool : {"gs", "qpdf", "pdfinfo"})
      ASSERT_TRUE(tbx_test::havePeer(tool)) << tool << " is missing: run scripts/bootstrap";
  }

  // The pdfmark fills the information dictionary and the loop shows 12 pages, a count that the
  // tests below rely on. The pop drops the loop counter that PostScript pushes on each round.
  fs::path ghostscriptPdf() {
    const fs::path postscript = scratch_.root() / "report.ps";
    tbx_test::writeFile(postscript,
                        "%!PS\n[ /Title (Quarterly Report) /Author (Ann Example) /Subject (Numbers)"
                        " /Keywords (alpha beta) /Creator (tbx test)"
                        " /CreationDate (D:20190704153000+02'00') /ModDate (D:20200101120000Z)"
                        " /DOCINFO pdfmark\n1 1 12 { /Helvetica findfont 20 scalefont setfont"
                        " 72 720 moveto (Page) show showpage pop } for\n");
    const fs::path pdf = scratch_.root() / "report.pdf";
    media_test::runTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-o",
                         pdf.string(), postscript.string()});
    return pdf;
  }

  // The qpdf check shows that a hand-written file is well formed, so an odd answer comes from the
  // reader and not from the input. Files that are meant to be no proper PDF pass false.
  fs::path write(const char *name, const std::string &bytes, bool mustPassQpdf = true) {
    const fs::path file = scratch_.root() / name;
    tbx_test::writeFile(file, bytes);
    if (mustPassQpdf) {
      const tbx_test::PeerResult check = tbx_test::runPeer({"qpdf", "--check", file.string()});
      EXPECT_EQ(check.exitCode, 0) << name << ": " << check.output << check.errors;
    }
    return file;
  }

  // Our lines against pdfinfo's values for the same file.
  void expectAgreesWithPdfinfo(const fs::path &file, bool linearized) {
    const Described described = describe(file);
    ASSERT_EQ(described.status, 0) << described.text;
    const std::vector<std::string> lines = linesOf(described.text, '\r');
    std::map<std::string, std::string> info = pdfinfoOf(file);
    ASSERT_GE(lines.size(), 3u) << described.text;
    EXPECT_EQ(lines.front(), "PDF Version: " + info["PDF version"]);
    EXPECT_EQ(lines[1], std::string("Fast Web View: ") + (linearized ? "Yes" : "No"));
    // Checks the premise as well: pdfinfo must agree that the file is, or is not, linearized.
    EXPECT_EQ(info["Optimized"], linearized ? "yes" : "no");
    EXPECT_EQ(lines.back(), "Number of pages: " + info["Pages"]);
    std::vector<std::string> keys;
    // Starts after the two fixed lines and stops before the page count.
    for (std::size_t index = 2; index + 1 < lines.size(); ++index) {
      const std::string &line = lines[index];
      const std::size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
      keys.push_back(key);
      // Asked before the lookup, because operator[] would insert an empty value for a missing key
      // and so hide the difference.
      ASSERT_TRUE(info.contains(key)) << key;
      EXPECT_EQ(value, key.find("Date") != std::string::npos ? readerDate(info[key]) : info[key])
          << key;
    }
    // The loop above checks just the lines that are there, so a dropped key would go unseen. This
    // list requires the eight usual ones.
    for (const char *key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer",
                            "CreationDate", "ModDate"})
      EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(PdfInformation, GhostscriptPdfAgreesWithPdfinfo) {
  const fs::path pdf = ghostscriptPdf();
  expectAgreesWithPdfinfo(pdf, false);
  const Described described = describe(pdf);
  // The file says 15:30 at +02'00', and the reader gives that local time without turning it into
  // UTC.
  EXPECT_NE(described.text.find("\rCreationDate: 2019:07:04 15:30:00\r"), std::string::npos);
  // "Number of pages: 12" is 19 characters long, so this places it at the very end of the text.
  EXPECT_EQ(described.text.find("Number of pages: 12"), described.text.size() - 19);
}

TEST_F(PdfInformation, LinearizedPdfTakesItsPageCountFromTheDictionary) {
  const fs::path linearized = scratch_.root() / "linearized.pdf";
  media_test::runTool({"qpdf", "--linearize", ghostscriptPdf().string(), linearized.string()});
  expectAgreesWithPdfinfo(linearized, true);
  // The page count stands in /N: with every "/Count" made unreadable it is still found.
  std::string bytes = tbx_test::readFile(linearized);
  // The replacement is as long as the original, which keeps the offsets in the file valid, and it
  // no longer matches, so the search comes to an end.
  for (std::size_t at = bytes.find("/Count"); at != std::string::npos; at = bytes.find("/Count"))
    bytes.replace(at, 6, "/Cxunt");
  // Not held to qpdf, because a page tree without /Count is no longer valid.
  const fs::path changed = write("no-count.pdf", bytes, false);
  EXPECT_NE(describe(changed).text.find("Number of pages: 12"), std::string::npos);
}

TEST_F(PdfInformation, HandWrittenFiles) {
  // The title is a reference to object 5, a UTF-16 string in octal escapes: \376\377 is the
  // big-endian mark, \000\374 is ü and \000\337 is ß. The /Pages 3 in the dictionary must not be
  // taken for the page count, which is 1.
  std::vector<std::string> utf16 = kPageObjects;
  utf16.push_back("<< /Title 5 0 R /Author (Ann) /Pages 3 >>");
  utf16.push_back("(\\376\\377\\000G\\000r\\000\\374\\000\\337\\000e)");
  const Described title = describe(write("utf16.pdf", handWrittenPdf(utf16, "/Info 4 0 R")));
  EXPECT_EQ(title.status, 0);
  EXPECT_EQ(title.text, "PDF Version: 1.4\rFast Web View: No\rTitle: Grüße\rAuthor: Ann\r\r"
                        "Number of pages: 1");

  // The split puts the dictionary, object 4, into the second section "4 1". The reader does not
  // get to it: it keeps the two lines it has, adds the parse error and still answers 0.
  std::vector<std::string> split = kPageObjects;
  split.push_back("<< /Producer (hidden) >>");
  const Described outside = describe(write("split.pdf", handWrittenPdf(split, "/Info 4 0 R", 3)));
  EXPECT_EQ(outside.status, 0);
  EXPECT_EQ(outside.text,
            "PDF Version: 1.4\rFast Web View: No\rParseError: could not parse further");

  // A hexadecimal string comes back as it is written, angle brackets included, and the key after
  // it is still read.
  std::vector<std::string> hex = kPageObjects;
  hex.push_back("<< /Title <48656C6C6F> /Author (Ann) >>");
  const Described hexValue = describe(write("hex.pdf", handWrittenPdf(hex, "/Info 4 0 R")));
  EXPECT_EQ(hexValue.status, 0);
  EXPECT_NE(hexValue.text.find("\rTitle: <48656C6C6F>\rAuthor: Ann\r"), std::string::npos)
      << hexValue.text;

  // A PDF header and 42 spaces, 51 bytes without a cross-reference table. The version from the
  // header is still given.
  const Described tiny = describe(write("tiny.pdf", "%PDF-1.4\n" + std::string(42, ' '), false));
  EXPECT_EQ(tiny.status, 0);
  EXPECT_EQ(tiny.text, "PDF Version: 1.4\rFast Web View: No\rParseError: could not parse further");

  // Without a PDF header the answer is an error code with no text, unlike the parse error above,
  // which comes with status 0.
  const Described text = describe(write("notes.txt", "Just some notes, no PDF here.\n", false));
  EXPECT_EQ(text.status, kFileNotOpenedError);
  EXPECT_EQ(text.text, "");

  tbx::TextUniquePtr none;
  EXPECT_EQ(readPdfInfo(nullptr, *none), kParameterError);
}

TEST_F(PdfInformation, CrossReferenceStreamsAreNotFollowed) {
  const fs::path streams = scratch_.root() / "streams.pdf";
  // Object streams can be found through a cross-reference stream alone, so qpdf writes no classic
  // table here.
  media_test::runTool(
      {"qpdf", "--object-streams=generate", ghostscriptPdf().string(), streams.string()});
  const Described described = describe(streams);
  EXPECT_EQ(described.status, 0);
  EXPECT_NE(described.text.find("\rParseError: could not parse further"), std::string::npos)
      << described.text;
}

// The last output is the position of the first entry. For "xref\n0 6\n" that is 5 + 4 = 9; with
// junk in front and CR LF line ends it is 5 + 6 + 6 = 17.
TEST(PdfCrossReference, SectionHeaders) {
  int64_t first = 0, count = 0;
  std::size_t entries = 0;
  EXPECT_EQ(parseXrefHeader("xref\n0 6\n0000000000 65535 f \n", 0, &first, &count, &entries), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(entries, 9u);
  EXPECT_EQ(parseXrefHeader("junk xref\r\n12 3\r\n", 0, &first, &count, &entries), 0);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(entries, 17u);
  EXPECT_EQ(parseXrefHeader("no table", 0, &first, &count, &entries), kParameterError);
  // The numbers are there, but no line end closes the header, so there is no place where entries
  // could begin.
  EXPECT_EQ(parseXrefHeader("xref\n0 6", 0, &first, &count, &entries), kParameterError);
  EXPECT_TRUE(isPdfRegularChar('a'));
  // In PDF the slash is a delimiter and the form feed is white space, so neither may be part of a
  // name or number.
  EXPECT_FALSE(isPdfRegularChar('/'));
  EXPECT_FALSE(isPdfRegularChar('\f'));
}

} // namespace
