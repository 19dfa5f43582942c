// The JPEG metadata writer over JPEGs that cjpeg, ImageMagick, exiftool and exiv2 made: each kind
// of new segment read back by exiftool, exiv2 and the plug-in's own reader, the image data kept
// byte for byte, and the codes of broken sources.
#include "fileplugin/media/metadata/JpegMetadataWriting.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/media/metadata/reading/FileMetaData.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <utility>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// Builds the form the reader prints, with carriage returns between its lines, so it serves both as
// input for the writer and as the expected text of a read. The section "##IPTC" with 80 and "Ann"
// gives "\r##IPTC 80\rAnn\r##END 80".
std::string block(const char *section, int tag, const std::string &value) {
  return std::string("\r") + section + " " + std::to_string(tag) + "\r" + value + "\r##END " +
         std::to_string(tag);
}

// The length includes its own two bytes, so "old one" with 7 bytes is written with length 9. The
// payload must not exceed 65,533 bytes.
std::string segment(uint8_t code, const std::string &payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

// The text without the pointer blocks, whose offsets depend on the writer's layout.
std::string withoutPointers(const std::string &text) {
  // The back-reference ties the number after ##END to the one that opened the block, so a match
  // cannot run into another block. Values must be all digits, as offsets are.
  static const std::regex pointer("\r##EXIF (34665|34853|40965)\r[0-9]+\r##END \\1");
  return std::regex_replace(text, pointer, "");
}

// The marker codes of a JPEG's segments up to its first scan.
std::vector<uint8_t> markersOf(const std::string &bytes) {
  std::vector<uint8_t> codes;
  // Skips the two bytes of the start marker, which has no length.
  std::size_t at = 2;
  // Four bytes are needed for a marker and its length. Anything else than FF here ends the walk,
  // and the codes found so far are returned.
  while (at + 4 <= bytes.size() && static_cast<uint8_t>(bytes[at]) == 0xFF) {
    const auto code = static_cast<uint8_t>(bytes[at + 1]);
    codes.push_back(code);
    // The scan's code is recorded before the loop ends, so a marker found before it has a
    // successor that can be read. The data behind a scan header has no length to step over.
    if (code == 0xDA)
      break;
    // The length leaves out the marker, hence the extra 2: a segment at offset 2 with length 9 is
    // followed by one at 13.
    at += 2 + ((static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]));
  }
  return codes;
}

// Everything from the first scan on: the entropy-coded data and the end of the image.
std::string scanOf(const std::string &bytes) {
  // The input must contain a scan: without one, find returns npos and substr throws.
  return bytes.substr(bytes.find("\xFF\xDA"));
}

