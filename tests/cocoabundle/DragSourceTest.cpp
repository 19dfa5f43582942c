// The drop zone as the source of a drag: the copy operation, the first click, its image as TIFF
// and its bounds as a PDF (read back by ImageMagick's identify and poppler's pdfinfo), the
// dragging items it draws itself, and the frame zooming gives its window.
#include "tests/cocoabundle/DropZoneDropsFixture.h"
#include "tests/support/PeerProcess.h"

#include <AppKit/driver/TBXDragActions.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace tbx_test;
namespace fs = std::filesystem;

void writeData(const fs::path &path, CFDataRef data) {
  std::ofstream stream(path, std::ios::binary);
  stream.write(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), CFDataGetLength(data));
}

NSRef<CFArrayRef> arrayOf(std::vector<CFStringRef> types) {
  return NSRef<CFArrayRef>::adopt(
      CFArrayCreate(nullptr, reinterpret_cast<const void **>(types.data()),
                    static_cast<CFIndex>(types.size()), &kCFTypeArrayCallBacks));
}

TEST_F(DropZoneDrops, TheZoneOffersCopyAndGivesItsImageAsTiffAndItsBoundsAsPdf) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(false, true);
  EXPECT_TRUE(zone->acceptsFirstMouse(nullptr));
  NSRef<NSImage *> image = NSImage::initWithData(tiffOfSize(40, 30).get());
  ASSERT_TRUE(image);
  zone->setImage(image.get());

  NSRef<CFArrayRef> provided = arrayOf({NSPasteboardTypeTIFF, NSPasteboardTypePDF});
  const TBXDrag drag = TBXDragFromView(zone, provided.get(), vn7::kDropZoneItemPasteboardType);
  EXPECT_EQ(drag.sourceOperationMask, NSDragOperationCopy);
  const TBXDragOutcome outcome =
      TBXDragHover(host.window.get(), TBXDragCentreOf(host.window.get()), drag);
  EXPECT_EQ(outcome.entered, NSDragOperationLink);
  ASSERT_EQ(outcome.draggingItems.size(), 1u);
  EXPECT_TRUE(CGRectEqualToRect(outcome.draggingItems[0]->draggingFrame(), zone->bounds()));

  // The data providers are asked when the data is read.
  NSPasteboard *pasteboard = NSPasteboard::pasteboardWithName(NSPasteboardNameDrag);
  NSRef<NSImage *> read = NSImage::initWithPasteboard(pasteboard);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size().width, 40);
  EXPECT_EQ(read->size().height, 30);
  NSRef<CFDataRef> tiff = pasteboard->dataForType(NSPasteboardTypeTIFF);
  ASSERT_TRUE(tiff);
  writeData(scratch_.root() / "zone.tiff", tiff.get());
  const PeerResult identified =
      runPeer({"identify", "-format", "%m %w %h", (scratch_.root() / "zone.tiff").string()});
  EXPECT_EQ(identified.exitCode, 0) << identified.errors;
  EXPECT_EQ(identified.output, "TIFF 40 30");

  NSRef<CFDataRef> pdf = pasteboard->dataForType(NSPasteboardTypePDF);
  ASSERT_TRUE(pdf);
  writeData(scratch_.root() / "zone.pdf", pdf.get());
  const PeerResult info = runPeer({"pdfinfo", (scratch_.root() / "zone.pdf").string()});
  EXPECT_EQ(info.exitCode, 0) << info.errors;
  EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages: +1\n"))) << info.output;
  EXPECT_TRUE(std::regex_search(info.output, std::regex("Page size: +698 x 498 pts\n")))
      << info.output;

  // Zooming fits the window to the image.
  const NSRect zoomed =
      zone->windowWillUseStandardFrame(host.window.get(), NSRect{{0, 0}, {1920, 1080}});
  const NSRect expected = NSWindow::frameRectForContentRect(
      NSRect{host.window->frame().origin, NSSize{40, 30}}, host.window->styleMask());
  EXPECT_TRUE(CGRectEqualToRect(zoomed, expected));
  EXPECT_EQ(zoomed.size.width, 40);
  EXPECT_GT(zoomed.size.height, 30);
  pasteboard->clearContents();
  vn7::removeDropZone(zone);
}

// Items the zone draws itself get its bounds as their frame; the enumeration stops at the first
// other item, and the items after it keep none.
TEST_F(DropZoneDrops, OnlyTheLeadingItemsOfTheZonesOwnTypeTakeItsFrame) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(true, true);
  NSRef<CFDataRef> tiff = tiffOfSize(4, 4);
  TBXDrag drag;
  drag.sourceOperationMask = NSDragOperationCopy;
  for (const bool own : {true, false, true}) {
    NSRef<NSPasteboardItem *> item = NSObject::make<NSPasteboardItem>();
    item->setDataForType(tiff.get(), NSPasteboardTypeTIFF);
    if (own)
      item->setStringForType(CFSTR(""), vn7::kDropZoneItemPasteboardType);
    drag.items.push_back(std::move(item));
  }
  const TBXDragOutcome outcome =
      TBXDragHover(host.window.get(), TBXDragCentreOf(host.window.get()), drag);
  EXPECT_EQ(outcome.entered, NSDragOperationCopy);
  ASSERT_EQ(outcome.draggingItems.size(), 3u);
  EXPECT_TRUE(CGRectEqualToRect(outcome.draggingItems[0]->draggingFrame(), zone->bounds()));
  EXPECT_EQ(outcome.draggingItems[0]->imageComponents().size(), 1u);
  for (size_t index : {1u, 2u}) {
    EXPECT_EQ(outcome.draggingItems[index]->draggingFrame().size.width, 0) << index;
    EXPECT_TRUE(outcome.draggingItems[index]->imageComponents().empty()) << index;
  }
  vn7::removeDropZone(zone);
}

} // namespace
