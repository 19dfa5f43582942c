// Drops on the drop zone, played by the AppKit stand-in's drag driver over fake host windows:
// files and folders as HFS-style paths, entering and leaving, the highlight frame, refusals, and
// the drop callback.
#include "cocoabundle/dropzone/DragDropImageView.h"
#include "cocoabundle/dropzone/DropZone.h"

#include "tests/cocoabundle/DropZoneDropsFixture.h"

#include <AppKit/AppKitDrawing.h>
#include <AppKit/driver/TBXDragActions.h>

#include <cairo.h>

#include <gtest/gtest.h>

namespace {

using namespace tbx_test;
namespace fs = std::filesystem;

TEST_F(DropZoneDrops, AFileAndAFolderGiveTheirHfsPathsSeparatedByCr) {
  const fs::path file = scratch_.root() / "Quarterly report.txt";
  const fs::path folder = scratch_.root() / "Photos";
  const fs::path colon = scratch_.root() / "a:b.txt";
  writeFile(file, "report");
  writeFile(colon, "colon");
  fs::create_directory(folder);
  for (const bool copyCursor : {false, true}) {
    SCOPED_TRACE(copyCursor ? "copy cursor" : "link cursor");
    HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
    vn7::DragDropImageView *zone = install(copyCursor, false);
    const TBXDragOutcome outcome =
        TBXDragDrop(host.window.get(), TBXDragCentreOf(host.window.get()),
                    TBXDragOfFiles({file.string(), folder.string() + "/", colon.string()}));
    EXPECT_EQ(outcome.destination, zone);
    EXPECT_EQ(outcome.entered, copyCursor ? NSDragOperationCopy : NSDragOperationLink);
    EXPECT_TRUE(outcome.prepared);
    EXPECT_TRUE(outcome.performed);
    EXPECT_FALSE(zone->isHighlighted());
    EXPECT_EQ(resultText(), hfsPathOf(file) + "\r" + hfsPathOf(folder) + ":\r" +
                                hfsPathOf(scratch_.root()) + ":a/b.txt");
    EXPECT_EQ(resultText().rfind("Macintosh HD:", 0), 0u);
    ASSERT_EQ(drops().size(), 1u);
    EXPECT_EQ(drops()[0].trackData, &trackData_);
    EXPECT_FALSE(drops()[0].promisedFile);
    // The drag pasteboard is cleared once the plug-in has been called.
    EXPECT_EQ(
        CFArrayGetCount(NSPasteboard::pasteboardWithName(NSPasteboardNameDrag)->types().get()), 0);
    vn7::removeDropZone(zone);
    clearDrops();
  }
}

TEST_F(DropZoneDrops, EnteringHighlightsTheZoneAndLeavingClearsIt) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(false, true);
  const NSPoint centre = TBXDragCentreOf(host.window.get());
  const fs::path file = scratch_.root() / "file.txt";
  writeFile(file, "x");
  bool highlightedWhileOver = false;
  const auto whileOver = [&] { highlightedWhileOver = zone->isHighlighted(); };

  TBXDragOutcome outcome =
      TBXDragHover(host.window.get(), centre, TBXDragOfFiles({file.string()}), whileOver);
  EXPECT_EQ(outcome.entered, NSDragOperationLink);
  EXPECT_TRUE(highlightedWhileOver);
  EXPECT_FALSE(zone->isHighlighted());

  // An image whose source allows copying is taken; one that may only be moved is not, and
  // plain text never is.
  NSRef<CFDataRef> tiff = tiffOfSize(4, 3);
  highlightedWhileOver = false;
  outcome = TBXDragHover(host.window.get(), centre,
                         TBXDragOfImage(tiff.get(), NSPasteboardTypeTIFF, NSDragOperationCopy),
                         whileOver);
  EXPECT_EQ(outcome.entered, NSDragOperationLink);
  EXPECT_TRUE(highlightedWhileOver);
  EXPECT_FALSE(zone->isHighlighted());
  outcome = TBXDragHover(host.window.get(), centre,
                         TBXDragOfImage(tiff.get(), NSPasteboardTypeTIFF, NSDragOperationMove));
  EXPECT_EQ(outcome.destination, zone);
  EXPECT_EQ(outcome.entered, NSDragOperationNone);
  highlightedWhileOver = true;
  outcome = TBXDragHover(host.window.get(), centre, TBXDragOfText("plain words"), whileOver);
  EXPECT_EQ(outcome.destination, zone);
  EXPECT_EQ(outcome.entered, NSDragOperationNone);
  EXPECT_FALSE(highlightedWhileOver);
  // A refused drop leaves the result text alone and calls nobody.
  outcome = TBXDragDrop(host.window.get(), centre, TBXDragOfText("plain words"));
  EXPECT_FALSE(outcome.performed);
  EXPECT_EQ(resultText(), "");
  EXPECT_TRUE(drops().empty());
  vn7::removeDropZone(zone);
}

