// Movie metadata as the box walker prints it: item names and values, user-data texts, keyed
// values inside tracks, one-value queries, the XMP search and the movie header, over movies that
// ffmpeg and exiftool write and boxes the test changes or builds, compared with ffprobe and
// exiftool where they read the same thing.
#include "tests/fileplugin/media/movies/MovieTestSupport.h"

#include "fileplugin/core/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace varnel;
using namespace movie_test;
namespace fs = std::filesystem;

// Takes off only trailing line ends, because the tools finish their output with one. Spaces at the
// end stay, as they may belong to the value.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// A whole line of the walker's output: at its start or after a CR, and ended by a CR.
bool hasLine(const std::string &text, const std::string &line) {
  // The CR on both sides makes the match exact: "Track number: 3" is not found in "Track number: 3
  // of 12", and "Title: x" is not found inside a longer label that ends in "Title".
  return text.starts_with(line + "\r") || text.find("\r" + line + "\r") != std::string::npos;
}

// nw=1 drops the section wrappers and nk=1 the key, so only the value is left. A tag that is not
// in the file gives an empty string, which callers have to rule out themselves.
std::string ffprobeTag(const fs::path &file, const std::string &tag) {
  return trimmed(
      media_test::runTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=" + tag, "-of",
                           "default=nw=1:nk=1", file.string()}));
}

// -s3 prints the bare value. -n turns off exiftool's print conversion, which suits comparisons of
// numbers; pass false to get the readable form, such as coordinates in degrees.
std::string exiftoolValue(const fs::path &file, const std::string &tag, bool numeric = true) {
  std::vector<std::string> argv = {"exiftool", "-s3"};
  if (numeric)
    argv.push_back("-n");
  argv.push_back("-" + tag);
  argv.push_back(file.string());
  return trimmed(media_test::runTool(argv));
}

// A movie of the given moov payload behind a QuickTime file type.
std::string movieOf(const std::string &moovPayload) {
  // The file type payload is the major brand, a zero minor version and one compatible brand, 12
  // bytes in all. The moov box follows it directly, with no media data.
  return box("ftyp", "qt  " + std::string(4, '\0') + "qt  ") + box("moov", moovPayload);
}

// A meta box with the keys and the ilst entries (key number, data box).
std::string keyedMeta(const std::vector<std::string> &keys,
                      const std::vector<std::pair<uint32_t, std::string>> &items) {
  // The keys payload starts with a zero version and flags word and the number of keys. Each key is
  // then a box whose type is the namespace mdta and whose payload is the key's name.
  std::string keyEntries = std::string(4, '\0') + bigEndian(static_cast<uint32_t>(keys.size()));
  for (const std::string &key : keys)
    keyEntries += box("mdta", key);
  std::string list;
  // An item's type field holds the number of its key instead of four characters. Numbers count
  // from 1 in the order of the keys, so {2, data} belongs to keys[1].
  for (const auto &[number, data] : items)
    list += box(bigEndian(number), data);
  // This meta box begins directly with its hdlr, the QuickTime form without a version word. In the
  // hdlr the handler type mdta sits at payload offset 8, after two zero words.
  return box("meta", box("hdlr", std::string(8, '\0') + "mdta" + std::string(12, '\0')) +
                         box("keys", keyEntries) + box("ilst", list));
}

using MovieMetadata = MovieFixture;

