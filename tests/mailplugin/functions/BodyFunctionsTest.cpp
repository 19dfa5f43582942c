// The body members: the six content blocks set, extended and cleared, and bodies read from files
// in a chosen character set, compared with what iconv makes of the same bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>

#include "tests/mailplugin/functions/EmailFunctionsHarness.h"
#include "tests/mailplugin/functions/FamilyTestDoubles.h"

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedEmailFunctions;

CalculationValue text(const std::string &value) {
  return CalculationValue::text(value);
}
CalculationValue number(double value) {
  return CalculationValue::number(value);
}

// The bytes decoded by the C library's iconv, as UTF-8.
std::string iconvDecoded(const std::string &bytes, const char *from) {
  iconv_t converter = iconv_open("UTF-8", from);
  // iconv_open reports an unknown set by returning -1 cast to its handle type, not a null pointer.
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << from;
  // iconv wants a pointer to writable input and moves it along as it reads, so it works on a copy.
  std::string input = bytes;
  // One input byte becomes at most one character here, and a character takes at most four bytes in
  // UTF-8, so this size is enough; if it were not, iconv would fail and the check below would show
  // it.
  std::string output(bytes.size() * 4 + 16, '\0');
  char *in = input.data();
  char *out = output.data();
  size_t inLeft = input.size();
  size_t outLeft = output.size();
  EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1)) << from;
  iconv_close(converter);
  // iconv counts outLeft down as it writes, so what is left at the end is the unused tail to cut
  // off.
  output.resize(output.size() - outLeft);
  return output;
}

// The lines of a text (ending at CR, LF or CR LF) as the message double shows them under one
// label.
std::string shown(const char *label, std::string lines) {
  // Erasing the CR leaves the LF at the same index and the search goes on from there, so "\r\r\n"
  // stays two line ends and does not collapse into one.
  for (size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at))
    lines.erase(at, 1);
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  std::string result;
  size_t start = 0;
  // At least one line comes out, also for an empty text, and a closing line end adds an empty one:
  // "a\r" gives "text body: a" and then "text body: ".
  while (true) {
    const size_t end = lines.find('\n', start);
    // On the last line end is npos, and the huge count that follows makes substr take all that is
    // left.
    result +=
        (result.empty() ? "" : "\r") + std::string(label) + ": " + lines.substr(start, end - start);
    if (end == std::string::npos)
      return result;
    start = end + 1;
  }
}

class BodyFunctionsTest : public ::testing::Test {
protected:
  void SetUp() override { tbx_test::registerFamilyDoubles(); }

  // As with attachments, a failing function still has error 0 and says so in its text, so this
  // check also holds for the "ERROR:" answers below.
  std::string call(const std::string &name, const std::vector<CalculationValue> &parameters) {
    const tbx_host::CalculationOutcome outcome = linked.harness().callFunction(name, parameters);
    EXPECT_EQ(outcome.error, 0) << name;
    return outcome.value.asText();
  }
  std::string message() { return linked.text("Test_Message"); }
  std::string fixture(const std::string &name, const std::string &bytes) {
    const std::filesystem::path path = linked.scratch().root() / "fixtures" / name;
    tbx_test::writeFile(path, bytes);
    return path.string();
  }

  LinkedEmailFunctions linked;
};

