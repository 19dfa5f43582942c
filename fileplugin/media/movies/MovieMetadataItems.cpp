// Names of movie metadata items and keys, and data values by their well-known type.
#include "fileplugin/media/movies/MovieMetadataItems.h"

#include "fileplugin/core/StandardConversions.h"
#include "fileplugin/media/movies/MovieBoxReading.h"
#include "fileplugin/media/movies/MovieText.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace varnel {

using namespace movies;

namespace {

// One row ties a four-byte item type to the name printed for it. The type is kept as text so the
// table stays readable, and typeCode turns it into a number at lookup time.
struct ItemName {
  const char *type; // four bytes; "\xA9" stands for the copyright sign that begins a type
  const char *name;
};

// Types that begin with the byte A9 are written as two adjacent literals because a hex escape
// takes every hex digit after it: in one literal, the "a" of "alb" would be read as part of the
// escape. Several types may share a name, as "albm" and its A9 variant both give Album, but a
// repeated type would be hidden by the earlier row.
constexpr ItemName kItemNames[] = {
    {"----", "iTunes Info"},
    {"@PST", "Parent short Title"},
    {"@ppi", "Parent ProductID"},
    {"@pti", "Parent title"},
    {"@sti", "Short title"},
    {"GUID", "GUID"},
    {"ID32", "ID3v2"},
    {"VERS", "ProductVersion"},
    {"aART", "AlbumArtist"},
    {"akID", "AppleStore AccountType"},
    {"albm", "Album"},
    {"\xA9"
     "alb",
     "Album"},
    {"apID", "AppleStore Account"},
    {"atID", "Album TitleID"},
    {"auth", "Author"},
    {"catg", "Category"},
    {"clsf", "Classification of the media"},
    {"cnID", "AppleStore CatalogID"},
    {"covr", "CoverArt"},
    {"cpil", "Compilation"},
    {"cprt", "Copyright"},
    {"\xA9"
     "cpy",
     "Copyright"},
    {"desc", "Description"},
    {"dscp", "Description"},
    {"\xA9"
     "des",
     "Description"},
    {"disk", "Disk number"},
    {"egid", "Episode GlobalUniqueID"},
    {"geID", "GenreID"},
    {"gnre", "Genre"},
    {"\xA9"
     "gen",
     "Genre"},
    {"grup", "Grouping"},
    {"gshh", "Google HostHeader"},
    {"gspm", "Google PingMessage"},
    {"gspu", "Google PingURL"},
    {"gssd", "Google SourceData"},
    {"gsst", "Google StartTime"},
    {"gstd", "Google TrackDuration"},
    {"hdvd", "HD Video"},
    {"itnu", "iTunesU"},
    {"keyw", "Keyword"},
    {"kywd", "Media keywords"},
    {"ldes", "Long description"},
    {"loci", "Location information"},
    {"pcst", "Podcast"},
    {"perf", "Performer"},
    {"pgap", "Play gap"},
    {"plID", "PlayList ID"},
    {"prID", "Product ID"},
    {"purd", "Purchase date"},
    {"purl", "Podcast URL"},
    {"rate", "Rating percent"},
    {"rldt", "Release date"},
    {"rtng", "Rating"},
    {"sfID", "AppleStore country"},
    {"soaa", "Sort album artist"},
    {"soal", "Sort album"},
    {"soar", "Sort artist"},
    {"soco", "Sort composer"},
    {"sonm", "Sort name"},
    {"sosn", "Sort show"},
    {"stik", "Media type"},
    {"titl", "Title"},
    {"\xA9"
     "nam",
     "Title"},
    {"tmpo", "Beats per minute"},
    {"trkn", "Track number"},
    {"tven", "TV Episode ID"},
    {"tves", "TV Episode"},
    {"tvnn", "TV Network name"},
    {"tvsh", "TV Show"},
    {"tvsn", "TV Season"},
    {"yrrc", "Recording year"},
    {"\xA9"
     "ART",
     "Artist"},
    {"\xA9"
     "cmt",
     "Comment"},
    {"\xA9"
     "com",
     "Composer"},
    {"\xA9"
     "wrt",
     "Composer"},
    {"\xA9"
     "day",
     "Content creation date"},
    {"\xA9"
     "dir",
     "Movie director"},
    {"\xA9"
     "enc",
     "Encoded by"},
    {"\xA9"
     "grp",
     "Group"},
    {"\xA9"
     "lyr",
     "Lyrics"},
    {"\xA9"
     "mak",
     "Maker"},
    {"\xA9"
     "mal",
     "Maker URL"},
    {"\xA9"
     "nrt",
     "Narrator"},
    {"\xA9"
     "pub",
     "Publisher"},
    {"\xA9"
     "swr",
     "Software"},
    {"\xA9"
     "too",
     "Encoder"},
    {"\xA9"
     "trk",
     "Track"},
};
// Adding or removing a row means changing this count as well, so a row lost by accident stops the
// build.
static_assert(sizeof kItemNames / sizeof kItemNames[0] == 87);

// Reads four bytes without checking, so the argument must hold at least that many. "trkn" becomes
// 0x74726B6E, the same big-endian form in which item types are compared.
uint32_t typeCode(const char *type) {
  return bigEndian32(reinterpret_cast<const uint8_t *>(type));
}

// Linear search in which the first match wins. Null means the type has no row, and both callers
// rely on that to tell known types from unknown ones.
const char *itemName(uint32_t type) {
  for (const ItemName &item : kItemNames)
    if (typeCode(item.type) == type)
      return item.name;
  return nullptr;
}

// Besides the printed name, a row carries the format that quicktimeKeyName hands back, which
// decides how printDataValue reads the bytes of the value.
struct KeyName {
  const char *key;
  const char *name;
  int32_t format;
};

// Rows are compared with the whole key, ignoring ASCII case. A key needs a row only if its name
// differs from its capitalised last part or its value needs a special format; other keys under the
// common prefix are named by quicktimeKeyName itself.
constexpr KeyName kKeyNames[] = {
    {"com.apple.quicktime.version", "Quicktime version", kPlainValue},
    {"com.apple.quicktime.creationdate", "Creation date", kPlainValue},
    {"com.apple.quicktime.player.version", "Player version", kPlainValue},
    {"com.apple.quicktime.location.ISO6709", "GPS Location", kLocationValue},
    {"com.apple.quicktime.content.identifier", "Identifier", kPlainValue},
    {"com.apple.quicktime.player.movie.audio.gain", "Audio gain", kPlainValue},
    {"com.apple.quicktime.player.movie.audio.bass", "Bass", kPlainValue},
    {"com.apple.quicktime.player.movie.audio.mute", "Mute", kSignedFirstByteValue},
    {"com.apple.quicktime.player.movie.visual.tint", "Tint", kPlainValue},
    {"com.apple.quicktime.player.movie.visual.color", "Color", kPlainValue},
    {"com.apple.quicktime.player.movie.audio.treble", "Treble", kPlainValue},
    {"com.apple.quicktime.player.movie.audio.balance", "Balance", kPlainValue},
    {"com.apple.quicktime.player.movie.visual.contrast", "Contrast", kPlainValue},
    {"com.apple.quicktime.player.movie.audio.pitchshift", "Pitch shift", kPlainValue},
    {"com.apple.quicktime.player.movie.visual.brightness", "Brightness", kPlainValue},
};

// Links a query mode number to the single key whose value that mode asks for.
struct QueryKey {
  uint32_t mode;
  const char *key;
};

// Each mode should appear once, since keyMatchesQuery decides on the first row with the current
// mode. A mode without a row, such as 106, matches no key.
constexpr QueryKey kQueryKeys[] = {
    {50, "com.apple.quicktime.creationdate"}, {51, "com.apple.quicktime.location.ISO6709"},
    {52, "com.apple.quicktime.displayname"},  {100, "com.apple.quicktime.album"},
    {101, "com.apple.quicktime.artist"},      {102, "com.apple.quicktime.author"},
    {103, "com.apple.quicktime.comment"},     {104, "com.apple.quicktime.copyright"},
    {105, "com.apple.quicktime.description"}, {107, "com.apple.quicktime.information"},
    {108, "com.apple.quicktime.keywords"},    {109, "com.apple.quicktime.producer"},
    {110, "com.apple.quicktime.software"},    {120, "com.apple.quicktime.director"},
    {121, "com.apple.quicktime.year"},
};

constexpr std::string_view kQuickTimeKeyPrefix = "com.apple.quicktime.";

// Changes only A to Z and ignores the locale, so bytes of multi-byte UTF-8 characters pass through
// unaltered.
char lowerAscii(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character;
}

// The size check comes first because the loop indexes both views by the length of the first; it
// also keeps a mere prefix from counting as equal.
bool equalWithoutCase(std::string_view first, std::string_view second) {
  if (first.size() != second.size())
    return false;
  for (std::size_t index = 0; index < first.size(); ++index)
    if (lowerAscii(first[index]) != lowerAscii(second[index]))
      return false;
  return true;
}

// Makes a view, not a copy: it carries its own length because key text has no terminating zero,
// and it must not outlive the bytes it points to.
std::string_view keyText(const uint8_t *key, std::size_t length) {
  return {reinterpret_cast<const char *>(key), length};
}

// The line end after a value: in the listing only in the plain form, none in the query modes.
void printValueLineEnd(MovieBoxParseContext &context) {
  // Modes that are neither the listing nor a query get the line end whatever the form is.
  if (context.mode == kBoxListingMode ? context.form == kPlainListing : !isQueryMode(context.mode))
    printText(context, "\r");
}

// Prints a value according to the type number stored in front of it. Pictures are shown only as a
// placeholder tag, and their bytes are never written out.
void printPlainValue(uint32_t wellKnownType, const uint8_t *value, std::size_t length,
                     MovieBoxParseContext &context) {
  switch (wellKnownType) {
  case 0:
    // Type 0 says nothing about the content, so only a single byte is shown, as a signed number;
    // other lengths print nothing.
    if (length == 1)
      printSigned(context, static_cast<int8_t>(value[0]));
    break;
  case 1:
    printUtf8(context, value, length);
    break;
  case 2:
    printText(context, "<UTF16 value=\"");
    printUtf16BigEndian(context, value, length);
    printText(context, "\" />");
    break;
  case 13:
    printText(context, "<JPEG />");
    break;
  case 14:
    printText(context, "<PNG />");
    break;
  case 21: {
    int64_t number = 0;
    // The length selects the integer width. Values of one, two and four bytes go through a signed
    // type of the same width so that the top bit becomes the sign: FF FE prints as -2, not 65534.
    if (length == 1)
      number = static_cast<int8_t>(value[0]);
    else if (length == 2)
      number = static_cast<int16_t>(bigEndian16(value));
    else if (length == 3)
      number = static_cast<int64_t>(value[0]) << 16 | value[1] << 8 | value[2];
    else if (length == 4)
      number = static_cast<int32_t>(bigEndian32(value));
    printSigned(context, number);
    break;
  }
  case 23:
    // Four bytes are needed for a float. The bits are put in host order first and then copied with
    // memcpy, which avoids reading an integer through a float pointer: 3F C0 00 00 gives 1.5.
    if (length >= 4) {
      const uint32_t bits = bigEndian32(value);
      float number = 0;
      std::memcpy(&number, &bits, sizeof number);
      printFixed(context, number, 6);
    }
    break;
  case 27:
    printText(context, "<BMP />");
    break;
  default:
    printText(context, "<UNKNOWN_DATA_VALUE_TYPE />");
    break;
  }
}

// Latitude or longitude in degrees, minutes and seconds, with its hemisphere letter.
void printDegrees(double coordinate, char positive, char negative, MovieBoxParseContext &context) {
  // The split works on the magnitude because floor would move a negative coordinate away from
  // zero; the sign returns as the hemisphere letter. For example, 27.5916 gives 27 degrees, 35.496
  // minutes, hence 35 minutes and 29.76 seconds.
  const double magnitude = std::fabs(coordinate);
  const double degrees = std::floor(magnitude);
  const double minutesWithFraction = (magnitude - degrees) * 60;
  double minutes = std::floor(minutesWithFraction);
  // The factor is 60 seconds times 10000, so seconds are rounded to four decimals.
  double seconds = std::nearbyint((minutesWithFraction - minutes) * 600000) / 10000;
  // Rounding can lift the seconds to a full 60, which is carried over: 35.9999999 minutes becomes
  // 36 minutes and 0 seconds.
  if (seconds >= 60) {
    minutes += 1;
    seconds -= 60;
  }
  printSigned(context, static_cast<int64_t>(degrees));
  // The two bytes are the UTF-8 form of the degree sign.
  printText(context, "\xC2\xB0 ");
  const auto wholeMinutes = static_cast<int64_t>(minutes);
  if (wholeMinutes < 10)
    printText(context, "0");
  printSigned(context, wholeMinutes);
  printText(context, "' ");
  if (seconds < 10)
    printText(context, "0");
  printFixed(context, seconds, 2);
  printText(context, coordinate < 0 ? "\" " : "\" ");
  // A coordinate of exactly zero takes the positive letter. The array adds the terminating zero
  // that turns the letter into a string.
  const char letter[2] = {coordinate < 0 ? negative : positive, '\0'};
  printText(context, letter);
}

} // namespace

