// VnFile_GetMetaData over JPEG, TIFF, PNG, PDF and movie files that real tools wrote, compared with
// what exiftool and exiv2 read from them and with the readers it asks in turn.
#include "fileplugin/media/metadata/reading/FileMetaData.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/images/ImageProperties.h"
#include "fileplugin/media/metadata/ExifText.h"
#include "fileplugin/media/metadata/MetadataBlocks.h"
#include "fileplugin/media/metadata/XmpPackets.h"
#include "fileplugin/media/movies/MovieProperties.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

using Blocks = std::vector<std::pair<int32_t, std::string>>;

// Walks a copy of the text, because the parser takes out the blocks it returns; the caller's
// string can still be compared as a whole afterwards.
Blocks blocksOf(const std::string &utf8, const char *section) {
  tbx::TextUniquePtr text;
  tbx_host::assignUtf8(*text, utf8);
  Blocks blocks;
  int32_t number = 0;
  tbx::TextUniquePtr value;
  uint32_t length = 0;
  while (parseMetadataBlocks(*text, section, &number, *value, &length))
    blocks.emplace_back(number, tbx_host::textToUtf8(*value));
  return blocks;
}

// The host's result text ends at a zero character (an UNDEFINED EXIF value can hold one).
std::string upToNul(const std::string &text) {
  // Without a zero character find gives npos, and substr then returns the whole text.
  return text.substr(0, text.find('\0'));
}