// The gray of the highlight at the zone's edge, and the window's background just inside it.
TEST_F(DropZoneDrops, TheHighlightIsAGrayFrameSixPointsWide) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(true, false);
  const fs::path file = scratch_.root() / "file.txt";
  writeFile(file, "x");
  const fs::path highlighted = scratch_.root() / "highlighted.png";
  const fs::path plain = scratch_.root() / "plain.png";
  TBXDragHover(
      host.window.get(), TBXDragCentreOf(host.window.get()), TBXDragOfFiles({file.string()}), [&] {
        std::string failure;
        EXPECT_TRUE(appkit::writeWindowSnapshot(host.window.get(), highlighted.string(), failure))
            << failure;
      });
  std::string failure;
  ASSERT_TRUE(appkit::writeWindowSnapshot(host.window.get(), plain.string(), failure)) << failure;

  // The zone spans x 0 to 698 of the content: the stroke centred on its edge shows 3 points
  // inside it.
  const NSRect zoneInWindow = zone->convertRectToView(zone->bounds(), nullptr);
  const int middleY = static_cast<int>(host.window->frame().size.height -
                                       (zoneInWindow.origin.y + zoneInWindow.size.height / 2));
  const int left = static_cast<int>(zoneInWindow.origin.x);
  const int right = static_cast<int>(zoneInWindow.origin.x + zoneInWindow.size.width);
  for (const int x : {left, left + 2, right - 3, right - 1})
    EXPECT_EQ(pixelAt(highlighted, x, middleY), 0x808080u) << "x " << x;
  for (const int x : {left + 4, right - 5})
    EXPECT_NE(pixelAt(highlighted, x, middleY), 0x808080u) << "x " << x;
  for (const int x : {left, left + 2, right - 1})
    EXPECT_NE(pixelAt(plain, x, middleY), 0x808080u) << "x " << x;
  vn7::removeDropZone(zone);
}

TEST_F(DropZoneDrops, ADropOnARemovedZoneIsRefusedAndADragFromItselfChangesNothing) {
  HostWindow host = makeHostWindow<TbDocWindowCocoa>(Layout::plain, false);
  vn7::DragDropImageView *zone = install(false, true);
  const fs::path file = scratch_.root() / "file.txt";
  writeFile(file, "x");
  NSRef<NSView *> kept = NSRef<NSView *>::retain(zone);

  // Dragged from the zone onto itself: taken, and nothing else happens.
  const void *provided[] = {NSPasteboardTypeTIFF};
  NSRef<CFArrayRef> types =
      NSRef<CFArrayRef>::adopt(CFArrayCreate(nullptr, provided, 1, &kCFTypeArrayCallBacks));
  std::unique_ptr<NSDraggingInfo> fromItself = TBXDragInfoFor(
      TBXDragFromView(zone, types.get(), vn7::kDropZoneItemPasteboardType), NSPoint{10, 10});
  EXPECT_TRUE(zone->performDragOperation(fromItself.get()));
  EXPECT_EQ(resultText(), "");
  EXPECT_TRUE(drops().empty());

  // Its window gone, the zone is only marked dead: a drop that still reaches it is refused.
  NSRef<NSView *> hostView = NSRef<NSView *>::retain(host.topLevel);
  host.window.reset();
  vn7::removeDropZone(zone);
  std::unique_ptr<NSDraggingInfo> files =
      TBXDragInfoFor(TBXDragOfFiles({file.string()}), NSPoint{10, 10});
  EXPECT_FALSE(
      static_cast<vn7::DragDropImageView *>(kept.get())->performDragOperation(files.get()));
  EXPECT_EQ(resultText(), "");
  EXPECT_TRUE(drops().empty());
  hostView->subviews()[0]->removeFromSuperview();
}

} // namespace
