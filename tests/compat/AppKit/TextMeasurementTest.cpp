// Text measurement against Python's Pango bindings: the same font, text and width give the same
// rectangle.
#include "AppKitTestSupport.h"

#include "tests/support/PangoPeer.h"
#include "tests/support/PeerProcess.h"

#include <cmath>
#include <sstream>

namespace appkit_test {
namespace {

// A width of 0 means no limit: the peer sets a layout width and wrapping only when it is above 0.
struct Case {
  const char *text;
  CGFloat width;
};

// Besides plain text, the cases cover a word too long for its width, carriage returns as line
// ends, an empty line, several scripts in one line including right-to-left, and Japanese text that
// has to break without spaces.
const Case kCases[] = {
    {"Send", 0},
    {"Hello, World", 0},
    {"The quick brown fox jumps over the lazy dog and keeps on running", 120},
    {"Antidisestablishmentarianism", 60},
    {"Line one\rLine two\rThree", 0},
    {"Line one\r\rafter an empty line", 80},
    {"Grüße — 日本語のテキスト — مرحبا بالعالم", 0},
    {"日本語のテキストは単語の間に空白がありません", 90},
};

// Reads one case per line and prints one pair of logical width and height for each, in the same
// order. The text comes as hex because spaces and carriage returns in it would upset the splitting
// into lines and fields. WORD_CHAR lets a line break inside a word when the word alone is too
// wide.
const char *kPeer = R"(
import sys, gi
gi.require_version('Pango', '1.0')
gi.require_version('PangoCairo', '1.0')
from gi.repository import Pango, PangoCairo
context = PangoCairo.FontMap.get_default().create_context()
for line in sys.stdin:
    width, hex_text = line.split()
    layout = Pango.Layout.new(context)
    layout.set_text(bytes.fromhex(hex_text).decode('utf-8'), -1)
    font = Pango.FontDescription()
    font.set_family('DejaVu Sans')
    font.set_absolute_size(13 * Pango.SCALE)
    layout.set_font_description(font)
    if float(width) > 0:
        layout.set_width(round(float(width) * Pango.SCALE))
        layout.set_wrap(Pango.WrapMode.WORD_CHAR)
    ink, logical = layout.get_extents()
    print(logical.width / Pango.SCALE, logical.height / Pango.SCALE)
)";

TEST(TextMeasurement, EqualsWhatPangosPythonBindingsReport) {
  std::string input;
  for (const Case &testCase : kCases)
    input += std::to_string(testCase.width) + " " + tbx_test::hexOf(testCase.text) + "\n";
  const tbx_test::PeerResult peer = tbx_test::runPython(kPeer, input);
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream answers(peer.output);
  // The answers carry no names, so they are matched to the cases by order alone. A missing or
  // malformed answer stops the test here rather than shifting the ones after it.
  for (const Case &testCase : kCases) {
    double width = 0, height = 0;
    ASSERT_TRUE(answers >> width >> height) << peer.output;
    const NSRect rect = NSStringDrawing::boundingRectWithSize(
        string(testCase.text).get(), NSMakeSize(testCase.width, 0),
        NSStringDrawingUsesLineFragmentOrigin, nullptr);
    // Pango measures in 1/1024 units, which a double holds exactly, and Python prints enough
    // digits to read the same double back. This is why the comparison needs no tolerance of its
    // own.
    EXPECT_DOUBLE_EQ(rect.size.width, width) << testCase.text;
    EXPECT_DOUBLE_EQ(rect.size.height, height) << testCase.text;
    if (testCase.width > 0) {
      // Even rounded up to whole points the text must fit the width it was given. For the single
      // long word at 60 this only works if it is broken inside.
      EXPECT_LE(std::ceil(rect.size.width), testCase.width) << testCase.text;
    }
  }
}

TEST(TextMeasurement, TheSystemFontIsDejaVuSansAtThirteenPointsUnlessSet) {
  EXPECT_EQ(NSFont::systemFontSize(), 13);
  EXPECT_EQ(NSFont::systemFontOfSize(0)->family(), "DejaVu Sans");
  EXPECT_EQ(NSFont::systemFontSizeForControlSize(NSControlSizeSmall), 11);
  const NSRect empty = NSStringDrawing::boundingRectWithSize(
      CFSTR(""), NSMakeSize(100, 0), NSStringDrawingUsesLineFragmentOrigin, nullptr);
  EXPECT_TRUE(NSEqualSizes(empty.size, NSMakeSize(0, 0)));
  // Without the line-fragment option the text is one line, however narrow the width.
  const NSRect oneLine =
      NSStringDrawing::boundingRectWithSize(CFSTR("two words"), NSMakeSize(10, 0), 0, nullptr);
  // The same text and width with the option set: the width of 10 now forces a break, and the
  // result is taller.
  const NSRect wrapped = NSStringDrawing::boundingRectWithSize(
      CFSTR("two words"), NSMakeSize(10, 0), NSStringDrawingUsesLineFragmentOrigin, nullptr);
  EXPECT_GT(wrapped.size.height, oneLine.size.height);
}

TEST(TextMeasurement, AFontInTheAttributesIsUsed) {
  // Twice the default size of 13, so the text should be about twice as wide. The factor of 1.8
  // below leaves room for widths that don't scale exactly.
  NSFont *large = NSFont::systemFontOfSize(26);
  const void *keys[] = {NSFontAttributeName};
  const void *values[] = {large};
  // The dictionary comes from a Create function and is owned by the caller. adopt() takes over
  // that reference, so no separate release is needed.
  NSRef<CFDictionaryRef> attributes = NSRef<CFDictionaryRef>::adopt(CFDictionaryCreate(
      nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  const NSSize big = NSStringDrawing::sizeWithAttributes(CFSTR("Size"), attributes.get());
  const NSSize normal = NSStringDrawing::sizeWithAttributes(CFSTR("Size"), nullptr);
  EXPECT_GT(big.width, normal.width * 1.8);
}

} // namespace
} // namespace appkit_test
