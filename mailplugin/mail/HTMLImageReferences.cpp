// Image references of HTML lines rewritten into cid: addresses of the message's inline images.
#include "mailplugin/mail/HTMLImageReferences.h"

#include <array>
#include <cstdlib>

#include "mailplugin/mail/SMTPEmailEncoder.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Copies HTML through line by line and hands each recognised tag to processTag, which replaces the
// value of the tag's one image attribute. rewrittenValue decides whether that value names an
// image, and generateCID builds the address from the image's position in the list and its name.
// HTMLImageTagState carries a tag broken over several lines from one call to the next, so the
// lines of a body must be passed in order, with the same state and the same image list.
struct KnownTag {
  const char *name;
  SMTPEmailPartImageTagType type;
};

constexpr std::array kKnownTags = {
    KnownTag{"IMG", imageTagIMG},   KnownTag{"INPUT", imageTagINPUT},
    KnownTag{"BODY", imageTagBODY}, KnownTag{"TABLE", imageTagTABLE},
    KnownTag{"TR", imageTagTR},     KnownTag{"TD", imageTagTD},
    KnownTag{"TH", imageTagTH},     KnownTag{"V:IMAGEDATA", imageTagVIMAGEDATA},
};

// The table's names are upper case and compared exactly, so finding a tag written in another case
// rests on the form stringNormalize gives its name.
SMTPEmailPartImageTagType tagType(const std::string &name) {
  const std::string key = stringNormalize(name);
  for (const KnownTag &tag : kKnownTags) {
    if (key == tag.name)
      return tag.type;
  }
  return imageTagNone;
}

// Whatever is not one of the three tags tested here gets "background", so a new tag that takes src
// must be added here as well as to kKnownTags.
const char *attributeOf(SMTPEmailPartImageTagType tag) {
  return tag == imageTagIMG || tag == imageTagINPUT || tag == imageTagVIMAGEDATA ? "src"
                                                                                 : "background";
}

bool isQuote(char character) {
  return character == '"' || character == '\'';
}

// The index of the name among the images, compared without regard to ASCII case; -1 if none.
int indexOfImage(const stringlist &imageNames, const std::string &name) {
  // When images share a name the first one wins; a later one is reached only by its part number.
  const std::string key = stringUpperCase(name);
  for (size_t index = 0; index < imageNames.size(); ++index) {
    if (stringUpperCase(imageNames[index]) == key)
      return static_cast<int>(index);
  }
  return -1;
}

// Tries a part number first, then the file name; a value that matches neither comes back
// unchanged.
std::string rewrittenValue(const std::string &value, const stringlist &imageNames) {
  if (stringStartsWith(value, "http://", true))
    return value;
  if (stringStartsWith(value, "CID:PART", true)) {
    const std::string digits = value.substr(8);
    // Part numbers count from one and the list from zero, so "CID:PART2" takes imageNames[1]. The
    // limit of eight digits keeps the number within a long; a number beyond the list falls through
    // to the lookup by name.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
        digits.size() < 9) {
      const long number = std::strtol(digits.c_str(), nullptr, 10);
      if (number >= 1 && static_cast<size_t>(number) <= imageNames.size())
        return "cid:" + generateCID(static_cast<int>(number - 1), imageNames[number - 1]);
    }
  }
  // Only the last path component is compared: "C:\pics\logo.png" and "pics/logo.png" both look up
  // "logo.png".
  const size_t lastSeparator = value.find_last_of("/\\:");
  const std::string name =
      stringTrim(lastSeparator == std::string::npos ? value : value.substr(lastSeparator + 1));
  const int index = indexOfImage(imageNames, name);
  if (index >= 0)
    return "cid:" + generateCID(index, imageNames[static_cast<size_t>(index)]);
  return value;
}