// A segment of that marker code holding the payload, with its length.
std::string segment(uint8_t code, const std::string &payload) {
  // The length field of a JPEG segment counts its own two bytes but not the marker, high byte
  // first: "first" has 5 bytes and gives 00 07. The field has 16 bits, so a payload may hold at
  // most 65533 bytes.
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

class GetMetaData : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *tool : {"exiv2", "exiftool", "cjpeg", "ffmpeg"})
      ASSERT_TRUE(tbx_test::havePeer(tool)) << tool << " is missing: run scripts/bootstrap";
    ASSERT_TRUE(fs::exists(media_test::kImageMagickConvert)) << "ImageMagick is missing";
  }

  // Goes through the function's own entry point with the switches and the file's path. A failure
  // comes back as text, "$$" and the code, so tests compare values and errors in the same way.
  std::string call(const std::string &switches, const fs::path &file) {
    return tbx_test::callDirectly(getMetaDataImpl, 4260, {switches, tbx_test::hfsOf(file)});
  }

  // An 8 x 8 JPEG made by ImageMagick, or by cjpeg from a pixmap.
  fs::path jpeg(const std::string &name, bool byCjpeg = false) {
    const fs::path file = scratch_.root() / name;
    // Files from two different encoders show that the readers do not depend on how one of them
    // lays out its segments.
    if (byCjpeg) {
      const fs::path pixmap = scratch_.root() / (name + ".ppm");
      media_test::writePortablePixmap(pixmap, 8, 8);
      media_test::runTool({"cjpeg", "-outfile", file.string(), pixmap.string()});
    } else {
      media_test::runTool(
          {media_test::kImageMagickConvert, "-size", "8x8", "xc:gray", file.string()});
    }
    return file;
  }

  // Changes the file in place, without the backup copy exiftool would leave, and returns its path
  // so that calls can be nested.
  fs::path exiftool(const fs::path &file, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"exiftool", "-q", "-overwrite_original"});
    arguments.push_back(file.string());
    media_test::runTool(arguments);
    return file;
  }

  // The file's bytes with the segments inserted right after its start of image.
  fs::path withSegments(const fs::path &source, const std::string &name,
                        const std::string &segments) {
    // The first two bytes are the start-of-image marker. What is inserted behind them comes before
    // the segments the file already has, which lets a test choose the order.
    const std::string bytes = tbx_test::readFile(source);
    const fs::path file = scratch_.root() / name;
    tbx_test::writeFile(file, bytes.substr(0, 2) + segments + bytes.substr(2));
    return file;
  }

  // The IPTC datasets of record 2 as exiv2 lists them ("0x0050 Application2  Ann"), without the
  // record version.
  static Blocks exiv2IptcOf(const fs::path &file) {
    Blocks blocks;
    std::istringstream lines(media_test::runTool({"exiv2", "-PIxgv", file.string()}));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      // Takes the first two columns as words; the value is read as the rest of the line, since it
      // may hold spaces, as "A caption" does.
      std::string tag, group;
      fields >> tag >> group;
      std::string value;
      // Skips the padding before the value, which would otherwise become part of it.
      std::getline(fields >> std::ws, value);
      // Base 16 accepts the 0x prefix: "0x0050" becomes 80, the number used in the block headers.
      const auto number = static_cast<int32_t>(std::stol(tag, nullptr, 16));
      // Keeps record 2. Its dataset 0 is the record version, which the tests also remove from the
      // blocks of the function under test.
      if (group == "Application2" && number != 0)
        blocks.emplace_back(number, value);
    }
    return blocks;
  }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(GetMetaData, IptcAgreesWithExiv2AndExiftool) {
  for (bool byCjpeg : {false, true}) {
    // The two equal Keywords tags add two datasets with the same number, so repeated blocks are
    // covered too.
    const fs::path file = exiftool(jpeg(byCjpeg ? "cjpeg.jpg" : "magick.jpg", byCjpeg),
                                   {"-IPTC:By-line=Ann", "-IPTC:Keywords=one", "-IPTC:Keywords=two",
                                    "-IPTC:ObjectName=Title", "-IPTC:Caption-Abstract=A caption",
                                    "-Photoshop:URL=http://example.com/a"});
    const std::string text = call("GetIPTC", file);
    EXPECT_NE(text.find("\r##IPTC 80\rAnn\r##END 80"), std::string::npos) << text;
    Blocks ours = blocksOf(text, "##IPTC");
    ours.erase(std::remove_if(ours.begin(), ours.end(), [](auto &b) { return b.first == 0; }),
               ours.end());
    Blocks exiv2 = exiv2IptcOf(file);
    // The two sides may list the datasets in different orders. Sorting by number and then value
    // keeps both keywords, so a lost or doubled one still shows.
    std::sort(ours.begin(), ours.end());
    std::sort(exiv2.begin(), exiv2.end());
    EXPECT_EQ(ours, exiv2);
    // exiftool's values in its own order, with the keywords as one list.
    const std::string peer = media_test::runTool(
        {"exiftool", "-n", "-s", "-s", "-s", "-sep", "|", "-IPTC:By-line", "-IPTC:Keywords",
         "-IPTC:ObjectName", "-IPTC:Caption-Abstract", file.string()});
    EXPECT_EQ(peer, "Ann\none|two\nTitle\nA caption\n");
    // The URL alone, and nothing but IPTC when both are asked for.
    EXPECT_EQ(call("GetImageURL", file), "http://example.com/a");
    // The URL switch adds nothing next to GetIPTC: the text is the same as for GetIPTC alone.
    EXPECT_EQ(call("GetIPTC GetImageURL", file), text);
  }
}

TEST_F(GetMetaData, Utf8IptcFollowsTheCodedCharacterSet) {
  // The coded character set is stored in the file itself, and that is what lets the function
  // recognise the caption as UTF-8 without a switch.
  const fs::path file =
      exiftool(jpeg("utf8.jpg"), {"-charset", "iptc=UTF8", "-IPTC:CodedCharacterSet=UTF8",
                                  "-IPTC:Caption-Abstract=Café crème"});
  const Blocks automatic = blocksOf(call("GetIPTC", file), "##IPTC");
  ASSERT_FALSE(automatic.empty());
  EXPECT_EQ(automatic.back(), std::make_pair(120, std::string("Café crème")));
  // With the detection off the bytes are read in the native encoding. The plain letters "Caf"
  // survive, as they are the same in both, while the accented ones do not.
  const Blocks native = blocksOf(call("GetIPTC -DontUseAutoUTF8Detection", file), "##IPTC");
  ASSERT_FALSE(native.empty());
  EXPECT_EQ(native.back().first, 120);
  EXPECT_NE(native.back().second, "Café crème");
  EXPECT_EQ(native.back().second.rfind("Caf", 0), 0u);
}

