// Builds host texts with character styles for the styled-text tests, and shows trees as text.
#pragma once

#include "mailplugin/text/StyledText.h"

#include "host/sdk/TbWrapper.h"

#include <optional>
#include <string>
#include <vector>

namespace styled_text_test {

// Turns a short list of runs into a host text, the host text into a StyledText, and the result
// back into one plain string that a test can compare. The runs are joined first and styled
// afterwards, by positions counted in UTF-16 units. The describe functions walk the node tree
// recursively and show its structure, while html and css show the written output with its lines
// joined by a bar.
struct Color {
  uint8_t red, green, blue;
};

// One run of a host text: its characters (UTF-8, or units when given) and the properties its
// style enables.
struct StyleRun {
  std::string characters;
  std::optional<uint16_t> font = std::nullopt;
  std::optional<uint16_t> face = std::nullopt;
  std::optional<uint16_t> size = std::nullopt;
  std::optional<Color> color = std::nullopt;
  // When not empty, these replace the characters, which allows units that UTF-8 cannot express,
  // such as half a surrogate pair.
  ucstring units = ucstring();
};

inline tbx::TextUniquePtr makeHostText(const std::vector<StyleRun> &runs) {
  tbx::TextUniquePtr text;
  ucstring all;
  for (const StyleRun &run : runs)
    all += run.units.empty() ? ucstringFromUTF8String(run.characters) : run.units;
  // The whole text has to be in place before the styles, because SetStyle addresses ranges within
  // it.
  text->AssignUnicodeWithLength(all.data(), static_cast<uint32_t>(all.size()));
  uint32_t position = 0;
  for (const StyleRun &run : runs) {
    // Lengths count units, not UTF-8 bytes: an e with an acute accent takes two bytes but advances
    // the position by one.
    const uint32_t length = static_cast<uint32_t>(
        run.units.empty() ? ucstringFromUTF8String(run.characters).size() : run.units.size());
    tbx::CharacterStyleUniquePtr style;
    // Properties left out are not set at all, which differs from setting them to 0.
    if (run.font)
      style->SetFont(*run.font);
    if (run.face)
      style->SetFace(*run.face);
    if (run.size)
      style->SetSize(*run.size);
    if (run.color) {
      tbx::ColorUniquePtr color(run.color->red, run.color->green, run.color->blue);
      style->SetColor(*color);
    }
    // An empty run covers no characters, so there is no range to style.
    if (length != 0)
      text->SetStyle(*style, position, length);
    position += length;
  }
  return text;
}

inline StyledText makeStyledText(const std::vector<StyleRun> &runs,
                                 const ucstringlist &fontNames = {}) {
  StyledText styled;
  styled.assign(*makeHostText(runs), fontNames);
  return styled;
}

// A text node as 'characters'; any other node as {active traits/parent traits face} followed by
// its children in parentheses.
inline std::string describe(const StyledTextTree &nodes, StyledTextPosition position) {
  // The short form needs all three conditions. A leaf with active traits, or one without text,
  // takes the longer form so that the difference shows in a failed comparison.
  if (!StyledTextTree::has_children(position) && position->activeTraits() == 0 &&
      !position->text().empty())
    return "'" + ucstringToUTF8String(position->text()) + "'";
  char head[64];
  // The face is in hexadecimal, so bold, 0x0100, appears as 100.
  std::snprintf(head, sizeof head, "{%u/%u %x}", static_cast<unsigned>(position->activeTraits()),
                static_cast<unsigned>(position->parentTraits()), position->face());
  std::string description = head;
  if (!StyledTextTree::has_children(position))
    return description;
  description += "(";
  for (auto child = StyledTextTree::first_child(position); child.is_valid();
       child = nodes.next_sibling(child)) {
    if (child != StyledTextTree::first_child(position))
      description += " ";
    description += describe(nodes, child);
  }
  return description + ")";
}

inline std::string describe(const StyledText &styled) {
  const StyledTextTree &nodes = styled.styledTextTree();
  // Only the first top-level node is described, with everything below it; an empty tree has no
  // such node and gives an empty string.
  return nodes.empty() ? std::string() : describe(nodes, nodes.begin());
}

inline std::string html(const StyledText &styled, StyledTextNodeTrait ignore = styledTextTraitNone,
                        bool encodeAngleBrackets = false) {
  ucstringlist lines;
  styled.textAsHTML(&lines, ignore, encodeAngleBrackets);
  std::string joined;
  // The bar goes between lines, not after the last, so a final empty line still shows: "y<br>"
  // followed by "" gives "y<br>|".
  for (size_t index = 0; index < lines.size(); ++index)
    joined += (index ? "|" : "") + ucstringToUTF8String(lines[index]);
  return joined;
}

inline std::string css(const StyledText &styled, StyledTextNodeTrait ignore = styledTextTraitNone,
                       bool encodeAngleBrackets = false) {
  ucstringlist lines;
  styled.textAsCSS(&lines, ignore, encodeAngleBrackets);
  std::string joined;
  // Joined in the same way as for HTML, so that expected strings of both forms read alike.
  for (size_t index = 0; index < lines.size(); ++index)
    joined += (index ? "|" : "") + ucstringToUTF8String(lines[index]);
  return joined;
}

} // namespace styled_text_test
