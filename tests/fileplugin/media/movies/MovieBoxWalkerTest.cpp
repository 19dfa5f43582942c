// The movie box walker over movies that ffmpeg makes, compared with ffprobe's tags, and over
// boxes the test changes or builds to reach what no tool writes.
#include "tests/fileplugin/media/movies/MovieTestSupport.h"

#include "fileplugin/core/ErrorCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

using namespace movie_test;

// Feeds movie and image files to the box walker and checks the status, text and properties it
// gives back. Each test makes its input with an outside tool or puts bytes together with box(),
// then passes it to walk() with a mode and, where needed, an output form and a verbose flag. For
// the nesting check, the plain listing and the output of a Python walk are both parsed into
// ListedBox values, so that two separate readings of one file can be compared. Listing lines end
// in a carriage return, not a newline, and the expected strings depend on that.
class MovieBoxWalker : public MovieFixture {
protected:
  // A HEIF image of one 64x48 picture from heif-enc.
  fs::path heifImage() {
    const fs::path picture = ffmpeg("picture.png", {"-frames:v", "1"});
    const fs::path image = scratch_.root() / "image.heic";
    media_test::runTool({"heif-enc", "-q", "10", "-o", image.string(), picture.string()});
    return image;
  }
};

// Plain-listing lines as (depth, type, size), with depth counted in tabs.
struct ListedBox {
  // Top-level boxes have depth 0, which is also the depth the Python walk starts from.
  int depth;
  std::string type;
  // Kept as text, since a box that runs to the end of the file is listed as "0 = till end of file"
  // and not as a number.
  std::string size;
  bool operator==(const ListedBox &) const = default;
  // GoogleTest uses this to print a mismatch; the leading newline puts each box of a vector on its
  // own line.
  friend std::ostream &operator<<(std::ostream &stream, const ListedBox &listed) {
    return stream << "\n" << listed.depth << " " << listed.type << " " << listed.size;
  }
};

// Splits the listing at carriage returns and keeps the lines that start with "Moviebox " after
// their tabs. It expects a listing without verbose lines, where each such line also has " of size:
// ". For "\tMoviebox udta of size: 12", tabs is 1 and of is 14, so the type is the 4 characters
// from 10, "udta", and the size is the text from 24, "12".
std::vector<ListedBox> listedBoxes(const std::string &text) {
  std::vector<ListedBox> boxes;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\r', start);
    // A last line without a carriage return still counts; start then passes the end of the text
    // and the loop stops.
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tabs = line.find_first_not_of('\t');
    // The first test catches empty lines and lines of tabs alone, for which there is no position
    // to compare at.
    if (tabs == std::string::npos || line.compare(tabs, 9, "Moviebox ") != 0)
      continue;
    const std::size_t of = line.find(" of size: ", tabs);
    boxes.push_back(
        {static_cast<int>(tabs), line.substr(tabs + 9, of - tabs - 9), line.substr(of + 10)});
  }
  return boxes;
}

// An independent walk in Python over the same container table: (depth, type, size) per box.
std::vector<ListedBox> pythonBoxes(const fs::path &file) {
  // Inside meta, a type below 0x20202020 is a number and not four letters: bytes 00 00 00 01 print
  // as ID1, and such a box is entered like a container. If hdlr stands 8 bytes into meta, a 4-byte
  // version field comes first and is skipped; otherwise the children start at once. In iinf, the
  // version and item count take 6 bytes for version 0 and 8 for later ones. Fewer than 8 bytes
  // left cannot hold a header, so they end a level without a line. The container list has to match
  // the walker's, or the nesting differs.
  static const char *script = R"(
import struct, sys
containers = {b'moov', b'trak', b'udta', b'tref', b'imap', b'mdia', b'minf', b'stbl', b'edts',
              b'mdra', b'rmra', b'imag', b'vnrp', b'dinf', b'hinf', b'ilst', b'meta', b'iinf'}
data = open(sys.argv[1], 'rb').read()
def walk(start, end, depth, meta):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack('>I4s', data[pos:pos + 8])
        header = 8
        if size == 1:
            size = struct.unpack('>Q', data[pos + 8:pos + 16])[0]; header = 16
        shown = str(size) if size else '0 = till end of file'
        if size == 0: size = end - pos
        name = kind.decode('latin-1')
        if meta and struct.unpack('>I', kind)[0] < 0x20202020:
            name = 'ID%d' % struct.unpack('>I', kind)[0]
        print('%d\t%s\t%s' % (depth, name, shown))
        body = pos + header
        if kind == b'meta':
            if data[body + 8:body + 12] == b'hdlr' and struct.unpack('>I', data[body:body + 4])[0] < 9:
                body += 4
            walk(body, pos + size, depth + 1, True)
        elif kind == b'iinf':
            walk(body + (6 if data[body] == 0 else 8), pos + size, depth + 1, meta)
        elif kind == b'ilst':
            walk(body, pos + size, depth + 1, meta)
        elif (kind in containers or (meta and struct.unpack('>I', kind)[0] < 0x20202020)) and size - header >= 8:
            walk(body, pos + size, depth + 1, meta)
        pos += size
walk(0, len(data), 0, False)
)";
  std::vector<ListedBox> boxes;
  std::istringstream lines(media_test::runTool({"python3", "-c", script, file.string()}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    ListedBox listed;
    std::string depth;
    // Fields are split at tabs only, because a type may contain spaces and so does the size text
    // "0 = till end of file".
    std::getline(fields, depth, '\t');
    std::getline(fields, listed.type, '\t');
    std::getline(fields, listed.size);
    listed.depth = std::stoi(depth);
    boxes.push_back(listed);
  }
  return boxes;
}

