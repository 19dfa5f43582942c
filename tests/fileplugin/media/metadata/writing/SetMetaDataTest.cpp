// VnFile_SetMetaData's parameter rules that the host cannot send (fewer than four parameters), the
// text encoding its writers are given, and a kill in the middle of a write in place.
#include "fileplugin/media/metadata/writing/SetMetaData.h"

#include "fileplugin/core/EncodingCodes.h"
#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/KilledWrite.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace varnel;

TEST(SetMetaData, FewerThanFourParametersAnswerParameterErrorForEveryEntry) {
  for (int16_t id : {4287, 4320, 7287, 7320}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(tbx_test::callDirectly(setMetaDataImpl, id, {"-SetExif", "Macintosh HD:x.jpg", ""}),
              "$$-50");
    EXPECT_EQ(tbx_test::callDirectly(setMetaDataImpl, id, {}), "$$-50");
  }
}

TEST(SetMetaData, WriterEncodingFollowsCharsetFlagsThenSwitchThenCallEncoding) {
  struct Case {
    bool mac, win;
    const char *switches;
    int32_t callEncoding, expected;
  };
  const Case cases[] = {
      {true, true, "-UTF8Charset", kEncodingUtf8, kEncodingMacRoman},
      {false, true, "-UTF8Charset", kEncodingUtf8, kEncodingAsciiWindows},
      {false, false, "-Encoding=ascii_mac -UTF8Charset", kEncodingMacRoman, kEncodingUtf8},
      {false, false, "", kEncodingUtf8, kEncodingUtf8},
      {false, false, "", kEncodingAsciiWindows, kEncodingAsciiWindows},
      {false, false, "", kEncodingMacRoman, kEncodingMacRoman},
      {false, false, "", kEncodingIsoLatin1, kEncodingNative},
      {false, false, "", kEncodingBytesOnly, kEncodingNative},
  };
  for (const Case &test : cases) {
    SetMetaDataRequest request;
    request.macCharset = test.mac;
    request.winCharset = test.win;
    EXPECT_EQ(metaDataWriterEncoding(request, test.switches, test.callEncoding), test.expected)
        << test.switches << " " << test.callEncoding;
  }
}

// A kill in the middle of writing a JPEG's metadata in place (at a chosen byte count, through the
// write observer) leaves the JPEG as it was; the next write removes what the killed one left.
TEST(SetMetaData, AKillDuringAWriteInPlaceLeavesTheJpegWhole) {
  namespace fs = std::filesystem;
  tbx_test::ScratchEnvironment scratch;
  scratch.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  const fs::path pixmap = scratch.root() / "picture.ppm";
  const fs::path jpeg = fs::canonical(scratch.root()) / "photo.jpg";
  media_test::writePortablePixmap(pixmap, 300, 200);
  media_test::runTool({"cjpeg", "-outfile", jpeg.string(), pixmap.string()});
  const std::string original = tbx_test::readFile(jpeg);
  const auto setDescription = [&](const std::string &description) {
    return tbx_test::callDirectly(
        setMetaDataImpl, 4287,
        {"-SetExif", tbx_test::hfsOf(jpeg), "", "##EXIF 270\r" + description + "\r##END 270"});
  };
  const auto temporaryFiles = [&] {
    std::size_t found = 0;
    for (const auto &entry : fs::recursive_directory_iterator(scratch.root()))
      found += entry.path().filename().string().starts_with("_VARNELTMP");
    return found;
  };
  for (const std::size_t killAt : {std::size_t{1}, original.size() / 2}) {
    SCOPED_TRACE(killAt);
    ASSERT_TRUE(tbx_test::runKilledAfterWrittenBytes(killAt, [&] { setDescription("Killed"); }));
    EXPECT_TRUE(tbx_test::readFile(jpeg) == original);
    EXPECT_EQ(temporaryFiles(), 1u);
  }
  EXPECT_EQ(setDescription("Written"), "0");
  EXPECT_EQ(temporaryFiles(), 0u);
  EXPECT_NE(
      media_test::runTool({"exiftool", "-s3", "-ImageDescription", jpeg.string()}).find("Written"),
      std::string::npos);
}

} // namespace
