// The workspace's icons: MIME types from the shared MIME database's globs and the Adwaita icons
// they lead to, read from the system's data folders (the bootstrap installs both).
#include "tests/support/ScratchEnvironment.h"

#include <AppKit/NSWorkspace.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Workspace : public ::testing::Test {
protected:
  // A fatal failure in SetUp() keeps the test's body from running, so a system without these data
  // folders reports the missing package instead of a list of wrong icons.
  void SetUp() override {
    ASSERT_TRUE(fs::exists("/usr/share/mime/globs2")) << "shared-mime-info is missing";
    ASSERT_TRUE(fs::exists("/usr/share/icons/Adwaita/512x512")) << "adwaita-icon-theme is missing";
  }
  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(Workspace, MimeTypesByName) {
  struct Case {
    const char *name;
    const char *type;
  };
  // The upper-case name shows that matching ignores case. For archive.tar.gz the longer pattern
  // has to win over the one for .gz alone. A name that no pattern matches gives an empty type.
  const Case cases[] = {
      {"photo.jpg", "image/jpeg"},
      {"PHOTO.JPG", "image/jpeg"},
      {"notes.txt", "text/plain"},
      {"page.html", "text/html"},
      {"clip.mov", "video/quicktime"},
      {"archive.tar.gz", "application/x-compressed-tar"},
      {"no extension", ""},
  };
  for (const Case &entry : cases)
    EXPECT_EQ(NSWorkspace::mimeTypeOfFileName(entry.name), entry.type) << entry.name;
}

TEST_F(Workspace, IconsOfFoldersTypesAndOtherItems) {
  // The folder is named like a text file on purpose: being a directory has to count for more than
  // the extension.
  const fs::path folder = scratch_.root() / "folder.txt";
  fs::create_directory(folder);
  struct Case {
    std::string path;
    const char *icon; // the file name of the theme's icon
  };
  // Only the folder exists on disk. The other paths are never created, so their icons must come
  // from the name alone. HTML has an icon of its own, the picture and the film get the generic one
  // of their kind, and an unknown type gets the general fallback.
  const Case cases[] = {
      {folder.string(), "places/folder.png"},
      {(scratch_.root() / "notes.txt").string(), "mimetypes/text-x-generic.png"},
      {"/nowhere/photo.png", "mimetypes/image-x-generic.png"},
      {"/nowhere/page.html", "mimetypes/text-html.png"},
      {"/nowhere/clip.mov", "mimetypes/video-x-generic.png"},
      {"/nowhere/no extension", "mimetypes/application-x-generic.png"},
  };
  for (const Case &entry : cases) {
    const std::string icon = NSWorkspace::themeIconPathForFile(entry.path);
    // Only the end of the path is checked, so the theme may lie in whichever data folder it was
    // found.
    EXPECT_NE(icon.find(std::string("/icons/Adwaita/512x512/") + entry.icon), std::string::npos)
        << entry.path << " gave " << icon;
  }
  NSRef<NSWorkspace *> workspace = NSWorkspace::sharedWorkspace();
  CFStringRef path = CFStringCreateWithCString(nullptr, folder.c_str(), kCFStringEncodingUTF8);
  NSRef<NSImage *> image = workspace->iconForFile(path);
  CFRelease(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 512);
  EXPECT_EQ(image->size().height, 512);
  EXPECT_FALSE(workspace->iconForFile(nullptr));
  EXPECT_EQ(NSWorkspace::themeIconPath("no-such-icon"), "");
  // The name would lead to the folder icon in the neighbouring directory, but a name that climbs
  // out with ".." finds nothing.
  EXPECT_EQ(NSWorkspace::themeIconPath("../places/folder"), "");
}

TEST_F(Workspace, NoThemeGivesNoIcon) {
  // The folder named here is never created, so neither the theme nor the MIME patterns can be
  // found. Both lookups answer with an empty string.
  scratch_.set("XDG_DATA_DIRS", (scratch_.root() / "empty").string());
  EXPECT_EQ(NSWorkspace::themeIconPathForFile("/nowhere/notes.txt"), "");
  EXPECT_EQ(NSWorkspace::mimeTypeOfFileName("notes.txt"), "");
}

} // namespace
