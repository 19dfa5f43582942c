// Writing the styled-text tree as HTML with font and face elements, or with CSS spans.
#include "mailplugin/text/HTMLCharacterEntities.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/StyledText.h"
#include "mailplugin/text/stringlist.h"

namespace {

// Walks the styled-text tree depth first and appends its markup to the caller's list of lines. A
// node with children writes its opening tags, recurses into the children and then writes the
// closing tags in reverse; a node without children writes its characters. Both forms send their
// pieces through appendPiece, so what cuts a line is a line break in the text, not a tag boundary.
// Word underline, and in the HTML form the letter case, travel down as by-value arguments, so a
// node's change reaches its own subtree and not its siblings.
enum FaceBits : uint16_t {
  faceStrikethrough = 0x0001,
  faceSmallCaps = 0x0002,
  faceSuperscript = 0x0004,
  faceSubscript = 0x0008,
  faceUpperCase = 0x0010,
  faceLowerCase = 0x0020,
  faceWordUnderline = 0x0040,
  faceDoubleUnderline = 0x0080,
  faceBold = 0x0100,
  faceItalic = 0x0200,
  faceUnderline = 0x0400,
  faceCondensed = 0x2000,
  faceExtended = 0x4000,
};

ucstring ascii(const char *characters) {
  return ucstringFromString(characters);
}

// The first line of the piece continues the last line already in the list, and a new list entry
// starts only after a line break inside the piece. Text the caller left in the list is therefore
// continued as well.
void appendPiece(ucstringlist *lines, const ucstring &piece) {
  stringlistAppendLines(lines, piece, true);
}

// The components are joined in the order red, green, blue, as HTML and CSS read a hex colour. The
// callers write the number sign themselves.
ucstring colorText(uint8_t red, uint8_t green, uint8_t blue) {
  return ucstringFromString(hexStringFromChar(static_cast<char>(red)) +
                            hexStringFromChar(static_cast<char>(green)) +
                            hexStringFromChar(static_cast<char>(blue)));
}

ucstring numberText(int64_t number) {
  return ucstringFromString(stringFromInteger(number));
}

// A font name inside a double-quoted attribute: quotes, markup and line breaks would end the
// attribute, the tag or the line it is written on.
ucstring escapeForAttribute(const ucstring &value) {
  ucstring escaped;
  // One pass over the source value: the ampersands of inserted references are never looked at
  // again, so nothing is escaped twice.
  for (unichar unit : value) {
    switch (unit) {
    case '&':
      escaped += ascii("&amp;");
      break;
    case '"':
      escaped += ascii("&quot;");
      break;
    case '<':
      escaped += ascii("&lt;");
      break;
    case '>':
      escaped += ascii("&gt;");
      break;
    case '\r':
      escaped += ascii("&#13;");
      break;
    case '\n':
      escaped += ascii("&#10;");
      break;
    default:
      escaped.push_back(unit);
    }
  }
  return escaped;
}

// A font name inside a single-quoted CSS string.
ucstring escapeForCSSString(const ucstring &value) {
  ucstring escaped;
  for (unichar unit : value) {
    if (unit == '\\' || unit == '\'') {
      escaped.push_back('\\');
      escaped.push_back(unit);
    } else if (unit == '\r') {
      // The space ends the hex escape. Without it a following letter such as "a" would be read as
      // a further hex digit. The CSS parser swallows the space.
      escaped += ascii("\\d ");
    } else if (unit == '\n') {
      escaped += ascii("\\a ");
    } else {
      escaped.push_back(unit);
    }
  }
  return escaped;
}

// Maps points to the seven HTML font sizes. The limits are exclusive: 8 gives 1, 9 gives 2, 12
// gives 3, and 30 or more gives 7.
uint16_t htmlFontSize(uint16_t points) {
  if (points < 9)
    return 1;
  if (points < 12)
    return 2;
  if (points < 14)
    return 3;
  if (points < 17)
    return 4;
  if (points < 22)
    return 5;
  if (points < 30)
    return 6;
  return 7;
}

// The pieces of a text between single spaces, each trimmed, empty pieces kept.
ucstringlist splitAtSpaces(const ucstring &characters) {
  // The result has one piece more than the text has spaces, so the caller can put a space back
  // between neighbours: "a", two spaces and "b" give "a", an empty piece and "b".
  ucstringlist pieces;
  size_t start = 0;
  while (true) {
    const size_t space = characters.find(' ', start);
    // With no further space the count is far past the end, and substr cuts it to the rest of the
    // text.
    pieces.push_back(stringTrim(characters.substr(start, space - start)));
    if (space == ucstring::npos)
      return pieces;
    start = space + 1;
  }
}

} // namespace

