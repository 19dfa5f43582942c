// The element list and the location format are read by hand, exactly as the plug-in's users have
// written them for years: no entities, no nesting, names up to the first separator.
#include "cocoabundle/services/MovieMetadataText.h"

#include <cstdio>
#include <cstdlib>

namespace vn7 {
namespace {

// Turns request text into key/value changes and positions into ISO 6709 strings, working on views
// into the caller's text and copying only what is returned. parseMetadataList cuts out the list,
// walks it element by element and looks each lowered name up in the table, where one name may own
// several rows. iso6709Location splits its text at separators and has coordinate pad each number.
// The two entry points do not call each other and no state is kept between calls. Input that does
// not fit ends the list early or comes back unchanged; no error is reported.
struct ElementKeys {
  std::string_view element;
  std::string_view key;
  MetadataKeySpace keySpace;
};

// The element names (lower case) and the keys they set, in the order they are written.
constexpr ElementKeys kElementKeys[] = {
    {"creationdate", "creationDate", MetadataKeySpace::Common},
    {"title", "title", MetadataKeySpace::Common},
    {"description", "description", MetadataKeySpace::Common},
    {"keywords", "subject", MetadataKeySpace::Common},
    {"gpslocation", "location", MetadataKeySpace::Common},
    {"album", "albumName", MetadataKeySpace::Common},
    {"author", "author", MetadataKeySpace::Common},
    {"copyrights", "copyrights", MetadataKeySpace::Common},
    {"software", "software", MetadataKeySpace::Common},
    {"comment", "com.apple.quicktime.comment", MetadataKeySpace::QuickTimeMetadata},
    {"comment", "@cmt", MetadataKeySpace::QuickTimeUserData},
    {"director", "com.apple.quicktime.director", MetadataKeySpace::QuickTimeMetadata},
    {"encodedby", "com.apple.quicktime.encodedby", MetadataKeySpace::QuickTimeMetadata},
    {"information", "com.apple.quicktime.information", MetadataKeySpace::QuickTimeMetadata},
    {"producer", "com.apple.quicktime.producer", MetadataKeySpace::QuickTimeMetadata},
    {"year", "com.apple.quicktime.year", MetadataKeySpace::QuickTimeMetadata},
};

// Only A to Z change. The bytes of a multi-byte UTF-8 character pass through, and the text keeps
// its length.
char lowerAscii(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                              : character;
}

std::string lowerCase(std::string_view text) {
  std::string lowered(text);
  for (char &character : lowered)
    character = lowerAscii(character);
  return lowered;
}

// Searches lowered copies, yet the position found is valid in the original text, because lowering
// never adds or removes a byte. The callers rely on this when they cut views out of the original.
size_t findWithoutCase(std::string_view text, std::string_view word, size_t from = 0) {
  return lowerCase(text).find(lowerCase(word), from);
}

size_t rfindWithoutCase(std::string_view text, std::string_view word) {
  return lowerCase(text).rfind(lowerCase(word));
}

bool isSeparator(char character) {
  return character == ',' || character == ';' || character == ' ' || character == '\t';
}

// Runs of separators count as one and give no empty parts, so "1, 2" gives "1" and "2". The parts
// are views and must not outlive the text behind them.
std::vector<std::string_view> splitAtSeparators(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t index = 0;
  while (index < text.size()) {
    while (index < text.size() && isSeparator(text[index]))
      ++index;
    const size_t start = index;
    while (index < text.size() && !isSeparator(text[index]))
      ++index;
    if (index > start)
      parts.push_back(text.substr(start, index - start));
  }
  return parts;
}

// "%@%02ld.%@" (or three digits): the sign, the absolute integer part and the fraction as written.
std::string coordinate(std::string_view number, int digits) {
  // Without a point, find gives npos and the substr below takes the whole number, so "35" becomes
  // integer part "35" with fraction "0".
  const size_t point = number.find('.');
  const std::string integerText(number.substr(0, point));
  const std::string fraction =
      point == std::string_view::npos ? "0" : std::string(number.substr(point + 1));
  // The sign comes from the whole number because the integer part can lose it: "-0.5" has integer
  // part 0 but must give "-00.5".
  const bool negative = std::strtod(std::string(number).c_str(), nullptr) < 0;
  const long integer = std::labs(std::strtol(integerText.c_str(), nullptr, 10));
  char formatted[32];
  // The digits argument is a minimum width: with 2, "-5.25" gives "-05." and then "25", while a
  // longer integer part is not cut. The fraction is appended as text, so its precision stays as
  // written.
  std::snprintf(formatted, sizeof formatted, "%s%0*ld.", negative ? "-" : "+", digits, integer);
  return formatted + fraction;
}

} // namespace

std::vector<MetadataChange> parseMetadataList(std::string_view text) {
  std::vector<MetadataChange> changes;
  // The first opening tag and the last closing tag bound the list, so a further pair between them
  // is read as part of it.
  const size_t open = findWithoutCase(text, "<metadata>");
  const size_t close = rfindWithoutCase(text, "</metadata>");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return changes;
  // The opening tag is 10 characters long. The two tags cannot overlap, so a close that is not
  // before open is at least open + 10 and the length cannot wrap below zero.
  std::string_view rest = text.substr(open + 10, close - open - 10);
  for (;;) {
    const size_t less = rest.find('<');
    const size_t greater = rest.find('>');
    if (less == std::string_view::npos || greater == std::string_view::npos || greater < less)
      break;
    // The name stops at the first separator, so "<title lang=en>" is looked up as "title" and the
    // remainder of the tag is ignored.
    size_t nameEnd = less + 1;
    while (nameEnd < greater && !isSeparator(rest[nameEnd]))
      ++nameEnd;
    const std::string_view name = rest.substr(less + 1, nameEnd - less - 1);
    const size_t closing = findWithoutCase(rest, "</" + std::string(name));
    if (closing == std::string_view::npos || closing < greater)
      break;
    const size_t closingEnd = rest.find('>', closing);
    if (closingEnd == std::string_view::npos)
      break;
    // For "<Title>Abc</Title>", greater is 6 and closing is 10, so the value is the 3 characters
    // from 7. Blanks and line ends inside the value are kept.
    const std::string value(rest.substr(greater + 1, closing - greater - 1));
    const std::string element = lowerCase(name);
    // The loop goes on after a match, since "comment" has two rows and each must give its change.
    for (const ElementKeys &row : kElementKeys)
      if (row.element == element)
        changes.push_back({std::string(row.key), row.keySpace, value});
    // Drops everything up to the closing tag's ">", so each round consumes text and the loop must
    // end.
    rest.remove_prefix(closingEnd + 1);
  }
  return changes;
}

std::string iso6709Location(std::string_view value) {
  if (value.find('/') != std::string_view::npos)
    return std::string(value);
  const std::vector<std::string_view> parts = splitAtSeparators(value);
  if (parts.size() < 2)
    return std::string(value);
  // A position given without a height is written without one: ISO 6709 leaves the altitude out
  // rather than have readers take sea level for a height that was never measured.
  std::string location = coordinate(parts[0], 2) + coordinate(parts[1], 3);
  // Parts after the third are ignored. "48.5,2.25,35" gives "+48.5+002.25+035.0/".
  if (parts.size() > 2)
    location += coordinate(parts[2], 3);
  return location + "/";
}

} // namespace vn7