TEST_F(MovieMetadata, ItemsOfAnMp4WithCoverArtEqualFfprobeTags) {
  const fs::path cover = ffmpeg("cover.jpg", {"-frames:v", "1"});
  // The fixture's test picture is input 0 and the cover is input 1, so both are mapped and the
  // second video stream is marked as attached picture. Only the file name and the track text vary
  // between calls.
  const auto withCover = [&](const std::string &name, const std::string &track) {
    return ffmpeg(name, {"-i",
                         cover.string(),
                         "-map",
                         "0",
                         "-map",
                         "1",
                         "-c:v:0",
                         "mpeg4",
                         "-c:v:1",
                         "mjpeg",
                         "-disposition:v:1",
                         "attached_pic",
                         "-metadata",
                         "title=Hello",
                         "-metadata",
                         "artist=Someone",
                         "-metadata",
                         "comment=A note",
                         "-metadata",
                         "track=" + track});
  };
  const fs::path mp4 = withCover("items.mp4", "3/12");
  const std::string all = walk(mp4, kAllMetadataMode).text;
  const struct {
    const char *tag, *name;
  } items[] = {{"title", "Title"}, {"artist", "Artist"}, {"comment", "Comment"}};
  for (const auto &item : items) {
    SCOPED_TRACE(item.tag);
    const std::string value = ffprobeTag(mp4, item.tag);
    // An empty answer from ffprobe would reduce the next check to a search for a bare label, so it
    // has to fail here first.
    EXPECT_FALSE(value.empty());
    EXPECT_TRUE(hasLine(all, std::string(item.name) + ": " + value)) << all;
  }
  // The walker words the pair differently from ffprobe, so the two cannot be compared directly.
  // This confirms that the file really holds 3/12 before the walker's own wording is checked.
  EXPECT_EQ(ffprobeTag(mp4, "track"), "3/12");
  EXPECT_TRUE(hasLine(all, "Track number: 3 of 12")) << all;
  EXPECT_TRUE(hasLine(all, "CoverArt: <JPEG />")) << all;
  // The listing names the items and does not enter them: only keyed items show their data.
  const std::string listing = walk(mp4, kBoxListingMode).text;
  // There is one tab for each enclosing box, here moov, udta, meta and ilst. The type's single
  // byte A9 is printed as the two UTF-8 bytes C2 A9.
  EXPECT_NE(listing.find("\t\t\t\tMoviebox \xC2\xA9nam of size: "), std::string::npos) << listing;
  EXPECT_EQ(listing.find("data"), std::string::npos);

  // A total of 0 is left out; the track number is its low byte (300 shows 44).
  EXPECT_TRUE(hasLine(walk(withCover("three.mp4", "3"), kAllMetadataMode).text, "Track number: 3"));
  // 300 is 0x012C, and its low byte 0x2C is 44.
  EXPECT_TRUE(
      hasLine(walk(withCover("many.mp4", "300"), kAllMetadataMode).text, "Track number: 44"));
}

TEST_F(MovieMetadata, QuickTimeAndThreeGppUserDataTexts) {
  const fs::path mov = ffmpeg(
      "texts.mov", {"-c:v", "mpeg4", "-metadata", "title=Hello", "-metadata", "comment=A note"});
  const std::string all = walk(mov, kAllMetadataMode).text;
  EXPECT_NE(all.find("Title: " + ffprobeTag(mov, "title") + "\r"), std::string::npos) << all;
  // The comment given to ffmpeg comes out as Description in a MOV file, while the MP4 items in the
  // test above show it as Comment.
  EXPECT_NE(all.find("Description: A note\r"), std::string::npos) << all;
  const WalkResult verbose = walk(mov, kBoxListingMode, kPlainListing, true);
  EXPECT_NE(verbose.text.find("\t\t\tTitle: Hello\r"), std::string::npos) << verbose.text;

  // No writer makes a ©enc text: the software text ©swr, renamed, stands in for it.
  const std::string encoder = ffprobeTag(mov, "encoder");
  // With no encoder text there would be nothing to rename, and the expected text below would
  // shrink to a lone CR.
  ASSERT_FALSE(encoder.empty());
  // The literal is split because a hex escape takes every hex digit that follows, and the e of enc
  // is one. Old and new type are both four bytes, so no box size or offset in the file changes.
  const fs::path encoded = write("encoded.mov", patched(tbx_test::readFile(mov), "\xA9swr",
                                                        "\xA9"
                                                        "enc"));
  const WalkResult encodedBy = walk(encoded, kEncodedByMode);
  EXPECT_EQ(encodedBy.text, encoder + "\r");
  // The unchanged file has the same text under ©swr, which this mode must not take for an
  // encoded-by text.
  EXPECT_EQ(walk(mov, kEncodedByMode).text, "");

  // ffmpeg writes the 3GPP title in English; the same box in und shows no language.
  const fs::path threeGpp =
      ffmpeg("titles.3gp", {"-c:v", "h263", "-s", "176x144", "-metadata", "title=Hello"});
  const std::string english = tbx_test::readFile(threeGpp);
  // After the version word comes the language, three letters of five bits each, counted from a =
  // 1. 0x15C7 splits into 5, 14, 7, which is eng; 0x55C4 below splits into 21, 14, 4, which is
  // und.
  const std::string titl = std::string(4, '\0') + "\x15\xC7" + "Hello";
  EXPECT_NE(walk(threeGpp, kAllMetadataMode).text.find("Title (eng): Hello\r"), std::string::npos)
      << walk(threeGpp, kAllMetadataMode).text;
  const fs::path undetermined =
      write("und.3gp", patched(english, titl, std::string(4, '\0') + "\x55\xC4" + "Hello"));
  const std::string und = walk(undetermined, kAllMetadataMode).text;
  EXPECT_NE(und.find("Title: Hello\r"), std::string::npos) << und;
  EXPECT_EQ(und.find("(und)"), std::string::npos);
  EXPECT_NE(walk(threeGpp, kBoxListingMode, kPlainListing, true)
                .text.find("\t\tLangText \t\t\t3GPP_UserData Title (eng): Hello\r"),
            std::string::npos)
      << walk(threeGpp, kBoxListingMode, kPlainListing, true).text;
}