// Uses the same table as itunesItemName, so a type is known exactly when that function would print
// a name instead of the quoted code.
bool isKnownItemType(uint32_t type) {
  return itemName(type) != nullptr;
}

// Prints only the name, without separator or line end; a type with no row appears as its own four
// bytes in single quotes.
void itunesItemName(uint32_t type, MovieBoxParseContext &context) {
  if (const char *name = itemName(type)) {
    printText(context, name);
    return;
  }
  printText(context, "'");
  printBytesEscaped(context, type);
  printText(context, "'");
}

// Prints a readable label for a key and reports through valueFormat how its value must be read.
// The format is set on every path, with the plain one as the default, so the caller can pass it
// straight to printDataValue.
void quicktimeKeyName(const uint8_t *key, std::size_t length, MovieBoxParseContext &context,
                      int32_t *valueFormat) {
  const std::string_view text = keyText(key, length);
  *valueFormat = kPlainValue;
  bool named = false;
  for (const KeyName &row : kKeyNames)
    if (equalWithoutCase(text, row.key)) {
      printText(context, row.name);
      *valueFormat = row.format;
      named = true;
      break;
    }
  if (!named) {
    // A key with no row but with the common prefix is shortened and capitalised:
    // "com.apple.quicktime.artist" prints as "Artist". At least two characters must follow the
    // prefix, which also makes rest[0] valid. Any other key is printed whole.
    if (text.size() > kQuickTimeKeyPrefix.size() + 1 &&
        equalWithoutCase(text.substr(0, kQuickTimeKeyPrefix.size()), kQuickTimeKeyPrefix)) {
      std::string rest(text.substr(kQuickTimeKeyPrefix.size()));
      if (rest[0] >= 'a' && rest[0] <= 'z')
        rest[0] = static_cast<char>(rest[0] - 32);
      printUtf8(context, reinterpret_cast<const uint8_t *>(rest.data()), rest.size());
    } else {
      printUtf8(context, key, length);
    }
  }
  // Inside a track the label names the current track, so that equal keys from different tracks can
  // be told apart.
  if (context.insideTrack) {
    printText(context, " (track ");
    printUnsigned(context, context.trackCount);
    printText(context, ")");
  }
  printText(context, ": ");
}

