// NSBundle over the CFBundle stand-in: found by identifier, resource and image resource paths.
#include "tests/support/ScratchEnvironment.h"

#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

namespace {

// Writes a small bundle to disk, creates it through CFBundle, and then reaches it through NSBundle
// by its identifier alone. The CFBundle reference is held until the end, so every lookup runs
// while the bundle exists. Image lookups are then set against a plain resource lookup in the same
// folder.
TEST(NSBundle, FindsAKnownBundleByIdentifierAndItsImageResources) {
  tbx_test::ScratchEnvironment scratch;
  const auto folder = scratch.root() / "Pictures.bundle";
  tbx_test::writeFile(folder / "Contents" / "Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>org.tabrix.tests.pictures</string>"
                      "</dict></plist>\n");
  // The contents are no real image, so the lookups below can succeed only by file name.
  tbx_test::writeFile(folder / "Contents" / "Resources" / "logo.png", "not really a png");
  tbx_test::writeFile(folder / "Contents" / "Resources" / "photo.jpg", "jpeg");
  tbx_test::writeFile(folder / "Contents" / "Resources" / "notes.txt", "text");
  const std::string path = folder.string();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(path.data()), CFIndex(path.size()), true);
  CFBundleRef known = CFBundleCreate(nullptr, url);
  CFRelease(url);
  ASSERT_NE(known, nullptr);

  NSRef<NSBundle *> bundle = NSBundle::bundleWithIdentifier(CFSTR("org.tabrix.tests.pictures"));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(NSString::UTF8String(bundle->bundleIdentifier().get()), "org.tabrix.tests.pictures");
  const std::string resources = path + "/Contents/Resources/";
  EXPECT_EQ(NSString::UTF8String(bundle->pathForImageResource(CFSTR("logo")).get()),
            resources + "logo.png");
  EXPECT_EQ(NSString::UTF8String(bundle->pathForImageResource(CFSTR("photo")).get()),
            resources + "photo.jpg");
  // A name that already has its extension finds the same file as the bare "logo".
  EXPECT_EQ(NSString::UTF8String(bundle->pathForImageResource(CFSTR("logo.png")).get()),
            resources + "logo.png");
  // "notes.txt" exists, but its extension is not that of an image, so the image lookup passes over
  // it, while pathForResource finds it when given "txt".
  EXPECT_FALSE(bundle->pathForImageResource(CFSTR("notes")));
  EXPECT_FALSE(bundle->pathForImageResource(CFSTR("missing")));
  EXPECT_EQ(NSString::UTF8String(bundle->pathForResource(CFSTR("notes"), CFSTR("txt")).get()),
            resources + "notes.txt");
  EXPECT_FALSE(NSBundle::bundleWithIdentifier(CFSTR("org.tabrix.tests.nothing")));
  CFRelease(known);
}

} // namespace