TEST_F(BodyFunctionsTest, BlocksSetExtendAndClear) {
  // The rows run on one message, so each expected text holds all that earlier rows left. The
  // second parameter picks text or HTML, ignoring case and outer spaces, and anything else, such
  // as "word", means text. The third appends: "A" then "B" gives "AB", and "\rC" starts a new line
  // only because it brings its own CR. The double shows the blocks in a fixed order, not in the
  // order they were set.
  const struct {
    const char *function;
    std::vector<CalculationValue> parameters;
    const char *answer;
    const char *message;
  } cases[] = {
      {"Mailvane_SetBody", {text("A")}, "Added Content to Text Body.", "text body: A"},
      {"Mailvane_SetBody",
       {text("B"), text("text"), number(1)},
       "Added Content to Text Body.",
       "text body: AB"},
      {"Mailvane_SetBody",
       {text("\rC"), text("Text"), number(1)},
       "Added Content to Text Body.",
       "text body: AB\rtext body: C"},
      {"Mailvane_SetBody",
       {text(""), text("word"), number(1)},
       "No Content to Append",
       "text body: AB\rtext body: C"},
      {"Mailvane_SetBody",
       {text("<p>x</p>"), text(" html ")},
       "Added Content to HTML Body.",
       "text body: AB\rtext body: C\rhtml body: <p>x</p>"},
      {"Mailvane_SetBody",
       {text(""), text("HTML"), number(1)},
       "No Content to Append",
       "text body: AB\rtext body: C\rhtml body: <p>x</p>"},
      {"Mailvane_SetBodyHeader",
       {text("Dear all,")},
       "Added Content to Text Header.",
       "text body: AB\rtext body: C\rtext header: Dear all,\rhtml body: <p>x</p>"},
      {"Mailvane_SetBodyFooter",
       {text("<hr>"), text("HTML")},
       "Added Content to HTML Footer.",
       "text body: AB\rtext body: C\rtext header: Dear all,\rhtml body: <p>x</p>\rhtml footer: "
       "<hr>"},
      {"Mailvane_SetBodyFooter",
       {text("<i>bye</i>"), text("HTML"), text("on")},
       "Added Content to HTML Footer.",
       "text body: AB\rtext body: C\rtext header: Dear all,\rhtml body: <p>x</p>\rhtml footer: "
       "<hr><i>bye</i>"},
      {"Mailvane_SetBody",
       {text("")},
       "Text Body Cleared.",
       "text header: Dear all,\rhtml body: <p>x</p>\rhtml footer: <hr><i>bye</i>"},
      {"Mailvane_SetBody",
       {},
       "Text Body Cleared.",
       "text header: Dear all,\rhtml body: <p>x</p>\rhtml footer: <hr><i>bye</i>"},
      {"Mailvane_SetBodyHeader",
       {text("x\r")},
       "Added Content to Text Header.",
       "text header: x\rtext header: \rhtml body: <p>x</p>\rhtml footer: <hr><i>bye</i>"},
      {"Mailvane_SetBodyHeader",
       {text("\r")},
       "Added Content to Text Header.",
       "text header: \rtext header: \rhtml body: <p>x</p>\rhtml footer: <hr><i>bye</i>"},
      {"Mailvane_SetBodyFooter",
       {text(""), text("HTML"), number(0)},
       "HTML Footer Cleared.",
       "text header: \rtext header: \rhtml body: <p>x</p>"},
  };
  for (const auto &test : cases) {
    EXPECT_EQ(call(test.function, test.parameters), test.answer) << test.answer;
    // Comparing the whole message, not just the block being set, catches a call that changes one
    // of the other blocks.
    EXPECT_EQ(message(), test.message) << test.answer;
  }
}