TEST_F(MovieMetadata, ValuesByWellKnownTypeAndNames) {
  // Each item tries one naming or value rule. Type 1 is text, 2 is UTF-16, 21 a signed big-endian
  // integer as long as its value, and 23 a 32-bit float. So FF FE gives -2, 01 00 00 gives 65536
  // and 3F C0 00 00 gives 1.5. The single byte 0x85 of type 0 is read as signed too, 133 - 256 =
  // -123. Values with zero bytes need an explicit length, or the string would end at the first
  // one.
  const std::string list = box("ABCD", dataBox(1, "plain")) +
                           box("a\x01"
                               "bc",
                               dataBox(1, "control")) +
                           box("\xA9"
                               "nam",
                               dataBox(21, "\xFF\xFE")) +
                           box("\xA9"
                               "ART",
                               dataBox(21, std::string("\x01\0\0", 3))) +
                           box("\xA9"
                               "cmt",
                               dataBox(2, std::string("\0H\0\xE9", 4))) +
                           box("tmpo", dataBox(0, "\x85")) +
                           box("rate", dataBox(23, std::string("\x3F\xC0\0\0", 4))) +
                           box("desc", dataBox(99, "x"));
  // Unlike keyedMeta, this meta box starts with a version word, the MP4 form. Its hdlr is all zero
  // and names no handler, and the items are still printed by their box types.
  const fs::path file = write(
      "values.mp4",
      movieOf(box("udta", box("meta", std::string(4, '\0') + box("hdlr", std::string(20, '\0')) +
                                          box("ilst", list)))));
  const WalkResult all = walk(file, kAllMetadataMode);
  // This mode collects until the file runs out, so the end of file status comes together with
  // complete text. The box listing further down ends with 0 instead.
  EXPECT_EQ(all.status, kEndOfFileError);
  EXPECT_EQ(all.text, "'ABCD': plain\r"
                      "'a\\x01bc': control\r"
                      "Title: -2\r"
                      "Artist: 65536\r"
                      "Comment: <UTF16 value=\"H\xC3\xA9\" />\r"
                      "Beats per minute: -123\r"
                      "Rating percent: 1.500000\r"
                      "Description: <UNKNOWN_DATA_VALUE_TYPE />\r");

  // A box of type 0 lists as <NULL>; a keyed item without a keys table has no key.
  const fs::path keyless = write(
      "keyless.mov", movieOf(box(std::string(4, '\0'), "") +
                             box("meta", box("ilst", box(bigEndian(1), dataBox(1, "Acme"))))));
  const WalkResult listing = walk(keyless, kBoxListingMode, kPlainListing, true);
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.text.find("\tMoviebox <NULL> of size: 8\r"), std::string::npos) << listing.text;
  // The value is printed first and the missing key is reported on its own line after it, both at
  // the same depth, so an item without a key does not lose its data.
  EXPECT_NE(listing.text.find("\t\t\t\t\tdata: Acme\r\t\t\t\t\t<no key found />\r"),
            std::string::npos)
      << listing.text;
}