// Tells whether the key is the one the current query mode asks for. The format is written even
// when the answer is false, so it means something only after a match.
bool keyMatchesQuery(const uint8_t *key, std::size_t length, MovieBoxParseContext &context,
                     int32_t *valueFormat) {
  *valueFormat = context.mode == kLocationMode ? kLocationValue : kPlainValue;
  for (const QueryKey &query : kQueryKeys)
    if (query.mode == context.mode)
      return equalWithoutCase(keyText(key, length), query.key);
  return false;
}

// The number has two meanings. From kLowestItemType upwards it is a four-byte item type and is
// named directly; below that it is a position, counted from 1, in the keys table held by the
// context, so that table must be filled before such items are printed.
void printDataItem(int level, uint32_t typeOrKey, const uint8_t *payload, std::size_t size,
                   MovieBoxParseContext &context) {
  if (typeOrKey >= kLowestItemType) {
    itunesItemName(typeOrKey, context);
    printText(context, ": ");
    printDataValue(payload, size,
                   typeOrKey == fourCharCode("trkn") ? kTrackNumberValue : kPlainValue, context);
    return;
  }
  const std::vector<uint8_t> &keys = context.keysTable;
  // Without a table there is no name to look up. Only the verbose plain listing says so; otherwise
  // the value is printed unnamed at the end of the function.
  if (keys.empty()) {
    if (context.mode == kBoxListingMode && context.verbose && context.form == kPlainListing) {
      printIndentation(context, level);
      printText(context, "<no key found />\r");
      return;
    }
  } else if (typeOrKey > 0) {
    // Entry n: stepped to over the entry sizes; an entry must lie wholly inside the table, and a
    // size below 8 (which would never advance) ends the search.
    std::size_t offset = 8;
    // The condition guarantees that the eight bytes of an entry's header can be read, and it also
    // keeps the subtraction below from wrapping. The first entry starts at 8; if it is 40 bytes
    // long, entry 2 starts at 48.
    for (uint32_t number = 1; offset + 8 <= keys.size(); ++number) {
      const uint32_t entrySize = bigEndian32(keys.data() + offset);
      if (entrySize < 8 || entrySize > keys.size() - offset)
        break;
      if (number == typeOrKey) {
        // An entry is a four-byte size, a four-byte key space and then the key text. The size
        // counts all three, so an entry of exactly 8 bytes has an empty key.
        const uint8_t *space = keys.data() + offset + 4;
        const uint8_t *key = keys.data() + offset + 8;
        const std::size_t keyLength = entrySize - 8;
        int32_t format = kPlainValue;
        // The listing shows only which key the item belongs to and leaves the value out.
        if (context.mode == kBoxListingMode) {
          printIndentation(context, level);
          printText(context, "(for key: ");
          printUtf8(context, space, 4);
          printText(context, " - ");
          printUtf8(context, key, keyLength);
          printText(context, ")\r");
        } else if (context.mode == kAllMetadataMode) {
          quicktimeKeyName(key, keyLength, context, &format);
          printDataValue(payload, size, format, context);
        } else if (isQueryMode(context.mode) && keyMatchesQuery(key, keyLength, context, &format)) {
          // Set before printing, so an empty value still counts as found.
          context.found = 1;
          printDataValue(payload, size, format, context);
        }
        // Once the entry is reached the search is over, even if nothing was printed because the
        // key is not the one queried.
        return;
      }
      offset += entrySize;
    }
  }
  // Reached when the keys table is empty, the number is 0, or the walk ends before the entry; the
  // value is then printed without a name.
  printDataValue(payload, size, kPlainValue, context);
}