// Sources come from real tools and results are checked by real tools, so an error shared by the
// plug-in's reader and writer does not go unnoticed.
class JpegMetadataWriting : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported
    // once by name and not as a row of odd mismatches.
    for (const char *tool : {"exiv2", "exiftool", "cjpeg", "djpeg", "jpeginfo"})
      ASSERT_TRUE(tbx_test::havePeer(tool)) << tool << " is missing: run scripts/bootstrap";
  }

  // The name must be new within a test, because a second call with it would overwrite the earlier
  // picture.
  fs::path jpeg(const std::string &name) {
    const fs::path pixmap = scratch_.root() / (name + ".ppm");
    media_test::writePortablePixmap(pixmap, 16, 8);
    const fs::path file = scratch_.root() / name;
    media_test::runTool({"cjpeg", "-outfile", file.string(), pixmap.string()});
    return file;
  }

  // Changes the file in place and returns its path, so it can be wrapped around jpeg(). The option
  // -overwrite_original keeps exiftool from leaving a backup copy beside it.
  fs::path exiftool(const fs::path &file, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"exiftool", "-q", "-overwrite_original"});
    arguments.push_back(file.string());
    media_test::runTool(arguments);
    return file;
  }

  struct Written {
    int32_t status = 0;
    fs::path file;
    std::string bytes;
    int32_t encoding = 0;
  };

  // Each call writes to a new file, so the source may be the output of an earlier call and older
  // results stay readable. The output exists and is empty before the writer gets its record.
  Written write(const fs::path &source, SetMetaDataRequest request, const std::string &utf8,
                const char *switches = "", int32_t encoding = kEncodingUtf8) {
    Written written;
    written.file = scratch_.root() / ("out-" + std::to_string(++outputs_) + ".jpg");
    tbx_test::writeFile(written.file, "");
    media_test::RecordHolder from(source);
    media_test::RecordHolder to(written.file);
    tbx::TextUniquePtr text;
    tbx_host::assignUtf8(*text, utf8);
    written.encoding = encoding;
    // The encoding goes in and out through the result, as the writer takes its address.
    written.status =
        writeJpegMetaData(request, from.get(), to.get(), switches, *text, &written.encoding);
    // Read whatever the status is, so a test can also see what a refused call had written by then.
    // Both records are still in scope here, so the data must have reached the file when the writer
    // returns.
    written.bytes = tbx_test::readFile(written.file);
    return written;
  }

  // The output decodes to the source's pixels, keeps its scan byte for byte and passes jpeginfo.
  void expectSameImage(const fs::path &source, const Written &written) {
    // Equal pixels alone would also allow the image to be compressed anew; the comparison of the
    // scans below rules that out.
    EXPECT_EQ(media_test::runTool({"djpeg", "-pnm", written.file.string()}),
              media_test::runTool({"djpeg", "-pnm", source.string()}));
    EXPECT_EQ(scanOf(written.bytes), scanOf(tbx_test::readFile(source)));
    media_test::runTool({"jpeginfo", "-c", written.file.string()});
  }

  // With -s three times exiftool prints bare values, one to a line. A tag that is absent prints
  // nothing, which is why the tests expect an empty string after a removal.
  std::string peer(const std::vector<std::string> &arguments, const fs::path &file) {
    std::vector<std::string> argv = {"exiftool", "-s", "-s", "-s"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(file.string());
    return media_test::runTool(argv);
  }

  // The same switches give both the kinds to read and the starting encoding.
  std::string readWithPlugin(const fs::path &file, const char *switches) {
    media_test::RecordHolder record(file);
    const MetaDataRequest request = metaDataRequestFromSwitches(switches);
    int32_t encoding = metaDataEncodingFromSwitches(switches);
    tbx::TextUniquePtr text;
    EXPECT_EQ(readFileMetaData(record.get(), request, &encoding, *text), 0) << switches;
    return tbx_host::textToUtf8(*text);
  }

  tbx_test::ScratchEnvironment scratch_;
  // Numbers the output files of one test.
  int outputs_ = 0;
};

// This helper and the next three each turn on a single kind and leave the other fields at their
// defaults.
SetMetaDataRequest iptc() {
  SetMetaDataRequest request;
  request.setIptc = true;
  return request;
}
SetMetaDataRequest exif() {
  SetMetaDataRequest request;
  request.setExif = true;
  return request;
}
SetMetaDataRequest xmp() {
  SetMetaDataRequest request;
  request.setXmp = true;
  return request;
}
SetMetaDataRequest url() {
  SetMetaDataRequest request;
  request.setImageUrl = true;
  return request;
}

// The text goes from the reader to the writer and back, and exiftool's view of the file must be
// the same before and after.
TEST_F(JpegMetadataWriting, ExifRoundTripsThroughReaderAndPeers) {
  // The values cover the forms that are hard to keep: fractions, a negative number, degrees in
  // three parts, a reference stored as a byte and a name outside ASCII.
  const fs::path source = exiftool(
      jpeg("exif.jpg"),
      {"-Make=Canon", "-Model=EOS 5D", "-ExposureTime=1/250", "-FNumber=5.6", "-FocalLength=35",
       "-ExposureCompensation=-0.33", "-InteropIndex=R98", "-GPSLatitude=48 51 30.5",
       "-GPSLatitudeRef=N", "-GPSAltitude=35.5", "-GPSAltitudeRef=1", "-Artist=Zoë"});
  // With -n the values are printed as plain numbers, without exiftool's wording.
  const std::vector<std::string> tags = {"-n",
                                         "-Make",
                                         "-Model",
                                         "-ExposureTime",
                                         "-FNumber",
                                         "-FocalLength",
                                         "-ExposureCompensation",
                                         "-InteropIndex",
                                         "-GPSLatitude",
                                         "-GPSAltitude",
                                         "-GPSAltitudeRef",
                                         "-Artist"};
  // Taken from the source and not written out here, so the comparison does not depend on how
  // exiftool formats a value.
  const std::string before = peer(tags, source);
  // Both the raw and the converted form of the values must lead back to the same tags.
  for (const char *switches : {"-GetRawExif GetGPS", "GetExif GetGPS"}) {
    SCOPED_TRACE(switches);
    const std::string text = readWithPlugin(source, switches);
    const Written written = write(source, exif(), text, "", kEncodingNative);
    ASSERT_EQ(written.status, 0);
    EXPECT_EQ(peer(tags, written.file), before);
    // The directories may lie elsewhere in the new block, so the pointers are taken out of both
    // texts first.
    EXPECT_EQ(withoutPointers(readWithPlugin(written.file, switches)), withoutPointers(text));
    // exiv2 shows the stored fraction, so 4/1000 would fail here although it is the same number.
    EXPECT_EQ(media_test::runTool(
                  {"exiv2", "-PEv", "-g", "Exif.Photo.ExposureTime", written.file.string()}),
              "1/250\n");
    expectSameImage(source, written);
  }
  // An empty text removes the EXIF segment.
  const Written removed = write(source, exif(), "");
  ASSERT_EQ(removed.status, 0);
  EXPECT_EQ(peer({"-Make"}, removed.file), "");
}