TEST_F(GetMetaData, ExifGpsXmpAndCommentsOfJpegs) {
  const fs::path file =
      exiftool(jpeg("tagged.jpg"),
               {"-Make=Canon", "-ExposureTime=1/250", "-InteropIndex=R98", "-GPSLatitude=48 51 30",
                "-GPSLatitudeRef=N", "-XMP-dc:Title=Hello", "-Comment=Zoë's picture"});
  const std::string block = media_test::runTool({"exiftool", "-b", "-EXIF", file.string()});
  // Runs the EXIF reader directly on the block that exiftool cut out, so the comparisons below
  // show that the function finds the same block in the file. The three flags ask for EXIF, GPS and
  // the raw form.
  const auto walk = [&](MetaDataRequest request) {
    tbx::TextUniquePtr text;
    appendExifTextFromBlock(reinterpret_cast<const uint8_t *>(block.data()),
                            static_cast<uint32_t>(block.size()), request, kEncodingNative, *text);
    // The function's result ends at a zero character, so the directly walked text has to be cut
    // there before the two are compared.
    return upToNul(tbx_host::textToUtf8(*text));
  };
  EXPECT_EQ(call("GetExif", file), walk({true, false, false}));
  EXPECT_EQ(call("GetGPS", file), walk({false, true, false}));
  EXPECT_EQ(call("-GetRawExif", file), walk({true, false, true}));
  // In the raw form the exposure time, tag 33434, stays the fraction that was stored.
  EXPECT_NE(call("-GetRawExif", file).find("\r##EXIF 33434\r1/250\r"), std::string::npos);
  // The EXIF segment comes first: XMP alone passes it over.
  const std::string packet = media_test::runTool({"exiftool", "-b", "-XMP", file.string()});
  EXPECT_EQ(call("GetXMP", file), "http://ns.adobe.com/xap/1.0/\r" + packet);
  // exiftool wrote the comment in UTF-8: the native encoding (Mac Roman) reads it otherwise.
  EXPECT_EQ(call("GetJPEGComment -SourceUTF8Charset", file), "\r##JCOM\rZoë's picture\r##END ");
  EXPECT_EQ(call("GetJPEGComment", file), "\r##JCOM\rZo√´'s picture\r##END ");
  // After the XMP segment the comment is read as UTF-8 even in the native encoding.
  EXPECT_EQ(call("GetXMP GetJPEGComment", file),
            "http://ns.adobe.com/xap/1.0/\r" + packet + "\r##JCOM\rZoë's picture\r##END ");
  // exiv2 writes the packet's byte-order mark, which comes back as text.
  const fs::path exiv2File = jpeg("exiv2.jpg");
  media_test::runTool({"exiv2", "-q", "-M", "set Xmp.dc.title Hello", exiv2File.string()});
  std::string exiv2Packet = media_test::runTool({"exiftool", "-b", "-XMP", exiv2File.string()});
  const std::size_t mark = exiv2Packet.find("\xEF\xBB\xBF");
  // Without the mark the replacement below would have no valid position, and the case would no
  // longer test what it is for.
  ASSERT_NE(mark, std::string::npos);
  exiv2Packet.replace(mark, 3, "0xEFBBBF");
  EXPECT_EQ(call("GetXMP", exiv2File), "http://ns.adobe.com/xap/1.0/\r" + exiv2Packet);
}

TEST_F(GetMetaData, CommentSegmentsInFileOrder) {
  const fs::path base = jpeg("base.jpg");
  // Both comments are inserted in front of the picture's own segments, and the expected text holds
  // the first one alone.
  const fs::path two =
      withSegments(base, "two.jpg", segment(0xFE, "first") + segment(0xFE, "second"));
  EXPECT_EQ(call("GetJPEGComment", two), "\r##JCOM\rfirst\r##END ");
  // An APP12 text is written whatever was asked, before the EXIF blocks it precedes.
  const fs::path exif = exiftool(jpeg("exif.jpg"), {"-Make=Canon"});
  const fs::path app12 = withSegments(exif, "app12.jpg", segment(0xEC, "Ducky text"));
  const std::string text = call("GetExif", app12);
  EXPECT_EQ(text.rfind("\r##JCOM\rDucky text\r##END \r##EXIF ", 0), 0u) << text;
  // Behind the APP12 text the result has to equal that of the same file without the segment, so
  // the extra text changes nothing after it.
  EXPECT_EQ(text.substr(text.find("\r##EXIF ")), call("GetExif", exif));
}