// The five files cover different ways of storing metadata: an item list, numbered keys, QuickTime
// texts, 3GPP texts, and the item boxes of a HEIF image.
TEST_F(MovieBoxWalker, PlainListingNestsAsAnIndependentWalk) {
  const std::vector<fs::path> files = {
      ffmpeg("items.mp4", {"-c:v", "mpeg4", "-metadata", "title=Hello"}),
      ffmpeg("keys.mov", {"-c:v", "mpeg4", "-movflags", "use_metadata_tags", "-metadata",
                          "com.apple.quicktime.make=Acme"}),
      ffmpeg("texts.mov", {"-c:v", "mpeg4", "-metadata", "title=Hello"}),
      ffmpeg("titles.3gp", {"-c:v", "h263", "-s", "176x144", "-metadata", "title=Hello"}),
      heifImage(),
  };
  for (const fs::path &file : files) {
    SCOPED_TRACE(file.filename().string());
    const WalkResult result = walk(file, kBoxListingMode);
    // Stops the whole test at the first file that fails, as comparing a partial listing would only
    // add noise.
    ASSERT_EQ(result.status, 0);
    EXPECT_TRUE(result.text.starts_with("Moviebox ftyp of size: ")) << result.text;
    EXPECT_EQ(listedBoxes(result.text), pythonBoxes(file));
  }
}