TEST_F(JpegMetadataWriting, IptcResource) {
  const fs::path plain = jpeg("plain.jpg");
  // The tags are out of numeric order and 25 occurs twice: the order must be kept, and the second
  // keyword must not replace the first.
  const std::string text =
      block("##IPTC", 80, "Ann") + block("##IPTC", 25, "one") + block("##IPTC", 25, "two");
  // Mac Roman keeps the coded character set record out, so the listing by exiv2 below begins with
  // the version.
  const Written fresh = write(plain, iptc(), text, "", kEncodingMacRoman);
  ASSERT_EQ(fresh.status, 0);
  // The new APP13 comes after every APPn segment, right before the frame header.
  const std::vector<uint8_t> markers = markersOf(fresh.bytes);
  const auto app13 = std::find(markers.begin(), markers.end(), 0xED);
  // Must hold before the lines below look at the marker behind it.
  ASSERT_NE(app13, markers.end());
  // C0 to C2 are the baseline, extended and progressive frame headers.
  EXPECT_TRUE(*(app13 + 1) >= 0xC0 && *(app13 + 1) <= 0xC2) << "right before the frame header";
  EXPECT_EQ(std::find_if(app13 + 1, markers.end(),
                         [](uint8_t code) { return code >= 0xE0 && code <= 0xEF; }),
            markers.end());
  // The separator joins repeated keywords in one line, so both are seen in their order.
  EXPECT_EQ(peer({"-By-line", "-Keywords", "-sep", "|"}, fresh.file), "Ann\none|two\n");
  // The leading 4 is the record version from the header records, which come before the blocks of
  // the text.
  EXPECT_EQ(media_test::runTool({"exiv2", "-PIv", fresh.file.string()}), "4\nAnn\none\ntwo\n");
  expectSameImage(plain, fresh);
  // Into an APP13 with a URL resource: 1028 is replaced in place, 1035 kept.
  const fs::path rich =
      exiftool(jpeg("rich.jpg"), {"-IPTC:By-line=Old", "-Photoshop:URL=http://example.com/a"});
  // Only the IPTC kind is requested, so the other resource in the same segment has to survive.
  const Written replaced = write(rich, iptc(), block("##IPTC", 80, "New"), "", kEncodingMacRoman);
  ASSERT_EQ(replaced.status, 0);
  EXPECT_EQ(peer({"-By-line", "-Photoshop:URL"}, replaced.file), "New\nhttp://example.com/a\n");
  // An empty text removes 1028 and keeps the URL; alone, the APP13 goes with it.
  const Written emptied = write(rich, iptc(), "");
  EXPECT_EQ(peer({"-By-line", "-Photoshop:URL"}, emptied.file), "http://example.com/a\n");
  // The source is the first output, whose APP13 holds nothing but the IPTC resource.
  const Written gone = write(fresh.file, iptc(), "");
  ASSERT_EQ(gone.status, 0);
  const std::vector<uint8_t> goneMarkers = markersOf(gone.bytes);
  EXPECT_EQ(std::count(goneMarkers.begin(), goneMarkers.end(), 0xED), 0);
  // A text without blocks writes the header records alone.
  const Written header = write(plain, iptc(), "no blocks", "", kEncodingMacRoman);
  // The 4 is the record version again, with no other dataset beside it.
  EXPECT_EQ(peer({"-IPTC:all"}, header.file), "4\n");
  // UTF-8: the coded character set first; long values get the extended length.
  const std::string caption(40000, 'c');
  const Written utf8 = write(plain, iptc(), block("##IPTC", 120, "Café"));
  ASSERT_EQ(utf8.status, 0);
  // Record 1, dataset 90 (0x5A), length 3, then ESC % G.
  EXPECT_NE(utf8.bytes.find(std::string("\x1C\x01\x5A\x00\x03\x1B\x25\x47", 8)), std::string::npos);
  EXPECT_EQ(peer({"-CodedCharacterSet", "-Caption-Abstract"}, utf8.file), "UTF8\nCafé\n");
  const Written extended = write(plain, iptc(), block("##IPTC", 105, caption));
  ASSERT_EQ(extended.status, 0);
  // 0x69 is dataset 105. In 80 04 the top bit marks the extended form and the 4 says that four
  // length bytes follow: 00 00 9C 40, which is 40,000.
  EXPECT_NE(extended.bytes.find(std::string("\x1C\x02\x69\x80\x04\x00\x00\x9C\x40", 9)),
            std::string::npos);
  EXPECT_EQ(peer({"-Headline"}, extended.file), caption + "\n");
  // The reader finds é through the character set record that the writer put first.
  EXPECT_NE(readWithPlugin(utf8.file, "GetIPTC").find(block("##IPTC", 120, "Café")),
            std::string::npos);
  // The URL resource.
  const Written link = write(plain, url(), "http://example.com/b");
  // The URL is passed as plain text without block lines, and the reader returns it in the same
  // form.
  ASSERT_EQ(link.status, 0);
  EXPECT_EQ(link.encoding, kEncodingUtf8);
  EXPECT_EQ(peer({"-Photoshop:URL"}, link.file), "http://example.com/b\n");
  EXPECT_EQ(readWithPlugin(link.file, "GetImageURL"), "http://example.com/b");
}

