// VnFile_CreateThumbnail and its step over images ImageMagick made, movie frames from a stand-in
// companion dispatcher, DNG previews, alias files and resource forks; outputs read back by
// ImageMagick.
#include "fileplugin/media/images/thumbnails/CreateThumbnail.h"

#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/media/images/RawCameraFiles.h"
#include "fileplugin/media/images/thumbnails/ThumbnailRoads.h"
#include "tests/fileplugin/media/images/thumbnails/ThumbnailTestSupport.h"
#include "tests/fileplugin/support/ScratchFiles.h"
#include "tests/support/DngFixtures.h"
#include "tests/support/ResourceForkFixtures.h"

#include <AppKit/NSImage.h>
#include <CoreServices/BookmarkFormat.h>
#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using thumbnail_test::call;
using thumbnail_test::number;
using thumbnail_test::Outcome;
namespace fs = std::filesystem;

constexpr int16_t kFunction = 4284;
constexpr int16_t kStep = 7284;

// What the stand-in companion dispatcher answers, and the paths it was asked about.
struct DispatcherScript {
  int32_t answer = 0;
  std::vector<std::string> asked;
};
DispatcherScript gScript;

// An alias file as the file operations write one: the target's bookmark, with the Finder alias
// flag in the Finder information.
void makeAliasFile(const fs::path &target, const fs::path &alias) {
  tbx_test::writeFile(alias, TBXEncodeBookmark(target.string(), fs::is_directory(target)));
  char finderInfo[32] = {};
  finderInfo[8] = static_cast<char>(kIsAlias >> 8);
  ASSERT_EQ(setxattr(alias.c_str(), kTBXFinderInfoAttributeName, finderInfo, sizeof finderInfo, 0),
            0);
}

// A blue 160 x 120 frame made as the movie frame generator makes its images: pixels in cairo's
// order (blue, green, red, unused) wrapped in an NSImage.
NSRef<NSImage *> movieFrame() {
  constexpr size_t kWidth = 160, kHeight = 120;
  static std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> bytes;
    for (size_t index = 0; index < kWidth * kHeight; ++index)
      bytes.insert(bytes.end(), {255, 0, 0, 255});
    return bytes;
  }();
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = CGImageCreate(kWidth, kHeight, 8, 32, kWidth * 4, space,
                                   kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst,
                                   provider, nullptr, false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  NSRef<NSImage *> frame = NSObject::make<NSImage>(image, NSSize{0, 0});
  CGImageRelease(image);
  return frame;
}

int32_t scriptedDispatcher(CocoaDispatchRequest *request) {
  char path[1024] = {};
  CFStringGetCString(request->sourcePath, path, sizeof path, kCFStringEncodingUTF8);
  gScript.asked.emplace_back(path);
  if (request->code != kMovieFrameImageRequest)
    return -50;
  if (gScript.answer == 0)
    request->image = movieFrame().release();
  return gScript.answer;
}

// A green 40000 x 10 PNG.
constexpr const char *kWidePngWriter = R"(
import struct, sys, zlib
width, height = 40000, 10
rows = b"".join(b"\x00" + b"\x00\xff\x00" * width for _ in range(height))
def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n"
              + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
)";