TEST_F(MovieBoxWalker, VerboseLinesOfImagesAndMovies) {
  // Read into memory so that the same image can be walked unchanged first and with one byte
  // altered later.
  const std::string heif = tbx_test::readFile(heifImage());
  const WalkResult image = walk(write("image.heic", heif), kBoxListingMode, kPlainListing, true);
  ASSERT_EQ(image.status, 0);
  for (const char *line :
       {"\tMayor brand: heic\r", "\tMinor version: 0.0.0\r", "\tCompatible brand: mif1\r",
        "\t\tHandler type: pict\r", "\t\t\tiloc itemID: 1\r", "\t\t\tiloc extent offset: ",
        "\t\t\tItem id: 1\r", "\t\t\tItem type: hvc1\r", "\t\t\tItem type: grid\r"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(image.text.find(line), std::string::npos) << image.text;
  }
  // The XML form prints the file type as fields, and no verbose line of the plain form.
  const WalkResult fields = walk(write("image.heic", heif), kBoxListingMode, kXmlListing, true);
  EXPECT_NE(fields.text.find("<field>\r         <name>mayor brand</name>\r         "
                             "<value>heic</value>\r      </field>\r"),
            std::string::npos)
      << fields.text;
  // The verbose flag is set here too, so this shows that the XML form leaves the handler line out
  // despite it.
  EXPECT_EQ(fields.text.find("Handler type"), std::string::npos);

  // An iloc of version 3 is passed over, and the walk goes on with the item information.
  const std::size_t iloc = heif.find("iloc");
  ASSERT_NE(iloc, std::string::npos);
  std::string newer = heif;
  // find() gives the position of the type, so 4 bytes on is the first payload byte, which holds
  // the version.
  newer[iloc + 4] = 3;
  const WalkResult skipped = walk(write("v3.heic", newer), kBoxListingMode, kPlainListing, true);
  EXPECT_EQ(skipped.status, 0);
  EXPECT_NE(skipped.text.find("\t\tMoviebox version too high, skipped moviebox\r"),
            std::string::npos)
      << skipped.text;
  EXPECT_EQ(skipped.text.find("iloc itemID"), std::string::npos);
  // The item information comes from a later box, so finding it proves the walk moved on by the
  // size of the skipped iloc.
  EXPECT_NE(skipped.text.find("Item type: hvc1\r"), std::string::npos);

  // Minor version bytes 20 05 03 00, a zero compatible brand left out.
  const std::string typed =
      box("ftyp", "qt  " + std::string("\x20\x05\x03\x00", 4) + "qt  " + std::string(4, '\0')) +
      box("moov", box("udta", std::string(4, '\0')));
  const WalkResult version =
      walk(write("version.mov", typed), kBoxListingMode, kPlainListing, true);
  // The sizes follow from the bytes: ftyp is 8 + 4 + 4 + 4 + 4 = 24, udta is 8 + 4 = 12, and moov
  // is 8 + 12 = 20. The version bytes are read as hexadecimal digits, so 20 05 gives 2005. The
  // four zero bytes in udta are too few for a box header and are reported as a terminator.
  EXPECT_EQ(version.text, "Moviebox ftyp of size: 24\r"
                          "\tMayor brand: qt  \r"
                          "\tMinor version: 2005.3.0\r"
                          "\tCompatible brand: qt  \r"
                          "Moviebox moov of size: 20\r"
                          "\tMoviebox udta of size: 12\r"
                          "\t\tTerminating historical 32-bit integer (value = 0)\r");
  // Without the verbose flag, the same file gives its box lines alone.
  EXPECT_EQ(walk(write("version.mov", typed), kBoxListingMode).text,
            "Moviebox ftyp of size: 24\rMoviebox moov of size: 20\r\tMoviebox udta of size: 12\r");

  const fs::path movie = ffmpeg("track.mp4", {"-c:v", "mpeg4"});
  const WalkResult tracks = walk(movie, kBoxListingMode, kPlainListing, true);
  EXPECT_NE(tracks.text.find("\tMoviebox trak of size: "), std::string::npos);
  EXPECT_NE(tracks.text.find("\t\t--- Track 1 ---\r\t\tMoviebox tkhd"), std::string::npos)
      << tracks.text;
  EXPECT_NE(tracks.text.find("\t\t--- End track 1 ---\r"), std::string::npos);
  // Position 0 means that the track heading opens the text, and in this mode it has no tabs before
  // it.
  EXPECT_EQ(walk(movie, kAllMetadataMode, 0, true).text.find("--- Track 1 ---\r"), 0u);
}

TEST_F(MovieBoxWalker, KeyedMetadataAndLocations) {
  const fs::path mov =
      ffmpeg("keys.mov",
             {"-c:v", "mpeg4", "-movflags", "use_metadata_tags", "-metadata",
              "com.apple.quicktime.location.ISO6709=+48.8577+002.2950+035.000/", "-metadata",
              "com.apple.quicktime.make=Acme", "-metadata", "com.apple.quicktime.model=Cam 1"});
  const WalkResult listing = walk(mov, kBoxListingMode, kPlainListing, true);
  EXPECT_NE(listing.text.find("mdta com.apple.quicktime.location.ISO6709\r"), std::string::npos);
  // Entries in the item list are typed by key number, so ID1 refers to the first entry of the keys
  // box; the verbose line checked next gives the key's name.
  EXPECT_NE(listing.text.find("Moviebox ID1 of size: "), std::string::npos);
  EXPECT_NE(listing.text.find("\t(for key: mdta - com.apple.quicktime.make)\r"), std::string::npos);
  const WalkResult xml = walk(mov, kBoxListingMode, kXmlListing);
  // The XML form writes the numbered type in lower case, unlike the plain listing.
  EXPECT_NE(xml.text.find("<type>id1</type>"), std::string::npos);
  EXPECT_TRUE(xml.text.starts_with("<movie>\r   <box>\r"));
  EXPECT_TRUE(xml.text.ends_with("   </box>\r</movie>\r"));

  const WalkResult all = walk(mov, kAllMetadataMode);
  // Degrees are split by sixties: 0.8577 x 60 = 51.462 minutes, and 0.462 x 60 = 27.72 seconds.
  // For the longitude, 0.295 x 60 = 17.7 and 0.7 x 60 = 42.00. The bytes C2 B0 are the degree sign
  // in UTF-8.
  EXPECT_NE(all.text.find("GPS Location: +48.8577 +002.2950 +035.000\rLatitude: 48\xC2\xB0 51' "
                          "27.72\" N\rLongitude: 2\xC2\xB0 17' 42.00\" E\rHeight: 35.00 m\r"),
            std::string::npos)
      << all.text;
  EXPECT_NE(all.text.find("Make: Acme\r"), std::string::npos);
  EXPECT_NE(all.text.find("Model: Cam 1\r"), std::string::npos);

  // Form 0 gives the same text as the decimal form. A query for one value returns it bare, without
  // a label or a closing carriage return, so the texts are compared whole.
  const struct {
    int32_t form;
    const char *text;
  } locations[] = {
      {0, "+48.8577 +002.2950 +035.000"},
      {kDecimalLocation, "+48.8577 +002.2950 +035.000"},
      {kIso6709Location, "+48.8577+002.2950+035.000/"},
      {kDegreesLocation, "48\xC2\xB0 51' 27.72\" N, 2\xC2\xB0 17' 42.00\" E, 35.00 m"}};
  for (const auto &location : locations) {
    SCOPED_TRACE(location.form);
    const WalkResult query = walk(mov, kLocationMode, location.form);
    EXPECT_EQ(query.status, 0);
    EXPECT_EQ(query.text, location.text);
  }
  // A key the movie does not hold: nothing printed, the walk at the end of the file.
  const WalkResult missing = walk(mov, kCreationDateMode);
  // A found key answers 0, as the location queries above do, so a caller can tell a missing key
  // from an empty value by the status.
  EXPECT_EQ(missing.status, kEndOfFileError);
  EXPECT_EQ(missing.text, "");
}

TEST_F(MovieBoxWalker, ItemNamesAndValuesEqualFfprobeTags) {
  const fs::path mp4 = ffmpeg("items.mp4", {"-c:v", "mpeg4", "-metadata", "title=Hello",
                                            "-metadata", "artist=Someone", "-metadata",
                                            "comment=A note", "-metadata", "track=3/12"});
  const WalkResult all = walk(mp4, kAllMetadataMode);
  const std::string tags =
      media_test::runTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                           "default=nw=1", mp4.string()});
  // Makes sure ffmpeg really stored the title, so that a failure in the next check points to the
  // walker.
  EXPECT_NE(tags.find("TAG:title=Hello"), std::string::npos) << tags;
  EXPECT_NE(all.text.find("Title: Hello\r"), std::string::npos) << all.text;
  EXPECT_NE(all.text.find("Artist: Someone\r"), std::string::npos);
  EXPECT_NE(all.text.find("Comment: A note\r"), std::string::npos);
  // The pair given as 3/12 is printed in words, not in the form it was passed to ffmpeg.
  EXPECT_NE(all.text.find("Track number: 3 of 12\r"), std::string::npos);
}