TEST_F(GetMetaData, OtherFileKinds) {
  const fs::path plain = jpeg("plain.jpg");
  const fs::path iptcOnly = exiftool(jpeg("iptc.jpg"), {"-IPTC:By-line=Ann"});
  // The file has IPTC but no EXIF. The missing part makes the whole request fail, and the IPTC
  // text is not returned.
  EXPECT_EQ(call("GetIPTC GetExif", iptcOnly), "$$-2026");
  EXPECT_EQ(call("GetExif", plain), "$$-2026");
  // A TIFF's EXIF through the raw reader: the whole file is the structure.
  const fs::path tiff = scratch_.root() / "image.tif";
  media_test::runTool({media_test::kImageMagickConvert, "-size", "8x8", "xc:gray", tiff.string()});
  exiftool(tiff, {"-Make=Canon", "-ExposureTime=1/250"});
  // A TIFF file is itself the structure that a JPEG carries in its EXIF segment, so all of its
  // bytes go to the block reader as they are.
  const std::string bytes = tbx_test::readFile(tiff);
  tbx::TextUniquePtr walked;
  appendExifTextFromBlock(reinterpret_cast<const uint8_t *>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()), {true, false, false},
                          kEncodingNative, *walked);
  EXPECT_EQ(call("GetExif", tiff), upToNul(tbx_host::textToUtf8(*walked)));
  EXPECT_NE(call("GetExif", tiff).find("\r##EXIF 271\rCanon\r##END 271"), std::string::npos);
  // Missing GPS data in a TIFF has its own code, different from the one a JPEG without EXIF gives.
  EXPECT_EQ(call("GetGPS", tiff), "$$-71");
  // A PNG: no TIFF structure for EXIF, the chunk's packet for XMP.
  const fs::path png = scratch_.root() / "image.png";
  media_test::runTool({media_test::kImageMagickConvert, "-size", "8x8", "xc:red", png.string()});
  media_test::runTool({"exiv2", "-q", "-M", "set Xmp.dc.title Hello", png.string()});
  EXPECT_EQ(call("GetExif", png), "$$-302");
  media_test::RecordHolder pngRecord(png);
  tbx::TextUniquePtr packet;
  // The chunk reader is run on its own first; the function has to pass its text on unchanged,
  // without the namespace line that the JPEG results start with.
  ASSERT_EQ(readXmpPacket(pngRecord.get(), *packet), 0);
  EXPECT_EQ(call("GetXMP", png), tbx_host::textToUtf8(*packet));
  // The PDF reader answers a PDF request, whatever the image readers did.
  EXPECT_EQ(call("-GetPDFDescription", plain), "$$-208");
  // The EXIF block is there and readable, but the failure of the PDF reader replaces it.
  EXPECT_EQ(call("GetExif -GetPDFDescription", exiftool(jpeg("e.jpg"), {"-Make=Canon"})), "$$-208");
  // Image properties as the image reader writes them.
  media_test::RecordHolder plainRecord(plain);
  tbx::TextUniquePtr properties;
  ASSERT_EQ(appendImageProperties(plainRecord.get(), kEncodingNative, *properties), 0);
  EXPECT_EQ(call("-GetImageDescription", plain), tbx_host::textToUtf8(*properties));
  // A Photoshop file keeps its IPTC in the same resource.
  const fs::path psd = scratch_.root() / "image.psd";
  media_test::runTool({media_test::kImageMagickConvert, "-size", "8x8", "xc:gray", psd.string()});
  exiftool(psd, {"-IPTC:By-line=Ann", "-IPTC:Keywords=one"});
  Blocks fromPsd = blocksOf(call("GetIPTC", psd), "##IPTC");
  // Takes out the record version, dataset 0, as exiv2IptcOf does on the other side.
  std::erase_if(fromPsd, [](const auto &block) { return block.first == 0; });
  // Compared before sorting, so this also fixes the order in which the blocks are written.
  EXPECT_EQ(fromPsd, (Blocks{{25, "one"}, {80, "Ann"}}));
  Blocks peer = exiv2IptcOf(psd);
  std::sort(peer.begin(), peer.end());
  std::sort(fromPsd.begin(), fromPsd.end());
  EXPECT_EQ(fromPsd, peer);
  // A file with the older Canon raw header that nothing here decodes.
  const fs::path crw = scratch_.root() / "image.crw";
  // The length is given because the literal contains zero bytes, at which a plain conversion would
  // stop. Zeros follow the signature, so there is no record to read.
  tbx_test::writeFile(crw, std::string("II\x1A\0\0\0HEAPCCDR", 14) + std::string(32, '\0'));
  EXPECT_EQ(call("GetExif", crw), "$$-2026");
}