TEST_F(JpegMetadataWriting, XmpPacket) {
  // The file also gets an EXIF tag, so the test can tell whether replacing XMP disturbs a
  // neighbouring segment.
  const fs::path source = exiftool(jpeg("xmp.jpg"), {"-XMP-dc:Title=Hello", "-Make=Canon"});
  const std::string original = media_test::runTool({"exiftool", "-b", "-XMP", source.string()});
  // A packet read with GetXMP comes back as the original's bytes, in place of the old segment.
  const std::string text = readWithPlugin(source, "GetXMP");
  const Written same = write(source, xmp(), text, "", kEncodingMacRoman);
  ASSERT_EQ(same.status, 0);
  // Comparing whole files also covers the packet's padding, the segment's length and its place
  // among the others.
  EXPECT_EQ(same.bytes, tbx_test::readFile(source));
  // exiv2's packet has a byte-order mark, which the reader writes as text.
  const fs::path marked = jpeg("marked.jpg");
  media_test::runTool({"exiv2", "-q", "-M", "set Xmp.dc.title Marked", marked.string()});
  const std::string markedText = readWithPlugin(marked, "GetXMP");
  // Makes sure the mark really is in the text; otherwise the comparison below would pass without
  // testing its way back to bytes.
  ASSERT_NE(markedText.find("0xEFBBBF"), std::string::npos);
  const Written restored = write(marked, xmp(), markedText);
  EXPECT_EQ(restored.bytes, tbx_test::readFile(marked));
  // A new packet replaces the old one.
  std::string changed = text;
  // The new title is two bytes shorter, so the segment length has to be worked out anew.
  changed.replace(changed.find("Hello"), 5, "Bye");
  const Written rewritten = write(source, xmp(), changed);
  // The camera make is still there, because the request named XMP alone.
  EXPECT_EQ(peer({"-XMP-dc:Title", "-Make"}, rewritten.file), "Bye\nCanon\n");
  // An empty text removes it; a text without the identifier is refused.
  EXPECT_EQ(peer({"-XMP-dc:Title"}, write(source, xmp(), "").file), "");
  EXPECT_EQ(write(source, xmp(), "<x:xmpmeta/>").status, kParameterError);
}