TEST_F(MovieMetadata, KeyedValuesInsideTracksAndQueries) {
  const std::string location = "+48.8577+002.2950+035.000/";
  // The location has no altitude here, which is why the texts below expect a height of 0.00 m.
  const std::string trackMeta =
      keyedMeta({"com.apple.quicktime.make", "com.apple.quicktime.location.ISO6709"},
                {{1, dataBox(1, "Acme")}, {2, dataBox(1, "+48.8577+002.2950/")}});
  // Two items share key 1, so the creation date query has a second match that it must not reach.
  const std::string movieMeta =
      keyedMeta({"com.apple.quicktime.creationdate", "com.apple.quicktime.model"},
                {{1, dataBox(1, "2024-05-01T10:00:00+0200")},
                 {1, dataBox(1, "second")},
                 {2, dataBox(1, "Cam 1")}});
  // The first track holds only an empty free box. It still counts, so the values of the next one
  // must be labelled track 2, which shows that tracks are numbered by position and not by whether
  // they carry metadata.
  const fs::path file = write(
      "tracks.mov", movieOf(box("trak", box("free", "")) + box("trak", trackMeta) + movieMeta));
  const std::string all = walk(file, kAllMetadataMode).text;
  EXPECT_NE(all.find("Make (track 2): Acme\r"), std::string::npos) << all;
  // The fraction of a degree is split by 60 twice: 0.8577 * 60 = 51.462 gives 51 minutes, and
  // 0.462 * 60 gives 27.72 seconds. In the same way 2.2950 becomes 2 degrees, 17 minutes and 42.00
  // seconds.
  EXPECT_NE(all.find("GPS Location (track 2): +48.8577 +002.2950\rLatitude: 48\xC2\xB0 51' "
                     "27.72\" N\rLongitude: 2\xC2\xB0 17' 42.00\" E\rHeight: 0.00 m\r"),
            std::string::npos)
      << all;
  // The movie's own meta box comes after both tracks, so the track number must not carry over into
  // its lines. Looking for the CR in front and the bare label proves that no "(track 2)" was
  // added.
  EXPECT_NE(all.find("\rModel: Cam 1\r"), std::string::npos) << all;

  // The creation date: the first match ends the walk, the value alone.
  const WalkResult date = walk(file, kCreationDateMode);
  EXPECT_EQ(date.status, 0);
  EXPECT_EQ(date.text, "2024-05-01T10:00:00+0200");
  // The only location in this file is inside the second track, yet the query finds it. It prints
  // one line without a label or track number, unlike the listing of all metadata.
  const WalkResult located = walk(file, kLocationMode, kDegreesLocation);
  EXPECT_EQ(located.text, "48\xC2\xB0 51' 27.72\" N, 2\xC2\xB0 17' 42.00\" E, 0.00 m");

  // The degrees of format 3 are exiftool's, for the same location written by ffmpeg.
  const fs::path mov =
      ffmpeg("keys.mov", {"-c:v", "mpeg4", "-movflags", "use_metadata_tags", "-metadata",
                          "com.apple.quicktime.location.ISO6709=" + location});
  std::string degrees = exiftoolValue(mov, "GPSCoordinates", false);
  // exiftool writes "48 deg 51'" where the walker writes the degree sign directly after the
  // number. Each pass removes one " deg", so the search from the start ends once none is left.
  for (std::size_t at; (at = degrees.find(" deg")) != std::string::npos;)
    degrees.replace(at, 4, "\xC2\xB0");
  const std::string ours = walk(mov, kLocationMode, kDegreesLocation).text;
  // If " E, " were missing, npos + 4 would wrap around to 3 and the comparison below would look at
  // three characters only.
  ASSERT_NE(degrees.find(" E, "), std::string::npos) << degrees;
  // Only latitude and longitude are compared, up to and including " E, ". The altitude that
  // follows is checked against the walker's own form, 35.00 m.
  EXPECT_EQ(ours.substr(0, ours.find(" E, ") + 4), degrees.substr(0, degrees.find(" E, ") + 4));
  EXPECT_EQ(ours.substr(ours.find(" E, ") + 4), "35.00 m");
  EXPECT_EQ(walk(mov, kLocationMode, kIso6709Location).text, location);
}