// A CIFF heap: the values one after another, then the record table and its offset.
std::string ciffHeap(const std::vector<std::pair<uint16_t, std::string>> &records) {
  // Writes the low byte first: 0x0102 in two bytes becomes 02 01.
  const auto little = [](uint32_t value, int bytes) {
    std::string out;
    for (int index = 0; index < bytes; ++index)
      out.push_back(static_cast<char>(value >> (8 * index)));
    return out;
  };
  // The table opens with the number of records in two bytes.
  std::string values, table = little(static_cast<uint32_t>(records.size()), 2);
  for (const auto &[type, value] : records) {
    // A record takes 10 bytes: the type in 2, the size in 4 and the offset from the start of the
    // heap in 4. The offset is the length of the values so far, so this has to come before the
    // value is appended.
    table += little(type, 2) + little(static_cast<uint32_t>(value.size()), 4) +
             little(static_cast<uint32_t>(values.size()), 4);
    values += value;
    // Pads to an even length so that the next value starts at an even offset. The size in the
    // table stays the real one: 5 bytes are recorded as 5 but take up 6.
    if (values.size() % 2 != 0)
      values.push_back('\0');
  }
  // The last four bytes tell a reader where the table begins, which is right after the values; it
  // is found from the end of the heap.
  return values + table + little(static_cast<uint32_t>(values.size()), 4);
}

TEST_F(GetMetaData, OlderCanonRawFilesGiveTheCameraValuesLibRawReads) {
  ASSERT_TRUE(tbx_test::havePeer("raw-identify"))
      << "raw-identify is missing: run scripts/bootstrap";
  // The smallest CRW LibRaw takes for a camera: the make and model, the image and sensor sizes.
  const std::string properties = ciffHeap({
      {0x080a, std::string("Canon\0Canon EOS D30\0", 20)},
      {0x1810, std::string("\x70\x08\0\0\xa0\x05\0\0\0\0\xc0\x3f\0\0\0\0", 16)},
      {0x1031, std::string("\0\0\xb0\x08\xb0\x05", 6) + std::string(8, '\0')},
  });
  const fs::path crw = scratch_.root() / "camera.crw";
  // The header names 0x1A, which is 26, as the place where the heap begins: 18 bytes here and 8
  // zeros. The camera values sit in a heap of their own, wrapped as one record of the outer one.
  tbx_test::writeFile(crw, std::string("II\x1A\0\0\0HEAPCCDR\x02\0\x01\0", 18) +
                               std::string(8, '\0') + ciffHeap({{0x300a, properties}}));
  const std::string identified = media_test::runTool({"raw-identify", crw.string()});
  // If LibRaw did not take the file for this camera, a missing value below would say nothing about
  // the function.
  ASSERT_NE(identified.find("Canon EOS D30"), std::string::npos) << identified;
  const std::string text = call("GetExif", crw);
  const Blocks blocks = blocksOf(text, "##EXIF");
  EXPECT_NE(std::find(blocks.begin(), blocks.end(), std::make_pair(271, std::string("Canon"))),
            blocks.end())
      << text;
  // Asks for a part of the model name, so it does not matter whether the make stands in front of
  // it.
  EXPECT_NE(std::find_if(blocks.begin(), blocks.end(),
                         [](const auto &block) {
                           return block.first == 272 &&
                                  block.second.find("EOS D30") != std::string::npos;
                         }),
            blocks.end())
      << text;
}