class CreateThumbnail : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scratch_ = new tbx_test::ScratchEnvironment("UTC");
    const fs::path folder = scratch_->root();
    auto convert = [](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), media_test::kImageMagickConvert);
      media_test::runTool(arguments);
    };
    convert({"-size", "1000x750", "gradient:red-blue", (folder / "photo.jpg").string()});
    // Wider than ImageMagick's pixel-cache policy allows: written by Python's zlib.
    media_test::runTool({"python3", "-c", kWidePngWriter, (folder / "wide.png").string()});
    convert({"-size", "20x10", "xc:yellow", (folder / "small.png").string()});
    convert({"-size", "4x3", "xc:yellow", (folder / "tiny.png").string()});
    convert({"-size", "40x30", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 19,29",
             (folder / "half-clear.png").string()});
    convert({"-size", "64x48", "gradient:red-blue", "-quality", "85",
             (folder / "preview.jpg").string()});
    tbx_test::writeFile(folder / "notes.txt", "plain text\n");
    tbx_test::writeFile(folder / "x.jpg", "no picture at all\n");
    fs::copy_file(folder / "small.png", folder / "picture.unknown");
    fs::copy_file(folder / "small.png", folder / "old-canon.crw");
    fs::copy_file(folder / "small.png", folder / "clip.mov");
    fs::create_directory(folder / "folder");
    const std::string preview = tbx_test::readFile(folder / "preview.jpg");
    for (auto [name, orientation] :
         {std::pair{"upright.dng", 1}, std::pair{"turned-right.dng", 6},
          std::pair{"turned-left.dng", 8}, std::pair{"upside-down.dng", 3}}) {
      tbx_test::DngDescription description;
      description.orientation = orientation;
      description.preview = preview;
      tbx_test::writeDng(folder / name, description);
    }
    tbx_test::writeDng(folder / "without-preview.dng", tbx_test::DngDescription{});
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(fs::exists(media_test::kImageMagickConvert)) << "ImageMagick is missing";
    gScript = DispatcherScript{};
    gCocoaDispatcherFn = scriptedDispatcher;
  }
  void TearDown() override { gCocoaDispatcherFn = nullptr; }

  static fs::path path(const std::string &name) { return scratch_->root() / name; }

  static Outcome thumbnail(const std::string &switches, const std::string &name,
                           const std::string &thumbnailName = "") {
    return call(createThumbnailImpl, kFunction,
                {{switches}, {tbx_test::hfsOf(path(name))}, {thumbnailName}});
  }
  // ImageMagick's "width height format" of the outcome's image stream.
  static std::string identified(const Outcome &outcome, const char *type = "JPEG") {
    EXPECT_TRUE(outcome.has(type)) << outcome.text;
    if (!outcome.has(type))
      return {};
    return thumbnail_test::identify(scratch_->root() / "out.img", outcome.streams.at(type));
  }

  static tbx_test::ScratchEnvironment *scratch_;
};
tbx_test::ScratchEnvironment *CreateThumbnail::scratch_ = nullptr;

TEST_F(CreateThumbnail, SizesOfTheFunction) {
  struct Case {
    const char *switches;
    const char *file;
    const char *expected; // as ImageMagick identifies it
  };
  const Case cases[] = {
      {"", "photo.jpg", "80 60 JPEG"},
      {"-Square", "photo.jpg", "80 80 JPEG"},
      {"-size=100", "photo.jpg", "80 60 JPEG"},
      {"-size=100 -AllowAllThumbnailSizes", "photo.jpg", "100 75 JPEG"},
      {"-size=32", "photo.jpg", "32 24 JPEG"},
      {"-size=128", "photo.jpg", "128 96 JPEG"},
      {"-size=256", "photo.jpg", "256 192 JPEG"},
      {"-size=350", "photo.jpg", "350 262 JPEG"},
      {"-size=512", "photo.jpg", "512 384 JPEG"},
      {"", "small.png", "20 10 JPEG"},
      {"", "tiny.png", "8 8 JPEG"},
  };
  for (const Case &entry : cases) {
    const Outcome outcome = thumbnail(entry.switches, entry.file);
    const std::string identifiedAs = identified(outcome);
    EXPECT_EQ(identifiedAs, entry.expected) << entry.switches << " " << entry.file;
    int width = 0, height = 0;
    std::sscanf(identifiedAs.c_str(), "%d %d", &width, &height);
    EXPECT_EQ(outcome.size, std::make_pair(width, height)) << entry.switches << " " << entry.file;
    EXPECT_FALSE(outcome.has("PNGf"));
  }
  // Wider than ImageMagick reads: exiftool gives its size.
  const Outcome wide = thumbnail("-size=40000 -AllowAllThumbnailSizes", "wide.png");
  ASSERT_TRUE(wide.has("JPEG")) << wide.text;
  EXPECT_EQ(wide.size, std::make_pair(32767, 8));
  tbx_test::writeFile(path("wide-out.jpg"), wide.streams.at("JPEG"));
  EXPECT_EQ(media_test::runTool({"exiftool", "-s3", "-FileType", "-ImageWidth", "-ImageHeight",
                                 path("wide-out.jpg").string()}),
            "JPEG\n32767\n8\n");
}