TEST_F(MovieBoxWalker, MovieHeaderFillsTimeScaleAndMark) {
  const fs::path mp4 = ffmpeg("plain.mp4", {"-c:v", "mpeg4", "-video_track_timescale", "600"});
  const WalkResult header = walk(mp4, kMovieHeaderMode);
  EXPECT_EQ(header.status, 0);
  // This mode prints nothing; its results come back in the properties.
  EXPECT_EQ(header.text, "");
  const std::string scale =
      media_test::runTool({"exiftool", "-s3", "-n", "-TimeScale", mp4.string()});
  // The expected scale is read from the file with exiftool, because the 600 above is set for the
  // video track and need not be the movie header's scale. The -n option keeps the value a plain
  // number that stoi can read.
  EXPECT_EQ(header.properties.timeScale, std::stoi(scale));
  EXPECT_EQ(header.properties.computeCurrentTimecode, 1);
}

TEST_F(MovieBoxWalker, CraftedFilesEndCleanly) {
  const fs::path mp4 = ffmpeg("base.mp4", {"-c:v", "mpeg4"});
  const std::string movie = tbx_test::readFile(mp4);
  // A JPEG holds no ftyp or moov: -4290 and an empty text.
  const WalkResult jpeg =
      walk(write("a.jpg", "\xFF\xD8\xFF\xE0 not a movie at all"), kBoxListingMode);
  EXPECT_EQ(jpeg.status, kNoMovieBoxesError);
  EXPECT_EQ(jpeg.text, "");
  // A last top-level box of size 0, and a 64-bit size.
  const std::string zero = movie + std::string("\0\0\0\0skip", 8) + "tail bytes";
  EXPECT_TRUE(walk(write("zero.mp4", zero), kBoxListingMode)
                  .text.ends_with("Moviebox skip of size: 0 = till end of file\r"));
  // The XML size field holds a number even for a box that runs to the end: 2^63 - 1, the largest
  // signed 64-bit value.
  EXPECT_NE(walk(write("zero.mp4", zero), kBoxListingMode, kXmlListing)
                .text.find("<size>9223372036854775807</size>"),
            std::string::npos);
  // A size field of 1 means that the real size is in the 8 bytes after the type. Here it is 0x14 =
  // 20: a header of 16 bytes and the 4 bytes of "wide". The explicit length keeps the zero bytes
  // in the string.
  const std::string wide = movie + std::string("\0\0\0\1free\0\0\0\0\0\0\0\x14wide", 20);
  EXPECT_NE(walk(write("wide.mp4", wide), kBoxListingMode).text.find("Moviebox free of size: 20\r"),
            std::string::npos);
  // 100,000 nested containers end without exhausting the stack.
  constexpr uint32_t kDepth = 100000;
  std::string nested;
  // Each header's size covers all the headers after it: the first trak is 800,000 bytes and the
  // last is 8, an empty box. Every box thus fits exactly in its parent, and depth is the only
  // thing being tested.
  for (uint32_t depth = 0; depth < kDepth; ++depth)
    nested += header32(8 * (kDepth - depth), "trak");
  const WalkResult deep =
      walk(write("deep.mp4", box("ftyp", "isom") + box("moov", nested)), kBoxListingMode);
  EXPECT_EQ(deep.status, 0);
  // Children overrunning their parent: the parent ends where it ends.
  const std::string overrun =
      box("ftyp", "isom") + box("moov", std::string("\0\0\x10\0trak", 8)) + box("free", "");
  // The trak claims 0x1000 = 4096 bytes inside a moov with a payload of 8. A walker that trusted
  // this size would jump past the free box, which must still be listed at the top level.
  const WalkResult cut = walk(write("cut.mp4", overrun), kBoxListingMode);
  EXPECT_EQ(cut.status, 0);
  EXPECT_NE(cut.text.find("\rMoviebox free of size: 8\r"), std::string::npos) << cut.text;
  // A data box whose first byte is 1, and payloads too short for their fields.
  const std::string keyed =
      box("ftyp", "isom") +
      box("moov", box("meta", box("ilst", box(std::string("\0\0\0\1", 4),
                                              box("data", std::string("\1\0\0\1\0\0\0\0x", 9))))));
  EXPECT_EQ(walk(write("data.mp4", keyed), kAllMetadataMode).status, kCorruptExifEntryError);
  const std::string keyOne("\0\0\0\1", 4);
  const struct {
    const char *name;
    std::string moovPayload;
  } shortPayloads[] = {
      {"data", box("meta", box("ilst", box(keyOne, box("data", "ab"))))},
      {"hdlr", box("meta", box("hdlr", "ab"))},
      {"keys", box("meta", box("keys", "ab"))},
      {"iloc", box("meta", box("iloc", "ab"))},
      {"infe", box("meta", box("iinf", std::string("\0\0\0\0\0\1", 6) + box("infe", "ab")))},
      {"3GPP text", box("udta", box("titl", "ab"))},
      {"QuickTime text", box("udta", box("\xA9nam", "ab"))},
  };
  for (const auto &shortPayload : shortPayloads) {
    SCOPED_TRACE(shortPayload.name);
    const std::string shortBox = box("ftyp", "isom") + box("moov", shortPayload.moovPayload);
    EXPECT_EQ(walk(write("short.mp4", shortBox), kBoxListingMode, kPlainListing, true).status,
              kShortBoxPayloadError);
  }
  // The file type is checked without the verbose flag as well, unlike the cases above, which ask
  // for verbose lines.
  EXPECT_EQ(walk(write("ftyp.mp4", box("ftyp", "ab")), kBoxListingMode).status,
            kShortBoxPayloadError);
  // A keys entry of size 0 ends the key listing.
  const std::string keys =
      box("ftyp", "isom") +
      box("moov", box("meta", box("keys", std::string("\0\0\0\0\0\0\0\2\0\0\0\0mdta", 16))));
  // The entry's size is the step to the next one, so a size of 0 would never advance. The count of
  // 2 is not met, yet this ends the listing without an error.
  EXPECT_EQ(walk(write("keys.mp4", keys), kBoxListingMode).status, 0);
  // An mvhd box above 2000 bytes.
  const std::string large = box("ftyp", "isom") + box("moov", box("mvhd", std::string(2001, '\0')));
  // With 2001 bytes the payload is one byte above the limit.
  EXPECT_EQ(walk(write("mvhd.mp4", large), kMovieHeaderMode).status, kMovieHeaderTooLargeError);
}

