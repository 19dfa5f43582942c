// A drop zone over a fake host window, a scratch folder of files to drop, and the drop callback's
// calls as the plug-in would see them.
#pragma once

#include "cocoabundle/dropzone/DragDropImageView.h"
#include "cocoabundle/dropzone/DropZone.h"
#include "tests/cocoabundle/HostWindowFixture.h"
#include "tests/support/ScratchEnvironment.h"

#include <AppKit/NSImageRep.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGImage.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/Pasteboard.h>

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tbx_test {

// Holds what a test needs to play drops on a zone: a scratch folder, an install helper, a list of
// the callback's calls, and helpers for pictures, pixels and expected paths. A test first makes a
// host window, then calls install, which fills record_ and returns the new view; a drop then shows
// up in drops() through recordDrop and as text in result_. The list and the pasteboard store
// outlive a single test, so the fixture clears both before and after each one.
struct ReceivedDrop {
  void *trackData = nullptr;
  NSRef<CFStringRef> promisedFile; // owned by the plug-in once handed over
};

inline std::vector<ReceivedDrop> &drops() {
  static std::vector<ReceivedDrop> received;
  return received;
}

// Adopting takes over the caller's reference without another retain, so the string is released
// when the list is cleared.
inline int32_t recordDrop(void *trackData, CFStringRef promisedFile) {
  drops().push_back(ReceivedDrop{trackData, NSRef<CFStringRef>::adopt(promisedFile)});
  return 0;
}

inline std::string utf8Of(CFStringRef string) {
  if (string == nullptr)
    return {};
  char buffer[8192] = {};
  CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

class DropZoneDrops : public ::testing::Test {
protected:
  DropZoneDrops() {
    // Must match the volume name that hfsPathOf puts in front of the paths it expects.
    scratch_.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    // One volume, the root: every scratch path is on it.
    writeFile(scratch_.root() / "mountinfo", "");
    scratch_.set("TBX_MOUNTINFO", (scratch_.root() / "mountinfo").string());
    TBXPasteboardResetStore();
    drops().clear();
  }
  ~DropZoneDrops() override {
    drops().clear();
    TBXPasteboardResetStore();
  }
  // Runs after the test body's locals are destroyed, so a window still listed here was kept alive
  // by something else.
  void TearDown() override { EXPECT_TRUE(NSApp->windows().empty()); }

  // The all-zero bounds have a y of 0, which makes the zone take the host view's frame less a
  // margin, 2 points for code 16000. A test that installs twice has to remove the first zone
  // itself.
  vn7::DragDropImageView *install(bool copyCursor, bool moreDragTypes,
                                  varnel::ReadDropPasteboardCallback mailDrags = nullptr) {
    record_ = varnel::DragHandlerInitRecord{};
    record_.hostVersionCode = 16000;
    record_.resultText = result_.get();
    record_.trackData = &trackData_;
    record_.useCopyCursor = copyCursor ? 1 : 0;
    record_.allowMoreDragTypes = moreDragTypes ? 1 : 0;
    record_.readDropPasteboard = mailDrags;
    // Emptied in place, because the record holds a pointer to this same string.
    CFStringReplaceAll(result_.get(), CFSTR(""));
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_EQ(vn7::installDropZone(recordDrop, &record_, {0, 0, 0, 0}), 0);
    return static_cast<vn7::DragDropImageView *>(record_.dropZoneView);
  }

  std::string resultText() const { return utf8Of(result_.get()); }
  void clearDrops() {
    drops().clear();
    CFStringReplaceAll(result_.get(), CFSTR(""));
  }

  // The HFS-style path the file plug-in's conversion gives: the root volume's name, the names
  // separated by ":", a ":" inside a name shown as "/".
  static std::string hfsPathOf(const std::filesystem::path &path) {
    std::string hfs = "Macintosh HD";
    // relative_path drops the leading "/", so "/tmp/a:b.txt" yields "tmp" and "a:b.txt" and
    // becomes "Macintosh HD:tmp:a/b.txt". The ":" a folder ends with is left to the caller.
    for (const auto &part : path.relative_path()) {
      std::string name = part.string();
      for (char &character : name)
        if (character == ':')
          character = '/';
      hfs += ":" + name;
    }
    return hfs;
  }

  // An opaque red picture of the size, as TIFF.
  static NSRef<CFDataRef> tiffOfSize(size_t width, size_t height) {
    std::vector<unsigned char> pixels(width * height * 4, 0);
    for (size_t at = 0; at < pixels.size(); at += 4) {
      pixels[at] = 255;
      pixels[at + 3] = 255;
    }
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // With no release callback the provider only points at the pixels, so the vector has to stay
    // alive until the TIFF has been encoded in the return statement.
    CGDataProviderRef provider =
        CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
    CGImageRef image = CGImageCreate(width, height, 8, 32, width * 4, space, kCGImageAlphaLast,
                                     provider, nullptr, true, kCGRenderingIntentDefault);
    NSRef<NSBitmapImageRep *> rep = NSBitmapImageRep::initWithCGImage(image);
    CGImageRelease(image);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    return NSRef<CFDataRef>::adopt(
        rep->representationUsingType(NSBitmapImageFileTypeTIFF, nullptr));
  }

  // A PNG's pixel as 0xRRGGBB.
  static uint32_t pixelAt(const std::filesystem::path &png, int x, int y) {
    cairo_surface_t *surface = cairo_image_surface_create_from_png(png.c_str());
    uint32_t pixel = 0;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      // Rows are found by cairo's stride, which may be larger than four bytes times the width. The
      // caller must keep x and y inside the picture.
      const unsigned char *row = cairo_image_surface_get_data(surface) +
                                 static_cast<size_t>(y) * cairo_image_surface_get_stride(surface);
      std::memcpy(&pixel, row + x * 4, 4);
    }
    cairo_surface_destroy(surface);
    // Drops the top byte, which isn't part of the colour. A PNG that couldn't be read gives 0, the
    // same value as black.
    return pixel & 0xffffff;
  }

  ScratchEnvironment scratch_;
  NSRef<CFMutableStringRef> result_ =
      NSRef<CFMutableStringRef>::adopt(CFStringCreateMutable(nullptr, 0));
  varnel::DragHandlerInitRecord record_{};
  // Only its address matters: it is the track data the callback is expected to hand back.
  int trackData_ = 0;
};

} // namespace tbx_test