// Judges a reference by its form alone: an ampersand, at least one unit, then a semicolon before
// any space. The ampersand in "a & b" is encoded because a space follows it at once.
ucstring StyledText::encodeSingleAmpersands(const ucstring &text) {
  ucstring encoded;
  encoded.reserve(text.size());
  size_t position = 0;
  while (position < text.size()) {
    const unichar unit = text[position];
    if (unit != '&') {
      encoded.push_back(unit);
      ++position;
      continue;
    }
    size_t end = position + 1;
    while (end < text.size() && text[end] != ';' && text[end] != ' ')
      ++end;
    // The last condition asks for something between the two marks, so an ampersand directly
    // followed by a semicolon is encoded.
    if (end < text.size() && text[end] == ';' && end > position + 1) {
      // Already a character reference: copied as it stands.
      encoded.append(text, position, end + 1 - position);
      position = end + 1;
    } else {
      // Only the ampersand is consumed here; the units scanned after it go through the loop again.
      encoded += ascii("&amp;");
      ++position;
    }
  }
  return encoded;
}

// Units without a name are copied in runs instead of one by one. blockStart is the first unit not
// yet copied, and it moves past a unit once that unit or its reference has been written.
ucstring StyledText::encodeCommonEntities(const ucstring &text) {
  constexpr size_t blockSize = 64;
  ucstring encoded;
  encoded.reserve(text.size());
  size_t blockStart = 0;
  for (size_t position = 0; position < text.size(); ++position) {
    const char *name = htmlCharacterEntityName(text[position]);
    if (name == nullptr) {
      // Flushes a full run: with blockStart 0 this happens at position 63, when 64 units are
      // waiting.
      if (position + 1 - blockStart == blockSize) {
        encoded.append(text, blockStart, blockSize);
        blockStart = position + 1;
      }
      continue;
    }
    encoded.append(text, blockStart, position - blockStart);
    encoded.push_back('&');
    encoded += ucstringFromString(name);
    encoded.push_back(';');
    blockStart = position + 1;
  }
  // Copies the remaining tail. blockStart may equal the text's length here, which append accepts
  // and which adds nothing.
  encoded.append(text, blockStart, ucstring::npos);
  return encoded;
}

void StyledText::appendLeafText(const StyledTextPosition &position, ucstringlist *lines,
                                bool encodeAngleBrackets, bool wordUnderline,
                                const ucstring &wordStart, const ucstring &wordEnd, bool upperCase,
                                bool lowerCase) const {
  ucstring characters = position->text();
  // Case is changed before any reference is written, because entity names are case-sensitive and
  // would be spoiled by it. Both flags together mean title case.
  if (upperCase && lowerCase)
    characters = stringTitleCase(characters);
  else if (upperCase)
    characters = stringUpperCase(characters);
  else if (lowerCase)
    characters = stringLowerCase(characters);
  // Ampersands go first. In the other order an ampersand directly before an accented letter would
  // meet the semicolon of that letter's new reference and be taken for the start of a reference
  // itself.
  characters = encodeCommonEntities(encodeSingleAmpersands(characters));
  // Must come before the line-break step, or the brackets of the inserted break element would be
  // encoded too.
  if (encodeAngleBrackets) {
    characters = stringReplaceAll(characters, ascii("<"), ascii("&lt;"));
    characters = stringReplaceAll(characters, ascii(">"), ascii("&gt;"));
  }
  // The carriage return stays behind the element, so appendPiece also starts a new list line at
  // the place where the HTML breaks.
  characters = stringReplaceAll(characters, ascii("\r"), ascii("<br>\r"));
  if (!wordUnderline) {
    appendPiece(lines, characters);
    return;
  }
  const ucstringlist words = splitAtSpaces(characters);
  for (size_t index = 0; index < words.size(); ++index) {
    // Leading, trailing and repeated spaces give empty pieces. They get no element, but the spaces
    // around them are still written, outside the underlined words.
    if (!words[index].empty())
      appendPiece(lines, wordStart + words[index] + wordEnd);
    if (index + 1 < words.size())
      appendPiece(lines, ascii(" "));
  }
}

void StyledText::textAsHTML(ucstringlist *lines, StyledTextNodeTrait traitsToIgnore,
                            bool encodeAngleBrackets) const {
  if (lines == nullptr)
    return;
  if (tree_.empty()) {
    // An empty piece still counts as one line: an empty list gains one empty line, while a filled
    // list keeps its contents.
    appendPiece(lines, ucstring());
    return;
  }
  textAsHTMLRecursive(tree_.begin(), lines, traitsToIgnore, encodeAngleBrackets, false, false,
                      false);
}