TEST_F(CreateThumbnail, TheSquareIsCutFromTheMiddle) {
  // A picture whose outer quarters are black and whose middle is white: the middle square of
  // 750 x 750 holds only white.
  const fs::path striped = path("striped.png");
  media_test::runTool({media_test::kImageMagickConvert, "-size", "1000x750", "xc:black", "-fill",
                       "white", "-draw", "rectangle 125,0 874,749", striped.string()});
  const Outcome outcome = thumbnail("-Square -CreatePNG", "striped.png");
  ASSERT_EQ(identified(outcome, "PNGf"), "80 80 PNG");
  for (int x : {0, 40, 79})
    EXPECT_GT(thumbnail_test::pixel(scratch_->root() / "out.img", x, 40)[0], 200) << x;
}

TEST_F(CreateThumbnail, OutputTypeNameAndEncoderSwitches) {
  EXPECT_EQ(identified(thumbnail("-CreatePNG", "photo.jpg"), "PNGf"), "80 60 PNG");
  const Outcome step = call(
      createThumbnailImpl, kStep,
      {{""}, {tbx_test::hfsOf(path("photo.jpg"))}, {"small"}, number(128), number(0), number(1)});
  EXPECT_EQ(identified(step, "PNGf"), "128 96 PNG");
  EXPECT_FALSE(step.has("JPEG"));
  const Outcome squareJpegStep =
      call(createThumbnailImpl, kStep,
           {{""}, {tbx_test::hfsOf(path("photo.jpg"))}, {""}, number(100), number(1), number(0)});
  EXPECT_EQ(identified(squareJpegStep), "80 80 JPEG");
  EXPECT_FALSE(squareJpegStep.has("FNAM"));

  EXPECT_TRUE(thumbnail("", "photo.jpg", "Small picture.jpg").has("FNAM"));
  const Outcome unnamed = thumbnail("", "photo.jpg");
  EXPECT_EQ(unnamed.streams.size(), 2u);
  EXPECT_FALSE(unnamed.has("FNAM"));

  // ColorSync support embeds the sRGB profile.
  const auto profileOf = [&](const Outcome &outcome) {
    tbx_test::writeFile(path("profiled.jpg"), outcome.streams.at("JPEG"));
    return media_test::runTool(
        {"exiftool", "-s3", "-ProfileDescription", path("profiled.jpg").string()});
  };
  EXPECT_EQ(profileOf(thumbnail("", "photo.jpg")), "");
  EXPECT_NE(profileOf(thumbnail("-AddColorSyncSupport", "photo.jpg")), "");

  // Without alpha the transparent half is drawn opaque.
  identified(thumbnail("-CreatePNG", "half-clear.png"), "PNGf");
  EXPECT_EQ(thumbnail_test::pixel(scratch_->root() / "out.img", 35, 15)[3], 0);
  identified(thumbnail("-CreatePNG -IgnoreAlphaChannel", "half-clear.png"), "PNGf");
  EXPECT_EQ(thumbnail_test::pixel(scratch_->root() / "out.img", 35, 15)[3], 255);
}

