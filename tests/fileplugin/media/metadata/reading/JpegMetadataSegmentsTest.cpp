// The JPEG segment walk over crafted files: the codes of bad lengths, cut files, oversized XMP,
// short APP1 segments and frame headers, and what it reads when only some kinds are asked for.
#include "fileplugin/media/metadata/JpegMetadataSegments.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// The length field counts its own two bytes but not the marker, so a payload of "abc" gives FF E2
// 00 05 61 62 63. A payload may have at most 65,533 bytes, or the 16-bit field wraps.
std::string segment(uint8_t code, const std::string &payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

const std::string kStart("\xFF\xD8", 2);
// A scan header with nothing in it, enough to end the walk over the segments. The explicit size
// keeps its zero byte.
const std::string kScan("\xFF\xDA\x00\x02", 4);
// 28 characters and the closing zero, which is part of the identifier, hence 29.
const std::string kXmpIdentifier("http://ns.adobe.com/xap/1.0/\0", 29);

struct Walked {
  int32_t status = 0;
  std::string text;
  int32_t encoding = 0;
};

// Each test gets its own scratch environment for the crafted file.
class JpegMetadataSegments : public ::testing::Test {
protected:
  // Every call overwrites the same file, so a result must not depend on an earlier one.
  Walked walk(const std::string &bytes, MetaDataRequest request) {
    const fs::path file = scratch_.root() / "crafted.jpg";
    tbx_test::writeFile(file, bytes);
    media_test::RecordHolder record(file);
    Walked walked;
    // The reader gets a record that is already open. EXPECT is used because ASSERT cannot stand in
    // a function that returns a value.
    EXPECT_EQ(openSpecForRead(record.get(), kReadPermission), 0);
    tbx::TextUniquePtr text;
    JpegFrameHeader frame;
    // Starting from Mac Roman makes a switch to UTF-8 visible in the result.
    walked.encoding = kEncodingMacRoman;
    walked.status = readJpegMetaDataBlocks(record.get(), request, &walked.encoding, *text, &frame);
    walked.text = tbx_host::textToUtf8(*text);
    return walked;
  }

  tbx_test::ScratchEnvironment scratch_;
};

// Fields not named here keep their defaults.
MetaDataRequest asking(bool exif, bool xmp, bool comment) {
  MetaDataRequest request;
  request.wantExif = exif;
  request.wantXmp = xmp;
  request.wantComment = comment;
  return request;
}

TEST_F(JpegMetadataSegments, CodesOfCraftedFiles) {
  const MetaDataRequest exif = asking(true, false, false);
  const MetaDataRequest xmp = asking(false, true, false);
  const MetaDataRequest comment = asking(false, false, true);
  const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  // The request matters as much as the bytes: the same short APP1 is merely absent metadata when
  // EXIF is asked for, but not an XMP segment when only XMP is. A frame header must have length 8
  // + 3 per component. Three components need 17 and the bad one has 14, while one component needs
  // 11 and gets it. The oversized XMP has 29 + 64,100 = 64,129 bytes, over the limit but still
  // within a 16-bit length.
  struct Case {
    const char *what;
    std::string bytes;
    MetaDataRequest request;
    int32_t status;
  } cases[] = {
      {"empty file", "", exif, kEndOfFileError},
      {"one byte", "\xFF", exif, kEndOfFileError},
      {"a PNG", "\x89PNG\r\n\x1A\n", exif, kNotJpegError},
      {"segment length below 2", kStart + std::string("\xFF\xE2\x00\x01", 4) + kScan, exif,
       kBadSegmentLengthError},
      {"comment length below 3", kStart + std::string("\xFF\xFE\x00\x02", 4) + kScan, comment,
       kBadSegmentLengthError},
      {"frame header disagreeing with its components",
       kStart + segment(0xC0, std::string("\x08\x00\x08\x00\x08\x03", 6) + std::string(6, '\0')) +
           kScan,
       exif, kBadSegmentLengthError},
      {"a good frame header",
       kStart + segment(0xC0, std::string("\x08\x00\x08\x00\x08\x01", 6) + std::string(3, '\0')) +
           kScan,
       exif, kMetadataAbsentError},
      {"file ending inside a segment",
       kStart + std::string("\xFF\xE2\x00\x10"
                            "abc",
                            7),
       exif, kEndOfFileError},
      {"file ending between segments", kStart + segment(0xE2, "abc"), exif, kEndOfFileError},
      {"XMP segment over 64,000 bytes",
       kStart + segment(0xE1, kXmpIdentifier + std::string(64100, ' ')) + kScan, xmp,
       kBufferTooSmallError},
      {"APP1 of length 4 with EXIF asked for", kStart + segment(0xE1, "ab") + kScan, exif,
       kMetadataAbsentError},
      {"APP1 of length 4 with only XMP asked for", kStart + segment(0xE1, "ab") + kScan, xmp,
       kNotXmpSegmentError},
      {"an APP1 that is neither EXIF nor XMP", kStart + segment(0xE1, "Other stuff here") + kScan,
       xmp, kNotXmpSegmentError},
      {"an XMP identifier without its end",
       kStart + segment(0xE1, "http://ns.adobe.com/xap") + kScan, xmp, kNotXmpSegmentError},
      {"an XMP packet that is no UTF-8",
       kStart + segment(0xE1, kXmpIdentifier + "\xFF\xFE") + kScan, xmp, kInvalidUtf8Error},
      {"XMP", kStart + segment(0xE1, kXmpIdentifier + packet) + kScan, xmp, 0},
      {"a broken EXIF block", kStart + segment(0xE1, std::string("Exif\0\0XX", 8)) + kScan, exif,
       kConversionEmptyError},
      {"nothing before the end of the image", kStart + std::string("\xFF\xD9", 2), comment,
       kMetadataAbsentError},
  };
  // A failed case does not stop the others, and its description names it.
  for (const Case &c : cases)
    EXPECT_EQ(walk(c.bytes, c.request).status, c.status) << c.what;
}

TEST_F(JpegMetadataSegments, XmpMakesTheCallUtf8) {
  // The packet opens with a byte-order mark, EF BB BF, inside its begin attribute.
  const std::string packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  // The XMP segment comes before the comment, so C3 AB in the comment can be read as ë although
  // the call began with Mac Roman.
  const Walked walked =
      walk(kStart + segment(0xE1, kXmpIdentifier + packet) + segment(0xFE, "Zo\xC3\xAB") + kScan,
           asking(false, true, true));
  EXPECT_EQ(walked.status, 0);
  EXPECT_EQ(walked.encoding, kEncodingUtf8);
  // Two bytes sequences are changed for the text: the zero that ends the identifier becomes a
  // carriage return, and the byte-order mark becomes the characters 0xEFBBBF. A comment block ends
  // in "##END " with a space and no number.
  EXPECT_EQ(walked.text, "http://ns.adobe.com/xap/1.0/\r<?xpacket begin=\"0xEFBBBF\" "
                         "id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
                         "xmlns:x=\"adobe:ns:meta/\"/>\r##JCOM\rZoë\r##END ");
  // Fill bytes between segments and before a marker code are passed over.
  const Walked filled = walk(kStart + std::string("\xFF\xFF", 2) + segment(0xFE, "note") + kScan,
                             asking(false, false, true));
  // The two extra FF bytes stand directly before the FF of the comment's own marker.
  EXPECT_EQ(filled.status, 0);
  EXPECT_EQ(filled.text, "\r##JCOM\rnote\r##END ");
}

} // namespace