// Hands the same JPEG over as container data instead of a path. Both ways have to give the same
// text, for EXIF as well as for IPTC.
TEST_F(GetMetaData, AContainerHoldingAJpegGivesTheTextOfTheFile) {
  const fs::path file = exiftool(jpeg("held.jpg"), {"-Make=Canon", "-IPTC:By-line=Ann"});
  const std::string bytes = tbx_test::readFile(file);
  for (const auto &[switches, expected] :
       {std::pair<const char *, const char *>{"GetExif", "Canon"}, {"GetIPTC", "Ann"}}) {
    SCOPED_TRACE(switches);
    // The parameters are built by hand because call() passes text alone. Their order is the same:
    // the switches first, then the file.
    tbx::ExprEnvUniquePtr environment;
    tbx::DataVectUniquePtr parameters;
    tbx::DataUniquePtr value, result;
    tbx::TextUniquePtr text;
    tbx::LocaleUniquePtr locale;
    text->Assign(switches, tbx::kEncodingUTF8);
    value->SetAsText(*text, *locale);
    parameters->PushBack(*value);
    tbx::BinaryDataUniquePtr container;
    // The stream is stored under the type JPEG, which marks the container's content as a picture
    // of that kind.
    tbx::QuadCharUniquePtr jpegType('J', 'P', 'E', 'G');
    container->Add(*jpegType, static_cast<uint32_t>(bytes.size()), bytes.data());
    value->SetBinaryData(*container);
    parameters->PushBack(*value);
    ASSERT_EQ(getMetaDataImpl(4260, *environment, *parameters, *result), 0);
    const std::string fromContainer = tbx_test::utf8OfText(result->GetAsText());
    EXPECT_EQ(fromContainer, call(switches, file));
    // Equal texts alone would also pass if both calls failed with the same code, so a value known
    // to be in the file is looked for.
    EXPECT_NE(fromContainer.find(expected), std::string::npos) << fromContainer;
  }
}

TEST_F(GetMetaData, TiffWithItsExifBeyondTheReadLimit) {
  // IFD0 at the start with the make and a pointer to an EXIF directory at 2,100,000 bytes, which
  // exiv2 reads; only the first 2,000,000 bytes are walked.
  const auto little16 = [](uint16_t value) {
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8)};
  };
  const auto little32 = [&](uint32_t value) {
    // The low half comes first, as the "II" at the start of the file promises.
    return little16(static_cast<uint16_t>(value)) + little16(static_cast<uint16_t>(value >> 16));
  };
  // A directory entry takes 12 bytes: tag 2, type 2, count 4 and the value, or the offset of a
  // longer one, 4.
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    return little16(tag) + little16(type) + little32(count) + little32(value);
  };
  constexpr uint32_t kExifAt = 2100000;
  // The header takes 8 bytes and the directory 2 + 24 + 4, so everything but the EXIF directory
  // lies within the first 38 bytes.
  std::string bytes = "II" + little16(42) + little32(8) + little16(2) +
                      entry(271, 2, 4, 0x006E6143 /* "Can" in the entry */) +
                      entry(34665, 4, 1, kExifAt) + little32(0);
  // Fills up with zeros to exactly the offset that the pointer names, so the directory appended
  // next begins there.
  bytes.resize(kExifAt, '\0');
  bytes += little16(1) + entry(34855, 3, 1, 200) + little32(0);
  const fs::path tiff = scratch_.root() / "large.tif";
  tbx_test::writeFile(tiff, bytes);
  // Shows that the file is sound: exiv2 follows the pointer and lists the ISO entry, so the
  // refusal below comes from the read limit.
  EXPECT_NE(media_test::runTool({"exiv2", "-PEkv", tiff.string()}).find("ISOSpeedRatings"),
            std::string::npos);
  // The make lies well within the limit, but it is not returned by itself; the pointer beyond the
  // limit makes the whole call fail.
  EXPECT_EQ(call("GetExif", tiff), "$$-302");
}