TEST_F(CreateThumbnail, MovieRoadThroughTheCompanionDispatcher) {
  // A frame: scaled like any image.
  EXPECT_EQ(identified(thumbnail("", "clip.mov")), "80 60 JPEG");
  const std::vector<int> blue = thumbnail_test::pixel(scratch_->root() / "out.img", 40, 30);
  EXPECT_LT(blue[0], 30);
  EXPECT_GT(blue[2], 220);
  ASSERT_EQ(gScript.asked.size(), 1u);
  EXPECT_EQ(gScript.asked[0], path("clip.mov").string());
  // Kinds the image reader takes never reach the dispatcher.
  thumbnail("", "photo.jpg");
  thumbnail("", "old-canon.crw");
  EXPECT_EQ(gScript.asked.size(), 1u);

  // "Not a movie": the file is opened as an image (small.png under another extension).
  gScript.answer = -2003;
  EXPECT_EQ(identified(thumbnail("", "picture.unknown")), "20 10 JPEG");
  // A frame that cannot be made is reported.
  gScript.answer = -208;
  EXPECT_EQ(thumbnail("", "clip.mov").text, "$$-208");
  // No dispatcher bound: -4235 ends the image road, and the raw road's last attempt answers
  // -2003 for a file that is no raw file.
  gCocoaDispatcherFn = nullptr;
  EXPECT_EQ(thumbnail("", "clip.mov").text, "$$-2003");
}

TEST_F(CreateThumbnail, RawPreviewsTurnedUpright) {
  // The preview runs from red at the top to blue at the bottom; turned upright, red is where
  // its top went.
  struct Case {
    const char *file;
    const char *expected;
    int redX, redY, blueX, blueY;
  };
  const Case cases[] = {
      {"upright.dng", "32 24 JPEG", 16, 0, 16, 23},
      {"turned-right.dng", "24 32 JPEG", 23, 16, 0, 16},
      {"turned-left.dng", "24 32 JPEG", 0, 16, 23, 16},
      {"upside-down.dng", "32 24 JPEG", 16, 23, 16, 0},
  };
  for (const Case &entry : cases) {
    const Outcome outcome = thumbnail("-size=32", entry.file);
    ASSERT_EQ(identified(outcome), entry.expected) << entry.file;
    const auto red = thumbnail_test::pixel(scratch_->root() / "out.img", entry.redX, entry.redY);
    const auto blue = thumbnail_test::pixel(scratch_->root() / "out.img", entry.blueX, entry.blueY);
    EXPECT_GT(red[0], red[2] + 100) << entry.file;
    EXPECT_GT(blue[2], blue[0] + 100) << entry.file;
  }
  // Smaller than the size: the preview as it is, even without the full-size switch.
  const Outcome whole = thumbnail("-size=128", "turned-right.dng");
  EXPECT_EQ(whole.size, std::make_pair(64, 48));
  EXPECT_EQ(identified(whole), "64 48 JPEG");

  const Outcome full = thumbnail("-GetFullSizeRawThumbnail -CreatePNG", "turned-right.dng");
  EXPECT_FALSE(full.has("PNGf"));
  EXPECT_EQ(full.size, std::make_pair(64, 48));
  uint8_t *preview = nullptr;
  uint32_t count = 0;
  uint16_t width = 0, height = 0;
  int32_t orientation = 0;
  ASSERT_EQ(extractRawEmbeddedJpeg(path("turned-right.dng").c_str(),
                                   rawReaderSoftwareName().c_str(), &preview, &count, &width,
                                   &height, &orientation),
            0);
  EXPECT_EQ(full.streams.at("JPEG"), std::string(reinterpret_cast<char *>(preview), count));
  std::free(preview);

  EXPECT_EQ(thumbnail("", "without-preview.dng").text, "$$-2003");
}

TEST_F(CreateThumbnail, AliasWithoutExtensionToARawFile) {
  // The image road reads the alias file itself (no picture); the raw road's last attempt reads
  // the item the alias resolves to.
  if (!media_test::keepsUserAttributes(scratch_->root()))
    GTEST_SKIP() << "the scratch file system keeps no extended attributes";
  makeAliasFile(path("upright.dng"), path("raw alias"));
  gScript.answer = -2003;
  EXPECT_EQ(identified(thumbnail("-size=32", "raw alias")), "32 24 JPEG");
  ASSERT_FALSE(gScript.asked.empty());
  EXPECT_EQ(gScript.asked.back(), path("raw alias").string());

  // An alias whose target went away: -43, reported as it is.
  makeAliasFile(path("notes.txt"), path("gone alias"));
  fs::copy_file(path("notes.txt"), path("notes copy.txt"));
  fs::remove(path("notes.txt"));
  EXPECT_EQ(thumbnail("", "gone alias").text, "$$-43");
  fs::rename(path("notes copy.txt"), path("notes.txt"));
}

