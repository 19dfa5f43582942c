// Styled text stored in database fields: the form read into styles, GetAsCSS of it, and texts
// that break the form staying plain.
#include <gtest/gtest.h>

#include "host/app/StyledFieldText.h"

namespace {

using tbx_host::CalculationValue;
using tbx_host::cssOfValue;
using tbx_host::valueOfStoredText;

// The first run carries the four attributes and the second none, so both a full and an empty style
// pass through the conversion.
TEST(StyledFieldText, RunsBecomeStylesAndSpans) {
  const CalculationValue value = valueOfStoredText(
      "<tabrix-styled-text><run font=\"Zapfino\" size=\"9\" color=\"#0a0B0c\" face=\"bold "
      "underline\">A &amp; B\r</run><run>&quot;c&quot;</run></tabrix-styled-text>");
  // Entities are decoded and the return stays a character of the text, while the tags leave no
  // trace.
  EXPECT_EQ(value.asText(), "A & B\r\"c\"");
  // The way back escapes the characters again, writes the return as <br> and the colour in
  // capitals: 0a0B0c becomes 0A0B0C. The two words of face turn into two properties, and the run
  // without attributes still gets a span, with an empty style.
  EXPECT_EQ(cssOfValue(value), "<span style=\"font-family: 'Zapfino';font-size: 9px;color: "
                               "#0A0B0C;font-weight: bold;text-decoration: underline;\">A &amp; "
                               "B<br></span><span style=\"\">&quot;c&quot;</span>");
}

TEST(StyledFieldText, TextsThatBreakTheFormStayPlain) {
  // Apart from the empty and the ordinary text, each entry has one flaw: a missing end tag, a size
  // that is no number or is zero, an unknown colour, face, attribute or entity, a bare "<", or
  // text outside a run.
  const char *texts[] = {
      "",
      "plain <b>text</b>",
      "<tabrix-styled-text>",
      "<tabrix-styled-text><run>open</tabrix-styled-text>",
      "<tabrix-styled-text><run size=\"big\">x</run></tabrix-styled-text>",
      "<tabrix-styled-text><run size=\"0\">x</run></tabrix-styled-text>",
      "<tabrix-styled-text><run color=\"red\">x</run></tabrix-styled-text>",
      "<tabrix-styled-text><run face=\"heavy\">x</run></tabrix-styled-text>",
      "<tabrix-styled-text><run shade=\"1\">x</run></tabrix-styled-text>",
      "<tabrix-styled-text><run>a<b</run></tabrix-styled-text>",
      "<tabrix-styled-text><run>&nbsp;</run></tabrix-styled-text>",
      "<tabrix-styled-text>stray<run>x</run></tabrix-styled-text>",
  };
  for (const char *text : texts) {
    const CalculationValue value = valueOfStoredText(text);
    // One flaw makes the whole text plain: it comes back with its tags, not as the part that could
    // be read.
    EXPECT_EQ(value.asText(), text);
    // A null original marks a value that carries no styles.
    EXPECT_EQ(value.original(), nullptr) << text;
  }
  // Plain text is escaped and its return becomes <br> as in a run, but no span is put around it.
  EXPECT_EQ(cssOfValue(valueOfStoredText("a<b>&\"\r")), "a&lt;b&gt;&amp;&quot;<br>");
}

TEST(StyledFieldText, EachFontNameHasOneNumber) {
  const uint16_t first = tbx_host::fontNumberOfName("Font One");
  const uint16_t second = tbx_host::fontNumberOfName("Font Two");
  EXPECT_NE(first, second);
  // Asked again after a second name was added, so a number must stay with its name as the table
  // grows.
  EXPECT_EQ(tbx_host::fontNumberOfName("Font One"), first);
  EXPECT_EQ(tbx_host::fontNameOfNumber(second), "Font Two");
  // Zero stands for no font, so looking it up gives no name instead of an empty one.
  EXPECT_EQ(tbx_host::fontNameOfNumber(0), std::nullopt);
}

} // namespace
