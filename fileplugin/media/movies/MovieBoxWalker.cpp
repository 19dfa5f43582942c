// The movie box walker's listing, metadata and movie-header walks: the top level, the children of
// containers, meta boxes with their keys, item lists, tracks, user data, item information and
// locations, file types and full-box versions.
#include "fileplugin/media/movies/MovieBoxWalk.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/movies/MovieMetadataItems.h"
#include "fileplugin/media/movies/MovieText.h"

#include <cstring>

namespace varnel::movies {
namespace {

// Walks a movie's boxes depth first and prints or stores what the mode asks for. dumpMovieBoxes
// loops over the top level; plain containers go through parseMovieBoxChildren, while meta, trak,
// udta, ilst and iinf have walkers of their own, and these call one another with a growing level.
// The box loops share one pattern: read a header, let a reader take what it needs, then seek to
// the box's end, so that the next header is read from the right place. The context carries the
// shared state, above all the file position and the stop flag that ends the loops early.
constexpr uint32_t kContainerTypes[] = {
    fourCharCode("moov"), fourCharCode("trak"), fourCharCode("udta"), fourCharCode("tref"),
    fourCharCode("imap"), fourCharCode("mdia"), fourCharCode("minf"), fourCharCode("stbl"),
    fourCharCode("edts"), fourCharCode("mdra"), fourCharCode("rmra"), fourCharCode("imag"),
    fourCharCode("vnrp"), fourCharCode("dinf"), fourCharCode("hinf"), fourCharCode("ilst"),
    fourCharCode("meta"), fourCharCode("iinf")};

// User-data entries of these types go to readThreeGppText. walkUserData asks this table before
// isKnownItemType, so a type known to both is read in the 3GPP layout.
constexpr uint32_t kThreeGppTextTypes[] = {
    fourCharCode("ID32"), fourCharCode("albm"), fourCharCode("auth"), fourCharCode("clsf"),
    fourCharCode("cprt"), fourCharCode("dscp"), fourCharCode("gnre"), fourCharCode("kywd"),
    fourCharCode("loci"), fourCharCode("perf"), fourCharCode("rtng"), fourCharCode("titl")};

bool isThreeGppTextType(uint32_t type) {
  for (uint32_t text : kThreeGppTextTypes)
    if (text == type)
      return true;
  return false;
}

bool listing(const MovieBoxParseContext &context) {
  return context.mode == kBoxListingMode;
}
bool xmlListing(const MovieBoxParseContext &context) {
  return listing(context) && context.form == kXmlListing;
}
// Mode 2, verbose, plain form: where most detail lines are printed.
bool verbosePlainListing(const MovieBoxParseContext &context) {
  return listing(context) && context.verbose && context.form == kPlainListing;
}

// Prints only in the XML form, where printBoxHeader has left the element open. The level must be
// the one given to printBoxHeader, so that both tags get the same indentation.
void closeBox(MovieBoxParseContext &context, int level) {
  if (xmlListing(context)) {
    printIndentation(context, level);
    printText(context, "</box>\r");
  }
}

// A box entered as a container: the table names it, its payload holds a header, and it is not
// nested too deep.
bool entersAsContainer(const BoxHeader &header, int level) {
  // The level limit bounds the recursion, since a file can nest containers at a cost of only 8
  // bytes each.
  return isContainerType(header.type) && header.payload() >= 8 && level < kDeepestContainerLevel;
}

// Prints one field element. A non-null text is the value; with null the four bytes of the brand
// are printed instead, so callers that pass a text give 0 as the brand.
void printFtypField(MovieBoxParseContext &context, int level, const char *name, uint32_t brand,
                    const char *text) {
  printIndentation(context, level);
  printText(context, "<field>\r");
  printIndentation(context, level + 1);
  printText(context, "<name>");
  printText(context, name);
  printText(context, "</name>\r");
  printIndentation(context, level + 1);
  printText(context, "<value>");
  if (text != nullptr)
    printText(context, text);
  else
    printBytesEscaped(context, brand);
  printText(context, "</value>\r");
  printIndentation(context, level);
  printText(context, "</field>\r");
}

// The plain-form counterpart of printFtypField, with the same choice between text and brand.
void printFtypLine(MovieBoxParseContext &context, int level, const char *label, uint32_t brand,
                   const char *text) {
  printIndentation(context, level);
  printText(context, label);
  if (text != nullptr)
    printText(context, text);
  else
    printBytesEscaped(context, brand);
  printText(context, "\r");
}

// Reads a data box: its value line in the listing, then its item by name.
int32_t readDataBox(MovieBoxParseContext &context, const BoxHeader &header, int level,
                    uint32_t parentType) {
  if (header.payload() < 4)
    return kShortBoxPayloadError;
  std::vector<uint8_t> payload;
  if (int32_t status = readRestOfBox(context, header, payload); status != 0)
    return status;
  // The first payload byte must be 0. Another value ends the whole walk with an error, unlike the
  // full boxes whose version is too high, which are skipped.
  if (payload[0] != 0)
    return kCorruptExifEntryError;
  if (listing(context)) {
    printIndentation(context, level + 2);
    printText(context, xmlListing(context) ? "<data>" : "data: ");
    printDataValue(payload.data(), payload.size(), kPlainValue, context);
    if (xmlListing(context))
      printText(context, "</data>\r");
  }
  // The named item is printed outside the listing and as an extra line in the verbose plain
  // listing. The XML and the brief plain listing have the value line alone.
  if (!listing(context) || verbosePlainListing(context))
    printDataItem(level + 2, parentType, payload.data(), payload.size(), context);
  // The loops on every level test stop before they read another header, so a value that has been
  // found ends the walk without further reading.
  context.stop = context.found;
  return 0;
}

// Takes the time scale and, from version 0, the current time out of mvhd if the caller supplied a
// properties record. The box is read and checked even without one.
int32_t readMovieHeader(MovieBoxParseContext &context, const BoxHeader &header, bool descend) {
  // The limit is compared with the declared size, header included: 2000 passes and 2001 is
  // refused. It keeps the allocation below small.
  if (header.sizeZero || header.size > kLargestMovieHeader)
    return kMovieHeaderTooLargeError;
  std::vector<uint8_t> payload;
  if (int32_t status = readRestOfBox(context, header, payload); status != 0)
    return status;
  if (MoviePropertiesRecord *properties = context.movieProperties; properties != nullptr) {
    // 0xFF stands for an empty payload. It matches neither version below, so
    // computeCurrentTimecode stays 0 and the other properties keep their values.
    const uint8_t version = payload.empty() ? 0xFF : payload[0];
    properties->computeCurrentTimecode = 0;
    // Version 0 has 32-bit times: creation at 4, modification at 8, then the time scale at 12,
    // which therefore needs 16 bytes.
    if (version == 0 && payload.size() >= 16) {
      properties->computeCurrentTimecode = 1;
      properties->timeScale = static_cast<int32_t>(bigEndian32(payload.data() + 12));
      // The current time is the 32-bit field at 92 and needs 96 bytes. A shorter box leaves the
      // value the record already had.
      if (payload.size() >= 96)
        properties->currentTime = static_cast<int32_t>(bigEndian32(payload.data() + 92));
    } else if (version == 1 && payload.size() >= 24) {
      properties->computeCurrentTimecode = 1;
      // Version 1 widens the two times before the time scale to 64 bits, which moves it to 4 + 8 +
      // 8 = 20.
      properties->timeScale = static_cast<int32_t>(bigEndian32(payload.data() + 20));
      properties->currentTime = 0;
    }
  }
  // Without descending, as in mode 0, the movie header is all the walk was started for.
  if (!descend)
    context.stop = 1;
  return 0;
}

// A 3GPP text of a user-data box: version and flags, the fields of rtng and clsf, a packed
// language code, then the text to the end of the box.
int32_t readThreeGppText(MovieBoxParseContext &context, const BoxHeader &header, int level) {
  if (header.payload() < 4)
    return kShortBoxPayloadError;
  const bool prints = verbosePlainListing(context) || context.mode == kAllMetadataMode;
  // Returning without reading is enough, because walkUserData then seeks to the end of the entry.
  if (!prints)
    return 0;
  std::vector<uint8_t> payload;
  if (int32_t status = readRestOfBox(context, header, payload); status != 0)
    return status;
  // Counts the bytes before the language code: 4 for version and flags, plus two 32-bit fields in
  // rtng, or a 32-bit and a 16-bit one in clsf. In titl the code is at 4 and the text at 6; in
  // rtng they are at 12 and 14.
  std::size_t languageAt = 4;
  if (header.type == fourCharCode("rtng"))
    languageAt += 8;
  else if (header.type == fourCharCode("clsf"))
    languageAt += 6;
  if (payload.size() < languageAt + 2)
    return 0; // no text: nothing to print
  // Three letters of 5 bits each, counted from 0x60. For example 0x15C7 splits into 5, 14 and 7,
  // which gives "eng".
  const uint32_t packed = bigEndian16(payload.data() + languageAt);
  const char language[4] = {static_cast<char>((packed >> 10 & 0x1F) + 0x60),
                            static_cast<char>((packed >> 5 & 0x1F) + 0x60),
                            static_cast<char>((packed & 0x1F) + 0x60), '\0'};
  // A code of 0 would unpack to three 0x60 characters, which are not letters, and "und" means
  // undetermined, so neither is shown.
  const bool showLanguage = packed != 0 && std::strcmp(language, "und") != 0;
  if (listing(context)) {
    printIndentation(context, level + 2);
    printText(context, "LangText ");
    printIndentation(context, level + 3);
  }
  if (context.verbose)
    printText(context, "3GPP_UserData ");
  itunesItemName(header.type, context);
  if (showLanguage) {
    printText(context, " (");
    printText(context, language);
    printText(context, ")");
  }
  printText(context, ": ");
  // The text ends at its terminating zero (a zero code unit in UTF-16), or with the box.
  const uint8_t *text = payload.data() + languageAt + 2;
  const std::size_t length = payload.size() - languageAt - 2;
  // UTF-16 has to be recognised before the search for a zero byte, which would cut it short:
  // behind the mark the letter A is stored as 00 41, and its first byte would already end the
  // text.
  if (length >= 2 && text[0] == 0xFE && text[1] == 0xFF) {
    printUtf16BigEndian(context, text + 2, length - 2);
  } else {
    const void *zero = std::memchr(text, 0, length);
    printUtf8(context, text, zero != nullptr ? static_cast<const uint8_t *>(zero) - text : length);
  }
  printText(context, "\r");
  return 0;
}

// A QuickTime user-data text: 16-bit length, 16-bit language code, the text.
int32_t readQuickTimeText(MovieBoxParseContext &context, const BoxHeader &header, int level) {
  if (header.payload() < 4)
    return kShortBoxPayloadError;
  // The literal is in two pieces because a hex escape takes every hex digit that follows; in one
  // piece the "e" of "enc" would be read as part of the number.
  const bool encodedBy = header.type == fourCharCode("\xA9"
                                                     "enc");
  // In mode 122 only the entry of the wanted type is read; walkUserData seeks over the others.
  const bool prints = context.mode == kAllMetadataMode || verbosePlainListing(context) ||
                      (context.mode == kEncodedByMode && encodedBy);
  if (!prints)
    return 0;
  std::vector<uint8_t> payload;
  if (int32_t status = readRestOfBox(context, header, payload); status != 0)
    return status;
  const uint32_t length = bigEndian16(payload.data());
  const uint32_t language = bigEndian16(payload.data() + 2);
  // The length covers the text without its 4 leading bytes, so a payload of 10 allows at most 6.
  // An entry that claims more prints nothing, and the walk goes on. The subtraction cannot wrap,
  // since shorter payloads were refused above.
  if (length > payload.size() - 4)
    return 0;
  if (listing(context))
    printIndentation(context, level + 3);
  // The query for this one value prints the bare text; the other modes put the item's name before
  // it.
  if (context.mode != kEncodedByMode) {
    itunesItemName(header.type, context);
    printText(context, ": ");
  }
  // Values below 0x400 are Macintosh language codes and 0x7FFF means unspecified; their text is
  // taken as Mac Roman. Packed three-letter codes begin at 0x400, because the first letter counts
  // at least 1 and sits 10 bits up.
  if (language < 0x400 || language == 0x7FFF)
    printMacRoman(context, payload.data() + 4, length);
  else
    printUtf8(context, payload.data() + 4, payload.size() - 4);
  printText(context, "\r");
  return 0;
}

} // namespace

bool isContainerType(uint32_t type) {
  for (uint32_t container : kContainerTypes)
    if (container == type)
      return true;
  return false;
}

// A box a reader used only in part is left at its end too.
int32_t finishBox(MovieBoxParseContext &context, const BoxHeader &header) {
  // seekTo holds the target to the file's size. A top-level box that declares more than the file
  // has thus leaves the position at the end, and the next header read reports the end of the file.
  return seekTo(context, header.end);
}

// Callers must test `skipped` as well as the status. After a skip the status is 0 when the seek
// worked, but the position is already at the box's end, and reading on would take bytes of the box
// behind it.
int32_t readFullBoxVersion(MovieBoxParseContext &context, const BoxHeader &header, int level,
                           uint32_t highestVersion, uint8_t *version, bool *skipped) {
  *skipped = false;
  *version = 0;
  uint8_t bytes[4];
  // A box too short for the version word counts as skipped as well, with version 0 and no message.
  if (header.end - context.position < 4) {
    *skipped = true;
    return finishBox(context, header);
  }
  if (int32_t status = readBytes(context, bytes, 4); status != 0)
    return status;
  *version = bytes[0];
  if (bytes[0] <= highestVersion)
    return 0;
  *skipped = true;
  if (verbosePlainListing(context)) {
    printIndentation(context, level + 1);
    printText(context, "Moviebox version too high, skipped moviebox\r");
  }
  return finishBox(context, header);
}

// User data may end in a bare 32-bit word instead of a box. It is read in every mode, so that the
// position reaches the end of the user data, but printed only in the verbose plain listing.
int32_t readUserDataTerminator(MovieBoxParseContext &context, int level) {
  uint8_t bytes[4];
  if (int32_t status = readBytes(context, bytes, 4); status != 0)
    return status;
  if (verbosePlainListing(context)) {
    printIndentation(context, level);
    printText(context, "Terminating historical 32-bit integer (value = ");
    printUnsigned(context, bigEndian32(bytes));
    printText(context, ")\r");
  }
  return 0;
}

// Outside the listing this only reads the header, so the walks use it in every mode. In the XML
// form the box element stays open until closeBox, or the top-level loop, ends it after the
// contents.
int32_t printBoxHeader(MovieBoxParseContext &context, int64_t holderEnd, bool topLevel, int level,
                       BoxHeader &header) {
  if (int32_t status = readBoxHeader(context, holderEnd, topLevel, header); status != 0)
    return status;
  if (!listing(context))
    return 0;
  // Inside metadata a very low type is the number of a key rather than four characters. A type of
  // 1 is printed as ID1, or as id1 in the XML form.
  const bool keyNumber = context.insideMeta && header.type < kLowestItemType;
  const auto printType = [&] {
    if (keyNumber) {
      printText(context, xmlListing(context) ? "id" : "ID");
      printUnsigned(context, header.type);
    } else {
      printBytesEscaped(context, header.type);
    }
  };
  printIndentation(context, level);
  if (xmlListing(context)) {
    printText(context, "<box>\r");
    printIndentation(context, level + 1);
    printText(context, "<type>");
    printType();
    printText(context, "</type>\r");
    printIndentation(context, level + 1);
    printText(context, "<size>");
    // This is the declared size, so a size-0 box shows kSizeToEnd here, while the plain form below
    // puts it into words.
    printUnsigned(context, header.size);
    printText(context, "</size>\r");
    return 0;
  }
  printText(context, "Moviebox ");
  printType();
  if (header.sizeZero) {
    printText(context, " of size: 0 = till end of file\r");
    if (level > 2) {
      printIndentation(context, level);
      printText(context,
                "\t NOTE: Unexpected moviebox size 0 (only allowed for a top level moviebox)\r");
    }
  } else {
    printText(context, " of size: ");
    printUnsigned(context, header.size);
    printText(context, "\r");
  }
  return 0;
}

// Sets ftypSeen in every mode; findMovieBox relies on it to decide whether uuid boxes are examined
// and how moov is searched. The payload is read even when nothing is printed, so a file type box
// that the file does not fully hold is an error in any mode.
int32_t printFtypBox(MovieBoxParseContext &context, const BoxHeader &header, int level) {
  context.ftypSeen = 1;
  if (header.payload() < 4)
    return kShortBoxPayloadError;
  std::vector<uint8_t> payload;
  if (int32_t status = readRestOfBox(context, header, payload); status != 0)
    return status;
  if (!listing(context) || !context.verbose)
    return 0;
  const bool fields = context.form == kXmlListing;
  const uint32_t major = bigEndian32(payload.data());
  if (fields)
    printFtypField(context, level + 1, "mayor brand", major, nullptr);
  else
    printFtypLine(context, level + 1, "Mayor brand: ", major, nullptr);
  if (payload.size() >= 8) {
    char version[32];
    // Prints the four bytes as one 16-bit and two 8-bit hex numbers: 00 00 02 00 becomes 0.2.0.
    // The longest result, ffff.ff.ff, fits the buffer easily.
    std::snprintf(version, sizeof version, "%x.%x.%x", bigEndian16(payload.data() + 4), payload[6],
                  payload[7]);
    if (fields)
      printFtypField(context, level + 1, "minor version", 0, version);
    else
      printFtypLine(context, level + 1, "Minor version: ", 0, version);
  }
  // The brands start behind the major brand and minor version. A payload of 20 bytes has them at
  // 8, 12 and 16; a remainder of fewer than 4 bytes is ignored.
  for (std::size_t offset = 8; offset + 4 <= payload.size(); offset += 4) {
    const uint32_t brand = bigEndian32(payload.data() + offset);
    // A zero entry names no brand and is passed over, without ending the list.
    if (brand == 0)
      continue;
    if (fields)
      printFtypField(context, level + 1, "compatible brand", brand, nullptr);
    else
      printFtypLine(context, level + 1, "Compatible brand: ", brand, nullptr);
  }
  return 0;
}

// Numbers the tracks from 1 in file order and keeps insideTrack set while the children are walked,
// so that their metadata can be told from the movie's own.
int32_t walkTrackBox(MovieBoxParseContext &context, const BoxHeader &header, int level,
                     bool descend) {
  ++context.trackCount;
  context.insideTrack = 1;
  const bool marks = context.verbose && (context.mode == kAllMetadataMode ||
                                         (listing(context) && context.form == kPlainListing));
  const auto printMark = [&](const char *before, const char *after) {
    if (!marks)
      return;
    if (listing(context))
      printIndentation(context, level + 1);
    printText(context, before);
    printUnsigned(context, context.trackCount);
    printText(context, after);
  };
  printMark("--- Track ", " ---\r");
  int32_t status = 0;
  // A track that is empty or nested too deep is not entered, but it is still counted and gets both
  // marks.
  if (descend && header.payload() >= 8 && level < kDeepestContainerLevel)
    status = parseMovieBoxChildren(context, header, level, descend, fourCharCode("trak"));
  if (status == 0)
    printMark("--- End track ", " ---\r");
  // Cleared on failure too, so the flag never outlasts the track.
  context.insideTrack = 0;
  return status;
}

// Hands each entry to the reader for its type. The level passed in is that of the box holding
// udta: udta itself is printed at level + 1 and its entries at level + 2.
int32_t walkUserData(MovieBoxParseContext &context, const BoxHeader &header, int level,
                     bool descend) {
  // The terminator prints at the level of the entries it ends, alone or after them.
  if (header.payload() == 4)
    return readUserDataTerminator(context, level + 2);
  if (!descend || header.payload() < 8 || level >= kDeepestContainerLevel)
    return 0;
  int32_t status = 0;
  while (status == 0 && !context.stop && context.position < header.end) {
    const int64_t left = header.end - context.position;
    if (left == 4)
      return readUserDataTerminator(context, level + 2);
    // One to three or five to seven bytes can hold neither a header nor the closing word. They are
    // left for the caller, which seeks to the end of udta.
    if (left < 8)
      break;
    BoxHeader entry;
    status = printBoxHeader(context, header.end, false, level + 2, entry);
    if (status != 0)
      break;
    if (isThreeGppTextType(entry.type))
      status = readThreeGppText(context, entry, level);
    else if (entry.type == fourCharCode("meta"))
      status = printMetaKeysAndItems(context, entry, level + 2, true);
    else if (isKnownItemType(entry.type))
      status = readQuickTimeText(context, entry, level);
    else if (entersAsContainer(entry, level + 2))
      status = parseMovieBoxChildren(context, entry, level + 2, descend, entry.type);
    if (status == 0)
      status = finishBox(context, entry);
    closeBox(context, level + 2);
    if (entry.cut)
      break;
  }
  return status;
}

// Decodes the item locations with one running offset into the payload. The first two bytes give
// the widths of the later fields, so these must be decoded before anything else. Counts are
// checked in all modes, even where nothing is printed.
int32_t readItemLocations(MovieBoxParseContext &context, const BoxHeader &header, int level) {
  if (header.payload() < 4)
    return kShortBoxPayloadError;
  bool skipped = false;
  uint8_t version = 0;
  if (int32_t status = readFullBoxVersion(context, header, level, 2, &version, &skipped);
      status != 0 || skipped)
    return status;
  std::vector<uint8_t> payload;
  if (int32_t status = readRestOfBox(context, header, payload); status != 0)
    return status;
  std::size_t offset = 0;
  // Reads a big-endian number and advances the offset. It stops at the end of the payload, and a
  // width of 0 yields 0 without moving.
  const auto field = [&](std::size_t width) -> uint64_t {
    uint64_t value = 0;
    for (std::size_t index = 0; index < width && offset < payload.size(); ++index)
      value = value << 8 | payload[offset++];
    return value;
  };
  // The item count has the same width as the item ids: 16 bits before version 2 and 32 bits in it.
  const std::size_t idWidth = version < 2 ? 2 : 4;
  if (payload.size() < 2 + idWidth)
    return kShortBoxPayloadError;
  const uint32_t sizes = static_cast<uint32_t>(field(2));
  // A sized field is 8 or 4 bytes wide; any other size reads nothing and keeps the value.
  const auto widthOf = [](uint32_t size) -> std::size_t {
    return size == 8 || size == 4 ? size : 0;
  };
  // Each width is a 4-bit part of `sizes`, from the top down. For 0x4480 the offset and length
  // take 4 bytes, the base offset 8 and the index none. Version 0 has no index field, so its last
  // part is ignored.
  const std::size_t offsetWidth = widthOf(sizes >> 12 & 0xF),
                    lengthWidth = widthOf(sizes >> 8 & 0xF),
                    baseOffsetWidth = widthOf(sizes >> 4 & 0xF),
                    indexWidth = version >= 1 ? widthOf(sizes & 0xF) : 0;
  const uint64_t itemCount = field(idWidth);
  // Every count is held to what the rest of the box can hold, so that a few bytes cannot ask for
  // billions of lines. An extent without offset and length fields can only say "all of the data":
  // a second one would repeat it, so an item has at most one.
  const std::size_t itemWidth = idWidth + (version >= 1 ? 2 : 0) + 2 + baseOffsetWidth + 2;
  // With 0x4480 in version 1, an item takes 2 + 2 + 2 + 8 + 2 = 16 bytes before its extents, and
  // each extent 0 + 4 + 4 = 8.
  const std::size_t extentWidth = indexWidth + offsetWidth + lengthWidth;
  uint64_t budget = payload.size() - offset;
  // Dividing avoids the overflow that multiplying a huge count could cause. The divisor is at
  // least 6: the id, the data reference and the extent count are always there.
  if (itemCount > budget / itemWidth)
    return kShortBoxPayloadError;
  // The widths hold for the whole box, so a field that is absent keeps its starting 0 and is
  // printed as 0.
  uint64_t itemId = 0, dataReference = 0, baseOffset = 0, extentIndex = 0, extentOffset = 0,
           extentLength = 0;
  const auto sized = [&](std::size_t width, uint64_t &value) {
    if (width != 0)
      value = field(width);
  };
  for (uint64_t item = 0; item < itemCount; ++item) {
    // The first check counted only the fixed part of each item. Extents of earlier items may have
    // used up the bytes this one needs.
    if (budget < itemWidth)
      return kShortBoxPayloadError;
    budget -= itemWidth;
    itemId = field(idWidth);
    if (version >= 1)
      field(2); // construction method
    dataReference = field(2);
    sized(baseOffsetWidth, baseOffset);
    const uint64_t extents = field(2);
    // A width of 0 is handled apart, as it cannot be a divisor. With 40 bytes left and 8 per
    // extent, 5 extents pass and 6 are refused.
    if (extentWidth == 0 ? extents > 1 : extents > budget / extentWidth)
      return kShortBoxPayloadError;
    // This cannot go below zero, because the count was just held to what the budget allows.
    budget -= extents * extentWidth;
    for (uint64_t extent = 0; extent < extents; ++extent) {
      sized(indexWidth, extentIndex);
      sized(offsetWidth, extentOffset);
      sized(lengthWidth, extentLength);
      // The fields are read before this test because the next extent or item starts behind them,
      // whether or not they are printed.
      if (!verbosePlainListing(context))
        continue;
      const struct {
        const char *label;
        uint64_t value;
      } lines[] = {{"iloc itemID: ", itemId},
                   {"iloc data_reference_index: ", dataReference},
                   {"iloc base offset: ", baseOffset},
                   {"iloc extent_count: ", extents},
                   {"iloc extent offset: ", extentOffset}};
      for (const auto &line : lines) {
        printIndentation(context, level + 2);
        printText(context, line.label);
        printUnsigned(context, line.value);
        printText(context, "\r");
      }
    }
  }
  return 0;
}

namespace {
// Declared ahead of its definition because walkItemInfoBox needs it to walk the entries behind its
// count.
int32_t walkChildrenFromHere(MovieBoxParseContext &context, const BoxHeader &header, int level,
                             bool descend, uint32_t parentType);
} // namespace

// Reads entries of versions 2 and 3. Older ones have no four-character item type and are left with
// status 0 for the caller to pass over.
int32_t readItemInfoEntry(MovieBoxParseContext &context, const BoxHeader &header, int level) {
  if (header.payload() < 4)
    return kShortBoxPayloadError;
  bool skipped = false;
  uint8_t version = 0;
  if (int32_t status = readFullBoxVersion(context, header, level, 3, &version, &skipped);
      status != 0 || skipped || version < 2)
    return status;
  // Item id (32 bits in version 3), protection index and item type; the strings after them are
  // not printed.
  const uint32_t idWidth = version == 3 ? 4 : 2;
  // The 6 bytes are the protection index (2) and the item type (4). With the id that makes 8 bytes
  // in version 2 and 10 in version 3, the most the buffer below holds.
  if (header.end - context.position < static_cast<int64_t>(idWidth + 6))
    return 0;
  uint8_t fields[10];
  if (int32_t status = readBytes(context, fields, idWidth + 6); status != 0)
    return status;
  if (verbosePlainListing(context)) {
    printIndentation(context, level + 1);
    printText(context, "Item id: ");
    printUnsigned(context, idWidth == 4 ? bigEndian32(fields) : bigEndian16(fields));
    printText(context, "\r");
    printIndentation(context, level + 1);
    printText(context, "Item type: ");
    // The type follows the id and the 2-byte protection index: at 4 in version 2 and at 6 in
    // version 3.
    printBytesEscaped(context, bigEndian32(fields + idWidth + 2));
    printText(context, "\r");
  }
  return 0;
}

// Reads past the version word and the entry count, then walks the entries up to the end of the
// box. The count is not used as a limit; it is read so that the walk starts at the first entry.
int32_t walkItemInfoBox(MovieBoxParseContext &context, const BoxHeader &header, int level,
                        bool descend) {
  bool skipped = false;
  uint8_t version = 0;
  if (int32_t status = readFullBoxVersion(context, header, level, 2, &version, &skipped);
      status != 0 || skipped)
    return status;
  const uint32_t countWidth = version == 0 ? 2 : 4;
  if (header.end - context.position < static_cast<int64_t>(countWidth))
    return 0;
  uint8_t count[4];
  if (int32_t status = readBytes(context, count, countWidth); status != 0)
    return status;
  if (!descend || level >= kDeepestContainerLevel)
    return 0;
  return walkChildrenFromHere(context, header, level, descend, fourCharCode("iinf"));
}

namespace {

// Prints the stored keys table. It holds a version word, the key count at 4 and the entries from 8
// on, each made of a 32-bit size, a 4-byte namespace and the key's text.
int32_t listKeys(MovieBoxParseContext &context, int level) {
  const std::vector<uint8_t> &keys = context.keysTable;
  if (!listing(context) || keys.size() <= 8)
    return 0;
  const uint32_t count = bigEndian32(keys.data() + 4);
  std::size_t offset = 8;
  // Keys are numbered from 1. The loop ends at the count or at the end of the table, whichever
  // comes first, so an exaggerated count does no more than list what is there.
  for (uint32_t number = 1; number <= count && offset + 8 <= keys.size(); ++number) {
    const uint32_t entrySize = bigEndian32(keys.data() + offset);
    // An entry must lie inside the table; a size below 8 would never advance.
    if (entrySize < 8 || entrySize > keys.size() - offset)
      break;
    const uint8_t *space = keys.data() + offset + 4;
    const uint8_t *key = keys.data() + offset + 8;
    // The size includes itself and the namespace: an entry of 32 bytes has a key of 24.
    const std::size_t keyLength = entrySize - 8;
    if (xmlListing(context)) {
      printIndentation(context, level + 2);
      printText(context, "<key");
      if (context.verbose) {
        printText(context, " index=\"");
        printUnsigned(context, number);
        printText(context, "\" ");
      }
      printText(context, ">\r");
      printIndentation(context, level + 3);
      printText(context, "<namespace>");
      printUtf8(context, space, 4);
      printText(context, "</namespace>\r");
      printIndentation(context, level + 3);
      printText(context, "<value>");
      printUtf8(context, key, keyLength);
      printText(context, "</value>\r");
      printIndentation(context, level + 2);
      printText(context, "</key>\r");
    } else {
      printIndentation(context, level + 2);
      printUtf8(context, space, 4);
      printText(context, " ");
      printUtf8(context, key, keyLength);
      printText(context, "\r");
    }
    offset += entrySize;
  }
  return 0;
}

} // namespace

// Walks a meta box after working out which of its two layouts it has. Keys are kept in the context
// and items go to walkItemListBox; on success the position ends at the end of the box.
int32_t printMetaKeysAndItems(MovieBoxParseContext &context, const BoxHeader &header, int level,
                              bool descend) {
  // Set before the children are read, because printBoxHeader uses it to recognise key numbers.
  context.insideMeta = 1;
  // ISO meta boxes are full boxes (a version word, then the handler box); QuickTime ones are not.
  if (header.end - context.position >= 12) {
    uint8_t words[12];
    const int64_t start = context.position;
    if (int32_t status = readBytes(context, words, 12); status != 0)
      return status;
    // In a full box the version word comes first, then the handler's size and type: 00000000
    // 00000021 hdlr. Without that word the type already stands at 4, as in 00000021 hdlr, and the
    // test fails.
    const bool fullBox = bigEndian32(words + 4) != 0 &&
                         bigEndian32(words + 8) == fourCharCode("hdlr") && bigEndian32(words) < 9;
    // The 12 bytes were only a look ahead. The walk goes back to the first child, which is 4 bytes
    // in for a full box and at the old position otherwise.
    if (int32_t status = seekTo(context, start + (fullBox ? 4 : 0)); status != 0)
      return status;
  }
  if (!descend || header.end - context.position < 8 || level >= kDeepestContainerLevel)
    return finishBox(context, header);
  int32_t status = 0;
  while (status == 0 && !context.stop && header.end - context.position >= 8) {
    BoxHeader child;
    status = printBoxHeader(context, header.end, false, level + 1, child);
    if (status != 0)
      break;
    const uint32_t type = child.type;
    if (type == fourCharCode("hdlr")) {
      if (child.payload() < 4)
        return kShortBoxPayloadError;
      std::vector<uint8_t> payload;
      status = readRestOfBox(context, child, payload);
      if (status == 0 && payload.size() >= 12 && context.verbose && context.form == kPlainListing &&
          (listing(context) || context.mode == kAllMetadataMode)) {
        if (listing(context))
          printIndentation(context, level + 2);
        printText(context, "Handler type: ");
        // The handler type is at 8, behind the version word and another 32-bit field, hence the
        // need for 12 bytes.
        printBytesEscaped(context, bigEndian32(payload.data() + 8));
        printText(context, "\r");
      }
    } else if (type == fourCharCode("iinf")) {
      status = walkItemInfoBox(context, child, level + 1, true);
    } else if (type == fourCharCode("iloc")) {
      status = readItemLocations(context, child, level + 1);
    } else if (type == fourCharCode("ilst")) {
      status = walkItemListBox(context, child, level + 1, true, fourCharCode("ilst"));
    } else if (type == fourCharCode("keys")) {
      if (child.payload() < 4)
        return kShortBoxPayloadError;
      std::vector<uint8_t> payload;
      status = readRestOfBox(context, child, payload);
      if (status == 0) {
        // Replaces the table of any earlier keys box. It must be stored first, as listKeys reads
        // it from the context.
        context.keysTable = std::move(payload);
        status = listKeys(context, level);
      }
    } else if (entersAsContainer(child, level + 1)) {
      status = parseMovieBoxChildren(context, child, level + 1, true, type);
    }
    if (status == 0)
      status = finishBox(context, child);
    closeBox(context, level + 1);
    if (child.cut)
      break;
  }
  // Fewer than 8 bytes may be left behind the last child; they are passed over here.
  if (status == 0)
    status = finishBox(context, header);
  return status;
}

// Each child of ilst is an item whose value sits in a data box inside it. The child's type is
// passed down as the parent type, so that readDataBox can tell which item the value belongs to.
int32_t walkItemListBox(MovieBoxParseContext &context, const BoxHeader &header, int level,
                        bool descend, uint32_t) {
  int32_t status = 0;
  while (status == 0 && !context.stop && header.end - context.position >= 8) {
    BoxHeader child;
    status = printBoxHeader(context, header.end, false, level + 1, child);
    if (status != 0)
      break;
    const bool deepEnough = level + 1 < kDeepestContainerLevel && child.payload() >= 8;
    // Keyed items are entered whenever the walk descends, and in mode 3 so are all the others. In
    // the remaining modes an item with a four-character type is entered only if the container
    // table names it.
    bool enter = false;
    if (child.type < kLowestItemType)
      enter = descend && deepEnough; // a keyed item: its type is the key number
    else if (context.mode == kAllMetadataMode)
      enter = descend && deepEnough;
    else
      enter = descend && entersAsContainer(child, level + 1);
    if (enter)
      status = parseMovieBoxChildren(context, child, level + 1, descend, child.type);
    if (status == 0)
      status = finishBox(context, child);
    closeBox(context, level + 1);
    if (child.cut)
      break;
  }
  return status;
}

namespace {

// The children from the current position to the box's end.
int32_t walkChildrenFromHere(MovieBoxParseContext &context, const BoxHeader &header, int level,
                             bool descend, uint32_t parentType) {
  int32_t status = 0;
  while (status == 0 && !context.stop) {
    const int64_t left = header.end - context.position;
    // Only user data may end in a bare 32-bit word. In any other box fewer than 8 leftover bytes
    // are ignored, and the caller seeks past them.
    if (parentType == fourCharCode("udta") && left == 4)
      return readUserDataTerminator(context, level + 1);
    if (left < 8)
      break;
    BoxHeader child;
    status = printBoxHeader(context, header.end, false, level + 1, child);
    if (status != 0)
      break;
    const uint32_t type = child.type;
    // The specific types must be tested before the general case at the end: iinf, meta, trak and
    // udta are in the container table too, and would otherwise be walked without their own
    // handling.
    if (type == fourCharCode("data"))
      status = readDataBox(context, child, level, parentType);
    else if (type == fourCharCode("iinf"))
      status = walkItemInfoBox(context, child, level + 1, descend);
    else if (type == fourCharCode("infe"))
      status = readItemInfoEntry(context, child, level + 1);
    else if (type == fourCharCode("meta"))
      status = printMetaKeysAndItems(context, child, level + 1, descend);
    else if (type == fourCharCode("mvhd"))
      status = readMovieHeader(context, child, descend);
    else if (type == fourCharCode("trak")) {
      status = walkTrackBox(context, child, level + 1, descend);
      context.stop = context.found;
    } else if (type == fourCharCode("udta"))
      status = walkUserData(context, child, level, descend);
    else if (descend && entersAsContainer(child, level + 1))
      status = parseMovieBoxChildren(context, child, level + 1, descend, type);
    // Once mvhd has stopped the walk nothing more is read, so the seek is spared. After other
    // boxes it is made even on a stop.
    if (status == 0 && !(context.stop && type == fourCharCode("mvhd")))
      status = finishBox(context, child);
    closeBox(context, level + 1);
    if (child.cut)
      break;
  }
  return status;
}

} // namespace

// Reads children from the current position, which must be where the first one starts. The level is
// tested again here for callers that enter a box without entersAsContainer, as the top level does.
int32_t parseMovieBoxChildren(MovieBoxParseContext &context, const BoxHeader &header, int level,
                              bool descend, uint32_t parentType) {
  if (level >= kDeepestContainerLevel)
    return 0;
  return walkChildrenFromHere(context, header, level, descend, parentType);
}

} // namespace varnel::movies