// Works like textAsHTML but passes no case flags down: text-transform is inherited by nested
// spans, so the browser carries the case to the leaves.
void StyledText::textAsCSS(ucstringlist *lines, StyledTextNodeTrait traitsToIgnore,
                           bool encodeAngleBrackets) const {
  if (lines == nullptr)
    return;
  if (tree_.empty()) {
    appendPiece(lines, ucstring());
    return;
  }
  textAsCSSRecursive(tree_.begin(), lines, traitsToIgnore, encodeAngleBrackets, false);
}

void StyledText::textAsHTMLRecursive(const StyledTextPosition &position, ucstringlist *lines,
                                     StyledTextNodeTrait traitsToIgnore, bool encodeAngleBrackets,
                                     bool wordUnderline, bool upperCase, bool lowerCase) const {
  // Having children is what tells a style node from a run of characters. The traits of a childless
  // node are not written.
  if (!StyledTextTree::has_children(position)) {
    appendLeafText(position, lines, encodeAngleBrackets, wordUnderline, ascii("<u>"), ascii("</u>"),
                   upperCase, lowerCase);
    return;
  }
  // Ignored traits are masked out once here, so an ignored face neither writes elements nor
  // changes the flags handed to the children.
  const StyledTextNodeTrait traits = position->activeTraits() & ~traitsToIgnore;

  ucstringlist attributes;
  if (traits & styledTextTraitFont)
    attributes.push_back(ascii("face=\"") + escapeForAttribute(position->fontName()) + ascii("\""));
  if (traits & styledTextTraitSize)
    attributes.push_back(ascii("size=\"") + numberText(htmlFontSize(position->size())) +
                         ascii("\""));
  if (traits & styledTextTraitColor)
    attributes.push_back(ascii("color=\"#") +
                         colorText(position->red(), position->green(), position->blue()) +
                         ascii("\""));
  const bool writesFontTag = !attributes.empty();

  ucstring openingTags, closingTags;
  if (traits & styledTextTraitFace) {
    const uint16_t face = position->face();
    // Opening tags are appended and closing tags put in front, which keeps the elements properly
    // nested: bold then italic is closed as italic then bold.
    auto addElement = [&](const char *opening, const char *closing) {
      openingTags += ascii(opening);
      closingTags = ascii(closing) + closingTags;
    };
    if (face & faceBold)
      addElement("<b>", "</b>");
    if (face & faceItalic)
      addElement("<i>", "</i>");
    if (face & faceStrikethrough)
      addElement("<s><del>", "</del></s>");
    // Both underline faces give the same element, so a double underline looks like a single one in
    // this form.
    if (face & (faceDoubleUnderline | faceUnderline))
      addElement("<u>", "</u>");
    if (face & faceSuperscript)
      addElement("<sup>", "</sup>");
    else if (face & faceSubscript)
      addElement("<sub>", "</sub>");

    // A full underline already covers the words, so it switches word underline off for the
    // subtree. Otherwise the flag stays on once an ancestor or this node has set it.
    wordUnderline = (face & (faceDoubleUnderline | faceUnderline))
                        ? false
                        : (wordUnderline || (face & faceWordUnderline));
    // The node's own case bits override the inherited ones. Inside an upper-case node, a child
    // with only the lower-case bit turns to lower case, a child with both bits to title case, and
    // a child with neither stays upper case.
    if (face & faceUpperCase) {
      upperCase = true;
      lowerCase = face & faceLowerCase;
    } else {
      upperCase = upperCase && !(face & faceLowerCase);
      lowerCase = lowerCase || (face & faceLowerCase);
    }
  }

  // The font element is the outermost one of the node, so its closing tag has to be written last.
  if (writesFontTag)
    appendPiece(lines, ascii("<font ") + stringlistJoinWithChar(attributes, ' ') + ascii(">"));
  if (!openingTags.empty())
    appendPiece(lines, openingTags);
  for (StyledTextPosition child = StyledTextTree::first_child(position); child.is_valid();
       child = tree_.next_sibling(child))
    textAsHTMLRecursive(child, lines, traitsToIgnore, encodeAngleBrackets, wordUnderline, upperCase,
                        lowerCase);
  if (!closingTags.empty())
    appendPiece(lines, closingTags);
  if (writesFontTag)
    appendPiece(lines, ascii("</font>"));
}

