// VnFile_GetIcon over scratch items with the system's icon theme: sizes, retina resolution, the
// streams of the container and the errors; outputs read back by ImageMagick.
#include "fileplugin/media/images/thumbnails/Icons.h"

#include "tests/fileplugin/media/images/thumbnails/ThumbnailTestSupport.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace varnel;
using thumbnail_test::call;
using thumbnail_test::Outcome;
namespace fs = std::filesystem;

constexpr int16_t kGetIcon = 4307;

class GetIcon : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists("/usr/share/icons/Adwaita/512x512"))
        << "adwaita-icon-theme is missing: run scripts/bootstrap";
    tbx_test::writeFile(scratch_.root() / "notes.txt", "text\n");
    fs::create_directory(scratch_.root() / "folder");
  }
  Outcome icon(const std::string &switches, const std::string &name,
               const std::string &iconName = "") {
    return call(getIconImpl, kGetIcon,
                {{switches}, {tbx_test::hfsOf(scratch_.root() / name)}, {iconName}});
  }
  std::string identified(const Outcome &outcome, const char *format = "%w %h %m") {
    EXPECT_TRUE(outcome.has("PNGf")) << outcome.text;
    if (!outcome.has("PNGf"))
      return {};
    const fs::path file = scratch_.root() / "icon.png";
    tbx_test::writeFile(file, outcome.streams.at("PNGf"));
    return media_test::runTool(
        {"identify", "-units", "PixelsPerInch", "-format", format, file.string()});
  }

  tbx_test::ScratchEnvironment scratch_{"UTC"};
};

TEST_F(GetIcon, Sizes) {
  struct Case {
    const char *switches;
    int expected;
  };
  const Case cases[] = {
      {"", 64},
      {"-size=100", 64},
      {"-size=100 -AllowAllThumbnailSizes", 100},
      {"-size=16", 16},
      {"-size=32", 32},
      {"-size=80", 80},
      {"-size=128", 128},
      {"-size=256", 256},
      {"-size=350", 350},
      {"-size=512", 512},
      // The theme's icons are 512 pixels a side: as any image smaller than the size asked for,
      // they keep their own size.
      {"-size=1024", 512},
      {"-size=2048", 512},
  };
  for (const Case &entry : cases) {
    const Outcome outcome = icon(entry.switches, "notes.txt");
    const std::string side = std::to_string(entry.expected);
    EXPECT_EQ(identified(outcome), side + " " + side + " PNG") << entry.switches;
    EXPECT_EQ(outcome.size, std::make_pair(entry.expected, entry.expected)) << entry.switches;
  }
}

TEST_F(GetIcon, RetinaResolutionDoublesThePixelsAt144Dpi) {
  // PNG keeps its density in pixels a metre: 5669 of them read back as 143.99 an inch.
  const auto sizeAndDensity = [&](const Outcome &outcome) {
    int width = 0, height = 0;
    double density = 0;
    std::sscanf(identified(outcome, "%w %h %x").c_str(), "%d %d %lf", &width, &height, &density);
    return std::to_string(width) + " " + std::to_string(height) + " " +
           std::to_string(static_cast<int>(density + 0.5));
  };
  const Outcome retina = icon("-size=32 -RetinaResolution", "notes.txt");
  EXPECT_EQ(sizeAndDensity(retina), "64 64 144");
  EXPECT_EQ(retina.size, std::make_pair(64, 64));
  EXPECT_EQ(sizeAndDensity(icon("-size=32", "notes.txt")), "32 32 72");
}

TEST_F(GetIcon, FolderIconStreamsAndErrors) {
  const Outcome folder = icon("", "folder");
  const Outcome text = icon("", "notes.txt");
  ASSERT_TRUE(folder.has("PNGf")) << folder.text;
  ASSERT_TRUE(text.has("PNGf")) << text.text;
  EXPECT_NE(folder.streams.at("PNGf"), text.streams.at("PNGf"));
  // Without a name only the image and its size; with one, one FNAM as well.
  EXPECT_EQ(text.streams.size(), 2u);
  EXPECT_TRUE(text.has("SIZE"));
  const Outcome named = icon("", "notes.txt", "Notes icon.png");
  EXPECT_EQ(named.streams.size(), 3u);
  EXPECT_TRUE(named.has("FNAM"));

  EXPECT_EQ(icon("", "missing.txt").text, "$$-43");
  EXPECT_EQ(call(getIconImpl, kGetIcon, {{""}}).text, "$$-50");
  // A theme with no icons at all: the workspace has none to give.
  scratch_.set("XDG_DATA_DIRS", (scratch_.root() / "no data").string());
  EXPECT_EQ(icon("", "notes.txt").text, "$$-2003");
}

} // namespace