TEST_F(GetMetaData, MoviesThroughTheBoxWalker) {
  const fs::path movie = scratch_.root() / "movie.mp4";
  media_test::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "testsrc=size=32x24:rate=5:duration=0.4", "-c:v", "mpeg4", "-metadata",
                       "title=Seed title", "-metadata", "encoded_by=Tester", movie.string()});
  // Pairs switches with the request kind they must lead to. In the last row the metadata switch
  // wins although the title switch comes first.
  for (const auto &[switches, kind] :
       std::vector<std::pair<std::string, int16_t>>{{"-GetMovieMetadata", 500},
                                                    {"-GetMovieBoxes", 510},
                                                    {"-GetMovieTitle", 602},
                                                    {"-GetMovieEncodedBy", 713},
                                                    {"-GetMovieTitle -GetMovieMetadata", 500}}) {
    media_test::RecordHolder record(movie);
    MetaDataRequest request;
    request.kind = kind;
    // A bare pointer into the table row, so the row has to outlive the request; the table lives
    // until the loop ends.
    request.switches = switches.c_str();
    tbx::TextUniquePtr expected;
    // Asks the box walker directly with a request built by hand, so the comparison covers both the
    // choice of the kind and the passing on of the text.
    runMovieBoxQuery(request, record.get(), *expected);
    EXPECT_EQ(call(switches, movie), tbx_host::textToUtf8(*expected)) << switches;
  }
  // Guards against both sides agreeing on an empty or failed answer above.
  EXPECT_NE(call("-GetMovieMetadata", movie).find("Seed title"), std::string::npos);
  // The properties need the companion bundle, which no test run binds here.
  EXPECT_EQ(call("-GetMovieDuration", movie), "$$-4235");
}

TEST_F(GetMetaData, Requests) {
  const fs::path file = exiftool(jpeg("r.jpg"), {"-Make=Canon"});
  // A call without the file and a call with an unknown switch are refused with the same parameter
  // code.
  EXPECT_EQ(tbx_test::callDirectly(getMetaDataImpl, 4260, {"GetExif"}), "$$-50");
  EXPECT_EQ(call("-Verbose", file), "$$-50");
  // A path that is itself an error text, such as the result of a failed earlier call, gets its own
  // code and is not looked up as a file.
  EXPECT_EQ(tbx_test::callDirectly(getMetaDataImpl, 4260, {"GetExif", "$$-43"}), "$$-4299");
  const MetaDataRequest raw = metaDataRequestFromSwitches("-GetRawExif");
  EXPECT_TRUE(raw.wantExif && raw.rawExif);
  const MetaDataRequest both = metaDataRequestFromSwitches("GetExif -GetRawExif");
  // When both forms are asked for, the plain one wins and the raw flag stays off.
  EXPECT_TRUE(both.wantExif && !both.rawExif);
  // One request holds one movie kind. The title alone is 602 and "encoded by" alone is 713, but
  // the duration and GPS switches override them here.
  EXPECT_EQ(metaDataRequestFromSwitches("-GetMovieTitle -GetMovieDuration").kind, 4);
  EXPECT_EQ(metaDataRequestFromSwitches("-GetMovieEncodedBy -GetMovieGPS").kind, 600);
  EXPECT_FALSE(metaDataRequestFromSwitches("GetIPTC -DontUseAutoUTF8Detection").autoUtf8);
  EXPECT_EQ(metaDataEncodingFromSwitches("SourceWinCharset"), kEncodingAsciiWindows);
  // The UTF-8 switch wins over the Windows one, and without a switch the native encoding applies.
  EXPECT_EQ(metaDataEncodingFromSwitches("SourceWinCharset -SourceUTF8Charset"), kEncodingUtf8);
  EXPECT_EQ(metaDataEncodingFromSwitches(""), kEncodingNative);
  // A failure after blocks were written returns only the code: a comment, then a broken segment.
  const fs::path broken = withSegments(jpeg("b.jpg"), "broken.jpg",
                                       segment(0xFE, "kept?") + std::string("\xFF\xE2\x00\x01", 4));
  // The second segment gives its length as 1, less than the two bytes the length field itself
  // takes. The comment in front of it was readable, yet its text does not appear next to the code.
  EXPECT_EQ(call("GetJPEGComment GetExif", broken), "$$-92");
}

} // namespace