// A format other than the plain one overrides the type stored in the payload. The line end is
// printed even when the payload is too short to hold a value, so each call closes its line in the
// same way.
void printDataValue(const uint8_t *payload, std::size_t size, int32_t format,
                    MovieBoxParseContext &context) {
  // The value follows the type indicator and the locale; a shorter payload has none.
  const uint8_t *value = size >= 8 ? payload + 8 : nullptr;
  const std::size_t length = size >= 8 ? size - 8 : 0;
  if (value != nullptr) {
    if (format == kSignedFirstByteValue) {
      if (length >= 1)
        printSigned(context, static_cast<int8_t>(value[0]));
    } else if (format == kTrackNumberValue) {
      // The track number is taken from byte 3 and the total from byte 5, and a total of 0 is left
      // out: 00 00 00 03 00 0C prints "3 of 12".
      if (length >= 4)
        printSigned(context, value[3]);
      if (length >= 6 && value[5] != 0) {
        printText(context, " of ");
        printSigned(context, value[5]);
      }
    } else if (format == kLocationValue) {
      printLocationValue(value, length, context);
    } else {
      // The mask drops the top byte of the indicator and keeps the 24-bit type number, so 00 00 00
      // 15 selects type 21.
      printPlainValue(bigEndian32(payload) & 0xFFFFFF, value, length, context);
    }
  }
  printValueLineEnd(context);
}

