// Picture nodes take the size of a PNG resource of the plug-in's bundle; when it cannot be had
// they stay 0 by 0 and, in debug mode only, the debug log says which step failed.
#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <filesystem>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/gui/DW_Layout.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

// The pictures are borrowed from the CoreGraphics tests. One good and one cut-off PNG are copied
// from here into a scratch bundle, which the test registers halfway through, so that the same
// lookup can be tried before and after the bundle is known.
const fs::path kImages = fs::path(TBX_SOURCE_DIR) / "tests/compat/CoreGraphics/images";

// Joins the contents of the files in the log folder. With the error code passed in, a folder that
// does not exist gives an empty range and so an empty string, not an exception.
std::string debugLogs() {
  std::string all;
  const fs::path folder = utf8(debugLogFolderName());
  std::error_code failure;
  for (const auto &entry : fs::directory_iterator(folder, failure))
    all += tbx_test::readFile(entry.path());
  return all;
}

// The measured size of a resource picture named by the text.
std::pair<int32_t, int32_t> pictureSize(const char *resource, int32_t minWidth = 0) {
  // A new layout for each call keeps an earlier size from showing through. Measuring is enough
  // here: the picture's size is read without placing anything in a window.
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator picture = layout.addPicture(root, 17);
  picture->_setFeatures(dwFeaturePictureFromResource);
  picture->mutableText() = u(resource);
  picture->setMinWidth(minWidth);
  layout.measureLayoutObjects(root);
  return {picture->width(), picture->height()};
}

// Core Foundation finds a bundle by identifier once it has been created in the process, so the
// property list has to be on disk before CFBundleCreate reads it. The bundle is kept, not
// released, and so stays known for the lookups that follow.
void registerPluginBundle(const fs::path &folder) {
  tbx_test::writeFile(folder / "Contents" / "Info.plist",
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                  "version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>") +
                          kPluginBundleIdentifier + "</string></dict></plist>\n");
  const std::string path = folder.string();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(path.data()), CFIndex(path.size()), true);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  // A failed assertion returns from this helper only; the calling test goes on.
  ASSERT_NE(bundle, nullptr);
}

TEST(DWLayoutPicture, ResourcePicturesAreSizedOrLoggedInDebugModeOnly) {
  tbx_test::ScratchEnvironment scratch("UTC");
  setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));

  // No bundle with the plug-in's identifier is known yet.
  EXPECT_EQ(pictureSize("Logo.png"), std::make_pair(0, 0));
  EXPECT_NE(debugLogs().find("Could not get Bundle Ref for (Resource) Picture Control: 17; "
                             "Logo.png"),
            std::string::npos)
      << debugLogs();

  const fs::path resources = scratch.root() / "Mailvane_Plus.tbplugin" / "Contents" / "Resources";
  // A directory with a picture's name gives a valid URL but no readable data, which reaches the
  // second failure step. The call also creates the Resources folder that the two copies below
  // need.
  fs::create_directories(resources / "Folder.png");
  fs::copy_file(kImages / "palette-5x7.png", resources / "Logo.png");
  fs::copy_file(kImages / "truncated.png", resources / "Broken.png");
  registerPluginBundle(scratch.root() / "Mailvane_Plus.tbplugin");

  EXPECT_EQ(pictureSize("Logo.png"), std::make_pair(5, 7));
  // The minimum width widens the 5 pixel picture to 40 and leaves the height at 7, so the
  // proportions are not kept.
  EXPECT_EQ(pictureSize("Logo.png", 40), std::make_pair(40, 7));
  const struct {
    const char *resource;
    const char *line;
  } failures[] = {
      {"Missing.png", "Could not make URL for (Resource) Picture Control: 17; Missing.png"},
      {"Folder.png", "Could not get Data Provider for (Resource) Picture Control: 17; Folder.png"},
      {"Broken.png", "Could not load Image for (Resource) Picture Control: 17; Broken.png"},
  };
  // Each resource gets one step further than the one before: no URL, no data, no image. The logs
  // pile up over the test, but each line names its own resource, so it cannot be matched by an
  // earlier failure. The minimum width of 40 is not applied when loading fails.
  for (const auto &failure : failures) {
    EXPECT_EQ(pictureSize(failure.resource, 40), std::make_pair(0, 0)) << failure.resource;
    EXPECT_NE(debugLogs().find(failure.line), std::string::npos) << failure.line;
  }

  // Without debug mode nothing is written.
  const std::string before = debugLogs();
  // Broken.png has just been shown to log a line in debug mode, so unchanged logs after the next
  // call prove that the mode decides. The mode also stays off for tests that run later in the
  // process.
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  EXPECT_EQ(pictureSize("Broken.png"), std::make_pair(0, 0));
  EXPECT_EQ(debugLogs(), before);

  // A picture that is not a resource picture keeps 0 by 0 without looking.
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator plain = layout.addPicture(root, 18);
  plain->mutableText() = u("Logo.png");
  plain->setMinWidth(30);
  layout.measureLayoutObjects(root);
  EXPECT_EQ(plain->width(), 0);
  EXPECT_EQ(plain->height(), 0);
}

} // namespace