TEST_F(CreateThumbnail, ResourceForkRoad) {
  if (!media_test::keepsUserAttributes(scratch_->root()))
    GTEST_SKIP() << "the scratch file system keeps no extended attributes";
  const std::string pict(600, 'p');
  const fs::path withPicture = path("with-picture.png");
  fs::copy_file(path("small.png"), withPicture);
  const std::string fork = tbx_test::resourceFork(
      {{"ICN#", 128, "", "icon"}, {"PICT", 256, "Preview", pict}, {"PICT", 300, "", "second"}});
  ASSERT_EQ(
      setxattr(withPicture.c_str(), kTBXResourceForkAttributeName, fork.data(), fork.size(), 0), 0);
  const fs::path withoutPicture = path("without-picture.txt");
  tbx_test::writeFile(withoutPicture, "text");
  const std::string iconsOnly = tbx_test::resourceFork({{"ICN#", 128, "", "icon"}});
  ASSERT_EQ(setxattr(withoutPicture.c_str(), kTBXResourceForkAttributeName, iconsOnly.data(),
                     iconsOnly.size(), 0),
            0);

  // The picture is found, and Linux cannot draw it.
  EXPECT_EQ(thumbnail("GetResourcePict", "with-picture.png").text, "$$-2003");
  // No picture: -192 on that road, which the judging turns into -2003 after the raw road.
  EXPECT_EQ(thumbnail("GetResourcePict", "without-picture.txt").text, "$$-2003");
  // preferResourceFork: the image road after the failed fork road, always as JPEG.
  EXPECT_EQ(identified(thumbnail("preferResourceFork -CreatePNG", "with-picture.png")),
            "20 10 JPEG");
  // tryResourceFork: the fork road only after a failed image road.
  EXPECT_EQ(identified(thumbnail("tryResourceFork -CreatePNG", "with-picture.png"), "PNGf"),
            "20 10 PNG");

  media_test::RecordHolder record(withPicture);
  Handle picture = nullptr;
  const ResFileRefNum before = CurResFile();
  ASSERT_EQ(readResourceForkPicture(record.get()->itemRef, 0x50494354, -1, &picture), 0);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(std::string(*picture, GetHandleSize(picture)), pict);
  DisposeHandle(picture);
  ASSERT_EQ(readResourceForkPicture(record.get()->itemRef, 0x50494354, 300, &picture), 0);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(std::string(*picture, GetHandleSize(picture)), "second");
  DisposeHandle(picture);
  EXPECT_EQ(readResourceForkPicture(record.get()->itemRef, 0x50494354, 999, &picture), 0);
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(CurResFile(), before);
  media_test::RecordHolder plain(withoutPicture);
  EXPECT_EQ(readResourceForkPicture(plain.get()->itemRef, 0x50494354, -1, &picture), -192);
  media_test::RecordHolder none(path("photo.jpg"));
  EXPECT_EQ(readResourceForkPicture(none.get()->itemRef, 0x50494354, -1, &picture), eofErr);
  EXPECT_EQ(CurResFile(), before);
}

TEST_F(CreateThumbnail, Failures) {
  gScript.answer = -2003;
  EXPECT_EQ(call(createThumbnailImpl, kFunction, {{""}}).text, "$$-50");
  EXPECT_EQ(call(createThumbnailImpl, kStep, {{""}}).text, "$$-50");
  EXPECT_EQ(thumbnail("", "missing.jpg").text, "$$-43");
  EXPECT_EQ(thumbnail("", "folder").text, "$$-43");
  EXPECT_EQ(thumbnail("", "x.jpg").text, "$$-2003");
  EXPECT_EQ(thumbnail("", "notes.txt").text, "$$-2003");
}

} // namespace