// Collects a node's declarations into a single span. Word underline is not among them: it is
// handed down as a flag, and the leaves wrap the separate words.
void StyledText::textAsCSSRecursive(const StyledTextPosition &position, ucstringlist *lines,
                                    StyledTextNodeTrait traitsToIgnore, bool encodeAngleBrackets,
                                    bool wordUnderline) const {
  if (!StyledTextTree::has_children(position)) {
    appendLeafText(position, lines, encodeAngleBrackets, wordUnderline,
                   ascii("<span style=\"text-decoration: underline;\">"), ascii("</span>"), false,
                   false);
    return;
  }
  const StyledTextNodeTrait traits = position->activeTraits() & ~traitsToIgnore;
  ucstringlist parts;
  // The browser undoes the attribute escaping first and the CSS escaping second, so they are
  // applied in the opposite order.
  if (traits & styledTextTraitFont)
    parts.push_back(ascii("font-family: '") +
                    escapeForAttribute(escapeForCSSString(position->fontName())) + ascii("';"));

  // Set while the face is handled and used by the size step further down, which writes the halved
  // value.
  bool halveOwnSize = false;
  if (traits & styledTextTraitFace) {
    const uint16_t face = position->face();
    ucstringlist declarations;
    if (face & faceBold)
      declarations.push_back(ascii("font-weight: bold;"));
    if (face & faceItalic)
      declarations.push_back(ascii("font-style: italic;"));
    // Joined to the underline in one declaration, since a second text-decoration in the same style
    // would replace the first.
    const ucstring lineThrough = (face & faceStrikethrough) ? ascii(" line-through") : ucstring();
    // The underline faces are ranked: full underline wins over word underline, and that over
    // double underline.
    if (face & faceUnderline) {
      declarations.push_back(ascii("text-decoration: underline") + lineThrough + ascii(";"));
      wordUnderline = false;
    } else if (face & faceWordUnderline) {
      wordUnderline = true;
      if (face & faceStrikethrough)
        declarations.push_back(ascii("text-decoration: line-through;"));
    } else if (face & faceDoubleUnderline) {
      // The second line is a bottom border in the text colour in effect at the node. It is looked
      // up through the ancestors and is black when none of them sets a colour.
      declarations.push_back(
          ascii("border-bottom: 1px solid #") +
          colorText(red(position, true), green(position, true), blue(position, true)) +
          ascii("; text-decoration: underline") + lineThrough + ascii(";"));
      wordUnderline = false;
    } else if (face & faceStrikethrough) {
      declarations.push_back(ascii("text-decoration: line-through;"));
    }
    if (face & faceCondensed)
      declarations.push_back(ascii("letter-spacing: -2px;"));
    else if (face & faceExtended)
      declarations.push_back(ascii("letter-spacing: 2px;"));
    if (face & faceSmallCaps)
      declarations.push_back(ascii("font-variant: small-caps;"));
    if (face & (faceSuperscript | faceSubscript)) {
      ucstring alignment = (face & faceSuperscript) ? ascii("vertical-align: text-top;")
                                                    : ascii("vertical-align: text-bottom;");
      // The size rule reads the node's own size trait even when sizes are ignored, so that an
      // ignored size is not replaced by an inherited one.
      if (position->activeTraits() & styledTextTraitSize) {
        halveOwnSize = true;
      } else {
        // Integer halving of the size in effect: 24 gives 12 and 13 gives 6. Without any size the
        // result is 6, half of the 12 points that the size step uses for a size of 0.
        const uint16_t inherited = size(position, true);
        alignment +=
            ascii(" font-size: ") + numberText(inherited == 0 ? 6 : inherited / 2) + ascii("pt;");
      }
      declarations.push_back(alignment);
    }
    if ((face & faceUpperCase) && (face & faceLowerCase))
      declarations.push_back(ascii("text-transform: capitalize;"));
    else if (face & faceUpperCase)
      declarations.push_back(ascii("text-transform: uppercase;"));
    else if (face & faceLowerCase)
      declarations.push_back(ascii("text-transform: lowercase;"));
    if (!declarations.empty())
      parts.push_back(stringlistJoinWithChar(declarations, ' '));
  }
  if (traits & styledTextTraitSize) {
    uint16_t points = position->size() == 0 ? 12 : position->size();
    if (halveOwnSize)
      points /= 2;
    parts.push_back(ascii("font-size: ") + numberText(points) + ascii("pt;"));
  }
  if (traits & styledTextTraitColor)
    parts.push_back(ascii("color: #") +
                    colorText(position->red(), position->green(), position->blue()) + ascii(";"));

  // Opening and closing tag depend on the same unchanged list, so a span is closed exactly when it
  // was opened.
  if (!parts.empty())
    appendPiece(lines, ascii("<span style=\"") + stringlistJoinWithChar(parts, ' ') + ascii("\">"));
  for (StyledTextPosition child = StyledTextTree::first_child(position); child.is_valid();
       child = tree_.next_sibling(child))
    textAsCSSRecursive(child, lines, traitsToIgnore, encodeAngleBrackets, wordUnderline);
  if (!parts.empty())
    appendPiece(lines, ascii("</span>"));
}