// Item locations whose counts ask for more than the box holds are damaged boxes: a few hundred
// bytes once asked for billions of listing lines. What was listed before the damage stays.
TEST_F(MovieBoxWalker, ItemLocationCountsAreHeldToTheBox) {
  // Wraps an iloc payload in the smallest image the tests need. The four zero bytes before hdlr
  // are the version field of meta, and "pict" is the handler type.
  const auto heif = [](const std::string &ilocPayload) {
    return box("ftyp", std::string("heic\0\0\0\0mif1", 12)) +
           box("meta", std::string(4, '\0') +
                           box("hdlr", std::string(8, '\0') + "pict" + std::string(12, '\0')) +
                           box("iloc", ilocPayload));
  };
  const std::string versionOne("\1\0\0\0", 4), versionTwo("\2\0\0\0", 4);
  // Each half byte gives the width of a field: 0x44 means 4-byte offsets and 4-byte lengths, and
  // the zero byte after it means no base offset.
  const std::string noFieldSizes("\0\0", 2), fourByteFields("\x44\0", 2);
  // Version 1 items: id, construction method, data reference, extent count (base offset of 0
  // bytes); each extent an offset and a length of four bytes each.
  const auto item = [](uint16_t id, uint16_t extents, const std::string &extentBytes) {
    // bigEndian() gives 4 bytes, and substr(2) keeps the low two for the 16-bit fields. An item
    // without extent bytes is thus 2 + 4 + 2 = 8 bytes.
    return bigEndian(id).substr(2) + std::string(4, '\0') + bigEndian(extents).substr(2) +
           extentBytes;
  };
  std::string manyItems;
  // These 14 items take 112 bytes but ask for 14 x 65,535 = 917,490 extents. As each extent takes
  // no bytes, running out of data would never stop the loop, so the count itself has to be
  // checked.
  for (uint16_t id = 1; id <= 14; ++id)
    manyItems += item(id, 0xFFFF, "");
  const std::string extent = bigEndian(100) + bigEndian(20);
  const struct {
    const char *name;
    std::string payload;
    int32_t status;
    // Extents of complete items stay listed when a later item is missing, hence 2 for the third
    // case. An item whose own extents do not fit lists none of them, hence 0 for the fourth. A
    // single extent of no bytes is valid, as the last case shows.
    std::size_t extentLines;
  } cases[] = {
      {"65,535 extents of no bytes in each of 14 items",
       versionOne + noFieldSizes + std::string("\xFF\xFF", 2) + manyItems, kShortBoxPayloadError,
       0},
      {"2^32 - 1 items",
       versionTwo + noFieldSizes + bigEndian(0xFFFFFFFF) + bigEndian(1) + std::string(6, '\0'),
       kShortBoxPayloadError, 0},
      {"three items announced, two present",
       versionOne + fourByteFields + bigEndian(3).substr(2) + item(1, 1, extent) +
           item(2, 1, extent),
       kShortBoxPayloadError, 2},
      {"two extents announced, one present",
       versionOne + fourByteFields + bigEndian(1).substr(2) + item(1, 2, extent),
       kShortBoxPayloadError, 0},
      {"two extents that fit",
       versionOne + fourByteFields + bigEndian(1).substr(2) + item(1, 2, extent + extent), 0, 2},
      {"one extent of no bytes an item",
       versionOne + noFieldSizes + bigEndian(2).substr(2) + item(1, 1, "") + item(2, 1, ""), 0, 2},
  };
  // Within this loop, item is a test case and hides the lambda of the same name.
  for (const auto &item : cases) {
    SCOPED_TRACE(item.name);
    const WalkResult result =
        walk(write("items.heic", heif(item.payload)), kBoxListingMode, kPlainListing, true);
    EXPECT_EQ(result.status, item.status);
    std::size_t lines = 0;
    for (std::size_t at = result.text.find("iloc extent offset: "); at != std::string::npos;
         at = result.text.find("iloc extent offset: ", at + 1))
      ++lines;
    // The message is cut to 2000 characters so that a runaway listing cannot flood the test
    // output.
    EXPECT_EQ(lines, item.extentLines) << result.text.substr(0, 2000);
  }
}

} // namespace