// Processes the tag that starts at `start`; appends it, rewritten, to `out` and answers the
// position after it.
size_t processTag(const std::string &line, size_t start, const stringlist &imageNames,
                  HTMLImageTagState *state, std::string *out) {
  const size_t close = line.find('>', start);
  const bool open = close == std::string::npos;
  const size_t tagEnd = open ? line.size() : close + 1;
  const std::string attribute = attributeOf(state->imageTag);
  const std::string tag = line.substr(start, tagEnd - start);
  const size_t attributeAt = stringFindNth(tag, attribute, true, 0, 1);
  size_t equals = std::string::npos;
  size_t valueStart = std::string::npos;
  if (attributeAt != std::string::npos)
    equals = tag.find('=', attributeAt + attribute.size());
  if (equals != std::string::npos)
    valueStart = tag.find_first_not_of(" \t", equals + 1);
  // The attribute or its value is not on this line. An unclosed tag stays open, so that "<IMG
  // width=3" followed by "src=a.png>" is still rewritten on the second line.
  if (valueStart == std::string::npos) {
    *out += tag;
    state->openImageTag = open;
    return tagEnd;
  }
  size_t valueEnd = tag.size();
  if (isQuote(tag[valueStart])) {
    const size_t closing = tag.find(tag[valueStart], valueStart + 1);
    if (closing != std::string::npos)
      valueEnd = closing + 1;
  } else {
    // An unquoted value ends at a blank, at ">" or at "/>". A slash elsewhere belongs to the
    // value: "src=a/b.png/>" gives "a/b.png".
    for (size_t index = valueStart; index < tag.size(); ++index) {
      const char character = tag[index];
      if (character == ' ' || character == '\t' || character == '>' ||
          (character == '/' && index + 1 < tag.size() && tag[index + 1] == '>')) {
        valueEnd = index;
        break;
      }
    }
  }
  std::string value = tag.substr(valueStart, valueEnd - valueStart);
  if (!value.empty() && isQuote(value.front()))
    value.erase(0, 1);
  if (!value.empty() && isQuote(value.back()))
    value.pop_back();
  value = stringTrim(value);
  *out += tag.substr(0, valueStart);
  *out += '"';
  *out += rewrittenValue(value, imageNames);
  *out += '"';
  *out += tag.substr(valueEnd);
  // With its value written the tag is finished, even if its ">" comes on a later line; the rest is
  // then copied as ordinary text.
  state->openImageTag = false;
  return tagEnd;
}

} // namespace

// The index is the zero-based position in the image list. Index 2 with "my photo.png" gives the
// placeholder followed by ".2.myphoto.png@local". The same index and name always give the same
// text, which is what lets a reference match its image.
std::string generateCID(int index, const std::string &name) {
  static const std::string kKept =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.";
  // A long name is cut, so that the Content-ID line stays short; the index keeps it unique.
  constexpr size_t kLongestKeptName = 100;
  std::string kept;
  for (const char character : name) {
    if (kept.size() < kLongestKeptName && kKept.find(character) != std::string::npos)
      kept.push_back(character);
  }
  return std::string(kUniqueIDPlaceholder) + "." + std::to_string(index) + "." + kept + "@local";
}

std::string rewriteImageReferences(const std::string &line, const stringlist &imageNames,
                                   HTMLImageTagState *state) {
  std::string out;
  out.reserve(line.size() + 64);
  size_t position = 0;
  // The tag began on an earlier line, so this line is read from its start, with the attribute
  // chosen by the imageTag kept in the state.
  if (state->openImageTag) {
    state->openImageTag = false;
    position = processTag(line, 0, imageNames, state, &out);
    if (state->openImageTag)
      return out + line.substr(position);
  }
  while (position < line.size()) {
    const size_t opener = line.find('<', position);
    if (opener == std::string::npos)
      break;
    // The name runs to the next blank or to the end of the line, so a line that breaks off right
    // after "<IMG" is still recognised.
    const size_t blank = line.find(' ', opener);
    const std::string name =
        line.substr(opener + 1, (blank == std::string::npos ? line.size() : blank) - opener - 1);
    const SMTPEmailPartImageTagType type = tagType(name);
    if (type == imageTagNone) {
      // Steps just past the "<" rather than past the whole tag, so the search goes on with the
      // very next "<".
      out += line.substr(position, opener + 1 - position);
      position = opener + 1;
      continue;
    }
    // Must be set before processTag, which picks the attribute by it, and it stays set for the
    // next line if the tag remains open.
    state->imageTag = type;
    out += line.substr(position, opener - position);
    position = processTag(line, opener, imageNames, state, &out);
    if (state->openImageTag)
      break;
  }
  return out + line.substr(position);
}