TEST_F(MovieMetadata, XmpPacketsOfMp4AndMov) {
  // The fixture checks only for ffmpeg, while the packets in this test are written by exiftool.
  ASSERT_TRUE(tbx_test::havePeer("exiftool"));
  const fs::path plain = ffmpeg("plain.mp4", {"-c:v", "mpeg4", "-metadata", "title=Hello"});
  EXPECT_EQ(walk(plain, kXmpSearchMode).status, kEndOfFileError);
  EXPECT_EQ(walk(plain, kXmpSearchMode).text, "");

  const auto withXmp = [&](const std::string &name) {
    const fs::path file = ffmpeg(name, {"-c:v", "mpeg4", "-metadata", "title=Hello"});
    // The packet is added in place. -overwrite_original keeps exiftool from leaving a backup copy
    // beside the file.
    media_test::runTool(
        {"exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=Bonjour", file.string()});
    return file;
  };
  // EF BB BF is the UTF-8 byte order mark inside the packet's begin attribute. exiftool puts it in
  // single quotes; the double-quoted variant has the same length, so it can be patched in without
  // moving any box.
  const std::string singleQuoted = "<?xpacket begin='\xEF\xBB\xBF'";
  const std::string doubleQuoted = "<?xpacket begin=\"\xEF\xBB\xBF\"";
  for (const char *name : {"uuid.mp4", "udta.mov"}) {
    SCOPED_TRACE(name);
    const fs::path file = withXmp(name);
    const std::string bytes = tbx_test::readFile(file);
    const WalkResult found = walk(file, kXmpSearchMode);
    EXPECT_EQ(found.status, 0);
    EXPECT_TRUE(found.text.starts_with(singleQuoted)) << found.text;
    EXPECT_NE(found.text.find("Bonjour"), std::string::npos);
    // The text ends exactly at the packet's closing mark, with no CR or padding after it.
    EXPECT_TRUE(found.text.ends_with("<?xpacket end='w'?>")) << found.text;
    // A double-quoted mark is made visible; without a file type the path search finds it too.
    const std::string marked = patched(bytes, singleQuoted, doubleQuoted);
    EXPECT_TRUE(walk(write("marked.mov", marked), kXmpSearchMode)
                    .text.starts_with("<?xpacket begin=\"0xEFBBBF\""));
    if (std::string(name).ends_with(".mov")) {
      ASSERT_NE(bytes.find("XMP_"), std::string::npos);
      // Renaming ftyp to free keeps the box and its size, so the file starts with a box that says
      // nothing about its type. The moov box stays where it was.
      const WalkResult untyped =
          walk(write("untyped.mov", patched(bytes, "ftyp", "free")), kXmpSearchMode);
      EXPECT_EQ(untyped.status, 0);
      EXPECT_TRUE(untyped.text.starts_with(singleQuoted));
    }
  }
}

TEST_F(MovieMetadata, MovieHeaderVersionsEqualExiftool) {
  const fs::path mov = ffmpeg("header.mov", {"-c:v", "mpeg4"});
  std::string bytes = tbx_test::readFile(mov);
  // This finds the type field, so the payload starts 4 bytes later and the current time lies at
  // mvhd + 4 + 92.
  const std::size_t mvhd = bytes.find("mvhd");
  ASSERT_NE(mvhd, std::string::npos);
  // The current time (payload offset 92) set to 1.5 s at the movie's time scale.
  const WalkResult header = walk(mov, kMovieHeaderMode);
  ASSERT_GT(header.properties.timeScale, 0);
  // The time is stored in units of the time scale: at 1000 units a second, 1.5 s is 1000 * 3 / 2 =
  // 1500.
  bytes.replace(mvhd + 4 + 92, 4,
                bigEndian(static_cast<uint32_t>(header.properties.timeScale) * 3 / 2));
  const fs::path current = write("current.mov", bytes);
  const WalkResult read = walk(current, kMovieHeaderMode);
  EXPECT_EQ(read.status, 0);
  // This mode reports only through the properties record and must not write to the output.
  EXPECT_EQ(read.text, "");
  EXPECT_EQ(read.properties.computeCurrentTimecode, 1);
  EXPECT_EQ(read.properties.timeScale, std::stoi(exiftoolValue(current, "TimeScale")));
  // exiftool gives the current time in seconds, so the units are divided by the scale. The cast
  // keeps the fraction, which integer division would drop: 1500 / 1000 would be 1.
  EXPECT_DOUBLE_EQ(static_cast<double>(read.properties.currentTime) / read.properties.timeScale,
                   std::stod(exiftoolValue(current, "CurrentTime")));

  // Version 1: the time scale after two 64-bit times, no current time; version 2 clears the mark.
  const std::string versionOne = std::string("\x01\0\0\0", 4) + std::string(16, '\0') +
                                 bigEndian(600) + std::string(8, '\0') + std::string(80, '\0');
  const fs::path one = write("one.mov", movieOf(box("mvhd", versionOne)));
  const WalkResult wide = walk(one, kMovieHeaderMode);
  EXPECT_EQ(wide.properties.timeScale, 600);
  EXPECT_EQ(wide.properties.currentTime, 0);
  EXPECT_EQ(wide.properties.computeCurrentTimecode, 1);
  // exiftool reads the hand-built header as well, which confirms that the time scale sits at
  // offset 4 + 16 = 20 as version 1 wants it.
  EXPECT_EQ(std::stoi(exiftoolValue(one, "TimeScale")), 600);
  std::string versionTwo = versionOne;
  // Only the version byte differs from the header above, so the cleared mark can come from nothing
  // else.
  versionTwo[0] = 2;
  EXPECT_EQ(walk(write("two.mov", movieOf(box("mvhd", versionTwo))), kMovieHeaderMode)
                .properties.computeCurrentTimecode,
            0);
}

} // namespace