// Prints a location as text, as degrees, or as both, depending on mode and form. The bytes need no
// terminating zero, since they are copied into a string first.
void printLocationValue(const uint8_t *text, std::size_t length, MovieBoxParseContext &context) {
  // Caps the copy at 1999 bytes; the text is then cut at the first zero byte, or kept whole if
  // there is none.
  const std::size_t used = length < 1999 ? length : 1999;
  std::string location(reinterpret_cast<const char *>(text), used);
  location = location.substr(0, location.find('\0'));
  // Puts a space before each sign except a leading one and drops slashes:
  // "+27.5916+086.5640+8850/" becomes "+27.5916 +086.5640 +8850". The ISO 6709 form keeps the text
  // as stored.
  if (context.form != kIso6709Location) {
    std::string spaced;
    for (std::size_t index = 0; index < location.size(); ++index) {
      const char character = location[index];
      if (character == '/')
        continue;
      if ((character == '+' || character == '-') && index > 0)
        spaced += ' ';
      spaced += character;
    }
    location = spaced;
  }
  // This mode prints the text on its own line first and then the labelled breakdown below it.
  if (context.mode == kAllMetadataMode) {
    printUtf8(context, reinterpret_cast<const uint8_t *>(location.data()), location.size());
    printText(context, "\r");
    formatIso6709Location(location.c_str(), true, context);
  } else if (context.form == kDegreesLocation) {
    formatIso6709Location(location.c_str(), false, context);
  } else {
    printUtf8(context, reinterpret_cast<const uint8_t *>(location.data()), location.size());
  }
}

// Takes up to three numbers in the order latitude, longitude, height. The text must end with a
// zero byte, because no length is passed.
void formatIso6709Location(const char *text, bool labelled, MovieBoxParseContext &context) {
  double numbers[3] = {};
  const char *cursor = text;
  for (double &number : numbers) {
    const char *end = cursor;
    // An end pointer that has not moved means no number was read there, which is how a missing
    // height is told from a height of 0.
    number = decimalToDouble(cursor, &end);
    if (end == cursor)
      break; // a missing number counts 0, and so do the ones after it
    cursor = end;
  }
  if (labelled)
    printText(context, "Latitude: ");
  printDegrees(numbers[0], 'N', 'S', context);
  // The labelled form puts each part on its own line, while the short form joins them with commas.
  // Neither ends the last line; that is left to printDataValue.
  printText(context, labelled ? "\rLongitude: " : ", ");
  printDegrees(numbers[1], 'E', 'W', context);
  printText(context, labelled ? "\rHeight: " : ", ");
  printFixed(context, numbers[2], 2);
  printText(context, " m");
}

} // namespace varnel
