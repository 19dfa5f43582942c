// The XMP packet of PNG files that exiv2 and exiftool wrote, compared with what exiftool reads
// back, and the refusals of files without one or with a damaged chunk.
#include "fileplugin/media/metadata/XmpPackets.h"

#include "fileplugin/core/ErrorCodes.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

struct Packet {
  int32_t status = 0;
  std::string text;
};

// Reads the file through a record as the plug-in does. The text is kept even on failure, so a test
// can check that a refused packet leaves none behind.
Packet packetOf(const fs::path &file) {
  media_test::RecordHolder record(file);
  tbx::TextUniquePtr text;
  Packet packet;
  packet.status = readXmpPacket(record.get(), *text);
  packet.text = tbx_host::textToUtf8(*text);
  return packet;
}

class XmpPackets : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *tool : {"exiv2", "exiftool"})
      ASSERT_TRUE(tbx_test::havePeer(tool)) << tool << " is missing: run scripts/bootstrap";
    ASSERT_TRUE(fs::exists(media_test::kImageMagickConvert)) << "ImageMagick is missing";
  }

  // A fresh 4 x 4 PNG that ImageMagick writes without an XMP packet; the tests add one with the
  // tool they are about.
  fs::path png(const char *name) {
    const fs::path file = scratch_.root() / name;
    media_test::runTool({media_test::kImageMagickConvert, "-size", "4x4", "xc:red", file.string()});
    return file;
  }

  // The position of the XMP chunk's packet in the file's bytes.
  static std::size_t packetAt(const std::string &bytes) { return bytes.find("<?xpacket"); }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(XmpPackets, Exiv2PacketHasItsMarkWritten) {
  const fs::path file = png("exiv2.png");
  media_test::runTool({"exiv2", "-M", "set Xmp.dc.title Grüße aus Köln", file.string()});
  const Packet packet = packetOf(file);
  ASSERT_EQ(packet.status, 0);
  std::string expected = media_test::runTool({"exiftool", "-b", "-XMP", file.string()});
  const std::string marked = "<?xpacket begin=\"\xEF\xBB\xBF\"";
  // The replacement below overwrites a fixed number of bytes from position 0, so it is right only
  // if the packet really starts this way.
  ASSERT_EQ(expected.find(marked), 0u) << "exiv2 writes the mark in double quotes";
  // The reader turns the three bytes of the byte-order mark into the visible text 0xEFBBBF; the
  // rest of the packet has to match exiftool's reading byte for byte.
  expected.replace(0, marked.size(), "<?xpacket begin=\"0xEFBBBF\"");
  EXPECT_EQ(packet.text, expected);
  EXPECT_NE(packet.text.find("Grüße aus Köln"), std::string::npos);
}

TEST_F(XmpPackets, ExiftoolPacketComesBackUnchanged) {
  const fs::path file = png("exiftool.png");
  media_test::runTool(
      {"exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=Hello", file.string()});
  const Packet packet = packetOf(file);
  ASSERT_EQ(packet.status, 0);
  const std::string expected = media_test::runTool({"exiftool", "-b", "-XMP", file.string()});
  // Confirms the premise: exiftool puts the mark in single quotes, which is why this packet comes
  // back without a change.
  EXPECT_EQ(expected.rfind("<?xpacket begin='", 0), 0u);
  EXPECT_EQ(packet.text, expected);
}

TEST_F(XmpPackets, FilesWithoutAPacketOrWithADamagedOne) {
  EXPECT_EQ(packetOf(png("plain.png")).status, kMetadataAbsentError);
  // This JPEG does hold XMP, yet the answer is the same as for a PNG without a packet, since the
  // reader looks for a PNG chunk.
  const fs::path jpeg = scratch_.root() / "photo.jpg";
  media_test::runTool({media_test::kImageMagickConvert, "-size", "4x4", "xc:red", jpeg.string()});
  media_test::runTool(
      {"exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=Hello", jpeg.string()});
  EXPECT_EQ(packetOf(jpeg).status, kMetadataAbsentError);

  const fs::path file = png("damaged.png");
  media_test::runTool({"exiv2", "-M", "set Xmp.dc.title Damaged", file.string()});
  const std::string good = tbx_test::readFile(file);
  const std::size_t at = packetAt(good);
  ASSERT_NE(at, std::string::npos);

  const fs::path cut = scratch_.root() / "cut.png";
  // The chunk still announces its full length, but the file ends 40 bytes into the packet.
  tbx_test::writeFile(cut, good.substr(0, at + 40));
  EXPECT_EQ(packetOf(cut).status, kConversionEmptyError);

  std::string invalid = good;
  // The byte 0xFF cannot occur in UTF-8. It replaces one byte, so the chunk keeps its length, and
  // although the chunk's checksum no longer fits, the status expected is the one for the text.
  invalid[at + 30] = '\xFF';
  const fs::path invalidFile = scratch_.root() / "invalid.png";
  tbx_test::writeFile(invalidFile, invalid);
  const Packet refused = packetOf(invalidFile);
  EXPECT_EQ(refused.status, kInvalidUtf8Error);
  EXPECT_EQ(refused.text, "");

  const fs::path tiny = scratch_.root() / "tiny.png";
  // 29 bytes are the signature (8), the length and type of the first chunk (8) and its data (13).
  // The file ends before that chunk's checksum.
  tbx_test::writeFile(tiny, good.substr(0, 29));
  EXPECT_EQ(packetOf(tiny).status, kMetadataAbsentError);
  tbx::TextUniquePtr none;
  EXPECT_EQ(readXmpPacket(nullptr, *none), kParameterError);
}

TEST(XmpWrapping, OnlyADoubleQuotedMarkIsRewritten) {
  // The first row alone changes: its mark is there and in double quotes. A mark in single quotes,
  // an empty begin value, a text without a packet and an empty text stay as they are.
  const struct {
    std::string in, out;
  } cases[] = {
      {"<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0\"?>x",
       "<?xpacket begin=\"0xEFBBBF\" id=\"W5M0\"?>x"},
      {"<?xpacket begin='\xEF\xBB\xBF' id='W5M0'?>", "<?xpacket begin='\xEF\xBB\xBF' id='W5M0'?>"},
      {"<?xpacket begin=\"\" id=\"W5M0\"?>", "<?xpacket begin=\"\" id=\"W5M0\"?>"},
      {"no packet", "no packet"},
      {"", ""},
  };
  for (const auto &c : cases) {
    tbx::TextUniquePtr text;
    tbx_host::assignUtf8(*text, c.in);
    wrapXmpPacket(*text);
    EXPECT_EQ(tbx_host::textToUtf8(*text), c.out);
  }
}

} // namespace