namespace varnel {

using namespace movies;

// Reads top-level boxes until one stops the walk or a read fails. There is no test for the end of
// the file: the next header read reports it, and the code behind the loop decides what that means
// for the mode.
int32_t dumpMovieBoxes(MovieBoxParseContext *context) {
  if (context == nullptr || context->file == nullptr)
    return kParameterError;
  MovieBoxParseContext &walk = *context;
  const bool descend = modeDescends(walk.mode);
  const bool xml = walk.mode == kBoxListingMode && walk.form == kXmlListing;
  // In the XML form the boxes are one level below the enclosing movie element.
  const int level = xml ? 1 : 0;
  if (xml)
    printText(walk, "<movie>\r");
  bool movieSeen = false;
  int32_t status = 0;
  while (status == 0 && !walk.stop) {
    BoxHeader header;
    status = printBoxHeader(walk, 0, true, level, header);
    if (status != 0)
      break;
    if (header.type == fourCharCode("ftyp")) {
      status = printFtypBox(walk, header, level);
      movieSeen = true;
    } else if (header.type == fourCharCode("meta")) {
      status = printMetaKeysAndItems(walk, header, level, descend);
    } else if (header.type == fourCharCode("moov")) {
      movieSeen = true;
      // moov is entered even in modes that do not descend, because mode 0 needs the mvhd box
      // inside it.
      status = parseMovieBoxChildren(walk, header, level, descend, 0);
    } else if (descend && isContainerType(header.type) && header.payload() >= 8) {
      status = parseMovieBoxChildren(walk, header, level, descend, 0);
    }
    if (status == 0 && !walk.stop)
      status = finishBox(walk, header);
    if (xml) {
      printIndentation(walk, level);
      printText(walk, "</box>\r");
    }
  }
  if (walk.stop && status == 0)
    return 0;
  // Outside the listing the end-of-file error is passed on, which tells the caller that the walk
  // ran out of file without being stopped.
  if (walk.mode != kBoxListingMode)
    return status;
  // For the listing the end of the file is the normal finish. A file that breaks off inside a box
  // is therefore listed as far as it goes.
  if (status == kEndOfFileError)
    status = 0;
  // Almost any bytes can be read as box headers, so a file with neither ftyp nor moov is not taken
  // for a movie, and the text printed for it is removed.
  if (!movieSeen) {
    if (walk.output != nullptr)
      walk.output->DeleteText(0, tbx::Text::npos);
    return kNoMovieBoxesError;
  }
  // After any other error the element stays open, and the error is returned with the text printed
  // so far.
  if (status == 0 && xml)
    printText(walk, "</movie>\r");
  return status;
}

} // namespace varnel