TEST_F(BodyFunctionsTest, FilesInTheirCharacterSets) {
  const std::string latin1 = "caf\xE9 cr\xE8me\nna\xEFve";
  const std::string macRoman = "caf\x8E \xA5 \xD2quoted\xD3\r\x80";
  const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC\r\nsecond";
  // Both pieces give their length because the text holds zero bytes. The 8 bytes are four
  // little-endian units: h, E9 for é, a line feed and AC 20 for the euro sign U+20AC.
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("h\0\xE9\0\n\0\xAC\x20", 8);
  const std::string latin1File = fixture("latin1.txt", latin1);
  const std::string utf8File = fixture("utf8.txt", utf8);
  const std::string utf16File = fixture("utf16.txt", utf16);
  struct Case {
    std::vector<CalculationValue> parameters;
    std::string expected;
  };
  // The expected side comes from iconv, so the plugin's decoder is not compared with itself.
  // Leaving the set out and passing an empty one must both read the file as UTF-8. In the last row
  // iconv decodes as UTF-16 and uses up the mark to find the byte order.
  const std::vector<Case> cases = {
      {{text(utf8File)}, shown("text body", iconvDecoded(utf8, "UTF-8"))},
      {{text(utf8File), text("Text"), number(0), text("")},
       shown("text body", iconvDecoded(utf8, "UTF-8"))},
      {{text(latin1File), text("Text"), number(0), text("latin1")},
       shown("text body", iconvDecoded(latin1, "ISO-8859-1"))},
      {{text(latin1File), text("HTML"), number(0), text("ISO-8859-1")},
       shown("html body", iconvDecoded(latin1, "ISO-8859-1"))},
      // A byte-order mark wins over the character set asked for.
      {{text(utf16File), text("Text"), number(0), text("LATIN1")},
       shown("text body", iconvDecoded(utf16, "UTF-16"))},
  };
  for (const Case &test : cases) {
    // Setting one body does not touch the other, so both are emptied before each row; otherwise
    // the HTML row would also show the text body of the row before.
    for (const char *cell : {"Text", "HTML"})
      call("Mailvane_SetBody", {text(""), text(cell)});
    // Only the start is compared because the rest of the answer names the body, which differs
    // between rows.
    EXPECT_EQ(call("Mailvane_SetBodyWithFile", test.parameters).rfind("Added Content to ", 0), 0u);
    EXPECT_EQ(message(), test.expected) << test.parameters[0].asText();
  }

  // The step reads MacRoman (list item 4) into the text footer, replacing on every run.
  const std::string macRomanFile = fixture("macroman.txt", macRoman);
  // The second number picks the block, here the text footer, and the last one the character set,
  // by its place in the step's list.
  const auto addFooter = [&](const std::string &file) {
    return linked.step("Mailvane Add Body",
                       {number(0), number(3), text(file), number(1), number(4)});
  };
  call("Mailvane_SetBody", {text("")});
  // This run only gives the next one something to replace, so its answer is checked but not its
  // content, which is Latin-1 read as MacRoman.
  tbx_host::CalculationOutcome outcome = addFooter(latin1File);
  EXPECT_EQ(outcome.value.asText(), "Added Content to Text Footer.");
  outcome = addFooter(macRomanFile);
  EXPECT_EQ(outcome.error, 0);
  // Only the second file may show: the first footer was replaced, and the text body was cleared
  // above.
  EXPECT_EQ(message(), shown("text footer", iconvDecoded(macRoman, "MACINTOSH")));
}

TEST_F(BodyFunctionsTest, FileFailuresLeaveTheBodyAsItWas) {
  // None of the failing calls asks to append, so a success would replace this text. That it
  // survives shows that the file and the character set are checked before the old body is dropped.
  call("Mailvane_SetBody", {text("kept")});
  const std::string folder = (linked.scratch().root() / "a folder").string();
  std::filesystem::create_directories(folder);
  const std::string missing = (linked.scratch().root() / "missing.txt").string();
  const std::string file = fixture("body.txt", "from file");
  // The third row passes a file that exists, so only the unknown character set can make it fail.
  // The messages for a bad path end with the bare file or folder name, not the full path.
  const struct {
    std::vector<CalculationValue> parameters;
    std::string answer;
  } cases[] = {
      {{text(missing)},
       "ERROR: SetBodyWithFile: File does not exist: File does not exist: missing.txt"},
      {{text(folder)},
       "ERROR: SetBodyWithFile: File does not exist: File is not a file (it's a folder): a folder"},
      {{text(file), text("Text"), number(0), text("Klingon-8")},
       "ERROR: SetBodyWithFile: Unknown character set: Klingon-8"},
  };
  for (const auto &test : cases) {
    EXPECT_EQ(call("Mailvane_SetBodyWithFile", test.parameters), test.answer);
    EXPECT_EQ(message(), "text body: kept") << test.answer;
  }
  const tbx_host::CalculationOutcome outcome =
      linked.step("Mailvane Add Body", {number(2), number(1), text(missing), number(1), number(0)});
  // The step reports the same failure as error 1552 and with its own name in front, where the
  // function gave error 0 and an "ERROR:" text.
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(),
            "Mailvane Plus Add Body: File does not exist: File does not exist: missing.txt");
  EXPECT_EQ(message(), "text body: kept");
}

} // namespace