TEST_F(JpegMetadataWriting, Comment) {
  const fs::path source = jpeg("comment.jpg");
  const std::string bytes = tbx_test::readFile(source);
  const fs::path two = scratch_.root() / "two.jpg";
  // Puts both comments straight after the start marker, far from where the new one is expected.
  tbx_test::writeFile(two, bytes.substr(0, 2) + segment(0xFE, "old one") +
                               segment(0xFE, "old two") + bytes.substr(2));
  // The request says EXIF, but the JPEGComment switch makes the text a comment. Later calls give
  // the switch without its dash.
  const Written written = write(two, exif(), "Zoë's picture", "-SetExif -JPEGComment");
  ASSERT_EQ(written.status, 0);
  const std::vector<uint8_t> markers = markersOf(written.bytes);
  // One new comment takes the place of both old ones.
  EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xFE), 1);
  const auto comment = std::find(markers.begin(), markers.end(), 0xFE);
  ASSERT_NE(comment, markers.end());
  EXPECT_TRUE(*(comment + 1) >= 0xC0 && *(comment + 1) <= 0xC2) << "right before the frame";
  EXPECT_EQ(peer({"-Comment"}, written.file), "Zoë's picture\n");
  expectSameImage(two, written);
  // 3,000 bytes are cut to 2,000; a UTF-8 character is never cut in two.
  const Written cut = write(source, exif(), std::string(3000, 'x'), "JPEGComment");
  EXPECT_EQ(peer({"-Comment"}, cut.file), std::string(2000, 'x') + "\n");
  // 1,501 single bytes and 300 characters of three bytes make 2,401. Room for 499 bytes is left
  // after the x's, which holds 166 whole characters: 1,501 + 498 = 1,999. A 167th would end at
  // 2,002, past the limit of 2,000.
  std::string euros = std::string(1501, 'x');
  for (int character = 0; character < 300; ++character)
    euros += "€";
  const Written utf8 = write(source, exif(), euros, "JPEGComment");
  const std::string readBack = peer({"-Comment"}, utf8.file);
  EXPECT_EQ(readBack, euros.substr(0, 1501 + 3 * 166) + "\n")
      << "1,999 bytes: whole characters only";
}

TEST_F(JpegMetadataWriting, BrokenSourcesAndOversizedSegments) {
  const std::string good = tbx_test::readFile(jpeg("good.jpg"));
  // Writes bytes under a name in the scratch directory; the cases below reuse one name, each
  // overwriting the last.
  const auto from = [&](const std::string &name, const std::string &bytes) {
    const fs::path file = scratch_.root() / name;
    tbx_test::writeFile(file, bytes);
    return file;
  };
  // cjpeg writes a baseline frame header by default, so C0 finds it. The offset is used to insert
  // a scan too early and to know where a refused write stops.
  const std::size_t frame = good.find("\xFF\xC0");
  // In the Photoshop case the resource claims 0x50, or 80, bytes and only two follow. The literal
  // is 28 bytes: 14 for the identifier with its zero, 12 for the resource header and 2 of data.
  struct Case {
    const char *what;
    std::string bytes;
    int32_t status;
  } cases[] = {
      {"a PNG", "\x89PNG\r\n\x1A\n0000", kNotJpegError},
      {"one byte", "\xFF", kEndOfFileError},
      {"a scan before any frame header",
       good.substr(0, frame) + std::string("\xFF\xDA\x00\x02", 4) + good.substr(frame),
       kCorruptExifEntryError},
      {"a segment length below 2",
       good.substr(0, 2) + std::string("\xFF\xE3\x00\x01", 4) + good.substr(2), kImageHeaderError},
      {"a Photoshop resource running past its segment",
       good.substr(0, 2) +
           segment(0xED, std::string("Photoshop 3.0\0"
                                     "8BIM\x04\x04\0\0\0\0\0\x50"
                                     "ab",
                                     28)) +
           good.substr(2),
       kImageHeaderError},
  };
  // Each case uses a valid request and text, so the status can only come from the source.
  for (const Case &c : cases)
    EXPECT_EQ(write(from("broken.jpg", c.bytes), iptc(), block("##IPTC", 80, "Ann")).status,
              c.status)
        << c.what;
  // A new segment over 65,535 bytes is refused before any byte of it is written.
  const fs::path source = from("source.jpg", good);
  const Written tooLong = write(source, iptc(), block("##IPTC", 120, std::string(70000, 'a')));
  EXPECT_EQ(tooLong.status, kBufferTooSmallError);
  // The segments ahead of the frame header have been copied by then, since the new segment belongs
  // right before it. The output is thus a cut file and not an empty one.
  EXPECT_EQ(tooLong.bytes, good.substr(0, frame));
  // No kind is requested and the switches are empty, so there is nothing to write.
  EXPECT_EQ(write(source, SetMetaDataRequest{}, "x").status, kParameterError);
}

} // namespace
