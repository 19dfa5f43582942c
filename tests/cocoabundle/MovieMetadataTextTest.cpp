// The element list of a movie-metadata request and the ISO 6709 location text, as tables.
#include "cocoabundle/services/MovieMetadataText.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using vn7::MetadataChange;
using vn7::MetadataKeySpace;

constexpr auto kCommon = MetadataKeySpace::Common;
constexpr auto kQuickTime = MetadataKeySpace::QuickTimeMetadata;
constexpr auto kUserData = MetadataKeySpace::QuickTimeUserData;

TEST(MovieMetadataList, ElementsGiveTheirKeysInOrder) {
  const struct {
    const char *text;
    std::vector<MetadataChange> changes;
  } cases[] = {
      {"<metadata><Title>A</Title><foo>B</foo><year>2020</year></metadata>",
       {{"title", kCommon, "A"}, {"com.apple.quicktime.year", kQuickTime, "2020"}}},
      {"<METADATA><comment>hi &amp; bye</COMMENT></Metadata>",
       {{"com.apple.quicktime.comment", kQuickTime, "hi &amp; bye"},
        {"@cmt", kUserData, "hi &amp; bye"}}},
      {"<metadata><keywords>x</keywords><gpslocation>1,2</gpslocation><encodedBy>e</encodedBy>"
       "<album>al</album><author>au</author><copyrights>c</copyrights><software>s</software>"
       "<creationdate>2020-01-02</creationdate><description>d</description><director>di</director>"
       "<information>i</information><producer>p</producer></metadata>",
       {{"subject", kCommon, "x"},
        {"location", kCommon, "1,2"},
        {"com.apple.quicktime.encodedby", kQuickTime, "e"},
        {"albumName", kCommon, "al"},
        {"author", kCommon, "au"},
        {"copyrights", kCommon, "c"},
        {"software", kCommon, "s"},
        {"creationDate", kCommon, "2020-01-02"},
        {"description", kCommon, "d"},
        {"com.apple.quicktime.director", kQuickTime, "di"},
        {"com.apple.quicktime.information", kQuickTime, "i"},
        {"com.apple.quicktime.producer", kQuickTime, "p"}}},
      // An empty value is a change too: the key's items go, none is added.
      {"<metadata><title></title></metadata>", {{"title", kCommon, ""}}},
      // The name ends at a separator; what follows it up to ">" is not part of the value.
      {"<metadata><title lang=en>T</title></metadata>", {{"title", kCommon, "T"}}},
      // Text outside elements is skipped; values keep blanks and line breaks.
      {"junk<metadata> \n<title> T \n</title>\n</metadata>junk", {{"title", kCommon, " T \n"}}},
      // No list, or the closing word first: nothing changes.
      {"<title>T</title>", {}},
      {"</metadata><metadata><title>T</title>", {}},
      {"", {}},
      // A missing closing tag ends the list; the elements before it count.
      {"<metadata><title>T</title><year>1999<author>X</author></metadata>",
       {{"title", kCommon, "T"}}},
      // A closing tag before the opening tag's ">" ends the list too.
      {"<metadata><title</title>>T</metadata>", {}},
      // The first "<metadata>" and the last "</metadata>" bound the list; an inner
      // "</metadata>" reads as an element without a closing tag and ends it.
      {"<metadata><title>A</title></metadata><metadata><year>1</year></metadata>",
       {{"title", kCommon, "A"}}},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.text);
    EXPECT_EQ(vn7::parseMetadataList(entry.text), entry.changes);
  }
}

TEST(MovieMetadataLocation, CoordinatesBecomeIso6709) {
  const struct {
    const char *value;
    const char *location;
  } cases[] = {
      {"52.3676, 4.9041", "+52.3676+004.9041/"},
      {"52.3676;4.9041;12.5", "+52.3676+004.9041+012.5/"},
      {"-33.8688\t151.2093", "-33.8688+151.2093/"},
      {"-0.5, -0.25, -3", "-00.5-000.25-003.0/"},
      {"7, 100", "+07.0+100.0/"},
      {"7, 100, 0", "+07.0+100.0+000.0/"},
      {"+52.3676+004.9041+000.0/", "+52.3676+004.9041+000.0/"},
      {"52.3676", "52.3676"},
      {"", ""},
      {"north, east", "+00.0+000.0/"},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.value);
    EXPECT_EQ(vn7::iso6709Location(entry.value), entry.location);
  }
}

TEST(MovieMetadataList, RandomTextsEndAndStayInsideTheirInput) {
  std::mt19937 random(81);
  const std::string alphabet = "<>/ ,;\tmetadaTITLEcomnyr01";
  for (int round = 0; round < 20000; ++round) {
    std::string text = round % 2 ? "<metadata>" : "";
    const size_t length = random() % 60;
    for (size_t index = 0; index < length; ++index)
      text += alphabet[random() % alphabet.size()];
    text += round % 3 ? "</metadata>" : "";
    for (const MetadataChange &change : vn7::parseMetadataList(text))
      EXPECT_LE(change.value.size(), text.size());
    EXPECT_LE(vn7::iso6709Location(text).size(), text.size() * 4 + 32);
  }
}

} // namespace
